#include "core/KorvexMain.h"

#include "core/pending.h"

#include <cstdio>
#include <cstring>
#include <sys/msg.h>

std::atomic<int> RS232fd{-1};
OSA_MutexHndl Rs232Mutexid;
std::atomic<int> Rs232_Reset{0};
int Msgqid = -1;
int SysMsgqid = -1;
int Alarmqid = -1;
uint8_t *avServerShareMem = nullptr;
uint8_t *korvexWebFWHandle = nullptr;
uint8_t *gGridChoice = nullptr;
uint8_t *gGridInfo = nullptr;
uint8_t *gBrightMsgBuf = nullptr;
uint8_t *gModeMsgBuf = nullptr;
uint8_t *BadPixel_Position = nullptr;
uint16_t bVideoChip = 0;
std::atomic<int> DisplayMode{0};
std::atomic<int> MainTskOn{0};
std::atomic<uint16_t> Exit_Flag{0};
std::atomic<int> gSI_FWUpdateFlag{0};
std::atomic<int> SysStatus{0};
pid_t IR_Send_Pid = 0;
std::atomic<int> VGA_HZ{1};
std::atomic<int> wACFreqByAutoDetect{99};
std::atomic<int> ResetLVDSErr_Flag{0};
OSA_FlgHndl LastMemoryEventFlg;

void Settings_RequestSave() {
  KORVEX_PENDING("settings save request");
}

int ErrorCode_Post(int) {
  KORVEX_PENDING("error code post");
  return -1;
}

void Rs232_Reopen() {
  KORVEX_PENDING("reopen of the command serial device");
}

int Rs232_SetBaud(int) {
  KORVEX_PENDING("baud-rate selection");
  return -1;
}

void KorvexMain_ExitApplication() {
  KORVEX_PENDING("exit application");
}

void *ErrorCode_Thr_Main(void *) {
  KORVEX_PENDING("error-code thread");
  return nullptr;
}
void *LastMemory_Save_Main(void *) {
  KORVEX_PENDING("settings saver thread");
  return nullptr;
}
void *Stadby_Thr_Main(void *) {
  KORVEX_PENDING("start-up scripts thread");
  return nullptr;
}

int KorvexMain() {
  std::puts("### Korvex main function Starting... ###");
  std::fflush(stdout);
  return 0;
}
