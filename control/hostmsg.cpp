// Host message channel: receivers of the video server's type-14 and type-16
// events on the main queue.
#include "control/hostmsg.h"

#include "camera/audio.h"
#include "control/avserver.h"
#include "core/KorvexMain.h"
#include "core/pending.h"
#include "core/settings.h"
#include "media/PlayBack.h"
#include "osd/gui.h"
#include "osd/mask.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/ipc.h>
#include <sys/msg.h>

OSA_MbxHndl Thum_msg_handel;
OSA_MbxHndl playback_msg_handel;
OSA_MbxHndl Capture_msg_handle;
OSA_MbxHndl AvserverReadyDone_AckMsg;
OSA_MbxHndl ResetLVDSDone_AckMsg;
OSA_MutexHndl RecMutexId;
std::atomic<int> HostMsg_Ready{0};

std::atomic<int> gRecLock{0};
std::atomic<int> gUART_CMD{0};
std::atomic<int> ActionLock{0};
std::atomic<int> LoadingStart{0};
std::atomic<int> AEstable{0};
std::atomic<int> AWBstable{0};
std::atomic<int> DPCState{0};
std::atomic<int> DFC_Pixel_Number{0};
std::atomic<int> ThisTime_DPC_LUT_NUM{0};
std::atomic<int> NVBrightessSetEnd{0};
std::atomic<int> ModeBrightessSetEnd{0};

namespace {

constexpr const char *kUnit = "hostmsg";

// Answer types of the exit command 117. The exit sender waits on these, not on
// 14 and 16: a receiver of type 14 or 16 would compete with the event threads
// (and with its own request) for the answer.
constexpr long kExitAckEvent = 15;
constexpr long kExitAckBright = 17;

std::atomic<int> gEventThreadRunning{0};
std::atomic<int> gBrightThreadRunning{0};

// Private state of vRecMsg_pThread.
int LogoPending = 0;
int VideoEndCount = 0;
// After this many video-end events the server's player is restarted (177).
constexpr int kVideoEndRestart = 1002;

// Mailbox post, fire-and-forget; true when queued.
bool Post(OSA_MbxHndl *mbx, uint16_t cmd) {
  return OSA_mbxSendMsg(mbx, nullptr, cmd, nullptr, OSA_MBX_FREE_PRM) == 0;
}

// Answer the sender of a record: record type = its reply type, reply field =
// the receiver's own type.
void Answer(const AV_MSG &event, int32_t replyField) {
  AV_MSG ans = event;
  ans.mtype = event.body.replyType;
  ans.body.replyType = replyField;
  if (Msgqid >= 0) msgsnd(Msgqid, &ans, AV_MSG_BODY_SIZE, 0);
}

bool Receive(AV_MSG *msg, long type) {
  if (Msgqid < 0) return false;
  return msgrcv(Msgqid, msg, AV_MSG_BODY_SIZE, type, 0) >= 0;
}

void CreateObjects() {
  if (OSA_mbxCreate(&Thum_msg_handel) != 0) std::puts("Thum_msg_handel create fail");
  if (OSA_mbxCreate(&playback_msg_handel) != 0) std::puts("playback_msg_handel create fail");
  if (OSA_mbxCreate(&Capture_msg_handle) != 0) std::puts("capture_msg_handel create fail");
  if (OSA_mbxCreate(&AvserverReadyDone_AckMsg) != 0)
    std::puts("AvserverReadyDone_AckMsg create fail ");
  if (OSA_mbxCreate(&ResetLVDSDone_AckMsg) != 0) std::puts("ResetLVDSDone_AckMsg create fail ");
  if (OSA_mutexCreate(&RecMutexId) != 0) std::puts("RecMutexId create fail");
  std::fflush(stdout);
}

// Handles one type-14 event; false when the thread is to end.
bool HandleEvent(const AV_MSG &ev) {
  const int cmd = ev.body.command;
  switch (cmd) {
  case 113: // video playing
    if (!Post(&playback_msg_handel, 1))
      std::printf("--Error-- [%s:%d] Video Playback Playing Ack Failed \n", kUnit, __LINE__);
    break;
  case 115: { // video ended
    if (SysStatus.load() == 2) MicFun(ItemSetting && ItemSetting->micOn ? 1 : 0, 0, 0, 1);
    MaskFun(0, 0, 0, 1);
    if (gCAL_playStopped.load()) {
      if (!Post(&playback_msg_handel, 1))
        std::printf("[%s:%d] send PlaybackStop fail\n", kUnit, __LINE__);
    } else {
      gCAL_playStopped = 1;
      Thumb_Open16(0, 0, 0, 1);
    }
    if (++VideoEndCount >= kVideoEndRestart) {
      AV_Playback(177);
      VideoEndCount = 0;
    }
    break;
  }
  case 117: // end
    gEventThreadRunning.store(0);
    Answer(ev, static_cast<int32_t>(AV_TYPE_EVENT));
    return false;
  case 119: // file shown
    Post(&playback_msg_handel, ev.body.result == 0 ? 1 : 0);
    break;
  case 129: // logo loading
    OSD_BusyStart();
    LogoPending = 1;
    break;
  case 130: // logo playback started
    if (LogoPending) {
      if (!Post(&playback_msg_handel, 1))
        std::printf("--Error--[%s:%d] Logo Playback Start Ack Failed \n", kUnit, __LINE__);
      OSD_BusyStop();
      LogoPending = 0;
    }
    break;
  case 155: // still logo shown
    if (Post(&playback_msg_handel, 1))
      std::printf("[%s:%d]Still Logo Display Ack Success !! \n", kUnit, __LINE__);
    else
      std::printf("[%s:%d]Still Logo Display Ack Failed !! \n", kUnit, __LINE__);
    break;
  case 172: // server ready
    Post(&AvserverReadyDone_AckMsg, 1);
    break;
  case 201: // output link reset
    Post(&ResetLVDSDone_AckMsg, 1);
    break;
  case 202: // power-off logo started
    if (!Post(&playback_msg_handel, 1))
      std::printf("--Error--[%s:%d] Power Off Logo Start Ack Failed \n", kUnit, __LINE__);
    break;
  default:
    HostMsg_Inactive(kUnit, __LINE__, cmd);
    break;
  }
  std::fflush(stdout);
  return true;
}

// Handles one type-16 event; false when the thread is to end.
bool HandleBright(const AV_MSG &ev) {
  const int cmd = ev.body.command;
  switch (cmd) {
  case 117:
    std::printf("[%s:%d] ExecFlag: %d \n", kUnit, __LINE__, 0);
    std::fflush(stdout);
    if (ev.body.replyType != 0) {
      gBrightThreadRunning.store(0);
      Answer(ev, static_cast<int32_t>(AV_TYPE_BRIGHT));
      return false;
    }
    break;
  default:
    HostMsg_Inactive(kUnit, __LINE__, cmd);
    break;
  }
  return true;
}

void *USB_SPEC_Main(void *) {
  KORVEX_PENDING("USB disk and storage event processing");
  return nullptr;
}

} // namespace

void HostMsg_Inactive(const char *file, int line, int command) {
  std::printf("[%s:%d] inactive command: %d \n", file, line, command);
  std::fflush(stdout);
}

void *vRecMsg_pThread(void *) {
  if (!HostMsg_Ready.load()) { // created once for the life of the process
    CreateObjects();
    HostMsg_Ready.store(1);
    OSA_ThrHndl usb;
    if (OSA_thrCreate(&usb, USB_SPEC_Main, OSA_thrPriMax() - 1, 0, nullptr) != 0) {
      std::puts("USB_SPEC_Main create fail");
      std::fflush(stdout);
    } else {
      pthread_detach(usb.hndl);
    }
  }
  for (;;) {
    Sleep_ms(2);
    AV_MSG ev;
    std::memset(&ev, 0, sizeof ev);
    if (!Receive(&ev, AV_TYPE_EVENT)) continue;
    if (!HandleEvent(ev)) break;
  }
  return nullptr;
}

void *vRecMsg_pThreadBright(void *) {
  for (;;) {
    AV_MSG ev;
    std::memset(&ev, 0, sizeof ev);
    if (!Receive(&ev, AV_TYPE_BRIGHT)) {
      Sleep_ms(2);
      continue;
    }
    if (!HandleBright(ev)) break;
  }
  return nullptr;
}

namespace {
int StartDetached(void *(*entry)(void *)) {
  pthread_t t;
  if (pthread_create(&t, nullptr, entry, nullptr) != 0) return -1;
  pthread_detach(t);
  return 0;
}
} // namespace

int HostMsg_Start() {
  int ret = 0;
  // A receiver still running (a second start) is left as it is.
  if (gEventThreadRunning.exchange(1) == 0) {
    if (StartDetached(vRecMsg_pThread) != 0) {
      gEventThreadRunning.store(0);
      std::puts("vRecMsg_pThread create fail");
      ret = -1;
    } else {
      while (!HostMsg_Ready.load()) Sleep_ms(1);
    }
  }
  if (gBrightThreadRunning.exchange(1) == 0 && StartDetached(vRecMsg_pThreadBright) != 0) {
    gBrightThreadRunning.store(0);
    std::puts("vRecMsg_pThreadBright create fail");
    ret = -1;
  }
  std::fflush(stdout);
  return ret;
}

int HostMsg_Exit() {
  if (Msgqid < 0) return -1;
  int ret = 0;
  const long types[2] = {AV_TYPE_EVENT, AV_TYPE_BRIGHT};
  const long acks[2] = {kExitAckEvent, kExitAckBright};
  const bool running[2] = {gEventThreadRunning.load() != 0, gBrightThreadRunning.load() != 0};
  for (int i = 0; i < 2; ++i) {
    if (!running[i]) continue; // already ended: nobody would answer
    AV_MSG msg;
    AV_MsgInit(&msg, 117);
    msg.mtype = types[i];
    msg.body.replyType = static_cast<int32_t>(acks[i]);
    if (msgsnd(Msgqid, &msg, AV_MSG_BODY_SIZE, 0) != 0) {
      ret = -1;
      continue;
    }
    AV_MSG ans;
    for (;;) {
      if (msgrcv(Msgqid, &ans, AV_MSG_BODY_SIZE, acks[i], 0) >= 0) break;
      if (errno != EINTR) {
        ret = -1;
        break;
      }
    }
  }
  return ret;
}
