// Main menu: the four-page settings menu and its rows.
#pragma once

#include "osd/gui.h"

#include <atomic>

// Frame window of the main menu (0 when closed).
extern std::atomic<WM_HWIN> hMainFrameWin;

// Function-table handlers (p1, p2, p3, 1).
int LanguageFun(int p1, int p2, int p3, int p4);
// Main-menu page focused when the menu opens (0..3).
extern std::atomic<int32_t> MainFrameFocusX;
