// The simulated board's devices: GPIO levels from the board file and
// recorded writes, the VPSS window, CMEM buffers by physical address, serial
// terminals through the board's pseudo-terminal links.
#include "core/osa.h"
#include "platform/cmem.h"
#include "platform/gpio.h"
#include "platform/isolation.h"
#include "platform/serial.h"
#include "platform/sim/board_config.h"
#include "platform/sim/sim_devices.h"
#include "platform/vpss.h"
#include "tests/support/sandbox.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using korvex_test::SandboxTest;
using plat::sim::BoardSettings;
using plat::sim::ParseBoardConfig;
using plat::sim::VideoBoard;

// The board switch value of the start-up rules, bits 0..2 and 4.
int SwitchBits(const BoardSettings &b) {
  // A line read as 0 sets its bit, because the inputs count as active when low. Shifts bind
  // tighter than "|", so each negated level lands in its own bit: GPIO 58 low alone gives 0b00001,
  // and GPIO 58 and 61 low together give 0b10001. Bit 3 stays 0.
  return (!b.gpio[58]) | (!b.gpio[59]) << 1 | (!b.gpio[60]) << 2 | (!b.gpio[61]) << 4;
}

TEST(BoardConfigTest, DefaultsAreAWorking1080pFs403Camera) {
  BoardSettings d = plat::sim::DefaultBoardSettings();
  EXPECT_EQ(SwitchBits(d), 0b001) << "b0 = 1, b1 = 0, b2 = 0: 1920 x 1080";
  EXPECT_EQ(d.gpio[24], 0);
  EXPECT_EQ(d.gpio[62], 0);
  EXPECT_EQ(d.videoBoard, VideoBoard::Fs403);
  EXPECT_EQ(d.gpio[55], 1) << "FPGA done line";
  EXPECT_EQ(d.fpgaSwitch & 0x03, 0x03) << "60 Hz";
  // The default text parses to the defaults.
  BoardSettings fromText;
  // The parser's error text is streamed into the failure message, so a rejected line shows its
  // reason.
  std::string err;
  ASSERT_TRUE(ParseBoardConfig(plat::sim::DefaultBoardConfigText(), &fromText, &err)) << err;
  EXPECT_EQ(fromText.gpio, d.gpio);
  EXPECT_EQ(fromText.fpgaSwitch, d.fpgaSwitch);
  EXPECT_EQ(fromText.fpgaVersion, d.fpgaVersion);
}

TEST(BoardConfigTest, KeysSetLinesSwitchesAndFpga) {
  struct Case {
    const char *text;
    int switchBits;
    int gpio24, gpio62;
  } cases[] = {
      {"resolution = 1600x1200", 0b110, 0, 0},
      {"resolution=1280x800\n", 0b010, 0, 0},
      {"  resolution = 1280x1024  # comment", 0b100, 0, 0},
      {"resolution = 1024x768", 0b000, 0, 0},
      {"video_board = mdin325", 0b001, 0, 1},
      {"video_board = none", 0b001, 1, 0},
      {"gpio.61 = 0\n", 0b10001, 0, 0},
      {"gpio.62 = 1\nvideo_board = fs403\n", 0b001, 0, 1}, // gpio.N wins
  };
  // Each case starts from a fresh BoardSettings, so a key left out shows its default: "gpio.61 =
  // 0" alone still gives bit 0, from the default resolution. The last case puts gpio.62 before
  // video_board and still expects 1, so the explicit line wins whatever the order in the text.
  for (const auto &c : cases) {
    BoardSettings b;
    std::string err;
    ASSERT_TRUE(ParseBoardConfig(c.text, &b, &err)) << c.text << ": " << err;
    EXPECT_EQ(SwitchBits(b), c.switchBits) << c.text;
    EXPECT_EQ(b.gpio[24], c.gpio24) << c.text;
    EXPECT_EQ(b.gpio[62], c.gpio62) << c.text;
  }
  BoardSettings b;
  std::string err;
  // Numbers are accepted both in hex and in decimal.
  ASSERT_TRUE(ParseBoardConfig("fpga.switch = 0x02\nfpga.version = 115\n", &b, &err)) << err;
  EXPECT_EQ(b.fpgaSwitch, 0x02);
  EXPECT_EQ(b.fpgaVersion, 115);
}

TEST(BoardConfigTest, BadLinesAreReportedWithTheirNumber) {
  // Each entry breaks one rule: an unlisted resolution or video board, a line past 103, a level
  // other than 0 or 1, a value above one byte, a negative version, an unknown key, and a line
  // without "=".
  const char *bad[] = {"resolution = 800x600", "gpio.104 = 1",      "gpio.5 = 2",
                       "video_board = x",      "fpga.switch = 256", "fpga.version = -1",
                       "colour = red",         "just words"};
  for (const char *t : bad) {
    BoardSettings b;
    std::string err;
    std::string text = std::string("# first\n") + t + "\n";
    EXPECT_FALSE(ParseBoardConfig(text, &b, &err)) << t;
    EXPECT_NE(err.find("line 2"), std::string::npos) << t << ": " << err;
  }
}

TEST(IpcKeyOffsetTest, OffsetFromTheEnvironmentKeepsEveryKeyValid) {
  struct Case {
    const char *text;
    key_t applied; // 0: ignored
  } cases[] = {
      {"4096", 4096},    {"536870912", 0x20000000},
      {"2000000000", 0}, {"2147483647", 0},
      {"-4096", 0},      {"12x", 0},
      {"", 0},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(setenv(plat::kIpcKeyOffsetEnv, c.text, 1), 0);
    // Clearing the offset first keeps an ignored value from passing on the previous case's offset;
    // without it "2000000000" would still see 0x20000000.
    OSA_setIpcKeyOffset(0);
    EXPECT_EQ(plat::ApplyIpcKeyOffsetFromEnv(), c.applied) << c.text;
    // The sum has to fit a signed 32-bit key: 1412201190 + 536870912 = 1949112102 fits, while
    // adding 2000000000 would pass 2147483647. That is why the large offsets are ignored as a
    // whole and not cut down.
    EXPECT_EQ(OSA_ipcKey(1412201190), 1412201190 + c.applied) << c.text;
  }
  // The environment and the key offset belong to the whole process, so both are put back for the
  // tests that run after this one.
  unsetenv(plat::kIpcKeyOffsetEnv);
  OSA_setIpcKeyOffset(0);
}

class BoardDevicesTest : public SandboxTest {};

TEST_F(BoardDevicesTest, GpioReadsComeFromTheBoardFile) {
  // The file is in place before GpioOpen, since opening puts the inputs at the levels it gives.
  ASSERT_TRUE(sandbox_.WriteFile("/sim/board.conf", "video_board = mdin325\n"
                                                    "resolution = 1280x800\n"
                                                    "gpio.30 = 0\n"));
  EXPECT_EQ(plat::GpioRead(24), -1) << "not open yet";
  ASSERT_EQ(plat::GpioOpen(), 0);
  struct Case {
    int line, level;
  } cases[] = {{24, 0}, {62, 1}, {58, 1}, {59, 0}, {60, 1}, {61, 1}, {30, 0}, {31, 1}};
  for (auto c : cases) EXPECT_EQ(plat::GpioRead(c.line), c.level) << "GPIO " << c.line;
  EXPECT_EQ(plat::GpioRead(-1), -1);
  EXPECT_EQ(plat::GpioRead(plat::kGpioLines), -1);
  // The back-channel changes an input until the next open.
  plat::sim::SetGpioInput(62, 0);
  EXPECT_EQ(plat::GpioRead(62), 0);
  // A second open without a close is allowed and drops the level set through SetGpioInput.
  ASSERT_EQ(plat::GpioOpen(), 0);
  EXPECT_EQ(plat::GpioRead(62), 1);
  plat::GpioClose();
  EXPECT_EQ(plat::GpioRead(62), -1) << "closed";
}

TEST_F(BoardDevicesTest, GpioWritesAreRecordedAndReadBackOnOutputs) {
  ASSERT_EQ(plat::GpioOpen(), 0);
  // The write record is emptied so that the count of three below covers this test's writes alone.
  plat::sim::ClearGpioWrites();
  ASSERT_EQ(plat::GpioSetDirection(23, plat::GpioDir::Output), 0);
  EXPECT_EQ(plat::GpioRequest(23, plat::kGpioRequestClear), 0);
  EXPECT_EQ(plat::GpioRead(23), 0);
  EXPECT_EQ(plat::GpioRequest(23, plat::kGpioRequestSet), 0);
  EXPECT_EQ(plat::GpioRead(23), 1);
  // A write to an input line succeeds and is recorded, yet reading it gives the board's level 1
  // and not the 0 just written.
  EXPECT_EQ(plat::GpioWrite(70, 0), 0); // still an input: reads the board level
  EXPECT_EQ(plat::GpioRead(70), 1);
  EXPECT_EQ(plat::GpioRequest(23, 3), -1);
  EXPECT_EQ(plat::GpioWrite(104, 1), -1);
  auto w = plat::sim::GpioWrites();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].line, 23);
  EXPECT_EQ(w[0].level, 0);
  EXPECT_EQ(w[1].level, 1);
  EXPECT_EQ(w[2].line, 70);
  EXPECT_EQ(sandbox_.ReadFile("/log/gpio.log"), "gpio 23 0\ngpio 23 1\ngpio 70 0\n");
  plat::GpioClose();
}

TEST_F(BoardDevicesTest, VpssRegistersHoldWritesInsideTheWindowOnly) {
  uint32_t v = 1;
  EXPECT_FALSE(plat::VpssRead(0x01C71018, &v)) << "not open";
  ASSERT_EQ(plat::VpssOpen(), 0);
  plat::sim::ClearVpssWrites();
  ASSERT_TRUE(plat::VpssRead(0x01C71E08, &v));
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(plat::VpssWrite(0x01C71E08, 0x300));
  // The first value names the bits to clear and the second the bits to set: 0x300 without 0x300,
  // then with 0x100, gives 0x100.
  EXPECT_TRUE(plat::VpssModify(0x01C71E08, 0x300, 0x100));
  ASSERT_TRUE(plat::VpssRead(0x01C71E08, &v));
  EXPECT_EQ(v, 0x100u);
  // This is the first word of the window, and 0x01C7FFFC below is its last, so both edges count as
  // inside.
  EXPECT_TRUE(plat::VpssWrite(0x01C00000, 1));
  EXPECT_TRUE(plat::VpssWrite(0x01C7FFFC, 2));
  // These are the word just below the window, the word just past it, an unaligned address inside
  // it, and an address where adding 4 wraps round to 0 in 32 bits, which would defeat a check on
  // the end address alone.
  const uint32_t outside[] = {0x01BFFFFC, 0x01C80000, 0x01C71019, 0xFFFFFFFC};
  for (uint32_t a : outside) {
    EXPECT_FALSE(plat::VpssWrite(a, 7)) << std::hex << a;
    EXPECT_FALSE(plat::VpssRead(a, &v)) << std::hex << a;
  }
  // The modify counts as one write beside the three plain ones; the refused addresses add none.
  EXPECT_EQ(plat::sim::VpssWrites().size(), 4u);
  plat::VpssClose();
}

TEST_F(BoardDevicesTest, DeviceLogsLinkedOutwardStayInsideTheRoot) {
  const char *tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X's in the string's own buffer, so
  // afterwards the string holds the real folder name.
  std::string outside = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvex-outside-XXXXXX";
  ASSERT_NE(mkdtemp(outside.data()), nullptr);
  // An absolute link target counts from the board's root, so the same path must exist there too or
  // the logs would have no folder to land in.
  ASSERT_TRUE(sandbox_.MakeDirs(outside)); // where the links land on the board
  const char *logs[] = {"gpio.log", "vpss.log", "kvxtty.log"};
  for (const char *name : logs)
    ASSERT_EQ(
        symlink((outside + "/" + name).c_str(), sandbox_.Host(std::string("/log/") + name).c_str()),
        0);
  ASSERT_EQ(plat::GpioOpen(), 0);
  EXPECT_EQ(plat::GpioWrite(23, 1), 0);
  ASSERT_EQ(plat::VpssOpen(), 0);
  EXPECT_TRUE(plat::VpssWrite(0x01C71018, 1));
  // A descriptor of -1 is refused, so an open one is needed for the selection to be logged.
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(plat::KvxttySelectBaud(fd, 1), 0);
  close(fd);
  for (const char *name : logs) {
    std::string host = outside + "/" + name;
    EXPECT_NE(access(host.c_str(), F_OK), 0) << name << " written outside the root";
    // Removing a stray host file lets the rmdir below succeed even when the expectation above has
    // failed.
    unlink(host.c_str());
    // ReadFile takes a board path, so the same text that named the host file now names the one
    // below the root.
    EXPECT_FALSE(sandbox_.ReadFile(outside + "/" + name).empty()) << name << " inside the root";
  }
  rmdir(outside.c_str());
  plat::GpioClose();
  plat::VpssClose();
}

TEST_F(BoardDevicesTest, CmemBuffersAreZeroedAndReachableByPhysicalAddress) {
  ASSERT_EQ(plat::CmemOpen(), 0);
  const size_t sizes[] = {352, 352, 18, 28, 1280};
  void *bufs[5];
  for (int i = 0; i < 5; ++i) {
    bufs[i] = plat::CmemAlloc(sizes[i]);
    ASSERT_NE(bufs[i], nullptr);
    const auto *b = static_cast<const unsigned char *>(bufs[i]);
    for (size_t k = 0; k < sizes[i]; ++k) ASSERT_EQ(b[k], 0) << i;
    // Each buffer gets its own fill, 0xA0 to 0xA4, so a neighbour running into it would change its
    // last byte, which is checked after all five are filled.
    std::memset(bufs[i], 0xA0 + i, sizes[i]);
  }
  for (int i = 0; i < 5; ++i) {
    uint32_t phys = plat::CmemPhys(bufs[i]);
    EXPECT_GE(phys, plat::sim::kCmemPhysBase);
    EXPECT_EQ(plat::CmemVirt(phys), bufs[i]);
    // An address inside a buffer translates with its offset kept, not just the start of the
    // buffer.
    EXPECT_EQ(plat::CmemPhys(static_cast<char *>(bufs[i]) + 10), phys + 10);
    for (int j = 0; j < i; ++j) EXPECT_NE(plat::CmemPhys(bufs[j]), phys);
    EXPECT_EQ(static_cast<unsigned char *>(bufs[i])[sizes[i] - 1], 0xA0 + i) << "no overlap";
  }
  int local = 0;
  // Physical address 0 means that the pointer lies in no CMEM buffer.
  EXPECT_EQ(plat::CmemPhys(&local), 0u);
  EXPECT_EQ(plat::CmemFree(&local), -1);
  EXPECT_EQ(plat::CmemAlloc(0), nullptr);

  // Another process of the board sees the same bytes at the same address.
  const uint32_t phys = plat::CmemPhys(bufs[4]);
  // Buffered output is flushed before the fork, or parent and child could both print it.
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child drops what it inherited and opens CMEM anew, so it has to find the buffer by
    // physical address alone. Its close must not release the parent's buffers, which are still
    // used below.
    plat::CmemClose();
    if (plat::CmemOpen() != 0) _exit(2);
    auto *p = static_cast<unsigned char *>(plat::CmemVirt(phys));
    // Both ends of the 1280-byte buffer are checked. Exit code 3 means wrong bytes or no mapping,
    // and 2 that the open failed, so the status printed by the parent tells them apart.
    if (!p || p[0] != 0xA4 || p[1279] != 0xA4) _exit(3);
    p[0] = 0x55; // the video server fills a record
    // _exit leaves without running exit handlers or the rest of the test in the child.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(static_cast<unsigned char *>(bufs[4])[0], 0x55);

  EXPECT_EQ(plat::CmemFree(bufs[2]), 0);
  EXPECT_EQ(plat::CmemFree(bufs[2]), -1) << "freed twice";
  // The five buffers hold 2030 bytes in total, so an address 100000 bytes above the base belongs
  // to none of them.
  EXPECT_EQ(plat::CmemVirt(plat::sim::kCmemPhysBase + 100000), nullptr);
  // The request for 16 bytes fits into the 18 just freed, which were filled with 0xA2; a zero
  // first byte means old contents do not show through.
  void *again = plat::CmemAlloc(16);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(static_cast<unsigned char *>(again)[0], 0) << "reused space is zeroed again";
  plat::CmemClose();
  EXPECT_EQ(plat::CmemAlloc(16), nullptr) << "closed";
}

TEST_F(BoardDevicesTest, SerialTerminalsOpenThroughTheBoardsPtyLinks) {
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal. grantpt and
  // unlockpt must follow before the other end can be opened.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  ASSERT_TRUE(sandbox_.MakeDirs("/dev/tts"));
  ASSERT_EQ(symlink(ptsname(master), sandbox_.Host("/dev/tts/0").c_str()), 0);

  plat::SerialPort port("/dev/tts/0", O_RDWR | O_NONBLOCK | O_NOCTTY);
  ASSERT_TRUE(port.ok());
  // The port was opened with O_NONBLOCK, so the flag read back below must have been cleared by
  // this call.
  ASSERT_EQ(plat::SerialSetBlocking(port.get(), true), 0);
  EXPECT_EQ(fcntl(port.get(), F_GETFL) & O_NONBLOCK, 0);
  termios raw = plat::SerialRawSettings(B115200, 0, 1);
  ASSERT_EQ(plat::SerialSetAttr(port.get(), raw), 0);
  ASSERT_EQ(plat::SerialFlushInput(port.get()), 0);
  termios got{};
  ASSERT_EQ(plat::SerialGetAttr(port.get(), &got), 0);
  EXPECT_EQ(cfgetospeed(&got), B115200);
  EXPECT_EQ(got.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // VTIME counts tenths of a second, so 1 is a read timeout of 0.1 s.
  EXPECT_EQ(got.c_cc[VTIME], 1);
  // Raw bytes pass unchanged both ways.
  const unsigned char frame[6] = {0xC1, 0x05, 0x00, 0x0D, 0x0A, 0xCE};
  // The frame holds 0x00, 0x0D and 0x0A on purpose: a terminal that still translated line ends
  // would send 0x0A as 0x0D 0x0A, and the six bytes read would differ from the fifth on.
  ASSERT_EQ(write(port.get(), frame, 6), 6);
  unsigned char in[6] = {};
  ASSERT_EQ(read(master, in, 6), 6);
  EXPECT_EQ(std::memcmp(in, frame, 6), 0);

  EXPECT_EQ(plat::SerialOpen("/dev/kvxtty", O_RDWR), -1) << "devices are not created";
  EXPECT_FALSE(sandbox_.Exists("/dev/kvxtty"));
  EXPECT_EQ(plat::KvxttySelectBaud(port.get(), 1), 0);
  EXPECT_EQ(plat::sim::KvxttyBaudSelection(), 1);
  EXPECT_EQ(plat::KvxttySelectBaud(port.get(), 0), 0);
  EXPECT_EQ(plat::sim::KvxttyBaudSelection(), 0);
  EXPECT_EQ(sandbox_.ReadFile("/log/kvxtty.log"), "baud 1\nbaud 0\n");
  EXPECT_EQ(plat::KvxttySelectBaud(-1, 1), -1);
  port.reset();
  close(master);
}

} // namespace
