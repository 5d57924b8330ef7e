/*
 * Answers the zoom, focus, brightness and exposure commands by refusing them. A function-table
 * handler ignores its four parameters, passes a text to KORVEX_PENDING, and returns what
 * Rs232_ReportResult gives for -1000, so the requester gets a failure result and no lens or
 * setting changes. The thread bodies return null without looping, and the value exchange with the
 * slave controller ends in the same notice.
 */
#include "camera/zoom.h"

#include "control/rs232.h"
#include "core/pending.h"

int ZoomFun(int, int, int, int) {
  KORVEX_PENDING("press-and-hold zoom");
  return Rs232_ReportResult(-1000);
}

int FocusPlusFun(int, int, int, int) {
  KORVEX_PENDING("focus near key");
  return Rs232_ReportResult(-1000);
}

int FocusMinuFun(int, int, int, int) {
  KORVEX_PENDING("focus far key");
  return Rs232_ReportResult(-1000);
}

int BrightPlus(int, int, int, int) {
  KORVEX_PENDING("brightness up key");
  return Rs232_ReportResult(-1000);
}

int BrightMinu(int, int, int, int) {
  KORVEX_PENDING("brightness down key");
  return Rs232_ReportResult(-1000);
}

// PowerOnFinish calls this directly when imageMode is not 0 and ignores the result, so the -1000
// does not stop the power-on; ACK_Send_Stop is set around that call.
int AutoFocusFun(int, int, int, int) {
  KORVEX_PENDING("auto focus");
  return Rs232_ReportResult(-1000);
}

int ZoomPositionFun(int, int, int, int) {
  KORVEX_PENDING("absolute zoom position");
  return Rs232_ReportResult(-1000);
}

int ZoomToFun(int, int, int, int) {
  KORVEX_PENDING("zoom to a position");
  return Rs232_ReportResult(-1000);
}

int ZoomMoveFun(int, int, int, int) {
  KORVEX_PENDING("speed-controlled zoom");
  return Rs232_ReportResult(-1000);
}

int FocusPositionFun(int, int, int, int) {
  KORVEX_PENDING("absolute focus position");
  return Rs232_ReportResult(-1000);
}

int FocusMoveFun(int, int, int, int) {
  KORVEX_PENDING("speed-controlled focus");
  return Rs232_ReportResult(-1000);
}

int FocusStopFun(int, int, int, int) {
  KORVEX_PENDING("focus stop");
  return Rs232_ReportResult(-1000);
}

int DigitalZoomFun(int, int, int, int) {
  KORVEX_PENDING("digital zoom setting");
  return Rs232_ReportResult(-1000);
}

int DigitalZoomLimitFun(int, int, int, int) {
  KORVEX_PENDING("digital zoom limit");
  return Rs232_ReportResult(-1000);
}

int DigitalZoomStepFun(int, int, int, int) {
  KORVEX_PENDING("digital zoom step");
  return Rs232_ReportResult(-1000);
}

// PowerOffCameraSetup calls this with p1 = 1 just before MotorPowerOff and ignores the result.
int AutoExposureFun(int, int, int, int) {
  KORVEX_PENDING("auto exposure setting");
  return Rs232_ReportResult(-1000);
}

int BrightnessStepFun(int, int, int, int) {
  KORVEX_PENDING("brightness step");
  return Rs232_ReportResult(-1000);
}

int NightVisionFun(int, int, int, int) {
  KORVEX_PENDING("night vision");
  return Rs232_ReportResult(-1000);
}

int AcFrequencyFun(int, int, int, int) {
  KORVEX_PENDING("mains frequency setting");
  return Rs232_ReportResult(-1000);
}

void *FUN_USBTimer_SPEC_Main(void *) {
  KORVEX_PENDING("zoom/focus value timer thread");
  return nullptr;
}

void *FUN_USBRefresh_SPEC_Main(void *) {
  KORVEX_PENDING("value refresh thread");
  return nullptr;
}

// Not a function-table handler: it returns -1000, the header's value for a request that could not
// be sent, directly and without reporting it over RS-232.
int AV_ZoomCommand(int, int, int) {
  KORVEX_PENDING("zoom request to the video server");
  return -1000;
}

void SlaveReport(int, int) { KORVEX_PENDING("report to the slave controller"); }

// These start at 0 and nothing in this file changes them.
std::atomic<int32_t> PixelZoom{0};
std::atomic<int32_t> PixelZoomMax{0};
std::atomic<int32_t> DigZoomCurStep{0};

void Slave_ValueReceived(int, int) { KORVEX_PENDING("absolute value from the slave controller"); }
