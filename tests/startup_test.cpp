// Start-up rules and services: board switch value, mains frequency, output
// resolution, gateway repair, the FPGA transmit frame, the error-code post,
// the reopen of the reply device, the receive loop and the exit wait.
#include "camera/fpga_link.h"
#include "camera/power.h"
#include "core/KorvexMain.h"
#include "core/osa.h"
#include "core/settings.h"
#include "core/settings_files.h"
#include "media/ExterControl.h"
#include "platform/sim/shell_sim.h"
#include "sim/pty.h"
#include "tests/support/sandbox.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/msg.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using korvex_test::SandboxTest;
using FpgaLinkWithoutDevice = SandboxTest;
using ReplyDevice = SandboxTest;
using ReceiveLoop = SandboxTest;
using StartupThreads = SandboxTest;

// ---- Board rules ------------------------------------------------------------------

TEST(BoardRules, SwitchValue) {
  struct Case {
    int g58, g59, g60, g61;
    uint8_t fpga;
    uint16_t expected;
  };
  // The lines are active low: a 0 on a GPIO or on FPGA bit 0 or 1 sets its bit in the result. In
  // the last row 0xFC has both of those bits clear, so the value is 0x08 + 0x20 = 0x28, although
  // the other six bits are set.
  const Case cases[] = {
      {1, 1, 1, 1, 0x03, 0x00}, // all lines high, FPGA bits 0 and 1 set
      {0, 1, 1, 1, 0x03, 0x01}, {1, 0, 1, 1, 0x03, 0x02},
      {1, 1, 0, 1, 0x03, 0x04}, {1, 1, 1, 0, 0x03, 0x10}, // GPIO 61 goes to bit 4, not bit 3
      {1, 1, 1, 1, 0x02, 0x08},                           // FPGA bit 0 clear -> bit 3
      {1, 1, 1, 1, 0x01, 0x20},                           // FPGA bit 1 clear -> bit 5
      {0, 0, 0, 0, 0x00, 0x3F}, {1, 1, 1, 1, 0xFC, 0x28}, // only FPGA bits 0 and 1 count
  };
  for (const Case &c : cases)
    EXPECT_EQ(DipSwitch_Value(c.g58, c.g59, c.g60, c.g61, c.fpga), c.expected)
        << c.g58 << c.g59 << c.g60 << c.g61 << " fpga " << int(c.fpga);
}

TEST(BoardRules, FrequencyTimingAndVideoType) {
  struct Case {
    uint16_t dip;
    int mains, vgaHz, videoType;
  };
  // Bit 3 (0x08) takes both the mains and the VGA value from 1 to 0, and bit 5 (0x20) does the
  // same to the video type. 0x17 sets bits 0, 1, 2 and 4 and must leave all three at 1.
  const Case cases[] = {
      {0x00, 1, 1, 1}, {0x08, 0, 0, 1}, {0x20, 1, 1, 0}, {0x28, 0, 0, 0}, {0x17, 1, 1, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MainsFrequency_FromDip(c.dip), c.mains) << c.dip;
    EXPECT_EQ(VgaHz_FromDip(c.dip), c.vgaHz) << c.dip;
    EXPECT_EQ(VideoType_FromDip(c.dip), c.videoType) << c.dip;
  }
}

TEST(BoardRules, OutputResolution) {
  struct Case {
    uint16_t dip;
    int vgaHz;
    OutputResolutionChoice expected;
  };
  // The low three bits pick the mode: 1, 2, 4 and 6 have one of their own, and 0, 3, 5 and 7 fall
  // back to 1024x768. The OSD is half the output size in both directions. For one mode vgaHz
  // changes only the last field, as 11 against 12 shows for 1920x1080. 0x39 & 7 is 1, so the last
  // row equals the second.
  const Case cases[] = {
      {0x01, 1, {1920, 1080, 960, 540, 6, 11}},
      {0x01, 0, {1920, 1080, 960, 540, 6, 12}},
      {0x06, 1, {1600, 1200, 800, 600, 5, 13}},
      {0x02, 1, {1280, 800, 640, 400, 4, 7}},
      {0x04, 0, {1280, 1024, 640, 512, 3, 8}},
      {0x00, 1, {1024, 768, 512, 384, 0, 6}},
      {0x07, 1, {1024, 768, 512, 384, 0, 6}},
      {0x03, 1, {1024, 768, 512, 384, 0, 6}},
      {0x05, 1, {1024, 768, 512, 384, 0, 6}},
      {0x39, 0, {1920, 1080, 960, 540, 6, 12}}, // bits above 2 do not select
  };
  for (const Case &c : cases) {
    const OutputResolutionChoice r = OutputResolution_FromDip(c.dip, c.vgaHz);
    const OutputResolutionChoice &e = c.expected;
    // Comparing the six fields as vectors makes a failure print both full sets at once.
    EXPECT_EQ(std::vector<int>(
                  {r.width, r.height, r.osdWidth, r.osdHeight, r.outputResolution, r.fpgaFrame}),
              std::vector<int>(
                  {e.width, e.height, e.osdWidth, e.osdHeight, e.outputResolution, e.fpgaFrame}))
        << "dip " << c.dip << " vgaHz " << c.vgaHz;
  }
}

TEST(BoardRules, GatewayRepair) {
  struct Case {
    uint16_t ip[4], gw[4];
    bool changed;
    uint16_t expected[4];
  };
  // Only a gateway of four zeros or four 255s is replaced, by the first three numbers of the
  // address followed by 254. The last two rows each differ from those patterns in one number, so a
  // rule that looked at fewer than four numbers would fail here.
  const Case cases[] = {
      {{10, 1, 2, 3}, {0, 0, 0, 0}, true, {10, 1, 2, 254}},
      {{10, 1, 2, 3}, {255, 255, 255, 255}, true, {10, 1, 2, 254}},
      {{10, 1, 2, 3}, {192, 168, 100, 254}, false, {192, 168, 100, 254}},
      {{10, 1, 2, 3}, {0, 0, 0, 1}, false, {0, 0, 0, 1}},
      {{10, 1, 2, 3}, {255, 255, 255, 0}, false, {255, 255, 255, 0}},
  };
  for (const Case &c : cases) {
    // Gateway_Repair edits the gateway in place, so it gets a copy and the const table stays as it
    // is.
    uint16_t gw[4] = {c.gw[0], c.gw[1], c.gw[2], c.gw[3]};
    EXPECT_EQ(Gateway_Repair(c.ip, gw), c.changed);
    EXPECT_EQ(std::vector<uint16_t>(gw, gw + 4), std::vector<uint16_t>(c.expected, c.expected + 4));
  }
}

// ---- FPGA transmit frame ------------------------------------------------------------

// Reads what is waiting on a descriptor, giving the writer up to 500 ms.
std::vector<uint8_t> Drain(int fd) {
  std::vector<uint8_t> out;
  pollfd p{fd, POLLIN, 0};
  // The long wait applies only until the first bytes arrive; after that 50 ms of silence ends the
  // read. A caller that expects nothing therefore always spends the full 500 ms.
  while (poll(&p, 1, out.empty() ? 500 : 50) > 0) {
    uint8_t buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    // poll also returns above 0 for a hang-up or an error, so a read that gives no bytes has to
    // leave the loop or it would spin.
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

// Puts the slave side of a pseudo-terminal at the board path /dev/tts/0, so that what the link
// code writes can be read from the master. The pair must be open before its slave can be linked,
// and a failed step in SetUp keeps the test body from running. pty_ belongs to the derived class,
// so it is destroyed before the sandbox removes its tree.
class FpgaLinkTest : public SandboxTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.ok());
    ASSERT_TRUE(pty_.Open());
    ASSERT_TRUE(pty_.LinkSlave(sandbox_.Host("/dev/tts/0")));
  }
  sim::PtyPair pty_;
};

TEST_F(FpgaLinkTest, SendWritesExactlyOneFrame) {
  EXPECT_EQ(FpgaSend(235, 1, 2, 0xFF), 0);
  // A frame is six bytes: 0xC1, the four arguments in order, then 0xCE. Drain returns all that
  // arrived, so a second frame or a stray byte would fail too.
  EXPECT_EQ(Drain(pty_.Master()), (std::vector<uint8_t>{0xC1, 235, 1, 2, 0xFF, 0xCE}));
}

TEST_F(FpgaLinkTest, FixedFrames) {
  struct Case {
    int index;
    std::vector<uint8_t> frame;
  };
  // Every entry of the table, byte for byte.
  const Case cases[] = {
      {0, {0xC1, 0x00, 0, 0, 0, 0xCE}},     {1, {0xC1, 0x01, 0, 0, 0, 0xCE}},
      {2, {0xC1, 0x03, 0, 0, 0, 0xCE}},     {3, {0xC1, 0x13, 0, 0, 0, 0xCE}},
      {4, {0xC1, 0x04, 0, 0, 0, 0xCE}},     {5, {0xC1, 0x05, 0, 0, 0, 0xCE}},
      {6, {0xC1, 0x80, 0, 0, 0, 0xCE}},     {7, {0xC1, 0x90, 0, 0, 0, 0xCE}},
      {8, {0xC1, 0xA0, 0, 0, 0, 0xCE}},     {9, {0xC1, 0xB0, 0, 0, 0, 0xCE}},
      {10, {0xC1, 0xB1, 0, 0, 0, 0xCE}},    {11, {0xC1, 0xC0, 0, 0, 0, 0xCE}},
      {12, {0xC1, 0xC1, 0, 0, 0, 0xCE}},    {13, {0xC1, 0xD0, 0, 0, 0, 0xCE}},
      {14, {0xC1, 0x09, 0, 0, 0, 0xCE}},    {15, {0xC1, 0x09, 1, 0, 0, 0xCE}},
      {16, {0xC1, 0x09, 2, 0, 0, 0xCE}},    {17, {0xC1, 0x0A, 0, 0, 0, 0xCE}},
      {18, {0xC1, 0x0C, 0, 0, 0, 0xCE}},    {19, {0xC1, 0x14, 2, 0, 0, 0xCE}},
      {20, {0xC1, 0x14, 2, 1, 0, 0xCE}},    {21, {0xC1, 0x16, 1, 0, 0, 0xCE}},
      {22, {0xC1, 0x16, 3, 0, 0, 0xCE}},    {23, {0xC1, 0x16, 0, 0, 0, 0xCE}},
      {24, {0xC1, 0x16, 2, 0, 0, 0xCE}},    {25, {0xC1, 0x0B, 0x10, 0, 0, 0xCE}},
      {26, {0xC1, 0x0B, 1, 0, 0, 0xCE}},    {30, {0xC1, 0x12, 0x85, 0, 0, 0xCE}},
      {31, {0xC1, 0x12, 0x41, 0, 0, 0xCE}}, {32, {0xC1, 0x12, 0x44, 0, 0, 0xCE}},
      {33, {0xC1, 0x12, 0x45, 0, 0, 0xCE}},
  };
  // Draining after each send ties the bytes to one index, so a wrong entry is reported under its
  // own number and does not upset the next comparison.
  for (const Case &c : cases) {
    EXPECT_EQ(FpgaSendFixed(c.index), 0) << c.index;
    EXPECT_EQ(Drain(pty_.Master()), c.frame) << c.index;
  }
}

TEST_F(FpgaLinkTest, IndexOutsideTheTableSendsNothing) {
  // 27 to 29 are a gap inside the table, 34 is the first index past its end, and -1 and 1000 lie
  // well outside.
  for (int index : {27, 28, 29, 34, -1, 1000}) {
    // GetCapturedStdout ends the capture, so each index needs a new one.
    testing::internal::CaptureStdout();
    EXPECT_EQ(FpgaSendFixed(index), -1) << index;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Send Error Command to FPGA"),
              std::string::npos)
        << index;
  }
  FpgaSendFixed(5); // a valid frame afterwards is all that arrives
  EXPECT_EQ(Drain(pty_.Master()), (std::vector<uint8_t>{0xC1, 0x05, 0, 0, 0, 0xCE}));
}

TEST_F(FpgaLinkTest, KeyToneOnlyWhenEnabled) {
  // The attach comes first because the test reaches the settings through the ItemSetting pointer.
  ASSERT_NE(Settings_Attach(), nullptr);
  ItemSetting->keyTone = 0;
  KeyToneBeep(160, 5);
  EXPECT_TRUE(Drain(pty_.Master()).empty());
  ItemSetting->keyTone = 1;
  KeyToneBeep(160, 5);
  // The two arguments become the first two data bytes after command 23, and the third stays 0.
  EXPECT_EQ(Drain(pty_.Master()), (std::vector<uint8_t>{0xC1, 23, 160, 5, 0, 0xCE}));
}

// This fixture has a sandbox but links no terminal at the device path, so the send has nothing to
// open and must report -1.
TEST_F(FpgaLinkWithoutDevice, SendLosesTheFrame) {
  EXPECT_EQ(FpgaSend(1, 0, 0, 0), -1);
}

// Each thread sends its own number, 0 to 3, as the command and the same three data bytes, so a
// frame mixed from two senders shows up as a byte out of place. The total is 4 x 50 x 6 = 1200
// bytes.
TEST_F(FpgaLinkTest, ConcurrentSendersNeverInterleave) {
  constexpr int kPerThread = 50;
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) FpgaSend(static_cast<uint8_t>(t), 0x11, 0x22, 0x33);
    });
  std::vector<uint8_t> got;
  // The reader runs beside the senders and stops at the full count or when Drain sees 500 ms of
  // silence, so a lost frame ends in the size check below and not in an endless loop.
  std::thread reader([&] {
    while (got.size() < 4 * kPerThread * 6) {
      std::vector<uint8_t> part = Drain(pty_.Master());
      if (part.empty()) break;
      got.insert(got.end(), part.begin(), part.end());
    }
  });
  for (auto &s : senders) s.join();
  reader.join();
  // This must be fatal: the loop below takes six bytes per step and would run past the end of a
  // buffer that is not a whole number of frames.
  ASSERT_EQ(got.size(), size_t{4 * kPerThread * 6});
  for (size_t i = 0; i < got.size(); i += 6) {
    ASSERT_EQ(got[i], 0xC1) << i;
    ASSERT_LT(got[i + 1], 4) << i;
    ASSERT_EQ((std::vector<uint8_t>(got.begin() + i + 2, got.begin() + i + 6)),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0xCE}))
        << i;
  }
}

// ---- Error codes, reply device ---------------------------------------------------------

TEST(ErrorCodePost, SendsOneTypeOneMessageWithTheCode) {
  OSA_init();
  ASSERT_GE(ErrMsgid, 0);
  for (int code : {99, 96, -7}) {
    ASSERT_EQ(ErrorCode_Post(code), 0);
    // msgrcv wants a long type first, and its size argument counts only what follows it, hence
    // sizeof m.code and a result of 4.
    struct {
      long mtype;
      int32_t code;
    } m{};
    // Type 0 takes the oldest message whatever its type, so the next check really tests the type.
    // IPC_NOWAIT turns an empty queue into a failure where the test would otherwise block.
    ASSERT_EQ(msgrcv(ErrMsgid, &m, sizeof m.code, 0, IPC_NOWAIT), ssize_t{4});
    EXPECT_EQ(m.mtype, 1);
    EXPECT_EQ(m.code, code);
  }
}

TEST_F(ReplyDevice, Reopen) {
  OSA_mutexCreate(&Rs232Mutexid);
  testing::internal::CaptureStdout();
  // The sandbox has no /dev/kvxtty yet, so this call must print the notice and leave the
  // descriptor negative.
  Rs232_Reopen();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("kvxtty not open "), std::string::npos);
  EXPECT_LT(RS232fd.load(), 0);
  EXPECT_EQ(Rs232_Reset.load(), 0);

  sim::PtyPair pty;
  ASSERT_TRUE(pty.Open());
  ASSERT_TRUE(pty.LinkSlave(sandbox_.Host("/dev/kvxtty")));
  Rs232_Reopen();
  const int fd = RS232fd.load();
  ASSERT_GE(fd, 0);
  // A byte written to the new descriptor and read at the master proves that the linked device was
  // the one opened.
  EXPECT_EQ(write(fd, "x", 1), 1);
  EXPECT_EQ(Drain(pty.Master()), (std::vector<uint8_t>{'x'}));
  EXPECT_EQ(Rs232_Reset.load(), 0);
  Rs232_Reopen(); // the old descriptor is closed, a new one taken
  EXPECT_GE(RS232fd.load(), 0);
  // exchange closes the descriptor and leaves -1 behind in one step, so no later test finds a
  // closed number in the global.
  close(RS232fd.exchange(-1));
}

// ---- Start-up threads -------------------------------------------------------------------

// Polls cond every 10 ms for up to ms milliseconds.
template <class Cond> bool WaitFor(Cond cond, int ms) {
  // Only the sleeps are counted, so a slow cond makes the real wait longer than ms.
  for (int waited = 0; waited < ms; waited += 10) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look catches a condition that came true during the final sleep, and makes a wait of 0
  // ms still test once.
  return cond();
}

TEST_F(StartupThreads, ErrorCodeThreadAppendsEveryPostedCode) {
  OSA_init();
  ASSERT_GE(ErrMsgid, 0);
  // Cleared first, so that the 1 expected at the end must have been set during this test.
  ErrorCodeSend = 0;
  OSA_ThrHndl thread;
  ASSERT_EQ(OSA_thrCreate(&thread, ErrorCode_Thr_Main, OSA_thrPriMax() - 1, 0, nullptr), 0);
  ASSERT_EQ(ErrorCode_Post(99), 0);
  ASSERT_EQ(ErrorCode_Post(96), 0);
  ASSERT_EQ(ErrorCode_Post(0x1A2), 0); // only the low byte is logged
  // 99 is 0x63, 96 is 0x60, and 0x1A2 keeps only 0xA2. The whole file is compared, so the order
  // and the number of bytes count as well.
  const std::string want = {'\x63', '\x60', '\xA2'};
  EXPECT_TRUE(WaitFor([&] { return sandbox_.ReadFile(ErrorCodePath) == want; }, 5000))
      << "log holds " << sandbox_.ReadFile(ErrorCodePath).size() << " bytes";
  EXPECT_EQ(ErrorCodeSend.load(), 1);
}

// A save request is honoured only while the machine is not in standby and no
// firmware-update window is open; then both power-on files are written.
TEST_F(StartupThreads, SaverSavesOnRequestOnlyWhenOnAndNoFirmwareWindow) {
  ASSERT_NE(Settings_Attach(), nullptr);
  Settings_InitDefaults();
  OSA_ThrHndl thread;
  ASSERT_EQ(OSA_thrCreate(&thread, LastMemory_Save_Main, OSA_thrPriMax() - 1, 0, nullptr), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the saver creates its flag
  // Either file counts as a save, so the two refusals below fail even if only one of the pair was
  // written.
  const auto saved = [&] {
    return sandbox_.Exists(SaveDataPathA) || sandbox_.Exists(SaveDataPathB);
  };

  // The firmware handle is 0 here, so standby alone has to hold back the save.
  SysStatus = 0;
  FirmwareHandel = 0;
  Settings_RequestSave();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(saved()) << "saved in standby";

  // Now the machine is on and only the nonzero handle can block, which tests the second condition
  // by itself.
  SysStatus = 2;
  FirmwareHandel = 7;
  Settings_RequestSave();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(saved()) << "saved while a firmware window is open";

  FirmwareHandel = 0;
  Settings_RequestSave();
  // The full size is awaited, not mere existence, because a file can be seen while it is still
  // being written.
  EXPECT_TRUE(WaitFor(
      [&] {
        return sandbox_.ReadFile(SaveDataPathA).size() == POWERON_FILE_SIZE &&
               sandbox_.ReadFile(SaveDataPathB).size() == POWERON_FILE_SIZE;
      },
      3000));
  SysStatus = 0; // nothing more is written while the sandbox goes away
}

// Without a request a changed record is written once the 30 s wait runs out.
TEST_F(StartupThreads, SaverWritesAChangeWithinThirtySecondsWithoutRequest) {
  ASSERT_NE(Settings_Attach(), nullptr);
  Settings_InitDefaults();
  SysStatus = 2;
  FirmwareHandel = 0;
  OSA_ThrHndl thread;
  ASSERT_EQ(OSA_thrCreate(&thread, LastMemory_Save_Main, OSA_thrPriMax() - 1, 0, nullptr), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  // Changes the record without calling Settings_RequestSave, so only the timed check can notice
  // it.
  ItemSetting->remoteData0 = 0x5A;
  // 40 s leaves ten seconds of slack over the saver's 30 s wait.
  ASSERT_TRUE(
      WaitFor([&] { return sandbox_.ReadFile(SaveDataPathA).size() == POWERON_FILE_SIZE; }, 40000));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  // The limit is below 30 s because the saver began its wait before start was taken, at least 200
  // ms earlier through the sleep above.
  EXPECT_GE(waited, 29000) << "saved before the wait ran out";
  // remoteData0 is expected at byte 112 of the saved file.
  EXPECT_EQ(static_cast<uint8_t>(sandbox_.ReadFile(SaveDataPathA)[112]), 0x5A);
  SysStatus = 0;
}

// The start-up scripts: exact texts, in order, with the 1 s pauses between them.
TEST_F(StartupThreads, StandbyThreadRunsTheScriptsWithItsPauses) {
  // Commands recorded by earlier tests would otherwise shift the list and count as seen.
  plat::sim::ClearCommands();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::pair<std::string, long>> seen; // text, ms after start
  std::thread t([] { Stadby_Thr_Main(nullptr); });
  size_t known = 0;
  // Polls the command record about every 5 ms and gives up after 20 s, so a script that never runs
  // cannot keep this loop going.
  while (known < 5 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    const std::vector<std::string> cmds = plat::sim::Commands();
    const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
    // A stamp is taken after the list is read, so it can be late but never early, and commands
    // found in one poll share it.
    for (; known < cmds.size(); ++known) seen.emplace_back(cmds[known], ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  t.join();
  std::vector<std::string> texts;
  for (const auto &s : seen) texts.push_back(s.first);
  // This is fatal on a mismatch because the checks below index seen up to 4.
  ASSERT_EQ(texts, (std::vector<std::string>{"/opt/ipnc/load_usb_modules.sh\n", "./boot_proc 1 &\n",
                                             "/opt/ipnc/autorun.sh\n", "./utelnetd -d",
                                             "echo 4096 > /proc/sys/vm/min_free_kbytes \n"}));
  EXPECT_GE(seen[0].second, 1000);                 // sleep before the first script
  // A late stamp on the first command of a pair shortens the measured gap, so 950 ms is accepted
  // for a 1 s pause.
  EXPECT_GE(seen[2].second - seen[1].second, 950); // between boot_proc and autorun
  EXPECT_GE(seen[4].second - seen[3].second, 950); // between utelnetd and the last one
  EXPECT_EQ(plat::sim::Commands().size(), 5u);     // and nothing after it
}

// ---- Receive loop and exit wait -----------------------------------------------------------

TEST_F(ReceiveLoop, DispatchesFramesSplitAcrossReads) {
  sim::PtyPair reply;
  ASSERT_TRUE(reply.Open());
  // Replies go to the slave of this pair and are read at its master, while the pipe below feeds
  // the loop its input.
  RS232fd = reply.Slave();
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  Exit_Flag = 0;
  std::thread loop([&] { KorvexMain_ReceiveLoop(in[0]); });

  // Echo command 0xFF: garbage, then the frame in two writes.
  const uint8_t first[] = {0x00, 0x42, 0xA0, 0xFF, 0x12};
  // Together the two writes hold A0 FF 12 34 56 AF. The reply repeats 0x12 and 0x34 but carries
  // 0x10 where the frame had 0x56.
  const uint8_t second[] = {0x34, 0x56, 0xAF};
  ASSERT_EQ(write(in[1], first, sizeof first), ssize_t{sizeof first});
  // The pause lets the loop read the first part alone, so it has to keep three bytes of a frame
  // until the rest comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(write(in[1], second, sizeof second), ssize_t{sizeof second});
  EXPECT_EQ(Drain(reply.Master()), (std::vector<uint8_t>{0xA0, 0xFF, 0x12, 0x34, 0x10, 0xAF}));

  // Not frames: nothing is answered.
  const uint8_t wrongEnd[] = {0xA0, 0xFF, 1, 2, 3, 0xAB, 0xA4, 0xFF, 1, 2, 3, 0xAF};
  ASSERT_EQ(write(in[1], wrongEnd, sizeof wrongEnd), ssize_t{sizeof wrongEnd});
  EXPECT_TRUE(Drain(reply.Master()).empty());

  // The flag is set before the byte is sent: a loop woken earlier could see 0, go back to a
  // blocking read and leave join waiting.
  Exit_Flag = 1;
  const uint8_t wake = 0;
  ASSERT_EQ(write(in[1], &wake, 1), 1);
  loop.join();
  close(in[0]);
  close(in[1]);
  // The descriptor belongs to reply, which closes with this test, so the global must not keep it.
  RS232fd = -1;
  Exit_Flag = 0;
}

TEST(ExitPath, WaitsWhileAFirmwareUpdateIsFlagged) {
  gSI_FWUpdateFlag = 1;
  auto done = std::async(std::launch::async, [] { KorvexMain_WaitFirmwareUpdate(); });
  // A timeout is the wanted result here. The check is not fatal, so the flag is always cleared
  // below; the future from std::async waits for its task when destroyed, and a flag left at 1
  // would hang the test.
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
  gSI_FWUpdateFlag = 0;
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(1000)), std::future_status::ready);
}

TEST(ExitPath, NoWaitWithoutAnUpdate) {
  gSI_FWUpdateFlag = 0;
  auto done = std::async(std::launch::async, [] { KorvexMain_WaitFirmwareUpdate(); });
  // With the flag already 0 the call has to return without anyone changing it.
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(1000)), std::future_status::ready);
}

} // namespace
