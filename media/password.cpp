#include "media/password.h"

#include "core/pending.h"

std::atomic<WM_HWIN> PassWordHandel{0};

char PassWord[PASSWORD_LEN] = {};

char OldPassWord[PASSWORD_LEN] = {};
