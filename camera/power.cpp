#include "camera/power.h"

#include "core/pending.h"

std::atomic<int32_t> PowerOnWithLampOn{0};
std::atomic<int32_t> ErrorCodeSend{0};

int PowerSeting(int, int, int, int) {
  KORVEX_PENDING("power on / power off");
  return -1000;
}

void PowerOffStopMedia() {
  KORVEX_PENDING("media stop before standby");
}
void PowerOnCameraSetup() {
  KORVEX_PENDING("camera set-up at power-on");
}
void PowerOffCameraSetup() {
  KORVEX_PENDING("camera set-up at power-off");
}
