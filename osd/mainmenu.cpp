/*
 * Keeps the main menu's window and focus state; the language handler returns what
 * Rs232_ReportResult gives for -1000.
 */
#include "osd/mainmenu.h"

#include "control/rs232.h"
#include "core/pending.h"

std::atomic<WM_HWIN> hMainFrameWin{0};

int LanguageFun(int, int, int, int) {
  KORVEX_PENDING("OSD language");
  return Rs232_ReportResult(-1000);
}
std::atomic<int32_t> MainFrameFocusX{0};
