// Annotation tools drawn with the mouse.
#pragma once

#include "osd/gui.h"

#include <atomic>

// Toolbar frame window (0 when annotation is closed).
extern std::atomic<WM_HWIN> PaintMainWin;
