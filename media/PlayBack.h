// Playback: thumbnail pages, single files, videos and the slide show.
#pragma once

#include "osd/gui.h"

#include <atomic>
#include <cstdint>

// Playback entry in progress.
extern std::atomic<int32_t> Event_Enter_Pause;

// 1 while a thumbnail page request is outstanding.
extern std::atomic<int32_t> ThumbanilProcessing;

// 1 = abandon the thumbnail page being built.
extern std::atomic<uint8_t> ExitRuningThumb;

// The OSD message box (0 when none is open).
extern std::atomic<WM_HWIN> MsgBox;

// Function-table handlers (p1, p2, p3, 1).
int Thumb_Open16(int p1, int p2, int p3, int p4);
int Thumb_Open12(int p1, int p2, int p3, int p4);
int Thumb_LiveToggle(int p1, int p2, int p3, int p4);
int Thumb_PageKey(int p1, int p2, int p3, int p4);
int PlaybackStepFun(int p1, int p2, int p3, int p4);
int SlideShowFun(int p1, int p2, int p3, int p4);
int SlideShowDelayFun(int p1, int p2, int p3, int p4);
