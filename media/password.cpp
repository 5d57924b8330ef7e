/*
 * Defines the password page's shared state; the handle and flags are atomic, the two text buffers
 * are plain arrays.
 */
#include "media/password.h"

#include "core/pending.h"

std::atomic<WM_HWIN> PassWordHandel{0};

char PassWord[PASSWORD_LEN] = {};

char OldPassWord[PASSWORD_LEN] = {};
std::atomic<int32_t> PassWordInputStatus{0};
std::atomic<int32_t> CreatePassWordPrompt{0};
