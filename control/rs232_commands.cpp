// RS-232 posting commands: each posts a function code to the key function
// table, exactly as a key press would, waits for that function's result and
// replies A0 cmd p1 p2 status AF.
#include "camera/calFunctionTable.h"
#include "camera/power.h"
#include "control/rs232.h"
#include "control/rs232_internal.h"

namespace {

const Rs232PostRow *FindPostRow(int cmd) {
  for (const Rs232PostRow &row : kRs232PostRows)
    if (row.cmd == cmd) return &row;
  return nullptr;
}

// Reply without posting (parameter outside the command's range).
int Refuse(int cmd, int r1, int r2) {
  Rs232_SendReply(U8(cmd), U8(r1), U8(r2), RS232_STATUS_FAIL);
  return 0;
}

} // namespace

int Rs232_PostAndReply(int cmd, int p1, int p2, int code, int a, int b, int c, int n) {
  const uint32_t mark = Rs232_ResultMark();
  FUN_Table_Post(code, a, b, c);
  const uint8_t status = Rs232_WaitResultSince(n, mark);
  Rs232_SendReply(U8(cmd), U8(p1), U8(p2), status);
  return 0;
}

int Rs232_PostFun(int cmd, int p1, int p2, int p3) {
  const Rs232PostRow *row = FindPostRow(cmd);
  if (row == nullptr) return Rs232_DefaultFun(cmd, p1, p2, p3);
  int a = p1, b = 0, c = 0;
  switch (row->values) {
  case PostValues::P1P2P3:
    b = p2, c = p3;
    break;
  case PostValues::P1:
    break;
  case PostValues::P1P2:
    b = p2;
    break;
  case PostValues::P1One:
    b = 1;
    break;
  case PostValues::P1P2One:
    b = p2, c = 1;
    break;
  case PostValues::P1Two:
    b = 2;
    break;
  }
  return Rs232_PostAndReply(cmd, p1, p2, row->code, a, b, c, row->wait);
}

// 0x11 without focus, 0x1D with focus: ZoomMoveFun (170).
int Rs232_ZoomMoveFun(int cmd, int p1, int p2, int) {
  ZommWithFocus = (cmd == 0x1D) ? 1 : 0;
  return Rs232_PostAndReply(cmd, p1, p2, 170, p1, p2, 0, 300);
}

// 0x13 without focus, 0x1F with focus: ZoomToFun (181).
int Rs232_ZoomToFun(int cmd, int p1, int p2, int p3) {
  ZommWithFocus = (cmd == 0x1F) ? 1 : 0;
  ZommStopflag = 0;
  return Rs232_PostAndReply(cmd, p1, p2, 181, p1, p2, p3, 300);
}

// 0x15: digital-zoom limit 1..10 (DigitalZoomLimitFun, 178); r1 is the limit's
// step value. Other limits: r1 = 1, status 0x01, nothing posted.
int Rs232_DigitalZoomLimit(int cmd, int p1, int p2, int) {
  if (p1 < 1 || p1 > 10) return Refuse(cmd, 1, p2);
  return Rs232_PostAndReply(cmd, kDigitalZoomLimitAnswer[static_cast<size_t>(p1 - 1)], p2, 178, p1,
                            0, 0, 100);
}

// 0x2C: freeze on (8) or off (9), FreezeFun (168).
int Rs232_FreezeFun(int cmd, int p1, int p2, int) {
  return Rs232_PostAndReply(cmd, p1, p2, 168, p1 != 0 ? 8 : 9, 0, 0, 100);
}

// 0x36 ImageModeFun (189), 0x37 PhotoTextFun (190): p1 0 posts 0, p1 1 posts 2.
int Rs232_ImageModePhotoText(int cmd, int p1, int p2, int) {
  if (p1 != 0 && p1 != 1) return Refuse(cmd, p1, p2);
  const int code = (cmd == 0x36) ? 189 : 190;
  return Rs232_PostAndReply(cmd, p1, p2, code, p1 == 0 ? 0 : 2, 0, 0, 100);
}

// 0x55: reply done at once, then ErrorCodeFun (199) with (p1, p2, 0); its
// result is not waited for.
int Rs232_ErrorCodeErase(int cmd, int p1, int p2, int) {
  Rs232_SendReply(U8(cmd), U8(p1), U8(p2), RS232_STATUS_DONE);
  FUN_Table_Post(199, p1, p2, 0);
  return 0;
}

// 0xA0: the menu keys Enter, Up, Down, Left, Right, Menu for p1 1..6.
int Rs232_MenuKeyFun(int cmd, int p1, int p2, int) {
  static constexpr std::array<int, 6> kCodes = {144, 145, 146, 147, 148, 143};
  if (p1 < 1 || p1 > 6) return Refuse(cmd, p1, p2);
  return Rs232_PostAndReply(cmd, p1, p2, kCodes[static_cast<size_t>(p1 - 1)], 0, 0, 0, 100);
}

// 0xA3: AutoFocusFun (169).
int Rs232_AutoFocusFun(int cmd, int p1, int p2, int) {
  return Rs232_PostAndReply(cmd, p1, p2, 169, 0, 0, 0, 100);
}

// 0xAB: NightVisionFun (191), p1 0 or 1 only.
int Rs232_NightVisionFun(int cmd, int p1, int p2, int p3) {
  if (p1 != 0 && p1 != 1) return Refuse(cmd, p1, p2);
  return Rs232_PostAndReply(cmd, p1, p2, 191, p1, p2, p3, 100);
}

// 0xB0 (power on with the lamp) and 0xB1: PowerSeting (136), p1 0 off, 1 on.
int Rs232_PowerFun(int cmd, int p1, int p2, int) {
  if (p1 != 0 && p1 != 1) return Refuse(cmd, p1, p2);
  if (cmd == 0xB0 && p1 == 1) PowerOnWithLampOn = 1;
  return Rs232_PostAndReply(cmd, p1, p2, 136, p1, 0, 0, 150);
}

// 0xB2: p1 0 StorageCapture (161), p1 1 RecordFun (162), p1 2 the request
// sent directly to the video server.
int Rs232_CaptureRecordFun(int cmd, int p1, int p2, int p3) {
  if (p1 == 0 || p1 == 1)
    return Rs232_PostAndReply(cmd, p1, p2, p1 == 0 ? 161 : 162, p1, p2, p3, 100);
  if (p1 == 2) return Rs232_DirectCaptureRecord(cmd, p1, p2, p3);
  return Refuse(cmd, p1, p2);
}

// 0xB3: p1 0 Thumb_Open16 (137), p1 1 Thumb_Open12 (138), p1 2 the file
// view request sent directly.
int Rs232_PlaybackOpenFun(int cmd, int p1, int p2, int p3) {
  if (p1 == 0 || p1 == 1) return Rs232_PostAndReply(cmd, p1, p2, p1 == 0 ? 137 : 138, 0, 0, 0, 100);
  if (p1 == 2) return Rs232_DirectFileView(cmd, p1, p2, p3);
  return Refuse(cmd, p1, p2);
}

// 0xB4: RotationFun (173) with the rotation state 0, 1, 4, 3 for p1 0..3, else 255.
int Rs232_RotationFun(int cmd, int p1, int p2, int) {
  static constexpr std::array<int, 4> kRotation = {0, 1, 4, 3};
  const int v = (p1 >= 0 && p1 <= 3) ? kRotation[static_cast<size_t>(p1)] : 255;
  return Rs232_PostAndReply(cmd, p1, p2, 173, v, 0, 0, 100);
}

// 0xB6: p1 0 KeyDeleteFun (165), p1 1 DeleteAllFun (166), p1 2 FormatFun (151).
int Rs232_DeleteFormatFun(int cmd, int p1, int p2, int p3) {
  switch (p1) {
  case 0:
    return Rs232_PostAndReply(cmd, p1, p2, 165, p1, p2, p3, 100);
  case 1:
    return Rs232_PostAndReply(cmd, p1, p2, 166, p1, p2, p3, 100);
  case 2:
    return Rs232_PostAndReply(cmd, p1, p2, 151, 0, p2, p3, 1000);
  default:
    return Refuse(cmd, p1, p2);
  }
}

// 0xCB: FirmWareOSD (188), p1 0 or 1 only.
int Rs232_FirmWareOSD(int cmd, int p1, int p2, int) {
  if (p1 != 0 && p1 != 1) return Refuse(cmd, p1, p2);
  return Rs232_PostAndReply(cmd, p1, p2, 188, p1, p2, 0, 100);
}
