// Password lock page.
#pragma once

#include "osd/gui.h"

#include <atomic>

// Password page (0 when closed).
extern std::atomic<WM_HWIN> PassWordHandel;

// Password being typed: at most 12 letters and the terminator.
constexpr int PASSWORD_LEN = 13;
extern char PassWord[PASSWORD_LEN];

// Stored password read from the password file (or the first entry awaiting
// confirmation while a new password is set).
extern char OldPassWord[PASSWORD_LEN];
// 0 entering, 1 confirming a new password, 2 the start-up lock was passed.
extern std::atomic<int32_t> PassWordInputStatus;
// 1 asks the GUI loop to install the password page.
extern std::atomic<int32_t> CreatePassWordPrompt;
