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
