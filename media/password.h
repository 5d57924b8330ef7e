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
