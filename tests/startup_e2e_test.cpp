// The whole simulated camera starting up: the order of its console lines,
// shell commands and FPGA frames, the power-on files written at start, and a
// restart that loads them back.
#include "core/settings_files.h"
#include "sim/frame.h"
#include "tests/support/harness.h"
#include "tests/support/sandbox.h"
#include "tools/simcamera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvex_test::CameraOptions;
using korvex_test::SimCameraHarness;

// Board with an output resolution whose FPGA frame (7) does not depend on the
// mains-frequency bits, so the expected frame order is fixed.
constexpr const char *kBoard = "video_board = fs403\n"
                               "resolution = 1280x800\n"
                               "fpga.switch = 0x03\n"
                               "fpga.version = 101\n";

// Index of the first element at or after `from` satisfying pred, or npos.
template <class T, class Pred> size_t FindFrom(const std::vector<T> &v, size_t from, Pred pred) {
  for (size_t i = from; i < v.size(); ++i)
    if (pred(v[i])) return i;
  return std::string::npos;
}

// The texts appear in this order (other lines may come between them).
testing::AssertionResult InOrder(const std::string &text, const std::vector<std::string> &parts) {
  size_t at = 0;
  for (const std::string &p : parts) {
    size_t found = text.find(p, at);
    if (found == std::string::npos)
      return testing::AssertionFailure() << "\"" << p << "\" missing after offset " << at;
    at = found + p.size();
  }
  return testing::AssertionSuccess();
}

std::string Join(const std::vector<std::string> &v) {
  std::string out;
  for (const auto &s : v) out += "[" + s + "] ";
  return out;
}

// A power-on file is the 344-byte record followed by its 16-bit checksum.
bool ValidPowerOnFile(const std::string &bytes) {
  if (bytes.size() != POWERON_FILE_SIZE) return false;
  const auto *b = reinterpret_cast<const uint8_t *>(bytes.data());
  const uint16_t stored = static_cast<uint16_t>(b[344] | (b[345] << 8));
  return Settings_Checksum16(b, 344) == stored;
}

void RecordStartTime(const std::string &console) {
  const size_t at = console.find("start-up took ");
  if (at == std::string::npos) return;
  unsigned ms = 0;
  if (std::sscanf(console.c_str() + at, "start-up took %u ms", &ms) == 1) {
    testing::Test::RecordProperty("startup_ms", static_cast<int>(ms));
    std::printf("start-up to the receive loop: %u ms\n", ms);
  }
}

TEST(StartupE2E, OrderOfConsoleCommandsAndFpgaFrames) {
  SimCameraHarness cam;
  CameraOptions opt;
  opt.boardConf = kBoard;
  ASSERT_TRUE(cam.Start(opt));
  // Both power-on files are written at step 35, before the receiver runs (and
  // before the power-on command could have the saver write them).
  EXPECT_TRUE(ValidPowerOnFile(cam.ReadFile("/mnt/nand/SaveDataA.txt")));
  EXPECT_TRUE(ValidPowerOnFile(cam.ReadFile("/mnt/nand/SaveDataB.txt")));
  const std::string console = cam.Console();
  RecordStartTime(console);

  EXPECT_TRUE(InOrder(console,
                      {"### Korvex main function Starting... ###", "All Power On Files Read Error!",
                       " ======== FS403 ======== ", "  ### Start RS232 reciver ###  "}))
      << cam.ConsoleTail();
  EXPECT_EQ(console.find("Avserver Not ready"), std::string::npos) << cam.ConsoleTail();
  EXPECT_EQ(console.find("Fork fail"), std::string::npos);

  // The start-up scripts run from their own thread about 2 s after ready.
  std::vector<std::string> cmds;
  for (int i = 0; i < 100; ++i) {
    cmds = cam.Commands();
    if (std::find(cmds.begin(), cmds.end(), "echo 4096 > /proc/sys/vm/min_free_kbytes \n") !=
        cmds.end())
      break;
    usleep(100 * 1000);
  }
  const std::vector<std::string> expected = {
      "", // the out-of-memory protection, checked by prefix below
      "/opt/ipnc/system_server &\n",
      "/opt/ipnc/load_usb_modules.sh\n",
      "./boot_proc 1 &\n",
      "/opt/ipnc/autorun.sh\n",
      "./utelnetd -d",
      "echo 4096 > /proc/sys/vm/min_free_kbytes \n",
  };
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds[0].rfind("echo -17 > /proc/", 0), 0u) << cmds[0];
  EXPECT_NE(cmds[0].find("/oom_adj"), std::string::npos) << cmds[0];
  size_t at = 1;
  for (size_t k = 1; k < expected.size(); ++k) {
    size_t found = FindFrom(cmds, at, [&](const std::string &c) { return c == expected[k]; });
    ASSERT_NE(found, std::string::npos)
        << "missing or out of order: " << expected[k] << "\ncommands: " << Join(cmds);
    at = found + 1;
  }

  // FPGA frames sent by start-up, in order: the switch query (fixed frame 17),
  // fixed frame 0, the 1280 x 800 output (7), the lens frame (25), 235 after
  // the output link reset, and fixed frame 1 just before the receiver starts.
  const std::vector<sim::Frame> rx = cam.FpgaReceived();
  const std::vector<sim::Frame> want = {
      {0xC1, 0x0A, 0, 0, 0, 0xCE},    {0xC1, 0x00, 0, 0, 0, 0xCE}, {0xC1, 0x90, 0, 0, 0, 0xCE},
      {0xC1, 0x0B, 0x10, 0, 0, 0xCE}, {0xC1, 235, 0, 0, 0, 0xCE},  {0xC1, 0x01, 0, 0, 0, 0xCE},
  };
  std::string sent;
  for (const auto &f : rx) sent += sim::FormatFrame(f) + " | ";
  at = 0;
  for (const sim::Frame &w : want) {
    size_t found = FindFrom(rx, at, [&](const sim::Frame &f) { return f == w; });
    ASSERT_NE(found, std::string::npos)
        << "missing or out of order: " << sim::FormatFrame(w) << "\nsent: " << sent;
    at = found + 1;
  }
  // The 1920 x 1080 and 1024 x 768 frames are not sent for this board.
  for (uint8_t other : {0xC0, 0xC1, 0x80})
    EXPECT_EQ(FindFrom(rx, 0, [&](const sim::Frame &f) { return f[1] == other && f[2] == 0; }),
              std::string::npos)
        << sent;
}

// Restart on the same root: the second start loads the files of the first.
TEST(StartupE2E, RestartLoadsThePowerOnFiles) {
  korvex_test::Sandbox root;
  ASSERT_TRUE(root.ok());
  ASSERT_TRUE(root.WriteFile("/sim/board.conf", kBoard));
  simcam::Options o;
  o.root = root.root();
  o.appPath = std::string(KORVEX_BIN_DIR) + "/korvex";
  o.avserverPath = std::string(KORVEX_BIN_DIR) + "/sim/korvex-avserver";
  std::string error;

  {
    simcam::SimCamera first;
    ASSERT_TRUE(first.Start(o, &error)) << error;
    ASSERT_TRUE(first.WaitReady(90000)) << first.Console();
    EXPECT_NE(first.Console().find("All Power On Files Read Error!"), std::string::npos);
    first.Stop();
  }

  // Change a free word of the stored record (remoteData0, byte 112) in both
  // files, with valid checksums, as a save of an earlier run would have.
  for (const char *file : {"/mnt/nand/SaveDataA.txt", "/mnt/nand/SaveDataB.txt"}) {
    std::string bytes = root.ReadFile(file);
    ASSERT_TRUE(ValidPowerOnFile(bytes)) << file;
    bytes[112] = 0x5A;
    bytes[113] = 0x00;
    const uint16_t sum = Settings_Checksum16(bytes.data(), 344);
    bytes[344] = static_cast<char>(sum & 0xFF);
    bytes[345] = static_cast<char>(sum >> 8);
    ASSERT_TRUE(root.WriteFile(file, bytes)) << file;
  }
  const std::string storedA = root.ReadFile("/mnt/nand/SaveDataA.txt");

  simcam::SimCamera second;
  ASSERT_TRUE(second.Start(o, &error)) << error;
  ASSERT_TRUE(second.WaitReady(90000)) << second.Console();
  EXPECT_EQ(second.Console().find("All Power On Files Read Error!"), std::string::npos)
      << second.Console();
  EXPECT_EQ(second.Console().find("is not exist"), std::string::npos) << second.Console();
  // The loaded word is what RS-232 0x52 reads back.
  std::vector<sim::Frame> replies = second.Rs232({0xA0, 0x52, 0x00, 0x00, 0x00, 0xAF}, 3000);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(sim::FormatFrame(replies[0]), "A0 52 00 5A 00 AF");
  // The word survives the start-up save.
  EXPECT_EQ(root.ReadFile("/mnt/nand/SaveDataA.txt").substr(112, 2), storedA.substr(112, 2));
  second.Stop();
}

// RS-232 exit command: replied after the shutdown steps, then the process ends
// normally.
TEST(StartupE2E, ExitCommandEndsTheApplication) {
  SimCameraHarness cam;
  CameraOptions opt;
  opt.boardConf = kBoard;
  ASSERT_TRUE(cam.Start(opt));
  std::vector<sim::Frame> replies = cam.Rs232({0xA0, 0xF3, 0x00, 0x00, 0x00, 0xAF}, 5000);
  ASSERT_EQ(replies.size(), 1u) << cam.ConsoleTail();
  EXPECT_EQ(sim::FormatFrame(replies[0]), "A0 F3 00 00 00 AF");
  // The receive loop ends once it has read the next byte, not before.
  usleep(300 * 1000);
  EXPECT_TRUE(cam.Running()) << cam.ConsoleTail();
  cam.WriteConsole(std::string(1, '\0'));
  for (int i = 0; i < 50 && cam.Running(); ++i) usleep(100 * 1000);
  EXPECT_FALSE(cam.Running()) << cam.ConsoleTail();
  EXPECT_EQ(cam.ExitStatus(), 0) << cam.ConsoleTail();
}

} // namespace
