#include "camera/led.h"

#include "core/pending.h"

OSA_MbxHndl LED_Status_Mbx_Handel;

int LED_Init() {
  KORVEX_PENDING("LED thread");
  return -1;
}
int LED_StatusSet(int) {
  KORVEX_PENDING("LED status");
  return -1;
}
void *LED_SPEC_Main(void *) {
  KORVEX_PENDING("LED thread");
  return nullptr;
}
int SetPWM(int) {
  KORVEX_PENDING("PWM output");
  return -1;
}
