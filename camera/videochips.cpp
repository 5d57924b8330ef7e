/*
 * Each function here only hands a short text to KORVEX_PENDING and drives no chip itself; the
 * thread bodies then return null instead of looping.
 */
#include "camera/videochips.h"

#include "core/pending.h"

std::atomic<int> CvideoType{0};

int SendCommandToZr40(uint8_t, uint8_t, uint8_t, int8_t) {
  KORVEX_PENDING("sensor-module link");
  return -1;
}

void Fs403Reset() { KORVEX_PENDING("FS403 reset"); }

int Fs403Setup(int) {
  KORVEX_PENDING("FS403 register set-up");
  return -1;
}

void *FS403_Main(void *) {
  KORVEX_PENDING("FS403 thread");
  return nullptr;
}

// The result 1 is the header's value for chips not found, so success would have to be 0.
int Mdin325_Init() {
  KORVEX_PENDING("MDIN325 and VGA converter set-up");
  return 1;
}

void *MDIN325_Main(void *) {
  KORVEX_PENDING("MDIN325 thread");
  return nullptr;
}

void *HDMI_SPEC_Main(void *) {
  KORVEX_PENDING("HDMI hot-plug thread");
  return nullptr;
}
void Fs403Hold() { KORVEX_PENDING("FS403 hold"); }
void Fs403Resume() { KORVEX_PENDING("FS403 resume"); }
std::atomic<int32_t> DisableFS403MCU{0};
