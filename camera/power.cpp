// Power on, standby and power off.
//
// PowerSeting runs on the function-table task, one handler at a time. The
// two sequences call other handlers directly (freeze, lamp, mask, source,
// auto tune); while they run ACK_Send_Stop holds back those handlers' own
// results, so that the command that asked for the power change only sees the
// sequence's final result.
#include "camera/power.h"

#include "camera/audio.h"
#include "camera/calFunctionTable.h"
#include "camera/calMotor.h"
#include "camera/capture.h"
#include "camera/fpga_link.h"
#include "camera/led.h"
#include "camera/videochips.h"
#include "camera/zoom.h"
#include "control/avserver.h"
#include "control/hostmsg.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/osa.h"
#include "core/settings.h"
#include "core/settings_files.h"
#include "media/PlayBack.h"
#include "media/focus_table.h"
#include "media/logo.h"
#include "media/password.h"
#include "media/storage.h"
#include "osd/gui.h"
#include "osd/mainmenu.h"
#include "osd/mask.h"

#include <cstdio>
#include <cstring>

std::atomic<int32_t> PowerOnWithLampOn{0};
std::atomic<int32_t> ErrorCodeSend{0};

namespace {

// Fixed FPGA frames sent by the power sequences.
constexpr int kFpgaFramePowerOn = 2;
constexpr int kFpgaFramePowerOff = 3;
constexpr int kFpgaFrameCamera = 25;

// Slave-controller status item of the power state.
constexpr int kSlaveItemPower = 9;

// Power-off waits at most this many 500 ms rounds for a running media action.
constexpr int kActionLockRounds = 20;

bool Fs403Board() {
  return bVideoChip == 0;
}

// Power-on finish: logo and camera set-up, lamp, focus, microphone, then on.
int PowerOnFinish() {
  ACK_Send_Stop = 1;
  Logo_Show(0); // runs PowerOnCameraSetup
  gCAL_playStopped = 1;
  SlaveReport(kSlaveItemPower, 1);
  if (PowerOnWithLampOn != 0) {
    ItemSetting->lamp = 1;
    LampFun(1, 0, 0, 1);
    PowerOnWithLampOn = 0;
  }
  if (ItemSetting->imageMode == 0)
    AutoTuneFun(0, 0, 0, 1); // Auto Tune in Normal mode
  else
    AutoFocusFun(0, 0, 0, 1);
  MicFun(1, 0, 0, 1);
  SysStatus = 2;
  DisplayMode = 0;
  ACK_Send_Stop = 0;
  LED_StatusSet(LED_ON);
  AV_SysRequest294(1);
  if (ErrorCodeSend != 0) {
    LED_StatusSet(LED_ERROR);
    ErrorCodeSend = 0;
  }
  return Rs232_ReportResult(0);
}

int PowerOnSequence() {
  // The password page accepted the password: only the finish is left.
  if (PassWordInputStatus == 2) {
    PassWordInputStatus = 0;
    LED_StatusSet(LED_POWERING_ON);
    return PowerOnFinish();
  }

  ItemSetting->powerState = 1;
  if (Fs403Board()) Fs403Hold();
  AV_Request100(1, 1);
  FpgaSendFixed(kFpgaFramePowerOn);

  ACK_Send_Stop = 1;
  LED_StatusSet(LED_POWERING_ON);
  SysStatus = 1;

  EEpromSelfTest();
  FpgaSendFixed(kFpgaFrameCamera);

  Settings_Load(SETTINGS_KIND_POWERON);
  ItemSetting->powerState = 1; // the loaded record carries the last saved state
  Settings_ApplyToHardware();
  MaskLoad();

  if (ItemSetting->freezeOn != 0) FreezeFun(9, 1, 0, 1);

  if (ItemSetting->passwordOn == 1) {
    std::memset(OldPassWord, 0, sizeof OldPassWord);
    if (Password_Load() == -1000) {
      // No readable password file: the lock cannot be passed, so it goes off.
      ItemSetting->passwordOn = 0;
    } else {
      // Locked: the password page posts the power-on again once it is passed.
      LED_StatusSet(LED_ON);
      CreatePassWordPrompt = 1;
      OSD_Wake();
      ACK_Send_Stop = 0;
      return Rs232_ReportResult(0);
    }
  }

  const int result = PowerOnFinish();
  GetMachineStatus();
  return result;
}

int PowerOffSequence() {
  ACK_Send_Stop = 1;
  if (Fs403Board()) Fs403Hold();
  KeyPadDetectStart = 0;
  SysStatus = 3;
  LED_StatusSet(LED_POWERING_OFF);
  OSD_Wake();
  AV_SysRequest294(0);

  // A new password was being set and is now abandoned.
  if (PassWordHandel != 0) ItemSetting->passwordOn = 0;

  FreezeFun(8, 1, 0, 1);
  PowerOffStopMedia();

  if (PanMode != 0) {
    AV_Request(128, 0, 0);
    PanMode = 0;
  }

  MaskFun(0, 0, 0, 1);
  OSD_CloseAll(0);
  MaskSave();
  Settings_RequestSave();
  Settings_Save(SETTINGS_KIND_IMAGEDATA);

  Sleep_ms(500);
  Audio_SetMic(0);
  FpgaSendFixed(kFpgaFrameCamera);
  AV_Request100(1, 1);

  Logo_Show(1); // runs PowerOffCameraSetup

  if (Fs403Board()) Fs403Hold();
  FreezeFun(9, 1, 0, 1);
  FpgaSendFixed(kFpgaFramePowerOff);
  AV_Request100(1, 0);

  if (KyeLockStat != 0) {
    FpgaSend(kFpgaCmdLed, 3, 1, 1);
    KyeLockStat = 0;
  }
  LampFun(0, 0, 0, 1);
  gCurFileIndex = -1;

  Storage_Select(3);
  Storage_AutoErase();

  DisplayMode = 8;
  Rs232_Reopen();
  SysStatus = 0;
  MainFrameFocusX = 0;

  for (int i = 0; i < kActionLockRounds && ActionLock != 0; ++i) Sleep_ms(500);

  if (ItemSetting->videoSource == 0) StandbySourceFun(1, 0, 0, 1);

  fileListReload = 1;
  LED_StatusSet(LED_STANDBY);
  SlaveReport(kSlaveItemPower, 255);
  GetMachineStatus();
  ACK_Send_Stop = 0;
  return Rs232_ReportResult(0);
}

} // namespace

int PowerSeting(int p1, int, int, int) {
  const int status = SysStatus;
  if (p1 == 0 && status == 2) return PowerOffSequence();
  if (p1 == 1 && (status == 0 || status == 1)) return PowerOnSequence();
  return Rs232_ReportResult(-1000);
}

void PowerOffStopMedia() {
  if (DisplayMode == 7) CaptureCtrl(1, 0, 0); // stop the recording
  if (SlideShowStatus != 0) {
    AV_Request(103, 0, 0);
    SlideShowStatus = 0;
    Sleep_ms(1000);
  }
  if (gCAL_playStopped == 0) AV_StopAvi();
  const int mode = DisplayMode;
  if (mode == 1 || mode == 2) {
    Thumb_Request(4); // leave the thumbnail page
  } else if (mode == 3 || mode == 4) {
    // Close the file view: request 108 with grid mode 0.
    if (gGridChoice != nullptr) {
      std::memset(gGridChoice + 4, 0, 4);
      AV_RequestRecord(108, gGridChoice, kGridRecordSize);
    }
    FileNotSupportIco = 0;
  }
  OSD_SetIdlePage();
  GetMachineStatus();
}

void PowerOnCameraSetup() {
  MotorPowerOn();
  FocusTable_LoadFlag = FocusTable_Load();
  Settings_Load(SETTINGS_KIND_IMAGEDATA);
  RotationFun(ItemSetting->rotation, 0, 1, 1);
}

void PowerOffCameraSetup() {
  AutoExposureFun(1, 0, 0, 1);
  MotorPowerOff();
}
