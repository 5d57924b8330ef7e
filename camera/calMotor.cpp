/*
 * Defines the shared atomic values Zoom and Focus, both starting at 0, beside motor and EEPROM
 * entry points that each invoke KORVEX_PENDING and, where they return something, give a fixed -1,
 * 1 or nullptr.
 */
#include "camera/calMotor.h"

#include "core/pending.h"

std::atomic<int32_t> Zoom{0};

void MotorOpen() { KORVEX_PENDING("motor device and notice thread"); }

void MotorPowerOff() { KORVEX_PENDING("lens motor power off"); }

void *Motor_SPEC_Main(void *) {
  KORVEX_PENDING("motor notice thread");
  return nullptr;
}
int EEpromSelfTest() {
  KORVEX_PENDING("lens EEPROM self-test");
  return -1;
}
void MotorPowerOn() { KORVEX_PENDING("lens motor power on"); }
int Motor_Request(int, uint32_t) {
  KORVEX_PENDING("lens motor requests");
  return -1;
}
int EEpromPageRead(int, uint8_t *, int) {
  KORVEX_PENDING("lens EEPROM read");
  return 1;
}

std::atomic<int32_t> Focus{0};
