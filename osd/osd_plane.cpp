/*
 * Keeps the shown OSD size and the plane's set-up calls, which return -1.
 */
#include "osd/osd_plane.h"

#include "core/pending.h"

// The size is 960 x 540 until another is stored.
std::atomic<int32_t> OsdWidth{960};
std::atomic<int32_t> OsdHight{540};

int OSD_Open() {
  KORVEX_PENDING("OSD plane open");
  return -1;
}

int OSD_ConfigGraphics(int, int) {
  KORVEX_PENDING("OSD graphics window configuration");
  return -1;
}

int OSD_ConfigAttribute(int, int, int) {
  KORVEX_PENDING("OSD attribute window configuration");
  return -1;
}
