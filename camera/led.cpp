// Power indicator LED and the PWM output.
//
// LED_StatusSet is called from the power sequences and start-up; it only
// posts a command, and the LED thread, the single reader of the mailbox,
// turns the commands into FPGA frames in the order they were given.
#include "camera/led.h"

#include "camera/fpga_link.h"
#include "core/settings.h"
#include "platform/pwm.h"

#include <cstdio>
#include <unistd.h>

OSA_MbxHndl LED_Status_Mbx_Handel;

namespace {

OSA_ThrHndl gLedThread;
bool gLedMbxCreated = false;

// Status given to LED_StatusSet -> mailbox command and powerState value.
struct LedStatusEntry {
  int status;
  uint16_t command;
  uint16_t powerState;
};
constexpr LedStatusEntry kLedStatusTable[] = {
    {LED_STANDBY, 0, 0},      {LED_POWERING_ON, 1, 1}, {LED_ON, 2, 2},
    {LED_POWERING_OFF, 3, 3}, {LED_ERROR, 4, 2},
};

// The PWM device stays open for the life of the process.
int gPwmFd = -1;

} // namespace

int LED_Init() {
  if (OSA_mbxCreate(&LED_Status_Mbx_Handel) != OSA_SOK) {
    std::puts("LED_Status_Mbx_Handel create fail");
    return -1;
  }
  gLedMbxCreated = true;
  if (OSA_thrCreate(&gLedThread, LED_SPEC_Main, OSA_thrPriMax() - 1, 0, nullptr) != OSA_SOK) {
    std::puts("LED Thread create fail");
    return -1;
  }
  return 0;
}

int LED_StatusSet(int status) {
  const LedStatusEntry *entry = nullptr;
  for (const auto &e : kLedStatusTable)
    if (e.status == status) entry = &e;
  if (entry == nullptr) {
    std::printf("[%s:%d] --ERROR-- unknown LED status %d\n", "led", __LINE__, status);
    return -1;
  }
  ItemSetting->powerState = entry->powerState;
  if (!gLedMbxCreated ||
      OSA_mbxSendMsg(&LED_Status_Mbx_Handel, nullptr, entry->command, nullptr, 0) != OSA_SOK) {
    std::puts("send LED_Status_Mbx_Handel fail");
    return -1;
  }
  return 0;
}

void *LED_SPEC_Main(void *) {
  for (;;) {
    OSA_MsgHndl *msg = nullptr;
    if (OSA_mbxWaitMsg(&LED_Status_Mbx_Handel, &msg) != OSA_SOK || msg == nullptr) {
      std::printf("get LED_Status_Mbx_Handel fail\r");
      std::fflush(stdout);
      continue;
    }
    const int cmd = msg->cmd;
    OSA_mbxFreeMsg(msg);
    const int value = LED_ValueForCommand(cmd);
    if (value < 0) {
      std::printf("Get the ERROR LED command=%d\n", cmd);
      continue;
    }
    FpgaSend(kFpgaCmdLed, 1, 1, static_cast<uint8_t>(value)); // LED 1
    FpgaSend(kFpgaCmdLed, 3, 1, 1);                           // key-lock LED: unlocked
  }
  return nullptr;
}

int SetPWM(int on) {
  (void)on; // start-up only ever starts the output
  static constexpr const char *kDevice = "/dev/davinci_pwm0";
  if (gPwmFd >= 0) plat::PwmClose(gPwmFd);
  gPwmFd = plat::PwmOpen(kDevice);
  if (gPwmFd < 0) {
    std::fprintf(stderr, " ERROR  (%s|%s|%d): ", "drv_regrw", "SetPWM", __LINE__);
    std::fprintf(stderr, "open device %s error!\n", kDevice);
    return -1;
  }
  plat::PwmRequest(gPwmFd, 1, 1);
  plat::PwmRequest(gPwmFd, 2, 10144);
  plat::PwmRequest(gPwmFd, 3, 256);
  plat::PwmRequest(gPwmFd, 5, static_cast<unsigned long>(::getpid()));
  plat::PwmRequest(gPwmFd, 16, 256);
  return 0;
}
