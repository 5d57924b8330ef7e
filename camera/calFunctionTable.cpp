// Function-event posting, machine state, the function-table task, the key
// repeat guard and the small handlers that live beside the table.
#include "camera/calFunctionTable.h"

#include "camera/audio.h"
#include "camera/capture.h"
#include "camera/fpga_link.h"
#include "camera/power.h"
#include "camera/zoom.h"
#include "control/avserver.h"
#include "control/hostmsg.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "media/ExterControl.h"
#include "media/PlayBack.h"
#include "media/ServiceMenu.h"
#include "media/password.h"
#include "osd/annotation.h"
#include "osd/datetime.h"
#include "osd/ethernet_page.h"
#include "osd/gui.h"
#include "osd/mainmenu.h"
#include "osd/mask.h"

#include <cstdlib>
#include <cstring>

// State the task found when it last dispatched an event. Posting works out its own state and does
// not store it here.
std::atomic<int32_t> MachineStatus{MACHINE_STANDBY};
// Repeat guard: the task clears it after a handler, and the clock thread sets it again once the
// guard time has passed.
std::atomic<int32_t> KeyEnable{1};
// Time at which the guard was armed; read and written under KeyLock.
uint32_t FunKeyCurTime = 0;
// 1 while a handler runs. FUN_Table_Post then refuses new events, except those that bypass the
// blocking flags.
std::atomic<int32_t> FunctionExecute{0};
std::atomic<int32_t> gKorvexLastDoingCommandID{0};
// Set after the attempt to queue the event, so it does not tell that the handler has finished.
std::atomic<int32_t> gKorvexLastFinshCommandID{0};
std::atomic<int32_t> ZommStopflag{0};
std::atomic<int32_t> FoucsSum{0};

OSA_MbxHndl FUN_Table_Mbx_Handel;
OSA_ThrHndl FUN_Talbe_tsk_handel;
OSA_ThrHndl FUN_Clock_tsk_handel;
OSA_ThrHndl FUN_USBTimer_tsk_handel;
OSA_ThrHndl FUN_USBRefresh_tsk_handel;
OSA_FlgHndl KeyClockFlg;
OSA_MutexHndl KeyMutexid;

namespace {

constexpr int kDropReport = 4; // what the task reports for an event it drops
constexpr uint32_t kRepeatGuardMs = 200;

// When set, it is called in place of the handler and receives the handler as an argument.
std::atomic<FUN_DispatchHook> gDispatchHook{nullptr};
// Set once FUN_Table_Init has created the mailbox (posting needs it).
std::atomic<bool> gMailboxReady{false};
// Stays false if the mutex could not be created; KeyLock and KeyUnlock then do nothing.
std::atomic<bool> gKeyLockReady{false};

bool InRange(int v, int lo, int hi) {
  return v >= lo && v <= hi;
}

// Absolute zoom, focus and brightness values: they pass the blocking flags
// and the repeat guard.
bool IsAbsoluteValueCode(int code) {
  return code == 106 || code == 108 || code == 111 || code == 127;
}

// Navigation codes that still reach an open message box.
bool IsMessageBoxCode(int code) {
  return InRange(code, 11, 15) || InRange(code, 33, 37) || InRange(code, 95, 99) ||
         InRange(code, 144, 148);
}

// Handlers that deal with key repeat themselves.
bool IsRepeatExemptHandler(FunctionHandler h) {
  return h == &ZoomFun || h == &FocusPlusFun || h == &FocusMinuFun || h == &BrightPlus ||
         h == &BrightMinu || h == &SetAudVolume || h == &FirmWareOSD;
}

// Codes that run even while the guard is closed. For example 50, 106 and 136 pass, but 90 and 135
// do not.
bool IsRepeatExemptCode(int code) {
  return InRange(code, 50, 89) || IsAbsoluteValueCode(code) || code > 135;
}

void KeyLock() {
  if (gKeyLockReady.load()) OSA_mutexLock(&KeyMutexid);
}
void KeyUnlock() {
  if (gKeyLockReady.load()) OSA_mutexUnlock(&KeyMutexid);
}

// Stop a continuous capture (the second Capture press, or power while it runs).
void StopContinuousCapture() {
  CaptureCtrl(0, 0, 0);
}

bool ContinuousCaptureRunning() {
  return ItemSetting->captureAction == 1 && CaptureContinue.load() != 0;
}

} // namespace

// The table is flat, with FUN_STATE_NUM consecutive entries for each code. Out-of-range input
// gives null, which DispatchEvent treats like an empty slot: the event is dropped.
FunctionHandler FUN_Table_Slot(int code, int state) {
  if (code < 0 || code >= FUN_CODE_NUM || state < 0 || state >= FUN_STATE_NUM) return nullptr;
  return FunctionTablePtr[static_cast<size_t>(code * FUN_STATE_NUM + state)];
}

void FUN_Table_SetDispatchHook(FUN_DispatchHook hook) {
  gDispatchHook.store(hook);
}

// ---- Machine state ---------------------------------------------------------------------

int GetMachineStatus() {
  // The checks below run from weakest to strongest: a later assignment overrides an earlier one.
  // With both a password window and mask mode active, for example, the result is MACHINE_MASK.
  int state = MACHINE_LIVE;
  const int display = DisplayMode.load();

  if (ItemSetting->videoSource != 0) {
    // An external input is shown; only standby wins over it.
    if (display != 8) return MACHINE_EXTERNAL;
    state = MACHINE_STANDBY;
  } else {
    switch (display) {
    case 1:
      state = MACHINE_THUMB16;
      break;
    case 2:
      state = MACHINE_THUMB12;
      break;
    case 3:
      state = MACHINE_FILE;
      break;
    case 4:
      state = MACHINE_FILE_LIVE;
      break;
    case 6:
      state = MACHINE_SLIDESHOW;
      break;
    case 7:
      state = MACHINE_RECORDING;
      break;
    case 8:
      state = MACHINE_STANDBY;
      break;
    case 0:
      // An open menu, message box, date or Ethernet window leaves the switch here, so service,
      // keypad test, pan and freeze are not considered.
      if (hMainFrameWin.load() || MsgBox.load() || hDateTimeFrameWin.load() ||
          hEthernetFrameWin.load()) {
        state = MACHINE_MENU;
        break;
      }
      state = ItemSetting->outputResolution == 7 ? MACHINE_LIVE_OUT7 : MACHINE_LIVE;
      if (hMainServiceFrame.load() || FirmwareHandel.load()) state = MACHINE_SERVICE;
      if (KeyPadDetectStart.load()) state = MACHINE_KEYPAD_TEST;
      if (PanMode.load()) state = MACHINE_PAN;
      if (ItemSetting->freezeOn) state = MACHINE_FROZEN; // freeze wins over pan
      break;
    default:
      state = MACHINE_LIVE;
      break; // 5 and values above 8
    }
  }

  // These overlays are tested after the switch and so win over whatever display mode chose,
  // standby included.
  if (PassWordHandel.load()) state = MACHINE_PASSWORD;
  if (PaintMainWin.load()) state = MACHINE_ANNOTATION;
  if (MaskModeStart.load()) state = MACHINE_MASK;

  ItemSetting->machineState = static_cast<uint16_t>(state);
  return state;
}

// ---- Posting ------------------------------------------------------------------------------

int FUN_Table_Post(int code, int p1, int p2, int p3) {
  // Until the main task is up, an event is swallowed: 0 is returned, nothing is queued and no
  // RS-232 report is made.
  if (MainTskOn.load() == 0) return 0;

  gKorvexLastDoingCommandID = code;
  if (code < 0 || code >= FUN_CODE_NUM) {
    // Not a function code: nothing can run it.
    Rs232_ReportResult(kDropReport);
    return -1;
  }
  const int state = GetMachineStatus();
  FunctionHandler handler = FUN_Table_Slot(code, state);
  bool bypass = false;

  if (handler == &PowerSeting && ContinuousCaptureRunning()) {
    // Power while continuous capture runs: end it and let its handler finish.
    StopContinuousCapture();
    // Waits at most 50 times 100 ms, about 5 seconds, for the running handler to end. KeyEnable is
    // set on each turn so that the repeat guard does not drop the power event.
    for (int i = 0; i < 50; ++i) {
      Sleep_ms(100);
      KeyEnable = 1;
      if (FunctionExecute.load() == 0) break;
    }
    handler = FUN_Table_Slot(code, state);
  }

  // The zoom loop keeps FunctionExecute at 1, so without the bypass its own release would be
  // refused further down.
  if (handler == &ZoomFun && p3 == 1) {
    // Zoom key released: stop the running zoom loop now, queue the release.
    ZommStopflag = 1;
    bypass = true;
  }

  if (handler == &StorageCapture && ContinuousCaptureRunning()) {
    // A second Capture press ends continuous capture.
    StopContinuousCapture();
    Rs232_ReportResult(0);
    return 0;
  }

  // The code is looked up in the 16-thumbnail column whatever the present state is, so the Menu
  // key is recognised by its handler there. No key is queued during the build.
  if (ThumbanilProcessing.load()) {
    // A thumbnail page is being built: Menu cancels it, every key is answered 0.
    if (FUN_Table_Slot(code, MACHINE_THUMB16) == &KeyMenuFun) {
      AV_CancelThumbnail167();
      ExitRuningThumb = 1;
    }
    Rs232_ReportResult(0);
    return 0;
  }

  if (ExitRuningThumb.load() == 1) ExitRuningThumb = 0;
  if (IsAbsoluteValueCode(code)) bypass = true;

  // This test ignores bypass: an absolute value such as code 106 is still refused while a message
  // box is open, whereas code 12 goes through.
  if (MsgBox.load() && !IsMessageBoxCode(code)) {
    Rs232_ReportResult(kDropReport);
    return -1;
  }

  const int pause = Event_Enter_Pause.load();
  const int executing = FunctionExecute.load();
  const int actionLock = ActionLock.load();
  // Bypass only gets the event into the mailbox. DispatchEvent tests pause and action lock again
  // and may still drop it there.
  if ((!pause && !executing && !actionLock) || bypass) {
    int result = 0;
    // The parameters travel in a heap block. Once the send succeeds the block belongs to the
    // message and must not be touched here.
    auto *prm = static_cast<FUN_EventPrm *>(std::malloc(sizeof(FUN_EventPrm)));
    if (prm != nullptr) *prm = FUN_EventPrm{0, p1, p2, p3};
    if (prm == nullptr || !gMailboxReady.load() ||
        OSA_mbxSendMsg(&FUN_Table_Mbx_Handel, nullptr, static_cast<uint16_t>(code), prm,
                       OSA_MBX_FREE_PRM) != 0) {
      // Not queued: the block is still ours.
      std::free(prm);
      std::puts("send FUN_Table_Mbx_Handel fail");
      std::fflush(stdout);
      result = -1;
    }
    gKorvexLastFinshCommandID = code;
    return result;
  }

  std::printf("\r\n P(%d,%d) A(%d,%d)=> %d, %d, %d, %d, %d, %d\r\n",
              gKorvexLastFinshCommandID.load(), gKorvexLastDoingCommandID.load(), code, state,
              pause, executing, actionLock, 0, 0, 0);
  std::fflush(stdout);
  Rs232_ReportResult(kDropReport);
  return -1;
}

// ---- The task -------------------------------------------------------------------------------

namespace {

// One dispatched event: task steps 2 to 11.
void DispatchEvent(int code, int p1, int p2, int p3) {
  // Worked out afresh, because the state may have changed since the event was posted. The handler
  // that runs is therefore the one for the state at dispatch, not at posting.
  const int state = GetMachineStatus();
  MachineStatus = state;

  KeyLock();
  int enabled = KeyEnable.load();
  KeyUnlock();
  if (IsRepeatExemptCode(code)) enabled = 1;

  const FunctionHandler handler = FUN_Table_Slot(code, state);
  if (IsRepeatExemptHandler(handler)) enabled = 1;

  // Arrow releases pass the guard here: a dropped one would leave the menu without the
  // OSD_KEY_RELEASE that the handler sends.
  if (state == MACHINE_MENU) {
    // A release always reaches the menu.
    if (p3 != 0 && (handler == &KeyLeftFun || handler == &KeyRightFun)) enabled = 1;
    if (code == 98 || code == 99 || code == 147 || code == 148) FoucsSum = 0;
  }

  // Tested before the handler lookup result, so codes exempt from the repeat guard are held back
  // by these two flags as well.
  const int pause = Event_Enter_Pause.load();
  const int actionLock = ActionLock.load();
  if (pause || actionLock) {
    Rs232_ReportResult(kDropReport);
    std::printf("\r\n B(%d,%d)=> %d, %d, %d, %d, %d, %d\r\n", code, state, pause,
                FunctionExecute.load(), actionLock, 0, 0, 0);
    std::fflush(stdout);
    return;
  }
  // Drops an event with no handler in this state, or a key caught by the guard, and reports 4 so
  // that the RS-232 side still gets an outcome.
  if (handler == nullptr || enabled == 0 || MainTskOn.load() == 0) {
    Rs232_ReportResult(kDropReport);
    return;
  }

  FunctionExecute = 1;
  // Handlers see one byte per parameter: 300 arrives as 44 and -1 as 255.
  const int a = p1 & 0xFF, b = p2 & 0xFF, c = p3 & 0xFF;
  if (const FUN_DispatchHook hook = gDispatchHook.load())
    hook(code, state, handler, a, b, c);
  else
    handler(a, b, c, 1);
  FunctionExecute = 0;

  // The guard time counts from the end of the handler, not from the key press. If the guard is
  // already closed, its start time is kept, so exempt events running meanwhile do not lengthen it.
  KeyLock();
  if (KeyEnable.load() == 1) {
    KeyEnable = 0;
    FunKeyCurTime = Time_ms();
  }
  KeyUnlock();
  // Raised after KeyEnable is cleared; in the other order the clock thread could find it still 1
  // and go back to sleep, leaving the guard closed.
  Flg_Set(&KeyClockFlg, 0xFFFFFFFFu);

  // Waiting here keeps the next event in the mailbox; dispatched now, it would be dropped by the
  // pause and lock test.
  if (handler == &RotationFun) {
    // Rotation may start playback entry or a media change: let them finish first.
    while (Event_Enter_Pause.load() || ActionLock.load()) Sleep_ms(3);
  }
}

} // namespace

// Takes events from the mailbox and runs them one at a time on this thread, so a slow handler
// delays those queued behind it. A failed wait is printed and tried again.
void *FUN_Table_SPEC_Main(void *) {
  for (;;) {
    OSA_MsgHndl *msg = nullptr;
    if (OSA_mbxWaitMsg(&FUN_Table_Mbx_Handel, &msg) != OSA_SOK || msg == nullptr) {
      std::puts("get FUN_Table_Mbx_Handel fail\r");
      std::fflush(stdout);
      continue;
    }
    // Code and parameters are copied out before the message is freed, since its parameter block
    // goes with it. A message without a block counts as three zeros.
    const int code = msg->cmd;
    int p1 = 0, p2 = 0, p3 = 0;
    if (const auto *prm = static_cast<const FUN_EventPrm *>(msg->pPrm)) {
      p1 = prm->p1;
      p2 = prm->p2;
      p3 = prm->p3;
    }
    OSA_mbxFreeMsg(msg);
    DispatchEvent(code, p1, p2, p3);
  }
  return nullptr;
}

// Reopens the repeat guard. It sleeps on KeyClockFlg until the task has dispatched something, then
// checks every 10 ms. If the guard was armed at 1000 ms, a check at 1200 leaves it closed and one
// at 1210 opens it.
void *FUN_Clock_SPEC_Main(void *) {
  for (;;) {
    if (Flg_Wait(&KeyClockFlg, 0xFFFFFFFFu, OSA_FLG_MODE_OR_CLR, OSA_TIMEOUT_FOREVER) != OSA_SOK)
      continue;
    while (KeyEnable.load() == 0) {
      Sleep_ms(10);
      KeyLock();
      // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x20 is 48 ms.
      // Testing and setting under the lock keeps the task from arming the guard in between.
      if (static_cast<uint32_t>(Time_ms() - FunKeyCurTime) > kRepeatGuardMs) KeyEnable = 1;
      KeyUnlock();
    }
  }
  return nullptr;
}

// Creates the mailbox, flag and lock first and the threads last, as the threads use them at once.
// A failed step is printed and the rest carries on; the result is 0 either way.
int FUN_Table_Init() {
  MachineStatus = MACHINE_STANDBY;
  if (OSA_mbxCreate(&FUN_Table_Mbx_Handel) != OSA_SOK)
    std::puts("FUN_Table_Mbx_Handel create fail");
  else
    gMailboxReady = true;

  // The repeat guard's flag and lock exist before either thread can use them.
  if (OSA_flgCreate(&KeyClockFlg, 0) != OSA_SOK) std::puts("Prompt_Event_Flag create fail");
  if (OSA_mutexCreate(&KeyMutexid) != OSA_SOK)
    std::puts("KeyMutexid create fail");
  else
    gKeyLockReady = true;

  // The four threads share one priority, one step below the highest.
  const int pri = OSA_thrPriMax() - 1;
  if (OSA_thrCreate(&FUN_Talbe_tsk_handel, FUN_Table_SPEC_Main, pri, 0, nullptr) != 0)
    std::puts("FUN_Talbe_tsk_handel create fail");
  if (OSA_thrCreate(&FUN_Clock_tsk_handel, FUN_Clock_SPEC_Main, pri, 0, nullptr) != 0)
    std::puts("FUN_Clock_tsk_handel create fail");
  if (OSA_thrCreate(&FUN_USBTimer_tsk_handel, FUN_USBTimer_SPEC_Main, pri, 0, nullptr) != 0)
    std::puts("FUN_USBTimer_tsk_handel create fail");
  if (OSA_thrCreate(&FUN_USBRefresh_tsk_handel, FUN_USBRefresh_SPEC_Main, pri, 0, nullptr) != 0)
    std::puts("FUN_USBRefresh_tsk_handel create fail");
  std::fflush(stdout);
  return 0;
}

// ---- Navigation handlers ------------------------------------------------------------------

namespace {

// direction: window-move direction of the arrows (1 up, 2 down, 3 left,
// 4 right) while one file is shown beside the live picture; 0 for keys
// without one.
int NavigationKey(int osdKey, int direction, int p3) {
  // Beside the live picture an arrow moves the window through the video server instead of reaching
  // the OSD. With the picture frozen nothing is sent, yet the key is still answered 0. An open
  // message box gets its arrows as usual.
  if (direction != 0 && MachineStatus.load() == MACHINE_FILE_LIVE && MsgBox.load() == 0) {
    if (!ItemSetting->freezeOn) AV_Request(127, direction);
    return Rs232_ReportResult(0);
  }
  // A nonzero p3 means the key was released; every key then sends the same OSD_KEY_RELEASE.
  OSD_SendKey(p3 == 0 ? osdKey : OSD_KEY_RELEASE);
  return Rs232_ReportResult(0);
}

} // namespace

int KeyEnterFun(int, int, int p3, int) {
  return NavigationKey(OSD_KEY_ENTER, 0, p3);
}
int KeyUpFun(int, int, int p3, int) {
  return NavigationKey(OSD_KEY_UP, 1, p3);
}
int KeyDownFun(int, int, int p3, int) {
  return NavigationKey(OSD_KEY_DOWN, 2, p3);
}
int KeyLeftFun(int, int, int p3, int) {
  return NavigationKey(OSD_KEY_LEFT, 3, p3);
}
int KeyRightFun(int, int, int p3, int) {
  return NavigationKey(OSD_KEY_RIGHT, 4, p3);
}
int KeyMenuFun(int, int, int p3, int) {
  return NavigationKey(OSD_KEY_MENU, 0, p3);
}
int KeyDeleteFun(int, int, int p3, int) {
  return NavigationKey(OSD_KEY_DELETE, 0, p3);
}

// ---- Keypad names --------------------------------------------------------------------------

int KeyPadNameKey(int key, int p3) {
  // Acts on the press only; releases and unknown keys are ignored.
  if (p3 != 0 || key < 0 || key >= KEYPAD_KEY_NUM) return 0;
  const KeyPadName &k = KeyPadNames[static_cast<size_t>(key)];
  if (KeyPadDetectStart.load()) {
    // Clearing the whole buffer and copying one byte less than its size keeps the name terminated
    // even when it is cut.
    std::memset(KeyPadPressed, 0, sizeof KeyPadPressed);
    std::strncpy(KeyPadPressed, k.name, sizeof KeyPadPressed - 1);
    std::printf("KeyPad:%s\r\n", KeyPadPressed);
    std::fflush(stdout);
    OSD_Wake();
  }
  const size_t len = strnlen(PassWord, sizeof PassWord);
  // Appends only when the whole string and its terminator fit. At length 11 one more key is taken,
  // at 12 none. The bounded length also makes an unterminated buffer fail the size test instead of
  // being overrun.
  if (len <= 11 && len + std::strlen(k.letter) < sizeof PassWord) {
    std::strcat(PassWord, k.letter);
    OSD_Wake();
  }
  return 0;
}

// ---- Key hints and no operation -----------------------------------------------------------

int SlideShowHintFun(int, int, int, int) {
  // An interval setting of 5 has its own prompt, 52; other values show 49.
  OSD_ShowPrompt(ItemSetting->slideInterval == 5 ? 52 : 49, 1);
  return 0;
}
int FileViewHintFun(int, int, int, int) {
  OSD_ShowPrompt(40, 1);
  return 0;
}
int LiveViewHintFun(int, int, int, int) {
  OSD_ShowPrompt(46, 1);
  return 0;
}
int NoOperationFun(int, int, int, int) {
  return 0;
}

// ---- Simple settings ------------------------------------------------------------------------

int LockDownFun(int p1, int, int, int) {
  // Values other than 0 and 1 change nothing and still return 0. Only switching off requests a
  // save here.
  if (p1 == 0) {
    ItemSetting->passwordOn = 0;
    Settings_RequestSave();
  } else if (p1 == 1) {
    ItemSetting->passwordOn = 1; // the password page follows
  }
  return 0;
}

int AutoEraseFun(int p1, int, int, int) {
  if (p1 != 0 && p1 != 1) return Rs232_ReportResult(-1000);
  ItemSetting->autoErase = static_cast<uint16_t>(p1);
  Settings_RequestSave();
  return Rs232_ReportResult(0);
}

// p1 picks which logo is meant, 0 for power-on and 1 for power-off; p2 is the value stored. Both
// are checked before anything is written.
int LogoSelectFun(int p1, int p2, int, int) {
  if ((p1 != 0 && p1 != 1) || (p2 != 0 && p2 != 1)) return Rs232_ReportResult(-1000);
  if (p1 == 0)
    ItemSetting->powerOnLogo = static_cast<uint16_t>(p2);
  else
    ItemSetting->powerOffLogo = static_cast<uint16_t>(p2);
  return Rs232_ReportResult(0);
}

// Accepts 4 to 30 inclusive; anything else leaves the setting as it was and reports -1000.
int LogoTimeFun(int p1, int, int, int) {
  if (p1 < 4 || p1 > 30) return Rs232_ReportResult(-1000);
  ItemSetting->logoTime = static_cast<uint16_t>(p1);
  return Rs232_ReportResult(0);
}

namespace {

// The projector type to the FPGA: the LCD frame, or the DLP frame of the
// current image mode.
void ProjectorTypeOutput(int p1) {
  // Relies on projectorType being stored already. With p1 0 it is 0 and frame 23 goes out; with p1
  // 1 the choice falls through to the image mode, so mode 2 sends frame 22 and mode 0 frame 21.
  if ((p1 == 0 || p1 == 1) && ItemSetting->projectorType == 0) {
    FpgaSendFixed(23);
    return;
  }
  const int mode = ItemSetting->imageMode;
  // Image modes from 4 up send no frame, even for p1 2.
  if (mode >= 4) return;
  if (p1 == 2)
    FpgaSendFixed(24);
  else if (mode == 2) // Film
    FpgaSendFixed(22);
  else
    FpgaSendFixed(21);
}

} // namespace

int ProjectorTypeFun(int p1, int, int, int) {
  if (p1 < 0 || p1 > 2) return Rs232_ReportResult(-1000);
  // 2 only sends its frame and leaves the stored type alone. The store comes before the output,
  // which reads the new type.
  if (p1 != 2) ItemSetting->projectorType = static_cast<uint16_t>(p1);
  ProjectorTypeOutput(p1);
  return Rs232_ReportResult(0);
}
