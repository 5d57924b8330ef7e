// Power indicator LED: the LED thread and its mailbox, the status setter, and
// the PWM output started at boot.
#pragma once

#include "core/osa.h"

#include <cstdint>

// Mailbox of the LED thread; message cmd = LED pattern 0..4, no parameter.
extern OSA_MbxHndl LED_Status_Mbx_Handel;

// LED statuses accepted by LED_StatusSet.
constexpr int LED_STANDBY = 0;
constexpr int LED_POWERING_ON = 1;
constexpr int LED_ON = 2;
constexpr int LED_POWERING_OFF = 3;
constexpr int LED_ERROR = 153;

// FPGA command that sets a panel LED: (led, 1, value).
constexpr uint8_t kFpgaCmdLed = 20;

// Creates LED_Status_Mbx_Handel and starts LED_SPEC_Main (FIFO max-1).
// Returns 0, or -1 when the mailbox or the thread could not be created.
int LED_Init();

// Status 0 standby, 1 powering on, 2 on, 3 powering off, 153 error: sets the
// settings word powerState and sends the LED command to the LED thread.
// Other values print a message and change nothing. Returns 0 or -1.
int LED_StatusSet(int status);

// LED thread body: applies mailbox commands in order as FPGA LED frames.
void *LED_SPEC_Main(void *);

// LED 1 value sent to the FPGA for mailbox command 0..4; -1 for unknown ones.
constexpr int LED_ValueForCommand(int cmd) {
  constexpr int kValues[] = {0, 4, 1, 3, 9};
  return (cmd >= 0 && cmd < 5) ? kValues[cmd] : -1;
}

// Starts the PWM output on "/dev/davinci_pwm0" (start-up, with 1). Returns 0,
// or -1 when the device cannot be opened (the output then stays off).
int SetPWM(int on);
