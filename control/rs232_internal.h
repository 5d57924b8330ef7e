// Inside the RS-232 unit: the command handlers and the rows the command table
// SerialFunctionPtr is built from. Not for other units (they use rs232.h).
#pragma once

#include "control/rs232.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint32_t kRs232PollMs = 100; // one round of Rs232_WaitResult
// Longest wait, after a report, for the reporting handler to return.
constexpr uint32_t kRs232SettleMs = 20;

constexpr uint8_t U8(int v) {
  return static_cast<uint8_t>(v & 0xFF);
}

// While alive, reports made on this thread are not reported (a handler called
// directly by a command, whose result the command does not wait for, must not
// leave a result for the next command).
struct Rs232DirectCall {
  Rs232DirectCall();
  ~Rs232DirectCall();
  Rs232DirectCall(const Rs232DirectCall &) = delete;
  Rs232DirectCall &operator=(const Rs232DirectCall &) = delete;
};

// Count of reports so far; a wait given the mark taken before a post treats
// a result reported after it as this command's own.
uint32_t Rs232_ResultMark();
uint8_t Rs232_WaitResultSince(int n, uint32_t mark);

// Writes raw bytes to RS232fd (under Rs232Mutexid). 0 or -1.
int Rs232_WriteBytes(const uint8_t *data, size_t len);

// Post code with (a, b, c), wait n rounds, reply A0 cmd p1 p2 status AF.
int Rs232_PostAndReply(int cmd, int p1, int p2, int code, int a, int b, int c, int n);
// Reply A0 cmd p1 p2 01 AF for a command whose subsystem is not built yet.
int Rs232_PendingReply(int cmd, int p1, int p2);

// ---- Posting commands ---------------------------------------------------------------

// Which values a plain posting row sends.
enum class PostValues : uint8_t {
  P1P2P3,  // p1, p2, p3
  P1,      // p1, 0, 0
  P1P2,    // p1, p2, 0
  P1One,   // p1, 1, 0
  P1P2One, // p1, p2, 1
  P1Two    // p1, 2, 0
};
struct Rs232PostRow {
  uint8_t cmd;
  uint8_t code; // function code posted
  PostValues values;
  int wait; // rounds of Rs232_WaitResult
};
// Plain posting commands: post the row's code and values, wait, reply.
inline constexpr std::array<Rs232PostRow, 31> kRs232PostRows = {{
    {0x03, 196, PostValues::P1P2P3, 100},    // PresetFun
    {0x04, 192, PostValues::P1P2P3, 100},    // SlideShowFun
    {0x06, 194, PostValues::P1P2P3, 100},    // SlideShowDelayFun
    {0x07, 195, PostValues::P1P2P3, 100},    // ImageQualityFun
    {0x08, 150, PostValues::P1P2P3, 100},    // CopyToUsbFun
    {0x14, 167, PostValues::P1P2P3, 100},    // AutoEraseFun
    {0x18, 180, PostValues::P1, 300},        // DigitalZoomStepFun
    {0x19, 184, PostValues::P1P2P3, 100},    // FocusStopFun
    {0x1A, 183, PostValues::P1P2P3, 300},    // FocusMoveFun
    {0x1B, 185, PostValues::P1P2P3, 300},    // FocusPositionFun
    {0x22, 174, PostValues::P1, 100},        // AutoTuneFun
    {0x26, 164, PostValues::P1, 100},        // PanFun
    {0x27, 139, PostValues::P1, 100},        // MaskFun
    {0x30, 186, PostValues::P1P2P3, 100},    // AutoExposureFun
    {0x34, 156, PostValues::P1P2P3, 100},    // LogoTimeFun
    {0x38, 175, PostValues::P1, 100},        // LanguageFun
    {0x39, 176, PostValues::P1, 100},        // BrightnessStepFun
    {0x3A, 141, PostValues::P1P2, 100},      // SourceSelectFun
    {0x40, 177, PostValues::P1, 300},        // DigitalZoomFun
    {0x47, 155, PostValues::P1P2P3, 100},    // LogoSelectFun
    {0x4A, 187, PostValues::P1, 100},        // Thumb_PageKey
    {0x4E, 197, PostValues::P1P2P3, 100},    // ProjectorTypeFun
    {0x56, 199, PostValues::P1P2One, 10000}, // ErrorCodeFun (list)
    {0x95, 157, PostValues::P1, 100},        // CaptureModeFun
    {0x96, 158, PostValues::P1One, 100},     // CaptureActionFun
    {0x97, 159, PostValues::P1One, 100},     // CaptureTimeFun
    {0x98, 160, PostValues::P1One, 100},     // CaptureIntervalFun
    {0xA7, 190, PostValues::P1P2P3, 100},    // PhotoTextFun
    {0xA9, 189, PostValues::P1P2One, 100},   // ImageModeFun
    {0xC1, 154, PostValues::P1P2P3, 100},    // LampFun
    {0xD6, 172, PostValues::P1Two, 100},     // SetAudVolume (set, with the bar)
}};

// The answers r1 of 0x15 for the digital-zoom limits 1..10.
inline constexpr std::array<uint8_t, 10> kDigitalZoomLimitAnswer = {0,  18, 28, 36, 41,
                                                                    46, 50, 53, 56, 60};

int Rs232_PostFun(int cmd, int p1, int p2, int p3);
int Rs232_ZoomMoveFun(int cmd, int p1, int p2, int p3);        // 0x11, 0x1D
int Rs232_ZoomToFun(int cmd, int p1, int p2, int p3);          // 0x13, 0x1F
int Rs232_DigitalZoomLimit(int cmd, int p1, int p2, int p3);   // 0x15
int Rs232_FreezeFun(int cmd, int p1, int p2, int p3);          // 0x2C
int Rs232_ImageModePhotoText(int cmd, int p1, int p2, int p3); // 0x36, 0x37
int Rs232_ErrorCodeErase(int cmd, int p1, int p2, int p3);     // 0x55
int Rs232_MenuKeyFun(int cmd, int p1, int p2, int p3);         // 0xA0
int Rs232_AutoFocusFun(int cmd, int p1, int p2, int p3);       // 0xA3
int Rs232_NightVisionFun(int cmd, int p1, int p2, int p3);     // 0xAB
int Rs232_PowerFun(int cmd, int p1, int p2, int p3);           // 0xB0, 0xB1
int Rs232_CaptureRecordFun(int cmd, int p1, int p2, int p3);   // 0xB2
int Rs232_PlaybackOpenFun(int cmd, int p1, int p2, int p3);    // 0xB3
int Rs232_RotationFun(int cmd, int p1, int p2, int p3);        // 0xB4
int Rs232_DeleteFormatFun(int cmd, int p1, int p2, int p3);    // 0xB6
int Rs232_FirmWareOSD(int cmd, int p1, int p2, int p3);        // 0xCB
// The p1 2 forms of 0xB2 and 0xB3 (direct commands).
int Rs232_DirectCaptureRecord(int cmd, int p1, int p2, int p3);
int Rs232_DirectFileView(int cmd, int p1, int p2, int p3);

// ---- Direct commands -----------------------------------------------------------------

int Rs232_GetRecordDisable(int cmd, int p1, int p2, int p3);     // 0x01
int Rs232_SetRecordDisable(int cmd, int p1, int p2, int p3);     // 0x02
int Rs232_AudioTest(int cmd, int p1, int p2, int p3);            // 0x05
int Rs232_LensTestPrint(int cmd, int p1, int p2, int p3);        // 0x0A
int Rs232_MotorRequest(int cmd, int p1, int p2, int p3);         // 0x10
int Rs232_TuningRequest(int cmd, int p1, int p2, int p3);        // 0x16
int Rs232_WhiteBalanceStep(int cmd, int p1, int p2, int p3);     // 0x23
int Rs232_GetDipSwitch(int cmd, int p1, int p2, int p3);         // 0x29
int Rs232_Request159(int cmd, int p1, int p2, int p3);           // 0x2D
int Rs232_GpioTest(int cmd, int p1, int p2, int p3);             // 0x42
int Rs232_ProjectorType(int cmd, int p1, int p2, int p3);        // 0x43
int Rs232_ProductCode(int cmd, int p1, int p2, int p3);          // 0x45
int Rs232_GetAutoExposure(int cmd, int p1, int p2, int p3);      // 0x46
int Rs232_OsdVisibility(int cmd, int p1, int p2, int p3);        // 0x4B
int Rs232_FpgaVersion(int cmd, int p1, int p2, int p3);          // 0x4D
int Rs232_GetLamp(int cmd, int p1, int p2, int p3);              // 0x50
int Rs232_GetPhotoText(int cmd, int p1, int p2, int p3);         // 0x51
int Rs232_RemoteData(int cmd, int p1, int p2, int p3);           // 0x52..0x54
int Rs232_BadPixelFun(int cmd, int p1, int p2, int p3);          // 0x57
int Rs232_MainsFrequency(int cmd, int p1, int p2, int p3);       // 0x58
int Rs232_KeyPadDetect(int cmd, int p1, int p2, int p3);         // 0x59
int Rs232_TouchSensorRead(int cmd, int p1, int p2, int p3);      // 0x5A
int Rs232_PanelKeyLock(int cmd, int p1, int p2, int p3);         // 0x5D
int Rs232_GetZoomPosition(int cmd, int p1, int p2, int p3);      // 0x60
int Rs232_DigitalZoomStepLimit(int cmd, int p1, int p2, int p3); // 0x62
int Rs232_GetFocusPosition(int cmd, int p1, int p2, int p3);     // 0x64
int Rs232_Request173(int cmd, int p1, int p2, int p3);           // 0x6E
int Rs232_Request178(int cmd, int p1, int p2, int p3);           // 0x6F
int Rs232_GetFreeze(int cmd, int p1, int p2, int p3);            // 0x78
int Rs232_GetExposure(int cmd, int p1, int p2, int p3);          // 0x7A
int Rs232_NotSupported(int cmd, int p1, int p2, int p3);         // 0x7B
int Rs232_GetFilmMode(int cmd, int p1, int p2, int p3);          // 0x87
int Rs232_GetReserved6(int cmd, int p1, int p2, int p3);         // 0x88
int Rs232_GetBrightness(int cmd, int p1, int p2, int p3);        // 0x89
int Rs232_GetTotalZoom(int cmd, int p1, int p2, int p3);         // 0x8A
int Rs232_GetScreenOwned(int cmd, int p1, int p2, int p3);       // 0x8B
int Rs232_SetWhiteBalanceGain(int cmd, int p1, int p2, int p3);  // 0xA1
int Rs232_GetWhiteBalanceGain(int cmd, int p1, int p2, int p3);  // 0xA2
int Rs232_GetPowerState(int cmd, int p1, int p2, int p3);        // 0xB7
int Rs232_SetMainsFrequency(int cmd, int p1, int p2, int p3);    // 0xB8
int Rs232_NoAction(int cmd, int p1, int p2, int p3);             // 0xBE
int Rs232_BaudRate(int cmd, int p1, int p2, int p3);             // 0xCA
int Rs232_NoReply(int cmd, int p1, int p2, int p3);              // 0xCF
int Rs232_FpgaTest(int cmd, int p1, int p2, int p3);             // 0xD0
int Rs232_GetVolume(int cmd, int p1, int p2, int p3);            // 0xD7
int Rs232_EdidToUsb(int cmd, int p1, int p2, int p3);            // 0xD8
int Rs232_I2cWrite(int cmd, int p1, int p2, int p3);             // 0xD9
int Rs232_I2cRead(int cmd, int p1, int p2, int p3);              // 0xDA
int Rs232_Request93(int cmd, int p1, int p2, int p3);            // 0xDB
int Rs232_ServiceMenu(int cmd, int p1, int p2, int p3);          // 0xDC
int Rs232_Request94(int cmd, int p1, int p2, int p3);            // 0xDD
int Rs232_Request95(int cmd, int p1, int p2, int p3);            // 0xDE
int Rs232_KeyTone(int cmd, int p1, int p2, int p3);              // 0xE5
int Rs232_MicGain(int cmd, int p1, int p2, int p3);              // 0xE6
int Rs232_EepromUserWrite(int cmd, int p1, int p2, int p3);      // 0xE8
int Rs232_EepromUserRead(int cmd, int p1, int p2, int p3);       // 0xE9
int Rs232_FpgaRegister(int cmd, int p1, int p2, int p3);         // 0xEA
int Rs232_LensEepromNet(int cmd, int p1, int p2, int p3);        // 0xEB
int Rs232_FocusTableCopy(int cmd, int p1, int p2, int p3);       // 0xEF
int Rs232_ExitApplication(int cmd, int p1, int p2, int p3);      // 0xF3
int Rs232_IrisControl(int cmd, int p1, int p2, int p3);          // 0xF4
int Rs232_PlaybackRequest(int cmd, int p1, int p2, int p3);      // 0xF6
int Rs232_VpssDump(int cmd, int p1, int p2, int p3);             // 0xF8
int Rs232_VideoChipTest(int cmd, int p1, int p2, int p3);        // 0xF9
int Rs232_SelectRegister(int cmd, int p1, int p2, int p3);       // 0xFA
int Rs232_VideoChipRegister(int cmd, int p1, int p2, int p3);    // 0xFB
int Rs232_CaptureQueueRequest(int cmd, int p1, int p2, int p3);  // 0xFC
int Rs232_Request100(int cmd, int p1, int p2, int p3);           // 0xFD
int Rs232_SelectMedium(int cmd, int p1, int p2, int p3);         // 0xFE

// ---- Rows of the command table --------------------------------------------------------

struct Rs232Entry {
  uint8_t cmd;
  SerialFunction fun;
};
inline constexpr std::array<Rs232Entry, 121> kRs232Entries = {{
    // Posting commands.
    {0x03, Rs232_PostFun},
    {0x04, Rs232_PostFun},
    {0x06, Rs232_PostFun},
    {0x07, Rs232_PostFun},
    {0x08, Rs232_PostFun},
    {0x11, Rs232_ZoomMoveFun},
    {0x13, Rs232_ZoomToFun},
    {0x14, Rs232_PostFun},
    {0x15, Rs232_DigitalZoomLimit},
    {0x18, Rs232_PostFun},
    {0x19, Rs232_PostFun},
    {0x1A, Rs232_PostFun},
    {0x1B, Rs232_PostFun},
    {0x1D, Rs232_ZoomMoveFun},
    {0x1F, Rs232_ZoomToFun},
    {0x22, Rs232_PostFun},
    {0x26, Rs232_PostFun},
    {0x27, Rs232_PostFun},
    {0x2C, Rs232_FreezeFun},
    {0x30, Rs232_PostFun},
    {0x34, Rs232_PostFun},
    {0x36, Rs232_ImageModePhotoText},
    {0x37, Rs232_ImageModePhotoText},
    {0x38, Rs232_PostFun},
    {0x39, Rs232_PostFun},
    {0x3A, Rs232_PostFun},
    {0x40, Rs232_PostFun},
    {0x47, Rs232_PostFun},
    {0x4A, Rs232_PostFun},
    {0x4E, Rs232_PostFun},
    {0x55, Rs232_ErrorCodeErase},
    {0x56, Rs232_PostFun},
    {0x95, Rs232_PostFun},
    {0x96, Rs232_PostFun},
    {0x97, Rs232_PostFun},
    {0x98, Rs232_PostFun},
    {0xA0, Rs232_MenuKeyFun},
    {0xA3, Rs232_AutoFocusFun},
    {0xA7, Rs232_PostFun},
    {0xA9, Rs232_PostFun},
    {0xAB, Rs232_NightVisionFun},
    {0xB0, Rs232_PowerFun},
    {0xB1, Rs232_PowerFun},
    {0xB2, Rs232_CaptureRecordFun},
    {0xB3, Rs232_PlaybackOpenFun},
    {0xB4, Rs232_RotationFun},
    {0xB6, Rs232_DeleteFormatFun},
    {0xC1, Rs232_PostFun},
    {0xCB, Rs232_FirmWareOSD},
    {0xD6, Rs232_PostFun},
    // Direct commands.
    {0x01, Rs232_GetRecordDisable},
    {0x02, Rs232_SetRecordDisable},
    {0x05, Rs232_AudioTest},
    {0x0A, Rs232_LensTestPrint},
    {0x10, Rs232_MotorRequest},
    {0x16, Rs232_TuningRequest},
    {0x23, Rs232_WhiteBalanceStep},
    {0x29, Rs232_GetDipSwitch},
    {0x2D, Rs232_Request159},
    {0x42, Rs232_GpioTest},
    {0x43, Rs232_ProjectorType},
    {0x45, Rs232_ProductCode},
    {0x46, Rs232_GetAutoExposure},
    {0x4B, Rs232_OsdVisibility},
    {0x4D, Rs232_FpgaVersion},
    {0x50, Rs232_GetLamp},
    {0x51, Rs232_GetPhotoText},
    {0x52, Rs232_RemoteData},
    {0x53, Rs232_RemoteData},
    {0x54, Rs232_RemoteData},
    {0x57, Rs232_BadPixelFun},
    {0x58, Rs232_MainsFrequency},
    {0x59, Rs232_KeyPadDetect},
    {0x5A, Rs232_TouchSensorRead},
    {0x5D, Rs232_PanelKeyLock},
    {0x60, Rs232_GetZoomPosition},
    {0x62, Rs232_DigitalZoomStepLimit},
    {0x64, Rs232_GetFocusPosition},
    {0x6E, Rs232_Request173},
    {0x6F, Rs232_Request178},
    {0x78, Rs232_GetFreeze},
    {0x7A, Rs232_GetExposure},
    {0x7B, Rs232_NotSupported},
    {0x87, Rs232_GetFilmMode},
    {0x88, Rs232_GetReserved6},
    {0x89, Rs232_GetBrightness},
    {0x8A, Rs232_GetTotalZoom},
    {0x8B, Rs232_GetScreenOwned},
    {0xA1, Rs232_SetWhiteBalanceGain},
    {0xA2, Rs232_GetWhiteBalanceGain},
    {0xB7, Rs232_GetPowerState},
    {0xB8, Rs232_SetMainsFrequency},
    {0xBE, Rs232_NoAction},
    {0xCA, Rs232_BaudRate},
    {0xCF, Rs232_NoReply},
    {0xD0, Rs232_FpgaTest},
    {0xD7, Rs232_GetVolume},
    {0xD8, Rs232_EdidToUsb},
    {0xD9, Rs232_I2cWrite},
    {0xDA, Rs232_I2cRead},
    {0xDB, Rs232_Request93},
    {0xDC, Rs232_ServiceMenu},
    {0xDD, Rs232_Request94},
    {0xDE, Rs232_Request95},
    {0xE5, Rs232_KeyTone},
    {0xE6, Rs232_MicGain},
    {0xE8, Rs232_EepromUserWrite},
    {0xE9, Rs232_EepromUserRead},
    {0xEA, Rs232_FpgaRegister},
    {0xEB, Rs232_LensEepromNet},
    {0xEF, Rs232_FocusTableCopy},
    {0xF3, Rs232_ExitApplication},
    {0xF4, Rs232_IrisControl},
    {0xF6, Rs232_PlaybackRequest},
    {0xF8, Rs232_VpssDump},
    {0xF9, Rs232_VideoChipTest},
    {0xFA, Rs232_SelectRegister},
    {0xFB, Rs232_VideoChipRegister},
    {0xFC, Rs232_CaptureQueueRequest},
    {0xFD, Rs232_Request100},
    {0xFE, Rs232_SelectMedium},
}};
