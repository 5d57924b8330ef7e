// Start-up order of the camera's control application, its three start-up
// threads, the console receive loop and the exit path.
#include "core/KorvexMain.h"

#include "camera/audio.h"
#include "camera/calFunctionTable.h"
#include "camera/calMotor.h"
#include "camera/capture.h"
#include "camera/fpga_link.h"
#include "camera/led.h"
#include "camera/power.h"
#include "camera/videochips.h"
#include "camera/zoom.h"
#include "control/avserver.h"
#include "control/hostmsg.h"
#include "control/rs232.h"
#include "core/settings.h"
#include "core/settings_files.h"
#include "core/startup_rxwindow.h"
#include "media/ExterControl.h"
#include "media/FPGA.h"
#include "osd/datetime.h"
#include "osd/gui.h"
#include "osd/mask.h"
#include "osd/osd_plane.h"
#include "platform/board.h"
#include "platform/cmem.h"
#include "platform/gpio.h"
#include "platform/serial.h"
#include "platform/shell.h"
#include "platform/vpss.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/msg.h>
#include <termios.h>
#include <unistd.h>

// ---- Process-wide handles ------------------------------------------------------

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
std::atomic<uint32_t> gStartupDuration_ms{0};

namespace {

constexpr const char *kKvxtty = "/dev/kvxtty";
constexpr const char *kFile = "KorvexMain";

// Rs232Mutexid exists (step 9 succeeded).
std::atomic<bool> gRs232MutexReady{false};
// LastMemoryEventFlg exists (created by the saver thread).
std::atomic<bool> gSaveFlagReady{false};

// Console attributes at start, restored by the exit path.
termios gSavedConsole{};
bool gConsoleSaved = false;

uint32_t gStartTime_ms = 0;
uint32_t gReadyTime_ms = 0;

OSA_ThrHndl ErrorCodeThread;
OSA_ThrHndl LastMemoryThread;
OSA_ThrHndl HdmiThread;
OSA_ThrHndl Mdin325Thread;

int PriMax1() {
  return OSA_thrPriMax() - 1;
}
int PriMax30() {
  return OSA_thrPriMax() - 30;
}

// A thread of the plain process attributes, detached.
bool StartDetached(void *(*entry)(void *)) {
  pthread_t t;
  if (pthread_create(&t, nullptr, entry, nullptr) != 0) return false;
  pthread_detach(t);
  return true;
}

bool IsAttached(void *p) {
  return p != nullptr && p != reinterpret_cast<void *>(-1);
}

void PutLine(const char *text) {
  std::puts(text);
  std::fflush(stdout);
}

// Step 6: raw console. Standard input need not be a terminal (a pipe, a
// file): then there is nothing to set and nothing to restore.
void ConsoleRawMode() {
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) != 0) {
    std::printf("[%s:%d] --INFO-- console is not a terminal, raw mode not set\n", kFile, __LINE__);
    return;
  }
  gSavedConsole = t;
  gConsoleSaved = true;
  t.c_iflag = 0;
  t.c_lflag &= ~(ICANON | ECHO | ISIG);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void ConsoleRestore() {
  if (gConsoleSaved) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedConsole);
}

// Step 8: the five exchange records in contiguous memory.
void AllocateExchangeRecords() {
  if (plat::CmemOpen() != 0) {
    std::printf("[%s:%d] --ERROR-- CMEM open fail\n", kFile, __LINE__);
    return;
  }
  gGridChoice = static_cast<uint8_t *>(plat::CmemAlloc(kGridRecordSize));
  gGridInfo = static_cast<uint8_t *>(plat::CmemAlloc(kGridRecordSize));
  gBrightMsgBuf = static_cast<uint8_t *>(plat::CmemAlloc(kBrightMsgSize));
  gModeMsgBuf = static_cast<uint8_t *>(plat::CmemAlloc(kModeMsgSize));
  BadPixel_Position = static_cast<uint8_t *>(plat::CmemAlloc(kBadPixelSize));
  if (!gGridChoice || !gGridInfo || !gBrightMsgBuf || !gModeMsgBuf || !BadPixel_Position)
    std::printf("[%s:%d] --ERROR-- CMEM alloc fail\n", kFile, __LINE__);
}

void FreeExchangeRecords() {
  for (uint8_t **p : {&gGridChoice, &gGridInfo, &gBrightMsgBuf, &gModeMsgBuf, &BadPixel_Position}) {
    uint8_t *buf = *p;
    *p = nullptr;
    if (buf) plat::CmemFree(buf);
  }
}

// Step 22: which video-processor board is fitted.
void DetectVideoBoard() {
  const int g24 = plat::GpioRead(24);
  const int g62 = plat::GpioRead(62);
  if (g24 == 0 && g62 == 0) {
    bVideoChip = 0;
    PutLine(" ======== FS403 ======== ");
    Fs403Reset();
    Fs403Setup(0);
  } else if (g24 == 0 && g62 == 1) {
    bVideoChip = 1;
    PutLine(" ======== MDIN325 ======== ");
    plat::GpioRequest(23, plat::kGpioRequestClear);
  }
  // GPIO 24 high: treated as the FS403 board, without the banner.
}

// Step 33: the video processor of the fitted board.
void StartVideoProcessor() {
  if (bVideoChip == 0) {
    Fs403Setup(CvideoType.load());
    if (!StartDetached(FS403_Main))
      std::printf("[%s:%d] --ERROR-- FS403_Main create fail\n", kFile, __LINE__);
  } else if (bVideoChip == 1) {
    if (Mdin325_Init() != 1 &&
        OSA_thrCreate(&Mdin325Thread, MDIN325_Main, PriMax30(), 0, nullptr) != 0)
      PutLine("Mdin325Thread create fail");
  }
}

// Step 42: the web firmware-upgrade record with the identification text at
// byte 16 (32 bytes there, zero-terminated).
void InitWebRecord() {
  void *p = Ipc_SharedMemory(622617, 48, ShmOpen::OpenExistingOnFail);
  if (!IsAttached(p)) return;
  korvexWebFWHandle = static_cast<uint8_t *>(p);
  std::memset(korvexWebFWHandle, 0, 48);
  // The FPGA status text holds raw bytes and need not be terminated: take at
  // most its 24 bytes, and never more than the field holds.
  const int n =
      static_cast<int>(strnlen(reinterpret_cast<const char *>(Slvae_Msg), sizeof Slvae_Msg));
  std::snprintf(reinterpret_cast<char *>(korvexWebFWHandle + 16), 32, "QXR208_%.*s", n,
                reinterpret_cast<const char *>(Slvae_Msg));
}

void ReceiveByte(RxWindow &w, uint8_t byte) {
  const RxFrame f = RxWindow_Push(w, byte);
  if (f.kind == RxFrameKind::Command)
    Rs232_Dispatch(f.body[0], f.body[1], f.body[2], f.body[3]);
  else if (f.kind == RxFrameKind::Sensor)
    SendCommandToZr40(f.body[0], f.body[1], f.body[2], static_cast<int8_t>(f.body[3]));
}

} // namespace

// ---- Services ------------------------------------------------------------------

void Settings_RequestSave() {
  // Before the saver has created its flag there is nothing to wake: its first
  // pass saves anyway.
  if (gSaveFlagReady.load()) Flg_Set(&LastMemoryEventFlg, 1);
}

int ErrorCode_Post(int code) {
  struct {
    long mtype;
    int32_t code;
  } msg{1, static_cast<int32_t>(code)};
  if (ErrMsgid < 0) return -1;
  // Never blocks the poster (the framing task, handlers): a full queue means
  // the log thread is gone, and the code is reported as lost.
  return msgsnd(ErrMsgid, &msg, sizeof msg.code, IPC_NOWAIT) == 0 ? 0 : -1;
}

void Rs232_Reopen() {
  const bool locked = gRs232MutexReady.load();
  if (locked) OSA_mutexLock(&Rs232Mutexid);
  Rs232_Reset = 1;
  const int old = RS232fd.exchange(-1);
  if (old >= 0) plat::SerialClose(old);
  const int fd = plat::SerialOpen(kKvxtty, O_RDWR | O_NONBLOCK);
  if (fd < 0) PutLine("kvxtty not open ");
  RS232fd = fd;
  Rs232_Reset = 0;
  if (locked) OSA_mutexUnlock(&Rs232Mutexid);
}

int Rs232_SetBaud(int selection) {
  const int fd = RS232fd.load();
  if (fd < 0) return -1;
  return plat::KvxttySelectBaud(fd, selection);
}

// ---- Board rules -------------------------------------------------------------------

uint16_t DipSwitch_Read() {
  const int g58 = plat::GpioRead(58), g59 = plat::GpioRead(59);
  const int g60 = plat::GpioRead(60), g61 = plat::GpioRead(61);
  // Cleared before the query goes out, so that a quick reply is not lost.
  DipSwitchCmdACK = 0;
  FpgaSendFixed(17);
  for (int i = 0; i < 99 && DipSwitchCmdACK.load() == 0; ++i) Sleep_ms(10);
  // A read error counts as a high line (switch off).
  return DipSwitch_Value(g58 != 0, g59 != 0, g60 != 0, g61 != 0, Slvae_Msg[17]);
}

void MainsFrequency_Derive() {
  const int f = MainsFrequency_FromDip(ItemSetting->dipSwitch);
  ItemSetting->acFrequency = static_cast<uint16_t>(f);
  wACFreqByAutoDetect = f;
}

void OutputResolution_Select() {
  const uint16_t dip = ItemSetting->dipSwitch;
  CvideoType = VideoType_FromDip(dip);
  VGA_HZ = VgaHz_FromDip(dip);
  FpgaSendFixed(0);
  const OutputResolutionChoice c = OutputResolution_FromDip(dip, VGA_HZ.load());
  OSD_ConfigGraphics(c.width, c.height);
  OSD_ConfigAttribute(c.width, c.height, 0);
  OsdWidth = c.osdWidth;
  OsdHight = c.osdHeight;
  FpgaSendFixed(c.fpgaFrame);
  SlaveReport(22, 0xFF);
  Sleep_ms(10);
  SlaveReport(23, 15);
  Sleep_ms(100);
  ItemSetting->outputResolution = c.outputResolution;
}

// ---- Start-up threads ----------------------------------------------------------------

void *ErrorCode_Thr_Main(void *) {
  for (;;) {
    struct {
      long mtype;
      int32_t code;
    } msg{};
    const ssize_t n = msgrcv(ErrMsgid, &msg, sizeof msg.code, 1, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::printf("Receive Error Cdoe fail:%d\n", static_cast<int>(n));
      std::fflush(stdout);
      // A queue that is gone keeps failing: do not spin on it.
      Sleep_ms(1000);
      continue;
    }
    ErrorCode_Append(msg.code);
    ErrorCodeSend = 1;
    Sleep_ms(10);
  }
  return nullptr;
}

void *LastMemory_Save_Main(void *) {
  const bool haveFlag = OSA_flgCreate(&LastMemoryEventFlg, 0) == 0;
  if (haveFlag)
    gSaveFlagReady = true;
  else
    PutLine("LastMemoryEventFlg create fail");
  for (;;) {
    Sleep_ms(1);
    if (haveFlag)
      Flg_WaitTimeout(&LastMemoryEventFlg, 1, OSA_FLG_MODE_AND_CLR, 30000);
    else
      Sleep_ms(30000);
    if (SysStatus.load() != 0 && FirmwareHandel.load() == 0) Settings_Save(SETTINGS_KIND_POWERON);
  }
  return nullptr;
}

void *Stadby_Thr_Main(void *) {
  Sleep_ms(1000);
  plat::System("/opt/ipnc/load_usb_modules.sh\n");
  plat::System("./boot_proc 1 &\n");
  Sleep_ms(1000);
  plat::System("/opt/ipnc/autorun.sh\n");
  plat::System("./utelnetd -d");
  Sleep_ms(1000);
  plat::System("echo 4096 > /proc/sys/vm/min_free_kbytes \n");
  return nullptr;
}

// ---- Receive loop and exit -----------------------------------------------------------

void KorvexMain_ReceiveLoop(int fd) {
  RxWindow w;
  bool eofReported = false;
  for (;;) {
    uint8_t byte = 0;
    const ssize_t n = read(fd, &byte, 1);
    // The exit command is answered from inside the loop; the loop itself
    // ends once the byte after it has been read.
    if (Exit_Flag.load() != 0) break;
    if (n != 1) {
      if (n < 0 && errno == EINTR) continue;
      // The console is gone (end of file) or failing: the camera keeps
      // running on its other inputs; look again now and then instead of
      // spinning on the descriptor.
      if (!eofReported) {
        std::printf("[%s:%d] --INFO-- console input closed\n", kFile, __LINE__);
        std::fflush(stdout);
        eofReported = true;
      }
      Sleep_ms(100);
      continue;
    }
    if (Rs232_Reset.load() && gRs232MutexReady.load()) {
      OSA_mutexLock(&Rs232Mutexid);
      OSA_mutexUnlock(&Rs232Mutexid);
    }
    ReceiveByte(w, byte);
  }
}

void KorvexMain_WaitFirmwareUpdate() {
  while (gSI_FWUpdateFlag.load() != 0) Sleep_ms(100);
}

void KorvexMain_ExitApplication() {
  HostMsg_Exit();
  Rs232_SetBaud(1);
  ConsoleRestore();
  // Only ever the link's own child: a pid of 0 or below would signal the
  // whole process group.
  if (IR_Send_Pid > 0) kill(IR_Send_Pid, SIGINT);
  FreeExchangeRecords();
  if (HostMsg_Ready.load() != 0) {
    OSA_mbxDelete(&Thum_msg_handel);
    OSA_mbxDelete(&playback_msg_handel);
    OSA_mbxDelete(&AvserverReadyDone_AckMsg);
    OSA_mbxDelete(&ResetLVDSDone_AckMsg);
  }
  Sleep_ms(500);
  Exit_Flag = 1;
}

// ---- Start-up order --------------------------------------------------------------------

int KorvexMain() {
  const uint32_t entry_ms = Time_ms();
  if (!plat::BoardInit()) {
    std::printf("[%s:%d] --ERROR-- board not usable\n", kFile, __LINE__);
    return 1;
  }

  // 1.
  PutLine("### Korvex main function Starting... ###");

  // 2. Out-of-memory killer.
  {
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, "echo -17 > /proc/%d/oom_adj", static_cast<int>(getpid()));
    plat::System(cmd);
  }

  // 3.
  gStartTime_ms = Time_ms();
  sync();

  // 4. RS-232 reply device.
  RS232fd = plat::SerialOpen(kKvxtty, O_RDWR | O_NONBLOCK);
  if (RS232fd.load() < 0) PutLine("kvxtty not open ");

  // 5.
  DisplayMode = 8;

  // 6.
  ConsoleRawMode();

  // 7. Task kit.
  OSA_init();

  // 8.
  AllocateExchangeRecords();

  // 9.
  if (OSA_mutexCreate(&Rs232Mutexid) == 0)
    gRs232MutexReady = true;
  else
    PutLine("USBMutexid create fail");

  // 10. GPIO driver and VPSS registers.
  if (plat::GpioOpen() != 0) std::printf("[%s:%d] --ERROR-- GPIO open fail\n", kFile, __LINE__);
  if (plat::VpssOpen() != 0) std::printf("[%s:%d] --ERROR-- VPSS map fail\n", kFile, __LINE__);

  // 11.
  for (int line : {73, 74, 75, 67}) plat::GpioSetDirection(line, plat::GpioDir::Output);

  // 12. Queues to the video server.
  Msgqid = Ipc_MsgQueue(AV_MSG_KEY);
  SysMsgqid = Ipc_MsgQueue(AV_SYS_MSG_KEY);
  Alarmqid = Ipc_MsgQueue(AV_ALARM_MSG_KEY);

  // 13. Settings record.
  Settings_Attach();

  // 14.
  if (OSA_thrCreate(&ErrorCodeThread, ErrorCode_Thr_Main, PriMax1(), 0, nullptr) != 0)
    PutLine("Error Code Thread create fail");
  if (OSA_thrCreate(&LastMemoryThread, LastMemory_Save_Main, PriMax1(), 0, nullptr) != 0)
    PutLine("LastMemy Save Thread create fail");

  // 15.
  Settings_InitDefaults();

  // 16. FPGA link (reader process, framing task, touch keys).
  FpgaLinkStart();

  // 17.
  const int loadResult = Settings_Load(SETTINGS_KIND_POWERON);

  // 18.
  Rs232_SetBaud(ItemSetting->rs232Baud != 0 ? 1 : 0);

  // 19.
  FPGA_UpdateCheck();

  // 20.
  ItemSetting->freezeOn = 0;
  ItemSetting->recordingOn = 0;
  ItemSetting->powerState = static_cast<uint16_t>(SysStatus.load());
  ItemSetting->dipSwitch = DipSwitch_Read();

  // 21.
  MainsFrequency_Derive();

  // 22.
  DetectVideoBoard();

  // 23.
  Gateway_Repair(ItemSetting->ipAddress, ItemSetting->gateway);

  // 24. Host message threads.
  HostMsg_Start();

  // 25.
  if (OSA_flgCreate(&Rs232_Ack_handel, 0) != 0) {
    PutLine("\r\nRs232_Ack_handel Create fail");
    return 0;
  }

  // 26.
  MainsFrequency_Derive();

  // 27. Key function table, audio mixer.
  FUN_Table_Init();
  Audio_Init();

  // 28. OSD plane, GUI task, LEDs.
  OSD_Open();
  GUI_Start();
  LED_Init();

  // 29.
  OutputResolution_Select();

  // 30.
  AV_SystemSync200();

  // 31.
  Sleep_ms(1000);
  SetPWM(1);
  MotorOpen();

  // 32.
  MainsFrequency_Derive();
  MotorPowerOff();
  FpgaSendFixed(25);

  // 33.
  StartVideoProcessor();

  // 34.
  if (loadResult == -1000) MaskDefaults();

  // 35.
  Settings_Save(SETTINGS_KIND_POWERON);

  // 36.
  SourceSelectFun(1, ItemSetting->secondOutputSource & 0xFF, 0, 1);
  if (OSA_thrCreate(&HdmiThread, HDMI_SPEC_Main, PriMax30(), 0, nullptr) != 0)
    PutLine("AlramThread create fail");
  Clock_Check();

  // 37. Video server chain.
  plat::System("/opt/ipnc/system_server &\n");

  // 38. The acknowledgement mailboxes exist once the host message threads
  // run; without them there is nothing to wait for.
  const bool haveAckMailboxes = HostMsg_Ready.load() != 0;
  OSA_MsgHndl *msg = nullptr;
  if (haveAckMailboxes && Mbx_WaitTimeout(&ResetLVDSDone_AckMsg, &msg, 20000) == 0) {
    OSA_mbxFreeMsg(msg);
    FpgaSend(235, 0, 0, 0);
    ResetLVDSErr_Flag = 1;
    AV_LinkResetDone201();
  }

  // 39.
  msg = nullptr;
  if (!haveAckMailboxes || Mbx_WaitTimeout(&AvserverReadyDone_AckMsg, &msg, 20000) != 0) {
    std::printf("[%s:%d]===== Avserver Not ready... =====\n", kFile, __LINE__);
    std::fflush(stdout);
    ErrorCode_Post(99);
  } else {
    OSA_mbxFreeMsg(msg);
    AV_Request100(1, 0);
  }

  // 40.
  AV_SendBadPixelTable185();
  MaskLoad();

  // 41.
  {
    void *p = Ipc_SharedMemory(AV_SHM_KEY, AV_SHM_SIZE, ShmOpen::OpenExistingOnFail);
    if (IsAttached(p)) {
      avServerShareMem = static_cast<uint8_t *>(p);
      AV_ShmSetZoomIndicator(Zoom.load());
      AV_ShmSetDhcp(ItemSetting->dhcpOn);
    }
  }

  // 42.
  InitWebRecord();

  // 43.
  if (gGridChoice) {
    const int32_t r = ItemSetting->outputResolution;
    std::memcpy(gGridChoice + 48, &r, sizeof r);
  }
  AV_SendGridChoice111();

  // 44.
  FpgaSendFixed(1);
  LED_StatusSet(0);

  // 45.
  gReadyTime_ms = Time_ms();
  gStartupDuration_ms = gReadyTime_ms - entry_ms;
  MainTskOn = 1;
  PutLine("  ### Start RS232 reciver ###  ");
  std::printf("[%s:%d] --INFO-- start-up took %u ms\n", kFile, __LINE__,
              static_cast<unsigned>(gStartupDuration_ms.load()));
  std::fflush(stdout);

  // 46.
  if (!StartDetached(Stadby_Thr_Main))
    std::printf("[%s:%d] --ERROR-- Stadby_Thr_Main create fail\n", kFile, __LINE__);

  // 47. Power on.
  FUN_Table_Post(136, 1, 0, 0);

  // 48.
  KorvexMain_ReceiveLoop(STDIN_FILENO);
  KorvexMain_WaitFirmwareUpdate();
  return 0;
}
