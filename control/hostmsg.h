// Host message channel: the two threads that receive the video server's
// events from the main queue (type 14: work done, USB and storage changes,
// host and web commands; type 16: exposure and white-balance results), the
// mailboxes they post completion notices to, and the globals they keep.
#pragma once

#include "core/osa.h"

#include <atomic>
#include <cstdint>

// ---- Thread entries ----------------------------------------------------------

// Type-14 receiver. Creates the mailboxes and RecMutexId below first.
void *vRecMsg_pThread(void *arg);
// Type-16 receiver.
void *vRecMsg_pThreadBright(void *arg);

// Start-up step 24: start both receivers detached with default attributes.
// Returns once vRecMsg_pThread has created its mailboxes and mutex (so that
// their users never see them uncreated); 0 when both threads run, -1 when one
// could not be started.
int HostMsg_Start();

// Exit path: sends command 117 to both receivers (type 14 and type 16) and
// waits for each answer; both threads end. 0 when both answered.
int HostMsg_Exit();

// ---- Mailboxes and mutex created by vRecMsg_pThread ------------------------------

extern OSA_MbxHndl Thum_msg_handel;          // cmd 1 page done, 0 failed
extern OSA_MbxHndl playback_msg_handel;      // cmd 1 done, 0 failed
extern OSA_MbxHndl Capture_msg_handle;       // capture/record feedback 0, 1, 2
extern OSA_MbxHndl AvserverReadyDone_AckMsg; // cmd 1: server ready (event 172)
extern OSA_MbxHndl ResetLVDSDone_AckMsg;     // cmd 1: output link reset (event 201)
extern OSA_MutexHndl RecMutexId;             // capture and record requests

// 1 once the objects above exist.
extern std::atomic<int> HostMsg_Ready;

// ---- Globals of the channel read by other units -------------------------------------

extern std::atomic<int> gRecLock;     // cleared by event 176
extern std::atomic<int> gUART_CMD;    // set before request 177; event 177 waits for it
extern std::atomic<int> ActionLock;   // a media change or page build in progress
extern std::atomic<int> LoadingStart; // loading window shown (events 197/198)
extern std::atomic<int> AEstable;     // auto exposure settled (event 125)
extern std::atomic<int> AWBstable;    // white balance settled (event 126)
extern std::atomic<int> DPCState;     // defective-pixel result (event 183)
extern std::atomic<int> DFC_Pixel_Number;
extern std::atomic<int> ThisTime_DPC_LUT_NUM;
extern std::atomic<int> NVBrightessSetEnd;
extern std::atomic<int> ModeBrightessSetEnd;

// Message of a not-yet-handled event ("[%s:%d] inactive command: %d \n").
void HostMsg_Inactive(const char *file, int line, int command);
