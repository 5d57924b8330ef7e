// OSD plane: the graphics window "/dev/fb/0" and the attribute window
// "/dev/fb/1" of the display controller.
#pragma once

#include <atomic>
#include <cstdint>

// Shown part of the OSD surface in pixels (set with the output resolution).
extern std::atomic<int32_t> OsdWidth;
extern std::atomic<int32_t> OsdHight;

// Opens and maps both windows (start-up, before the GUI task); 0 or -1.
int OSD_Open();
// Plane configuration for an output of w x h pixels.
int OSD_ConfigGraphics(int w, int h);
int OSD_ConfigAttribute(int w, int h, int on);
