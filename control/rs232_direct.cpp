// RS-232 direct commands: they read or write a field, talk to the video server
// or the hardware themselves, and reply A0 cmd r1 r2 status AF (r1, r2 echo
// p1, p2 unless the command returns data there).
#include "camera/audio.h"
#include "camera/calFunctionTable.h"
#include "camera/calMotor.h"
#include "camera/fpga_link.h"
#include "camera/zoom.h"
#include "control/avserver.h"
#include "control/hostmsg.h"
#include "control/rs232.h"
#include "control/rs232_internal.h"
#include "core/KorvexMain.h"
#include "core/pending.h"
#include "core/settings.h"
#include "core/settings_files.h"
#include "media/PlayBack.h"
#include "osd/gui.h"
#include "platform/gpio.h"
#include "platform/i2c.h"
#include "platform/netif.h"
#include "platform/vpss.h"

#include <cstdio>
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>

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

// ---- Video-server requests ------------------------------------------------------------------

namespace {

// The server's answer to a request (its result word); 0 when the queue failed.
int32_t RequestAnswer(int command, int32_t v1 = 0, int32_t v2 = 0) {
  AV_MSG reply{};
  if (AV_Request(command, v1, v2, &reply) != 0) return 0;
  return reply.body.result;
}

// Status of a request whose answer is not returned: 0x01 when the queue
// could not be used.
uint8_t RequestStatus(int command, int32_t v1 = 0, int32_t v2 = 0) {
  return AV_Request(command, v1, v2) == 0 ? RS232_STATUS_DONE : RS232_STATUS_FAIL;
}

} // namespace

// 0x01: record-disable state (printed, not returned).
int Rs232_GetRecordDisable(int cmd, int p1, int p2, int) {
  std::printf("GetRecordDisable =%d\n", RequestAnswer(164));
  return Done(cmd, p1, p2);
}

// 0x02: request 163 with p1.
int Rs232_SetRecordDisable(int cmd, int p1, int p2, int) {
  return Reply(cmd, p1, p2, RequestStatus(163, p1));
}

// 0x16: tuning request chosen by p1, with (p2, p3); 0x00 for any p1.
int Rs232_TuningRequest(int cmd, int p1, int p2, int p3) {
  static constexpr std::array<int, 6> kRequest = {84, 85, 86, 87, 131, 186};
  if (p1 >= 0 && p1 < static_cast<int>(kRequest.size()))
    AV_Request(kRequest[static_cast<size_t>(p1)], p2, p3);
  return Done(cmd, p1, p2);
}

// 0x2D: request 159 with (p1, p2).
int Rs232_Request159(int cmd, int p1, int p2, int) {
  return Reply(cmd, p1, p2, RequestStatus(159, p1, p2));
}

// 0x6E: reply first, then request 173.
int Rs232_Request173(int cmd, int p1, int p2, int) {
  Done(cmd, p1, p2);
  AV_Request(173);
  return 0;
}

// 0x6F: request 178 with p1, then VPSS register 0x1C71018 = (p1 == 1).
int Rs232_Request178(int cmd, int p1, int p2, int) {
  uint8_t status = RequestStatus(178, p1);
  if (!plat::VpssWrite(0x01C71018u, p1 == 1 ? 1u : 0u)) status = RS232_STATUS_FAIL;
  return Reply(cmd, p1, p2, status);
}

// 0xDB: request 93 with p1, p2, p3 packed into the upper three bytes.
int Rs232_Request93(int cmd, int p1, int p2, int p3) {
  const uint32_t v = (static_cast<uint32_t>(p1) << 24) | (static_cast<uint32_t>(p2) << 16) |
                     (static_cast<uint32_t>(p3) << 8);
  return Reply(cmd, p1, p2, RequestStatus(93, static_cast<int32_t>(v)));
}

// 0xDD: request 94 with (p1, p3 + 256 p2).
int Rs232_Request94(int cmd, int p1, int p2, int p3) {
  return Reply(cmd, p1, p2, RequestStatus(94, p1, p3 + 256 * p2));
}

// 0xDE: request 95 with p1; r1 = the answer's high byte, r2 its low byte.
int Rs232_Request95(int cmd, int p1, int, int) {
  const int32_t answer = RequestAnswer(95, p1);
  return Reply(cmd, (answer >> 8) & 0xFF, answer & 0xFF, RS232_STATUS_DONE);
}

// 0xFD: reply first, then request 100 with (p1, p2), p2 > 1 sent as 0.
int Rs232_Request100(int cmd, int p1, int p2, int) {
  Done(cmd, p1, p2);
  AV_Request100(p1, p2 > 1 ? 0 : p2);
  return 0;
}

// 0xFC: capture-queue request 15 with its answer, under the busy cursor.
int Rs232_CaptureQueueRequest(int cmd, int p1, int p2, int) {
  OSD_BusyStart();
  AV_CaptureQuery15();
  OSD_BusyStop();
  return Done(cmd, p1, p2);
}

// 0xB2 with p1 2: start a capture (p2 0) or a recording (p2 1) directly.
int Rs232_DirectCaptureRecord(int cmd, int p1, int p2, int) {
  const uint8_t status =
      AV_CaptureRequest(AV_CAP_START, p2) == 0 ? RS232_STATUS_DONE : RS232_STATUS_FAIL;
  return Reply(cmd, p1, p2, status);
}

// 0xB3 with p1 2: request 148 with p2; p2 0 shows one file full screen
// (DisplayMode 3), p2 1 beside the live picture (4).
int Rs232_DirectFileView(int cmd, int p1, int p2, int) {
  const uint8_t status = RequestStatus(148, p2);
  if (p2 == 0) DisplayMode = 3;
  if (p2 == 1) DisplayMode = 4;
  return Reply(cmd, p1, p2, status);
}

// 0xF6: reply first, then a one-way playback request.
int Rs232_PlaybackRequest(int cmd, int p1, int p2, int) {
  Done(cmd, p1, p2);
  const bool on = SysStatus.load() == 2;
  auto restoreMic = [on] {
    if (!on) return;
    Rs232DirectCall direct;
    MicFun(ItemSetting->micOn, 0, 0, 1);
  };
  switch (p1) {
  case 0:
    AV_SendOneWay(AV_TYPE_SYS_ONEWAY, 112);
    break;
  case 1:
    if (on) Audio_SetMic(0);
    gCAL_playStopped = 0;
    AV_Playback(113);
    break;
  case 2:
    restoreMic();
    AV_Playback(114);
    break;
  case 4:
    AV_SendOneWay(AV_TYPE_SYS_ONEWAY, 170);
    break;
  case 5:
    gUART_CMD = 1;
    AV_Playback(177);
    break;
  case 6:
    AV_Playback(203);
    break;
  default: // 3 and any other value: stop
    restoreMic();
    AV_Playback(115);
    break;
  }
  return 0;
}

// ---- White balance ----------------------------------------------------------------------------

namespace {

constexpr int kGainMin = 512;
constexpr int kGainMax = 4095;
constexpr size_t kModeGainA = 24; // 16-bit gains in the image-mode record
constexpr size_t kModeGainB = 26;

bool FilmMode() {
  return ItemSetting->imageMode == 2;
}

int ModeWord(size_t at) {
  return gModeMsgBuf[at] | (gModeMsgBuf[at + 1] << 8);
}
void SetModeWord(size_t at, int v) {
  gModeMsgBuf[at] = U8(v);
  gModeMsgBuf[at + 1] = U8(v >> 8);
}

// Reads the current gains into gModeMsgBuf (request 152).
bool ReadGains() {
  return gModeMsgBuf != nullptr && AV_RequestRecord(152, gModeMsgBuf, kModeMsgSize) == 0;
}
bool SendGains() {
  return AV_RequestRecord(153, gModeMsgBuf, kModeMsgSize) == 0;
}

// Fixed gains from now on: wbManual = 1 and manual white balance (request 126).
void ManualWhiteBalance() {
  ItemSetting->wbManual = 1;
  AV_Request(126, 1);
}

// One step of a stored gain: up or down within the limits; false at a limit.
bool StepGain(size_t at, bool up) {
  const int v = ModeWord(at);
  if (up ? v >= kGainMax : v <= kGainMin) return false;
  SetModeWord(at, up ? v + 1 : v - 1);
  return SendGains();
}

} // namespace

// 0x23: one step of gain A (p1 1 up, 2 down) and of gain B (p2 1 down, 2 up);
// in Film mode the stored values move the other way. Status of the last
// change asked for: 0x00 made, 0x01 at a limit; 0x01 when none was asked.
int Rs232_WhiteBalanceStep(int cmd, int p1, int p2, int) {
  ManualWhiteBalance();
  if (!ReadGains()) return Fail(cmd, p1, p2);
  uint8_t status = RS232_STATUS_FAIL;
  const bool film = FilmMode();
  if (p1 == 1 || p1 == 2) {
    const bool up = (p1 == 1) != film;
    status = StepGain(kModeGainA, up) ? RS232_STATUS_DONE : RS232_STATUS_FAIL;
  }
  if (p2 == 1 || p2 == 2) {
    const bool up = (p2 == 2) != film;
    status = StepGain(kModeGainB, up) ? RS232_STATUS_DONE : RS232_STATUS_FAIL;
  }
  return Reply(cmd, p1, p2, status);
}

// 0xA1: set gain A (p1 1) or B (p1 2) to v = p2 + 256 p3, 512 <= v < 4096
// (Film mode stores 4607 - v). Other p1 or v: 0x01, nothing changes.
int Rs232_SetWhiteBalanceGain(int cmd, int p1, int p2, int p3) {
  const int v = p2 + 256 * p3;
  if ((p1 != 1 && p1 != 2) || v < kGainMin || v > kGainMax) return Fail(cmd, p1, p2);
  ManualWhiteBalance();
  if (!ReadGains()) return Fail(cmd, p1, p2);
  SetModeWord(p1 == 1 ? kModeGainA : kModeGainB, FilmMode() ? 4607 - v : v);
  return Reply(cmd, p1, p2, SendGains() ? RS232_STATUS_DONE : RS232_STATUS_FAIL);
}

// 0xA2: gain A (p1 1) or B (p1 2) as the host sees it; 0 for other p1.
int Rs232_GetWhiteBalanceGain(int cmd, int p1, int, int) {
  if (p1 != 1 && p1 != 2) return Reply(cmd, 0, 0, RS232_STATUS_DONE);
  if (!ReadGains()) return Reply(cmd, 0, 0, RS232_STATUS_FAIL);
  int v = ModeWord(p1 == 1 ? kModeGainA : kModeGainB);
  if (FilmMode()) v = 4607 - v;
  return Reply16(cmd, static_cast<unsigned>(v), RS232_STATUS_DONE);
}

// ---- Mains frequency -------------------------------------------------------------------------

// 0x58: reply first with the detected frequency code, then derive it again.
int Rs232_MainsFrequency(int cmd, int, int p2, int) {
  Reply(cmd, wACFreqByAutoDetect.load(), p2, RS232_STATUS_DONE);
  MainsFrequency_Derive();
  switch (wACFreqByAutoDetect.load()) {
  case 1:
    std::printf("\r\nPower State:60Hz\r");
    break;
  case 0:
    std::printf("\r\nPower State:50Hz\r");
    break;
  case 77:
    std::printf("\r\nPower State:77Hz\r");
    break;
  case 99:
    std::printf("\r\nPower State:99Hz\r");
    break;
  default:
    break;
  }
  std::fflush(stdout);
  return 0;
}

// 0xB8: set the mains frequency (0 = 50 Hz, 1 = 60 Hz) and send the exposure
// record again with the current brightness. Other values are refused: the
// exposure conversions know only these two.
int Rs232_SetMainsFrequency(int cmd, int p1, int p2, int) {
  if (p1 != 0 && p1 != 1) return Fail(cmd, p1, p2);
  const int ac = ItemSetting->acFrequency;
  if (p1 != ac && (ac == 0 || ac == 1)) {
    std::printf("[%s:%d]p1 =%d\n", "rs232_direct.cpp", __LINE__, p1);
    std::fflush(stdout);
    ItemSetting->acFrequency = static_cast<uint16_t>(p1);
    wACFreqByAutoDetect = p1;
    if (gBrightMsgBuf != nullptr) {
      std::memset(gBrightMsgBuf, 0, kBrightMsgSize);
      const unsigned b = CurrentBrightness();
      gBrightMsgBuf[2] = U8(static_cast<int>(b)); // mode 0: set the level given
      gBrightMsgBuf[3] = U8(static_cast<int>(b >> 8));
      gBrightMsgBuf[14] = U8(p1);
      AV_RequestRecord(124, gBrightMsgBuf, kBrightMsgSize);
    }
  }
  return Done(cmd, p1, p2);
}

// ---- Serial device -----------------------------------------------------------------------------

// 0xCA: baud-rate selection 0 or 1 of "/dev/kvxtty", kept in rs232Baud.
int Rs232_BaudRate(int cmd, int p1, int p2, int) {
  if (p1 == 0 || p1 == 1) {
    Rs232_SetBaud(p1);
    ItemSetting->rs232Baud = static_cast<uint16_t>(p1);
    if (SysStatus.load() == 0)
      Settings_Save(1);
    else
      Settings_RequestSave();
  }
  return Done(cmd, p1, p2);
}

// ---- Zoom and focus values
// -----------------------------------------------------------------------

// 0x60: pixel zoom plus optical zoom position.
int Rs232_GetZoomPosition(int cmd, int, int, int) {
  return Reply16(cmd, static_cast<unsigned>(PixelZoom.load() + Zoom.load()), RS232_STATUS_DONE);
}

// 0x62: keep the digital-zoom step within digitalZoomLimit - PixelZoomMax.
int Rs232_DigitalZoomStepLimit(int cmd, int, int p2, int) {
  int limit = ItemSetting->digitalZoomLimit - PixelZoomMax.load();
  if (limit < 0) limit = 0;
  if (DigZoomCurStep.load() > limit) DigZoomCurStep = limit;
  return Reply(cmd, DigZoomCurStep.load(), p2, RS232_STATUS_DONE);
}

// 0x64: focus position.
int Rs232_GetFocusPosition(int cmd, int, int, int) {
  return Reply16(cmd, static_cast<unsigned>(Focus.load()), RS232_STATUS_DONE);
}

// 0x8A: pixel zoom plus digital-zoom step plus optical zoom position.
int Rs232_GetTotalZoom(int cmd, int, int, int) {
  return Reply16(cmd, static_cast<unsigned>(PixelZoom.load() + DigZoomCurStep.load() + Zoom.load()),
                 RS232_STATUS_DONE);
}

// ---- Functions called directly
// --------------------------------------------------------------------

// 0x43: reply first, then the projector type function itself (its result is
// not waited for and is not left for the next command).
int Rs232_ProjectorType(int cmd, int p1, int p2, int p3) {
  Done(cmd, p1, p2);
  Rs232DirectCall direct;
  ProjectorTypeFun(p1, p2, p3, 1);
  return 0;
}

// 0x05: the audio test writes its own reply first.
int Rs232_AudioTest(int cmd, int p1, int p2, int p3) {
  if (AudioTestFun(U8(cmd), U8(p1), U8(p2), U8(p3)) != 0) return Rs232_PendingReply(cmd, p1, p2);
  return 0;
}

// 0xDC: service menu request (p1 0 -> 1, p1 1 -> 2) for the GUI loop.
int Rs232_ServiceMenu(int cmd, int p1, int p2, int) {
  if (p1 == 0) ServiecMenuStart = 1;
  if (p1 == 1) ServiecMenuStart = 2;
  OSD_Wake();
  return Done(cmd, p1, p2);
}

// 0xE6: microphone gain; p1 0 reads (r2), p1 1 stores p2 and switches the
// microphone on.
int Rs232_MicGain(int cmd, int p1, int p2, int) {
  if (p1 == 0) {
    std::printf("Get Mic Gain value=0x%x\n", ItemSetting->micGain);
    std::fflush(stdout);
    return Reply(cmd, p1, ItemSetting->micGain & 0xFF, RS232_STATUS_DONE);
  }
  if (p1 != 1) return Fail(cmd, p1, p2);
  ItemSetting->micGain = static_cast<uint16_t>(p2);
  std::printf("Set Mic Gain value=0x%x\n", ItemSetting->micGain);
  std::fflush(stdout);
  {
    Rs232DirectCall direct;
    MicFun(1, 0, 0, 1);
  }
  if (SysStatus.load() != 0) Settings_RequestSave();
  return Done(cmd, p1, p2);
}

// ---- FPGA link
// ------------------------------------------------------------------------------------

// 0x5A: touch-key sensor value of panel key p1 (keypad-test LED command 89),
// waited for in 2 ms steps, at most 500. r2 = low byte, status = high byte.
int Rs232_TouchSensorRead(int cmd, int p1, int, int) {
  TouchKeySensor = 0;
  FpgaSend(89, U8(p1), 0, 0);
  for (int i = 0; i < 500 && TouchKeySensor.load() == 0; ++i) Sleep_ms(2);
  const int v = TouchKeySensor.load();
  return Reply(cmd, p1, v & 0xFF, U8(v >> 8));
}

// 0x5D: panel key lock (p1 1) and unlock (p1 0), only while the machine is on.
int Rs232_PanelKeyLock(int cmd, int p1, int p2, int) {
  if (SysStatus.load() != 2) return Fail(cmd, p1, p2);
  if (p1 == 0 && KyeLockStat.load() != 0) {
    KeyToneBeep(148, cdelay);
    FpgaSend(20, 3, 1, 1);
    KyeLockStat = 0;
    return Done(cmd, p1, p2);
  }
  if (p1 == 1 && KyeLockStat.load() == 0) {
    KeyToneBeep(148, cdelay);
    FpgaSend(20, 3, 1, 0);
    KyeLockStat = 1;
    OSD_ShowPrompt(24, 1);
    return Done(cmd, p1, p2);
  }
  return Fail(cmd, p1, p2);
}

// 0xD0: FPGA test frames (p1 0..2) and the VPSS output bits 8/9 (p1 3, 4).
int Rs232_FpgaTest(int cmd, int p1, int p2, int) {
  static constexpr std::array<int, 3> kFrames = {33, 31, 32};
  constexpr uint32_t kReg = 0x01C71E08u;
  bool ok = true;
  switch (p1) {
  case 0:
  case 1:
  case 2:
    ok = FpgaSendFixed(kFrames[static_cast<size_t>(p1)]) == 0;
    break;
  case 3:
    ok = plat::VpssModify(kReg, 0x300u, 0);
    break;
  case 4:
    ok = plat::VpssModify(kReg, 0x300u, 0x100u | (p2 != 0 ? 0x200u : 0u));
    break;
  default:
    return Fail(cmd, p1, p2);
  }
  return Reply(cmd, p1, p2, ok ? RS232_STATUS_DONE : RS232_STATUS_FAIL);
}

// 0xEA: FPGA register access (command 234); p1 0 reads and waits for the
// answer in 10 ms steps, at most 10.
int Rs232_FpgaRegister(int cmd, int p1, int p2, int p3) {
  if (p1 != 0) {
    const bool ok = FpgaSend(234, U8(p1), U8(p2), U8(p3)) == 0;
    return Reply(cmd, p1, p2, ok ? RS232_STATUS_DONE : RS232_STATUS_FAIL);
  }
  FpgaRegGet = 0;
  FpgaSend(234, U8(p1), U8(p2), U8(p3));
  for (int i = 0; i < 10 && FpgaRegGet.load() == 0; ++i) Sleep_ms(10);
  if (FpgaRegGet.load() == 0) {
    std::printf("Get FPGA Reg Data Fail");
    std::fflush(stdout);
    return Fail(cmd, p1, p2);
  }
  std::printf("Get Addr:%x, val:%x\n", FpgaReturn[0], FpgaReturn[1]);
  std::fflush(stdout);
  return Reply(cmd, FpgaReturn[0], FpgaReturn[1], RS232_STATUS_DONE);
}

// ---- Board hardware
// --------------------------------------------------------------------------------

// 0x42: GPIO test, reply first: p1 0 prints the level of line p2, 1 drives
// it low, 2 high.
int Rs232_GpioTest(int cmd, int p1, int p2, int) {
  Done(cmd, p1, p2);
  if (p1 == 0) {
    const int level = plat::GpioRead(p2);
    std::printf(level == 1 ? "GPIO(%d) is High\n" : "GPIO(%d) is Low\n", p2);
    std::fflush(stdout);
  } else if (p1 == 1 || p1 == 2) {
    plat::GpioWrite(p2, p1 == 2 ? 1 : 0);
  }
  return 0;
}

// 0xD9: I2C write of register p2 = p3 on device p1.
int Rs232_I2cWrite(int cmd, int p1, int p2, int p3) {
  DRV_I2cHndl h;
  bool ok = DRV_i2cOpen(&h, U8(p1)) == 0;
  if (ok) {
    const uint8_t reg = U8(p2), val = U8(p3);
    ok = DRV_i2cWrite8(&h, &reg, &val, 1) == 0;
    DRV_i2cClose(&h);
  }
  return Reply(cmd, p1, p2, ok ? RS232_STATUS_DONE : RS232_STATUS_FAIL);
}

// 0xDA: I2C read of register p2 on device p1; r1 = the value.
int Rs232_I2cRead(int cmd, int p1, int p2, int) {
  DRV_I2cHndl h;
  if (DRV_i2cOpen(&h, U8(p1)) != 0) return Fail(cmd, p1, p2);
  const uint8_t reg = U8(p2);
  uint8_t val = 0;
  const bool ok = DRV_i2cRead8(&h, &reg, &val, 1) == 0;
  DRV_i2cClose(&h);
  if (!ok) return Fail(cmd, p1, p2);
  return Reply(cmd, val, p2, RS232_STATUS_DONE);
}

// 0xF8: reply first, then print VPSS registers from the base chosen by p1.
int Rs232_VpssDump(int cmd, int p1, int p2, int) {
  Done(cmd, p1, p2);
  const uint32_t n = static_cast<uint32_t>(RequestAnswer(165));
  uint32_t base = 0x01C72000u;
  if (p1 == 1) base = 0x01C72000u + 4 * n;
  if (p1 == 2) base = 0x01C72800u;
  if (p1 == 3) base = 0x01C72800u + 4 * n;
  constexpr int kDumpWords = 64;
  for (int i = 0; i < kDumpWords; ++i) {
    const uint32_t addr = base + 4u * static_cast<uint32_t>(i);
    uint32_t v = 0;
    if (!plat::VpssRead(addr, &v)) break;
    std::printf("0x%08X = 0x%08X\n", addr, v);
  }
  std::fflush(stdout);
  return 0;
}

// ---- Defective-pixel correction
// ------------------------------------------------------------------

namespace {

// Waits for the video server's detection result (DPCState != 0), 100 ms steps.
void WaitDpcState(int steps) {
  for (int i = 0; i < steps && DPCState.load() == 0; ++i) Sleep_ms(100);
}

} // namespace

// 0x57: p1 selects the action, p2 a value.
int Rs232_BadPixelFun(int cmd, int p1, int p2, int) {
  switch (p1) {
  case 0:
    // Detection changes rotation, night vision, image mode and exposure and
    // stores the table in the lens EEPROM.
    KORVEX_PENDING("defective-pixel detection with EEPROM store");
    return Rs232_PendingReply(cmd, p1, p2);
  case 1: {
    int t = p2;
    if (t < BadPixelTHR_MIN) t = BadPixelTHR_MIN;
    if (t > BadPixelTHR_MAX) t = BadPixelTHR_MAX;
    BadPixelCorNum = t;
    AV_DefectPixel183(1, t);
    return Done(cmd, p1, p2);
  }
  case 2:
    std::printf("[DPC Information]: DPC LUT Threshold = %d\n", BadPixelCorNum.load());
    std::fflush(stdout);
    return Reply(cmd, p1, BadPixelCorNum.load(), RS232_STATUS_DONE);
  case 3: {
    DPCState = 0;
    AV_DefectPixel183(3, 0);
    WaitDpcState(300);
    Sleep_ms(500);
    const int state = DPCState.load();
    if (state == 1) {
      std::printf("[DPC Information]: Light Bad Pixel Number = %d\n", Light_BP_LUT_NUM.load());
      std::fflush(stdout);
      return Reply16(cmd, static_cast<unsigned>(Light_BP_LUT_NUM.load()), RS232_STATUS_DONE);
    }
    if (state == 2) {
      std::printf("[DPC Information]: Can not Get Light Bad Pixel Number");
      std::fflush(stdout);
      return Reply(cmd, 0, 0, RS232_STATUS_OTHER);
    }
    return Fail(cmd, p1, p2);
  }
  case 239:
    if (p2 > 3) return Fail(cmd, p1, p2);
    AV_DefectPixel183(239, p2);
    return Done(cmd, p1, p2);
  default:
    return Fail(cmd, p1, p2);
  }
}

// 0x10: lens motor request 5 with the 24-bit value p1 + 256 p2 + 65536 p3;
// a running zoom is asked to stop.
int Rs232_MotorRequest(int cmd, int p1, int p2, int p3) {
  const uint32_t v = static_cast<uint32_t>(p1 + 256 * p2 + 65536 * p3);
  const bool ok = Motor_Request(5, v) == 0;
  ZommStopflag = 1;
  return Reply(cmd, p1, p2, ok ? RS232_STATUS_DONE : RS232_STATUS_FAIL);
}

// ---- Lens-board EEPROM and network address
// -------------------------------------------------------

// 0xEB: p1 0x40, 0x50, 0x60 return bytes 0-1, 2-3, 4-5 of the eth0 hardware
// address; the EEPROM pairs and self-test wait for the lens EEPROM unit.
int Rs232_LensEepromNet(int cmd, int p1, int p2, int) {
  if (p1 == 0x40 || p1 == 0x50 || p1 == 0x60) {
    const int sock = plat::NetSocket();
    if (sock < 0) return Fail(cmd, p1, p2);
    ifreq req{};
    std::strncpy(req.ifr_name, "eth0", IFNAMSIZ - 1);
    const bool ok = plat::NetIfRequest(sock, SIOCGIFHWADDR, &req) == 0;
    plat::NetClose(sock);
    if (!ok) return Fail(cmd, p1, p2);
    const size_t at = static_cast<size_t>((p1 >> 4) - 4) * 2;
    const auto *mac = reinterpret_cast<const uint8_t *>(req.ifr_hwaddr.sa_data);
    return Reply(cmd, mac[at], mac[at + 1], RS232_STATUS_DONE);
  }
  if (p1 == 1 || p1 == 2 || p1 == 3 || p1 == 0x10 || p1 == 0x20 || p1 == 0x30 || p1 == 0xA0) {
    KORVEX_PENDING("lens-board EEPROM pairs and self-test");
    return Rs232_PendingReply(cmd, p1, p2);
  }
  return Fail(cmd, p1, p2);
}

// ---- Subsystems not built yet ------------------------------------------------------------------

RS232_PENDING_COMMAND(Rs232_LensTestPrint, "lens test print-out (zoom steps with auto focus)")
RS232_PENDING_COMMAND(Rs232_OsdVisibility, "OSD visibility through the attribute window")
RS232_PENDING_COMMAND(Rs232_EdidToUsb, "HDMI sink EDID written to the USB disk")
RS232_PENDING_COMMAND(Rs232_EepromUserWrite, "EEPROM user area write")
RS232_PENDING_COMMAND(Rs232_EepromUserRead, "EEPROM user area read")
RS232_PENDING_COMMAND(Rs232_FocusTableCopy, "focus tables copied to the USB disk")
RS232_PENDING_COMMAND(Rs232_IrisControl, "iris control")
RS232_PENDING_COMMAND(Rs232_VideoChipTest, "FS403 / MDIN325 test steps")
RS232_PENDING_COMMAND(Rs232_VideoChipRegister, "MDIN325 / CAT9883 register access")
RS232_PENDING_COMMAND(Rs232_SelectMedium, "picture medium selection with file-list rebuild")
