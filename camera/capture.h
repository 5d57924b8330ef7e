// Capture, record, freeze, rotation, image modes, pan, lamp, Auto Tune and
// the input source: the picture-function handlers of the function table.
#pragma once

#include <atomic>
#include <cstdint>

// Pan mode on (the arrow keys move the half-page view).
extern std::atomic<uint8_t> PanMode;

// Continuous capture running.
extern std::atomic<int32_t> CaptureContinue;

// Capture and record requests to the video server (kind 0 picture, 1 video).
// CaptureCtrl(0, 0, 0) stops a continuous capture.
int CaptureCtrl(int kind, int a, int b);

// Function-table handlers (p1, p2, p3, 1).
int StorageCapture(int p1, int p2, int p3, int p4);
int RecordFun(int p1, int p2, int p3, int p4);
int CaptureActionFun(int p1, int p2, int p3, int p4);
int CaptureModeFun(int p1, int p2, int p3, int p4);
int CaptureTimeFun(int p1, int p2, int p3, int p4);
int CaptureIntervalFun(int p1, int p2, int p3, int p4);
int ImageQualityFun(int p1, int p2, int p3, int p4);
int FreezeFun(int p1, int p2, int p3, int p4);
int RotationFun(int p1, int p2, int p3, int p4);
int ImageModeFun(int p1, int p2, int p3, int p4);
int PhotoTextFun(int p1, int p2, int p3, int p4);
int PanFun(int p1, int p2, int p3, int p4);
int PanMoveUpFun(int p1, int p2, int p3, int p4);
int PanMoveDownFun(int p1, int p2, int p3, int p4);
int PanMoveLeftFun(int p1, int p2, int p3, int p4);
int PanMoveRightFun(int p1, int p2, int p3, int p4);
int LampFun(int p1, int p2, int p3, int p4);
int AutoTuneFun(int p1, int p2, int p3, int p4);
int SourceSelectFun(int p1, int p2, int p3, int p4);
int StandbySourceFun(int p1, int p2, int p3, int p4);

// Sends image mode m (0..3) with the image-data gains to the video server
// (mode request 153), the picture held frozen meanwhile.
void ImageModeSend(int m);
// Set to 1 after every capture or recording so that the file list is read again.
extern std::atomic<int32_t> fileListReload;
