// Playback: thumbnail pages, single files, videos and the slide show.
#pragma once

#include "osd/gui.h"

#include <atomic>
#include <cstdint>

// Playback entry in progress.
extern std::atomic<int32_t> Event_Enter_Pause;

// 1 while a thumbnail page request is outstanding.
extern std::atomic<int32_t> ThumbanilProcessing;

// 1 = abandon the thumbnail page being built.
extern std::atomic<uint8_t> ExitRuningThumb;

// The OSD message box (0 when none is open).
extern std::atomic<WM_HWIN> MsgBox;

// Function-table handlers (p1, p2, p3, 1).
int Thumb_Open16(int p1, int p2, int p3, int p4);
int Thumb_Open12(int p1, int p2, int p3, int p4);
int Thumb_LiveToggle(int p1, int p2, int p3, int p4);
int Thumb_PageKey(int p1, int p2, int p3, int p4);
int PlaybackStepFun(int p1, int p2, int p3, int p4);
int SlideShowFun(int p1, int p2, int p3, int p4);
int SlideShowDelayFun(int p1, int p2, int p3, int p4);
// 0 while an AVI plays, 1 when none plays or a stop was requested.
extern std::atomic<uint8_t> gCAL_playStopped;
// Slide show: 0 off, 1 running, 2 paused.
extern std::atomic<int32_t> SlideShowStatus;
// 1 after the server refused to show the current file in display mode 3 or 4.
extern std::atomic<int32_t> FileNotSupportIco;
// Index of the current file in the file list; -1 none.
extern std::atomic<int32_t> gCurFileIndex;
// Stop the playing AVI (one-way request 115).
int AV_StopAvi();
// Thumbnail request by kind (0 last page .. 4 leave thumbnails, 5 slide-show grid); 0 = refused.
int Thumb_Request(int kind);
