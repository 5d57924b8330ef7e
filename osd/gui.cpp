/*
 * Entry points to the GUI task: sending a key and starting the task both return -1, which callers
 * must take as failure, while the other calls give no result to test.
 */
#include "osd/gui.h"

#include "core/pending.h"

int OSD_SendKey(int) {
  KORVEX_PENDING("OSD key messages");
  return -1;
}

void OSD_Wake() {
  KORVEX_PENDING("GUI loop wake-up");
}

void OSD_ShowPrompt(int, int) {
  KORVEX_PENDING("OSD prompts");
}

void OSD_CloseAll(int) {
  KORVEX_PENDING("closing every OSD window");
}

void OSD_BusyStart() {
  KORVEX_PENDING("busy cursor");
}

void OSD_BusyStop() {
  KORVEX_PENDING("busy cursor");
}

int GUI_Start() {
  KORVEX_PENDING("GUI task start");
  return -1;
}
void OSD_SetIdlePage() { KORVEX_PENDING("idle page handler pair"); }

// Starts at 0, so no service menu is requested at start-up.
std::atomic<int> ServiecMenuStart{0};
