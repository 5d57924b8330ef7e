// Lens motors, iris and the lens EEPROM.
#pragma once

#include <atomic>
#include <cstdint>

// Current optical zoom step (from the motor notices).
extern std::atomic<int32_t> Zoom;

// Opens "/dev/KorvexMotor" and starts Motor_SPEC_Main (start-up).
void MotorOpen();
// Lens drive and motor power off: request 6 with 0, then request 1 with 0.
void MotorPowerOff();
void *Motor_SPEC_Main(void *);
// Lens EEPROM self-test (power-on); 0 passed, -1 failed.
int EEpromSelfTest();
// Lens drive and motor power on (power-on logo).
void MotorPowerOn();
// One motor driver request with its 32-bit word (mostly value | speed << 16).
// 0, or -1 when the driver is not open or refused it.
int Motor_Request(int request, uint32_t word);
// Run of EEPROM bytes; 0, 255 for an address at or beyond 2048, else the
// low byte of the bus error.
int EEpromPageRead(int address, uint8_t *buffer, int length);

// Current focus position 0..516 (from the motor notices).
extern std::atomic<int32_t> Focus;
