/*
 * Keeps the playback state in separate atomics, next to the function-table handlers, which ignore
 * their arguments, pass -1000 to Rs232_ReportResult and return its result. AV_StopAvi and
 * Thumb_Request return their codes directly, without that report.
 */
#include "media/PlayBack.h"

#include "control/rs232.h"
#include "core/pending.h"

std::atomic<int32_t> Event_Enter_Pause{0};

std::atomic<int32_t> ThumbanilProcessing{0};

std::atomic<uint8_t> ExitRuningThumb{0};

std::atomic<WM_HWIN> MsgBox{0};

int Thumb_Open16(int, int, int, int) {
  KORVEX_PENDING("16-cell thumbnail page");
  return Rs232_ReportResult(-1000);
}

int Thumb_Open12(int, int, int, int) {
  KORVEX_PENDING("12-cell thumbnail page");
  return Rs232_ReportResult(-1000);
}

int Thumb_LiveToggle(int, int, int, int) {
  KORVEX_PENDING("file beside the live picture");
  return Rs232_ReportResult(-1000);
}

int Thumb_PageKey(int, int, int, int) {
  KORVEX_PENDING("thumbnail page keys");
  return Rs232_ReportResult(-1000);
}

int PlaybackStepFun(int, int, int, int) {
  KORVEX_PENDING("playback step");
  return Rs232_ReportResult(-1000);
}

int SlideShowFun(int, int, int, int) {
  KORVEX_PENDING("slide show");
  return Rs232_ReportResult(-1000);
}

int SlideShowDelayFun(int, int, int, int) {
  KORVEX_PENDING("slide show delay");
  return Rs232_ReportResult(-1000);
}
// Starts at 1 because 0 would read as an AVI already playing.
std::atomic<uint8_t> gCAL_playStopped{1};
std::atomic<int32_t> SlideShowStatus{0};
std::atomic<int32_t> FileNotSupportIco{0};
// Starts at -1 because 0 would be a valid list index.
std::atomic<int32_t> gCurFileIndex{-1};
int AV_StopAvi() {
  KORVEX_PENDING("AVI stop");
  return -1;
}
// Failure is 0 here, not a negative code, so a test for < 0 would miss it.
int Thumb_Request(int) {
  KORVEX_PENDING("thumbnail request");
  return 0;
}
