/*
 * Holds the picture-function entry points and the state shared with other parts of the camera. The
 * function-table handlers do not use their four arguments: each marks its operation as pending and
 * gives -1000 to Rs232_ReportResult, whose return value becomes its own. CaptureCtrl and
 * ImageModeSend do not report through the serial side. The atomics start at 0 and are not written
 * here; readers elsewhere, such as the FPGA link, load them from their own threads.
 */
#include "camera/capture.h"

#include "control/rs232.h"
#include "core/pending.h"

// The FPGA link picks the pan button's request from this: 0 makes it post 1, any other value makes
// it post 0.
std::atomic<uint8_t> PanMode{0};

std::atomic<int32_t> CaptureContinue{0};

// Hands -1000 straight back to the caller, unlike the four-argument handlers, so no serial report
// results from this call.
int CaptureCtrl(int, int, int) {
  KORVEX_PENDING("capture and record requests");
  return -1000;
}

int StorageCapture(int, int, int, int) {
  KORVEX_PENDING("still picture capture");
  return Rs232_ReportResult(-1000);
}

int RecordFun(int, int, int, int) {
  KORVEX_PENDING("video recording");
  return Rs232_ReportResult(-1000);
}

int CaptureActionFun(int, int, int, int) {
  KORVEX_PENDING("capture action setting");
  return Rs232_ReportResult(-1000);
}

int CaptureModeFun(int, int, int, int) {
  KORVEX_PENDING("capture mode setting");
  return Rs232_ReportResult(-1000);
}

int CaptureTimeFun(int, int, int, int) {
  KORVEX_PENDING("capture time setting");
  return Rs232_ReportResult(-1000);
}

int CaptureIntervalFun(int, int, int, int) {
  KORVEX_PENDING("capture interval setting");
  return Rs232_ReportResult(-1000);
}

int ImageQualityFun(int, int, int, int) {
  KORVEX_PENDING("picture quality setting");
  return Rs232_ReportResult(-1000);
}

int FreezeFun(int, int, int, int) {
  KORVEX_PENDING("freeze");
  return Rs232_ReportResult(-1000);
}

int RotationFun(int, int, int, int) {
  KORVEX_PENDING("rotation");
  return Rs232_ReportResult(-1000);
}

int ImageModeFun(int, int, int, int) {
  KORVEX_PENDING("image mode");
  return Rs232_ReportResult(-1000);
}

int PhotoTextFun(int, int, int, int) {
  KORVEX_PENDING("photo/text/gray mode");
  return Rs232_ReportResult(-1000);
}

int PanFun(int, int, int, int) {
  KORVEX_PENDING("pan mode");
  return Rs232_ReportResult(-1000);
}

int PanMoveUpFun(int, int, int, int) {
  KORVEX_PENDING("pan move up");
  return Rs232_ReportResult(-1000);
}

int PanMoveDownFun(int, int, int, int) {
  KORVEX_PENDING("pan move down");
  return Rs232_ReportResult(-1000);
}

int PanMoveLeftFun(int, int, int, int) {
  KORVEX_PENDING("pan move left");
  return Rs232_ReportResult(-1000);
}

int PanMoveRightFun(int, int, int, int) {
  KORVEX_PENDING("pan move right");
  return Rs232_ReportResult(-1000);
}

int LampFun(int, int, int, int) {
  KORVEX_PENDING("lamp");
  return Rs232_ReportResult(-1000);
}

int AutoTuneFun(int, int, int, int) {
  KORVEX_PENDING("Auto Tune and white balance");
  return Rs232_ReportResult(-1000);
}

int SourceSelectFun(int, int, int, int) {
  KORVEX_PENDING("input source selection");
  return Rs232_ReportResult(-1000);
}

int StandbySourceFun(int, int, int, int) {
  KORVEX_PENDING("input source selection in standby");
  return Rs232_ReportResult(-1000);
}

// Has no return value, so a caller cannot learn the outcome from it.
void ImageModeSend(int) {
  KORVEX_PENDING("image mode request to the video server");
}
std::atomic<int32_t> fileListReload{0};
