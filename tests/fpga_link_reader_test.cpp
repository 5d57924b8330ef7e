// The FPGA link through a real pseudo-terminal: the forked reader process
// puts the line into raw mode, forwards every byte the FPGA model sends to
// the queue 4660 in order (split frames, long bursts), ends on the exit
// path's SIGINT and fails cleanly without a device; the whole link answers
// the DIP-switch query at once and carries remote codes to the function table.
#include "camera/fpga_link.h"
#include "core/KorvexMain.h"
#include "core/osa.h"
#include "core/settings.h"
#include "platform/paths.h"
#include "sim/fpga_model.h"
#include "sim/pty.h"
#include "tests/support/sandbox.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <signal.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Receives up to n bytes from the link queue, waiting at most ms in total.
std::vector<uint8_t> ReceiveBytes(int q, size_t n, int ms) {
  std::vector<uint8_t> out;
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (out.size() < n && Clock::now() < until) {
    FpgaByteMsg m{};
    if (msgrcv(q, &m, sizeof m.value, 0, IPC_NOWAIT) < 0) {
      Sleep(2);
      continue;
    }
    EXPECT_EQ(m.mtype, 1);
    EXPECT_GE(m.value, -128); // the byte as a signed value
    EXPECT_LE(m.value, 127);
    out.push_back(static_cast<uint8_t>(m.value & 0xFF));
  }
  return out;
}

// Ends a reader the way the exit path does and returns its wait status.
int StopReader(pid_t pid) {
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class FpgaReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.ok());
    queue_ = Ipc_MsgQueue(FPGA_MSG_KEY);
    ASSERT_GE(queue_, 0);
    ReceiveBytes(queue_, 100000, 0); // nothing left from another test
  }
  korvex_test::Sandbox sandbox_;
  sim::FpgaModel fpga_;
  int queue_ = -1;
};

TEST_F(FpgaReaderTest, ChildSetsRawModeAndForwardsEveryByteInOrder) {
  // The FPGA's side of the line: the master of a pty linked as /dev/tts/0.
  sim::PtyPair line;
  ASSERT_TRUE(line.Open());
  const std::string dev = plat::Path("/dev/tts/0");
  ASSERT_TRUE(line.LinkSlave(dev));
  // Leave the line in canonical mode with echo at 9600: without the reader's
  // raw settings no byte would reach it before a newline.
  termios t{};
  ASSERT_EQ(tcgetattr(line.Slave(), &t), 0);
  t.c_lflag |= ICANON | ECHO;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  ASSERT_EQ(tcsetattr(line.Slave(), TCSANOW, &t), 0);

  const pid_t pid = FpgaReader_Start();
  ASSERT_GT(pid, 0);

  // The line settings the reader applied.
  bool raw = false;
  for (int i = 0; i < 200 && !raw; ++i) {
    ASSERT_EQ(tcgetattr(line.Slave(), &t), 0);
    raw = (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && t.c_cc[VMIN] == 0 && t.c_cc[VTIME] == 1 &&
          cfgetispeed(&t) == B115200 && cfgetospeed(&t) == B115200 && (t.c_cflag & CSIZE) == CS8 &&
          (t.c_cflag & (PARENB | CSTOPB | CRTSCTS)) == 0 &&
          (t.c_cflag & (CREAD | CLOCAL | HUPCL)) == (CREAD | CLOCAL | HUPCL) && t.c_iflag == 0 &&
          t.c_oflag == 0;
    if (!raw) Sleep(10);
  }
  ASSERT_TRUE(raw) << "line settings not applied";
  Sleep(50); // the reader enables its notification right after the settings

  // One frame.
  const uint8_t ir[6] = {0xA4, 0x1F, 0, 0, 0, 0xAB};
  ASSERT_TRUE(line.WriteMaster(ir, sizeof ir));
  EXPECT_EQ(ReceiveBytes(queue_, 6, 2000), std::vector<uint8_t>(ir, ir + 6));

  // A frame split across two bursts.
  const uint8_t dip[6] = {0xB0, 0xFD, 0, 0, 0, 0xBF};
  ASSERT_TRUE(line.WriteMaster(dip, 3));
  Sleep(150);
  ASSERT_TRUE(line.WriteMaster(dip + 3, 3));
  EXPECT_EQ(ReceiveBytes(queue_, 6, 2000), std::vector<uint8_t>(dip, dip + 6));

  // A long burst: more than one read buffer, nothing lost, in order.
  std::vector<uint8_t> sent;
  for (int i = 0; i < 120; ++i) {
    const uint8_t f[6] = {0xA6, 0x61, static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                          0,    0xA9};
    sent.insert(sent.end(), f, f + 6);
  }
  ASSERT_TRUE(line.WriteMaster(sent.data(), sent.size()));
  EXPECT_EQ(ReceiveBytes(queue_, sent.size(), 5000), sent);
  EXPECT_TRUE(ReceiveBytes(queue_, 1, 200).empty()) << "bytes that were never sent";

  const int status = StopReader(pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

TEST_F(FpgaReaderTest, ChildEndsWhenTheDeviceIsMissing) {
  // The child's standard error goes to a file, as perror would write.
  const std::string errPath = sandbox_.Host("/reader-stderr");
  const int errFd = open(errPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(errFd, 0);
  std::fflush(stderr);
  const int savedErr = dup(STDERR_FILENO);
  ASSERT_GE(savedErr, 0);
  dup2(errFd, STDERR_FILENO);
  const pid_t pid = FpgaReader_Start();
  dup2(savedErr, STDERR_FILENO);
  close(savedErr);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  char buf[256] = {};
  const ssize_t n = pread(errFd, buf, sizeof buf - 1, 0);
  close(errFd);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)),
            "SetupSerial 3: " + std::string(std::strerror(ENOENT)) + "\n");
}

int gPostedCode = -1;
std::mutex gPostLock;
int RecordPost(int code, int, int, int) {
  std::lock_guard<std::mutex> lk(gPostLock);
  gPostedCode = code;
  return 0;
}

// The whole link in one process (FpgaLinkStart once per process): keep last.
TEST_F(FpgaReaderTest, WholeLinkAnswersTheDipSwitchQueryAtOnceAndCarriesRemoteCodes) {
  ItemSetting = Settings_Attach();
  ASSERT_NE(ItemSetting, nullptr);
  ASSERT_TRUE(fpga_.Start(plat::Path("/dev/tts/0"), "", {}));
  ASSERT_EQ(FpgaLinkStart(), 0);
  ASSERT_GT(IR_Send_Pid, 0);
  Sleep(100);

  // The switch byte S of the reply: bit 3 when bit 0 of S is 0, bit 5 when
  // bit 1 is 0 (the GPIO switches read as off without a board).
  struct Case {
    uint8_t switchByte;
    uint16_t dip;
  };
  for (const Case &c : {Case{0xFF, 0x00}, Case{0xFE, 0x08}, Case{0xFD, 0x20}, Case{0xFC, 0x28}}) {
    sim::FpgaIdentity id;
    id.switchByte = c.switchByte;
    fpga_.SetIdentity(id);
    const auto start = Clock::now();
    const uint16_t dip = DipSwitch_Read();
    const auto took = Clock::now() - start;
    EXPECT_EQ(DipSwitchCmdACK.load(), 1);
    EXPECT_EQ(Slvae_Msg[17], c.switchByte);
    EXPECT_EQ(dip, c.dip) << std::hex << int(c.switchByte);
    // Without the reply the query gives up after 99 steps of 10 ms.
    EXPECT_LT(took, std::chrono::milliseconds(900));
  }

  // The version query of the FPGA update check.
  Slvae_Msg[16] = 0;
  ASSERT_EQ(FpgaSendFixed(5), 0);
  for (int i = 0; i < 100 && Slvae_Msg[16] == 0; ++i) Sleep(10);
  EXPECT_EQ(Slvae_Msg[16], 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Slvae_Msg + 3), 3), "100");

  // A remote code reaches the function table.
  FpgaLink_SetPostHook(RecordPost);
  ASSERT_TRUE(fpga_.SendIr(31)); // Capture
  int code = -1;
  for (int i = 0; i < 200 && code < 0; ++i) {
    Sleep(10);
    std::lock_guard<std::mutex> lk(gPostLock);
    code = gPostedCode;
  }
  FpgaLink_SetPostHook(nullptr);
  EXPECT_EQ(code, 4);

  const int status = StopReader(IR_Send_Pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

} // namespace
