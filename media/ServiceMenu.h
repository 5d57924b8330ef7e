// Service menu: factory adjustment pages and the keypad test.
#pragma once

#include "osd/gui.h"

#include <atomic>

// Multi-page widget of the service menu (0 when closed).
extern std::atomic<WM_HWIN> hMainServiceFrame;

// Name of the last panel key pressed during the keypad test.
constexpr int KEYPAD_PRESSED_LEN = 20;
extern char KeyPadPressed[KEYPAD_PRESSED_LEN];

// Function-table handlers (p1, p2, p3, 1).
int KeypadTestLedFun(int p1, int p2, int p3, int p4);
// Host service functions of function code 199: error-code list print and
// erase, white-balance correction.
int ErrorCodeFun(int p1, int p2, int p3, int p4);
