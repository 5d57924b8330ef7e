// RS-232 direct commands: they read or write a field, talk to the video server
// or the hardware themselves, and reply A0 cmd r1 r2 status AF (r1, r2 echo
// p1, p2 unless the command returns data there).
#include "camera/calFunctionTable.h"
#include "camera/fpga_link.h"
#include "control/rs232.h"
#include "control/rs232_internal.h"
#include "core/KorvexMain.h"
#include "core/pending.h"
#include "core/settings.h"

#include <cstdio>

namespace {

int Reply(int cmd, int r1, int r2, uint8_t status) {
  Rs232_SendReply(U8(cmd), U8(r1), U8(r2), status);
  return 0;
}
int Done(int cmd, int p1, int p2) {
  return Reply(cmd, p1, p2, RS232_STATUS_DONE);
}
int Fail(int cmd, int p1, int p2) {
  return Reply(cmd, p1, p2, RS232_STATUS_FAIL);
}
// 16-bit value, low byte first.
int Reply16(int cmd, unsigned v, uint8_t status) {
  return Reply(cmd, static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), status);
}

// Brightness in force: the night-vision brightness while night vision is on.
unsigned CurrentBrightness() {
  return ItemSetting->nightVision ? ItemSetting->nightBrightness : ItemSetting->brightness;
}

} // namespace

// A command whose subsystem is not built yet answers 0x01. No result is
// reported to the result flag: nothing waits for it, and a stale bit would be
// taken by the next posting command.
int Rs232_PendingReply(int cmd, int p1, int p2) {
  Fail(cmd, p1, p2);
  return -1000;
}

#define RS232_PENDING_COMMAND(Name, what)                                                          \
  int Name(int cmd, int p1, int p2, int) {                                                         \
    KORVEX_PENDING(what);                                                                          \
    return Rs232_PendingReply(cmd, p1, p2);                                                        \
  }

// ---- Settings fields -------------------------------------------------------------------

int Rs232_GetDipSwitch(int cmd, int, int p2, int) {
  return Reply(cmd, ItemSetting->dipSwitch, p2, 0);
}
int Rs232_GetAutoExposure(int cmd, int, int p2, int) {
  return Reply(cmd, ItemSetting->autoExposure, p2, RS232_STATUS_DONE);
}
int Rs232_GetLamp(int cmd, int, int p2, int) {
  return Reply(cmd, ItemSetting->lamp, p2, 0);
}
int Rs232_GetPhotoText(int cmd, int, int p2, int) {
  return Reply(cmd, ItemSetting->photoText, p2, RS232_STATUS_DONE);
}
int Rs232_GetFreeze(int cmd, int, int p2, int) {
  return Reply(cmd, ItemSetting->freezeOn, p2, 0);
}
int Rs232_GetExposure(int cmd, int, int, int) {
  return Reply(cmd, ItemSetting->autoExposure == 0 ? 1 : 0, static_cast<int>(CurrentBrightness()),
               RS232_STATUS_DONE);
}
int Rs232_GetFilmMode(int cmd, int, int p2, int) {
  return Reply(cmd, ItemSetting->imageMode == 2 ? 1 : 0, p2, RS232_STATUS_DONE);
}
int Rs232_GetReserved6(int cmd, int, int p2, int) {
  return Reply(cmd, ItemSetting->reserved6, p2, RS232_STATUS_DONE);
}
int Rs232_GetBrightness(int cmd, int, int p2, int) {
  return Reply(cmd, static_cast<int>(CurrentBrightness()), p2, RS232_STATUS_DONE);
}
int Rs232_GetVolume(int cmd, int, int, int) {
  return Reply16(cmd, ItemSetting->volume, RS232_STATUS_DONE);
}

// 0x52, 0x53, 0x54: the free words remoteData0..2; p1 0 reads (r2 = low
// byte), p1 1 stores p2.
int Rs232_RemoteData(int cmd, int p1, int p2, int) {
  uint16_t *word = cmd == 0x52   ? &ItemSetting->remoteData0
                   : cmd == 0x53 ? &ItemSetting->remoteData1
                                 : &ItemSetting->remoteData2;
  if (p1 == 0) return Reply(cmd, p1, *word & 0xFF, RS232_STATUS_DONE);
  if (p1 == 1) {
    *word = static_cast<uint16_t>(p2);
    if (SysStatus.load() != 0) Settings_RequestSave();
    return Done(cmd, p1, p2);
  }
  return Fail(cmd, p1, p2);
}

// 0xE5: key tone on/off.
int Rs232_KeyTone(int cmd, int p1, int p2, int) {
  if (p1 != 0 && p1 != 1) return Fail(cmd, p1, p2);
  ItemSetting->keyTone = static_cast<uint16_t>(p1);
  if (SysStatus.load() != 0) Settings_RequestSave();
  return Done(cmd, p1, p2);
}

// ---- Answers without action --------------------------------------------------------------

// 0x45: characters 3, 4, 5 of the product code.
int Rs232_ProductCode(int cmd, int, int, int) {
  const uint8_t frame[6] = {RS232_FRAME_START,
                            U8(cmd),
                            static_cast<uint8_t>(kRs232ProductCode[3]),
                            static_cast<uint8_t>(kRs232ProductCode[4]),
                            static_cast<uint8_t>(kRs232ProductCode[5]),
                            RS232_FRAME_END};
  Rs232_WriteBytes(frame, sizeof frame);
  return 0;
}

// 0x4D: bytes 3, 4, 5 of the FPGA status text (the FPGA version digits).
int Rs232_FpgaVersion(int cmd, int, int, int) {
  const uint8_t frame[6] = {RS232_FRAME_START, U8(cmd),      Slvae_Msg[3],
                            Slvae_Msg[4],      Slvae_Msg[5], RS232_FRAME_END};
  Rs232_WriteBytes(frame, sizeof frame);
  return 0;
}

int Rs232_NotSupported(int cmd, int p1, int p2, int) {
  return Fail(cmd, p1, p2);
}
int Rs232_NoAction(int cmd, int p1, int p2, int) {
  return Done(cmd, p1, p2);
}
int Rs232_NoReply(int, int, int, int) {
  return 0;
}

// 0xB7: power state as (r1, r2): standby 1,0; powering on 0,0; on 1,1;
// powering off 0,1.
int Rs232_GetPowerState(int cmd, int, int, int) {
  switch (SysStatus.load()) {
  case 0:
    return Reply(cmd, 1, 0, RS232_STATUS_DONE);
  case 1:
    return Reply(cmd, 0, 0, RS232_STATUS_DONE);
  case 2:
    return Reply(cmd, 1, 1, RS232_STATUS_DONE);
  default:
    return Reply(cmd, 0, 1, RS232_STATUS_DONE);
  }
}

// 0x8B: 1 while a menu, page or playback view owns the screen.
int Rs232_GetScreenOwned(int cmd, int, int p2, int) {
  const int s = GetMachineStatus();
  const bool owned = (s >= 6 && s <= 10) || s == 12 || s == 16 || s == 17;
  return Reply(cmd, owned ? 1 : 0, p2, RS232_STATUS_DONE);
}

// 0x59: panel key test mode.
int Rs232_KeyPadDetect(int cmd, int p1, int p2, int) {
  if (p1 != 0 && p1 != 1) return Fail(cmd, p1, p2);
  KeyPadDetectStart = p1;
  return Done(cmd, p1, p2);
}

// 0xFA: select the register for 0xFB (reply first).
int Rs232_SelectRegister(int cmd, int p1, int p2, int p3) {
  Done(cmd, p1, p2);
  cRegID = U8(p1);
  wAddress = static_cast<uint16_t>(p2 + 256 * p3);
  return 0;
}

// 0xF3: exit application. The reply goes out after the shutdown steps; the
// receive loop ends after the next byte.
int Rs232_ExitApplication(int cmd, int p1, int p2, int) {
  KorvexMain_ExitApplication();
  return Done(cmd, p1, p2);
}

// ---- Subsystems not built yet ------------------------------------------------------------

RS232_PENDING_COMMAND(Rs232_GetRecordDisable, "video-server request 164")
RS232_PENDING_COMMAND(Rs232_SetRecordDisable, "video-server request 163")
RS232_PENDING_COMMAND(Rs232_AudioTest, "audio test")
RS232_PENDING_COMMAND(Rs232_LensTestPrint, "lens test print-out")
RS232_PENDING_COMMAND(Rs232_MotorRequest, "lens motor request 5")
RS232_PENDING_COMMAND(Rs232_TuningRequest, "video-server tuning requests")
RS232_PENDING_COMMAND(Rs232_WhiteBalanceStep, "white-balance gain step")
RS232_PENDING_COMMAND(Rs232_Request159, "video-server request 159")
RS232_PENDING_COMMAND(Rs232_GpioTest, "GPIO test")
RS232_PENDING_COMMAND(Rs232_ProjectorType, "projector type")
RS232_PENDING_COMMAND(Rs232_OsdVisibility, "OSD visibility")
RS232_PENDING_COMMAND(Rs232_BadPixelFun, "defective-pixel correction")
RS232_PENDING_COMMAND(Rs232_MainsFrequency, "mains frequency")
RS232_PENDING_COMMAND(Rs232_TouchSensorRead, "touch-key sensor read")
RS232_PENDING_COMMAND(Rs232_PanelKeyLock, "panel key lock")
RS232_PENDING_COMMAND(Rs232_GetZoomPosition, "zoom position")
RS232_PENDING_COMMAND(Rs232_DigitalZoomStepLimit, "digital-zoom step limit")
RS232_PENDING_COMMAND(Rs232_GetFocusPosition, "focus position")
RS232_PENDING_COMMAND(Rs232_Request173, "video-server request 173")
RS232_PENDING_COMMAND(Rs232_Request178, "video-server request 178")
RS232_PENDING_COMMAND(Rs232_GetTotalZoom, "total zoom position")
RS232_PENDING_COMMAND(Rs232_SetWhiteBalanceGain, "white-balance gain set")
RS232_PENDING_COMMAND(Rs232_GetWhiteBalanceGain, "white-balance gain read")
RS232_PENDING_COMMAND(Rs232_SetMainsFrequency, "mains frequency set")
RS232_PENDING_COMMAND(Rs232_BaudRate, "baud-rate selection")
RS232_PENDING_COMMAND(Rs232_FpgaTest, "FPGA test")
RS232_PENDING_COMMAND(Rs232_EdidToUsb, "HDMI sink EDID to USB")
RS232_PENDING_COMMAND(Rs232_I2cWrite, "I2C write")
RS232_PENDING_COMMAND(Rs232_I2cRead, "I2C read")
RS232_PENDING_COMMAND(Rs232_Request93, "video-server request 93")
RS232_PENDING_COMMAND(Rs232_ServiceMenu, "service menu request")
RS232_PENDING_COMMAND(Rs232_Request94, "video-server request 94")
RS232_PENDING_COMMAND(Rs232_Request95, "video-server request 95")
RS232_PENDING_COMMAND(Rs232_MicGain, "microphone gain")
RS232_PENDING_COMMAND(Rs232_EepromUserWrite, "EEPROM user area write")
RS232_PENDING_COMMAND(Rs232_EepromUserRead, "EEPROM user area read")
RS232_PENDING_COMMAND(Rs232_FpgaRegister, "FPGA register access")
RS232_PENDING_COMMAND(Rs232_LensEepromNet, "lens-board EEPROM and network address")
RS232_PENDING_COMMAND(Rs232_FocusTableCopy, "focus table copy to USB")
RS232_PENDING_COMMAND(Rs232_IrisControl, "iris control")
RS232_PENDING_COMMAND(Rs232_PlaybackRequest, "playback requests")
RS232_PENDING_COMMAND(Rs232_VpssDump, "VPSS register dump")
RS232_PENDING_COMMAND(Rs232_VideoChipTest, "video-processor test")
RS232_PENDING_COMMAND(Rs232_VideoChipRegister, "video-chip register access")
RS232_PENDING_COMMAND(Rs232_CaptureQueueRequest, "capture-queue request 15")
RS232_PENDING_COMMAND(Rs232_Request100, "video-server request 100")
RS232_PENDING_COMMAND(Rs232_SelectMedium, "picture medium selection")
RS232_PENDING_COMMAND(Rs232_DirectCaptureRecord, "direct capture or record request")
RS232_PENDING_COMMAND(Rs232_DirectFileView, "direct file view request")
