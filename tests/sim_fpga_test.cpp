// The FPGA model through a real pseudo-terminal, opened the way the
// application opens /dev/tts/0: raw, 115200, VMIN 0 / VTIME 1, a fresh
// open-write-close for every transmit frame, and a separate reader that keeps
// its descriptor open with asynchronous notification.
#include "sim/fpga_model.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using sim::Frame;

// Returns a descriptor the caller must close, or -1 if the open fails. Results of the later
// terminal calls are not checked.
int OpenLikeTheApp(const std::string &path) {
  int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  // O_NONBLOCK serves the open alone. Left on, read would return at once instead of waiting for
  // VTIME, and the loop in ReadBytes would spin.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  termios t{};
  tcgetattr(fd, &t);
  t.c_cflag = B115200 | CS8 | CLOCAL | CREAD | HUPCL;
  // With input, output and local flags at zero there is no echo, line buffering or CR/NL
  // translation, so binary frame bytes pass unchanged.
  t.c_iflag = 0;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 1;
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

// One transmit as the application does it: open, write six bytes, close.
bool SendOnce(const std::string &path, const std::vector<uint8_t> &bytes) {
  int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A short write counts as failure, and the descriptor is closed either way.
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return ok;
}

// Reads from the reader descriptor until `want` bytes came or `ms` passed.
std::vector<uint8_t> ReadBytes(int fd, size_t want, int ms) {
  std::vector<uint8_t> got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The deadline is checked only between reads, so a call can overrun by about 0.1 s. One read
  // takes up to 64 bytes, so the result can exceed `want`: two queued frames give 12 bytes for a
  // want of 6, and the callers' equality checks then fail.
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    uint8_t buf[64];
    ssize_t n = read(fd, buf, sizeof buf); // VTIME 1: returns after 0.1 s at most
    if (n > 0) got.insert(got.end(), buf, buf + n);
  }
  return got;
}

std::vector<uint8_t> Bytes(const Frame &f) {
  return {f.begin(), f.end()};
}

class FpgaModelTest : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/korvex-fpga-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    dev_ = dir_ + "/dev/tts/0";
    log_ = dir_ + "/log/fpga.log";
    // The model must start before the open below, since the new directory holds no device yet. The
    // identity is version "208" and switch byte 0xFE, which the expected replies repeat.
    ASSERT_TRUE(model_.Start(dev_, log_, {{'2', '0', '8'}, 0xFE}));
    reader_ = OpenLikeTheApp(dev_);
    ASSERT_GE(reader_, 0);
    // Drops input queued before the test, so ReadBytes sees only what the test provokes.
    tcflush(reader_, TCIFLUSH);
  }
  void TearDown() override {
    // Still -1 if SetUp stopped early or a test closed the reader itself.
    if (reader_ >= 0) close(reader_);
    model_.Stop();
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string dir_, dev_, log_;
  sim::FpgaModel model_;
  int reader_ = -1;
};

TEST_F(FpgaModelTest, AnswersVersionAndDipSwitchRequests) {
  struct Case {
    Frame request;
    Frame reply;
  };
  const Case cases[] = {
      {{0xC1, 0x05, 0, 0, 0, 0xCE}, {0xA2, 0x00, '2', '0', '8', 0xAD}},
      {{0xC1, 0x0A, 0, 0, 0, 0xCE}, {0xB0, 0xFE, 0, 0, 0, 0xBF}},
  };
  // Each reply is read before the next request goes out, which keeps the replies apart.
  for (const auto &c : cases) {
    SCOPED_TRACE(sim::FormatFrame(c.request));
    ASSERT_TRUE(SendOnce(dev_, Bytes(c.request)));
    EXPECT_EQ(ReadBytes(reader_, 6, 2000), Bytes(c.reply));
  }
  auto rx = model_.Received();
  ASSERT_EQ(rx.size(), 2u);
  EXPECT_EQ(rx[0], cases[0].request);
  EXPECT_EQ(rx[1], cases[1].request);

  // A changed board identity is what the next request sees.
  model_.SetIdentity({{'3', '1', '4'}, 0x01});
  ASSERT_TRUE(SendOnce(dev_, {0xC1, 0x0A, 0, 0, 0, 0xCE}));
  EXPECT_EQ(ReadBytes(reader_, 6, 2000), Bytes({0xB0, 0x01, 0, 0, 0, 0xBF}));
}

TEST_F(FpgaModelTest, OtherCommandsAreLoggedAndNotAnswered) {
  ASSERT_TRUE(SendOnce(dev_, {0xC1, 0x14, 3, 1, 0, 0xCE})); // LED command
  Frame f{};
  ASSERT_TRUE(model_.WaitFor(0x14, 2000, 0, &f));
  EXPECT_EQ(f, (Frame{0xC1, 0x14, 3, 1, 0, 0xCE}));
  // Silence is shown by an empty result after 300 ms, about three VTIME timeouts.
  EXPECT_TRUE(ReadBytes(reader_, 1, 300).empty());

  ASSERT_TRUE(SendOnce(dev_, {0xC1, 0x05, 0, 0, 0, 0xCE}));
  ASSERT_EQ(ReadBytes(reader_, 6, 2000).size(), 6u);
  std::ifstream in(log_);
  std::stringstream ss;
  ss << in.rdbuf();
  // The LED frame has an rx line and no tx line; the version digits '2', '0', '8' appear as hex 32
  // 30 38.
  EXPECT_EQ(ss.str(), "rx C1 14 03 01 00 CE\n"
                      "rx C1 05 00 00 00 CE\n"
                      "tx A2 00 32 30 38 AD\n");
}

TEST_F(FpgaModelTest, ResynchronisesOnGarbageAndSplitFrames) {
  // Garbage, a frame with a lost byte, then a frame split over two opens: only
  // the complete frames count, and nothing is shared between frames.
  ASSERT_TRUE(SendOnce(dev_, {0x00, 0xCE, 0xC1, 0x05, 0x00, 0x00, 0xCE}));
  // The fragment C1 05 00 00 CE sent before is one byte short, so its sixth byte would be this C1
  // instead of CE. The model must drop it and start again here; the next write completes C1 0A 00
  // 00 00 CE.
  ASSERT_TRUE(SendOnce(dev_, {0xC1, 0x0A, 0x00}));
  ASSERT_TRUE(SendOnce(dev_, {0x00, 0x00, 0xCE}));
  ASSERT_TRUE(model_.WaitFor(0x0A, 2000));
  auto rx = model_.Received();
  ASSERT_EQ(rx.size(), 1u);
  EXPECT_EQ(rx[0], (Frame{0xC1, 0x0A, 0, 0, 0, 0xCE}));
  EXPECT_EQ(ReadBytes(reader_, 6, 2000), Bytes({0xB0, 0xFE, 0, 0, 0, 0xBF}));
}

TEST_F(FpgaModelTest, SurvivesEveryDescriptorOfTheAppClosing) {
  // The application's reader may go away and come back (restart): the model
  // must neither hang up nor lose the link.
  close(reader_);
  // Keeps TearDown from closing the old number again if an assertion fails before the reopen.
  reader_ = -1;
  // With the reader gone, each send holds the application's only descriptor, so every close leaves
  // the application with none open.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(SendOnce(dev_, {0xC1, 0x01, 0, 0, 0, 0xCE}));
  reader_ = OpenLikeTheApp(dev_);
  ASSERT_GE(reader_, 0);
  tcflush(reader_, TCIFLUSH);
  ASSERT_TRUE(SendOnce(dev_, {0xC1, 0x05, 0, 0, 0, 0xCE}));
  EXPECT_EQ(ReadBytes(reader_, 6, 2000), Bytes({0xA2, 0x00, '2', '0', '8', 0xAD}));
  // Three sends without a reader plus the version request make four.
  EXPECT_EQ(model_.ReceivedCount(), 4u);
}

// Atomic because the signal handler changes it while the test reads it.
std::atomic<int> gSigio{0};
void OnSigio(int) {
  gSigio.fetch_add(1);
}

TEST_F(FpgaModelTest, InjectedFramesRaiseSigioAndArriveWhole) {
  struct sigaction sa {};
  sa.sa_handler = OnSigio;
  struct sigaction old {};
  // The handler goes in before O_ASYNC is set, because the default action of SIGIO ends the
  // process. F_SETOWN names this process as the receiver.
  ASSERT_EQ(sigaction(SIGIO, &sa, &old), 0);
  ASSERT_EQ(fcntl(reader_, F_SETOWN, getpid()), 0);
  ASSERT_EQ(fcntl(reader_, F_SETFL, fcntl(reader_, F_GETFL) | O_ASYNC), 0);

  struct Case {
    const char *what;
    bool (*send)(sim::FpgaModel &);
    Frame frame;
  };
  const Case cases[] = {
      {"ir capture", [](sim::FpgaModel &m) { return m.SendIr(31); }, {0xA4, 31, 0, 0, 0, 0xAB}},
      {"touch keys",
       [](sim::FpgaModel &m) { return m.SendTouchKeys(0, 0x80, 0, 0); },
       {0xB2, 0, 0x80, 0, 0, 0xBD}},
      {"slave rotation",
       [](sim::FpgaModel &m) { return m.SendSlave(18, 2); },
       {0xA6, 0x61, 18, 2, 0, 0xA9}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    int before = gSigio.load();
    ASSERT_TRUE(c.send(model_));
    // sa_flags is zero, so SIGIO may interrupt a read with an error; ReadBytes ignores that and
    // retries until its deadline.
    EXPECT_EQ(ReadBytes(reader_, 6, 2000), Bytes(c.frame));
    // Checks for an increase, not an exact count, since pending signals can merge and one frame
    // can raise several.
    EXPECT_GT(gSigio.load(), before);
  }
  // Notification goes off before the old handler returns, or a late SIGIO could meet the default
  // action.
  fcntl(reader_, F_SETFL, fcntl(reader_, F_GETFL) & ~O_ASYNC);
  sigaction(SIGIO, &old, nullptr);
}

TEST(FpgaKeyNames, TablesAreUniqueAndFindable) {
  for (const auto &k : sim::kIrKeys) {
    // Comparing addresses also proves the names unique: of two entries with one name, the lookup
    // can return only one.
    EXPECT_EQ(sim::FindIrKey(k.name), &k);
    EXPECT_NE(k.code, sim::kIrReleaseCode);
  }
  for (const auto &k : sim::kPanelKeys) EXPECT_EQ(sim::FindPanelKey(k.name), &k);
  EXPECT_EQ(sim::FindIrKey("zoom"), nullptr);
  EXPECT_EQ(sim::FindPanelKey("rotate"), nullptr);
  EXPECT_EQ(sim::FindIrKey("capture")->code, 31);
  EXPECT_EQ(sim::FindPanelKey("right")->d1, 0x01);
}

TEST(FrameText, FormatsAndParses) {
  EXPECT_EQ(sim::FormatFrame({0xA0, 0x45, 0x32, 0x30, 0x38, 0xAF}), "A0 45 32 30 38 AF");
  const Frame f{0xA0, 0x45, 0, 0, 0, 0xAF};
  for (const char *ok : {"A0 45 00 00 00 AF", "a0450000 00af", "0xA0,0x45,0x00 00\t00 AF"}) {
    auto p = sim::ParseFrame(ok);
    ASSERT_TRUE(p) << ok;
    EXPECT_EQ(*p, f) << ok;
  }
  // Rejected are empty text, five or seven bytes, a non-hex digit, a lone digit, byte pairs broken
  // by a space, and dashes as separators.
  for (const char *bad : {"", "A0 45 00 00 00", "A0 45 00 00 00 AF 00", "A0 45 00 00 00 AG",
                          "A0 45 0 00 00 AF", "A0 4 500 00 00 AF0", "A0-45-00-00-00-AF"}) {
    EXPECT_FALSE(sim::ParseFrame(bad)) << bad;
  }
  // The second argument is the upper limit: 221 passes under 255, 256 does not. Trailing letters
  // void the whole number.
  EXPECT_EQ(sim::ParseNumber("0x1F", 255), 31u);
  EXPECT_EQ(sim::ParseNumber("221", 255), 221u);
  EXPECT_FALSE(sim::ParseNumber("256", 255));
  EXPECT_FALSE(sim::ParseNumber("12a", 255));
}

} // namespace
