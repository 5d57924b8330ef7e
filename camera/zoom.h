// Zoom, focus and brightness: the press-and-hold handlers, auto focus, the
// absolute and speed-controlled lens moves, digital zoom, exposure settings
// and the two value threads started by the function table.
#pragma once

#include <atomic>
#include <cstdint>

// Function-table handlers (p1, p2, p3, 1).
int ZoomFun(int p1, int p2, int p3, int p4);
int FocusPlusFun(int p1, int p2, int p3, int p4);
int FocusMinuFun(int p1, int p2, int p3, int p4);
int BrightPlus(int p1, int p2, int p3, int p4);
int BrightMinu(int p1, int p2, int p3, int p4);
int AutoFocusFun(int p1, int p2, int p3, int p4);
int ZoomPositionFun(int p1, int p2, int p3, int p4);
int ZoomToFun(int p1, int p2, int p3, int p4);
int ZoomMoveFun(int p1, int p2, int p3, int p4);
int FocusPositionFun(int p1, int p2, int p3, int p4);
int FocusMoveFun(int p1, int p2, int p3, int p4);
int FocusStopFun(int p1, int p2, int p3, int p4);
int DigitalZoomFun(int p1, int p2, int p3, int p4);
int DigitalZoomLimitFun(int p1, int p2, int p3, int p4);
int DigitalZoomStepFun(int p1, int p2, int p3, int p4);
int AutoExposureFun(int p1, int p2, int p3, int p4);
int BrightnessStepFun(int p1, int p2, int p3, int p4);
int NightVisionFun(int p1, int p2, int p3, int p4);
int AcFrequencyFun(int p1, int p2, int p3, int p4);

// Thread bodies started by FUN_Table_Init.
void *FUN_USBTimer_SPEC_Main(void *arg);
void *FUN_USBRefresh_SPEC_Main(void *arg);

// Zoom request 131 to the video server (sub-command, value, show the bar).
// 0, or -1000 when it could not be sent.
int AV_ZoomCommand(int sub, int value, int show);

// Report a value to the slave controller (items 33 focus, 35 zoom, 37
// brightness, and status items such as 9, 22, 23).
void SlaveReport(int item, int value);

// Zoom chain values (pixel stage: current step and its maximum; digital
// stage: current step), read by the RS-232 zoom queries.
extern std::atomic<int32_t> PixelZoom;
extern std::atomic<int32_t> PixelZoomMax;
extern std::atomic<int32_t> DigZoomCurStep;

// Absolute value from the slave controller (FPGA slave sub-command 33 focus,
// 35 zoom, 37 brightness, value 0..255): converted, stored with its run mark,
// and settled by FUN_USBTimer_SPEC_Main.
void Slave_ValueReceived(int item, int value);
