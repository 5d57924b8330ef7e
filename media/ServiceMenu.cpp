/*
 * Both handlers ignore their arguments and return what Rs232_ReportResult gives for -1000.
 */
#include "media/ServiceMenu.h"

#include "control/rs232.h"
#include "core/pending.h"

std::atomic<WM_HWIN> hMainServiceFrame{0};

// Zero-filled, so it reads as an empty string until a name is stored.
char KeyPadPressed[KEYPAD_PRESSED_LEN] = {};

int KeypadTestLedFun(int, int, int, int) {
  KORVEX_PENDING("keypad test LEDs");
  return Rs232_ReportResult(-1000);
}

int ErrorCodeFun(int, int, int, int) {
  KORVEX_PENDING("host service functions (error-code list, white-balance correction)");
  return Rs232_ReportResult(-1000);
}
