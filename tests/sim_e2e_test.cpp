// The simulated camera end to end: the launcher in serve mode with kvxctl,
// two cameras side by side, and a teardown that leaves nothing behind.
#include "sim/frame.h"
#include "sim/pty.h"
#include "tests/support/harness.h"
#include "tests/support/sandbox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using sim::Frame;
using Clock = std::chrono::steady_clock;

const std::string kBin = KORVEX_BIN_DIR;
constexpr int kReadyMs = 90000;

// Every process below `root` (by parent links in /proc).
std::set<pid_t> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> all; // pid, ppid
  if (DIR *d = opendir("/proc")) {
    while (dirent *e = readdir(d)) {
      pid_t pid = static_cast<pid_t>(atoi(e->d_name));
      if (pid <= 0) continue;
      std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
      std::string stat;
      std::getline(in, stat);
      auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 2));
      char state;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (state != 'Z') all.emplace_back(pid, ppid);
    }
    closedir(d);
  }
  std::set<pid_t> out;
  bool grew = true;
  while (grew) {
    grew = false;
    for (auto [pid, ppid] : all) {
      if ((ppid == root || out.count(ppid)) && !out.count(pid)) {
        out.insert(pid);
        grew = true;
      }
    }
  }
  return out;
}

bool Alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  auto close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// A child process with its standard output on a pipe.
struct Proc {
  pid_t pid = -1;
  int out = -1;
  std::string text;

  bool Spawn(const std::vector<std::string> &argv) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(p[1], 1);
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
      std::vector<char *> args;
      for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(p[1]);
    out = p[0];
    return pid > 0;
  }
  // Reads standard output until it holds `line` as a line of its own.
  bool WaitLine(const std::string &line, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (("\n" + text).find("\n" + line + "\n") == std::string::npos) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0) return false;
      pollfd pfd{out, POLLIN, 0};
      if (poll(&pfd, 1, left) <= 0) continue;
      char buf[512];
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return false;
      text.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // Waits for the end; returns the exit code, or -1 after `ms`.
  int Wait(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(20000);
    }
    return -1;
  }
  ~Proc() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
};

// Runs a program to its end; returns its exit code and standard output.
int RunTool(const std::vector<std::string> &argv, std::string *out) {
  Proc p;
  if (!p.Spawn(argv)) return -1;
  p.WaitLine("\x01never", 20000); // reads until the pipe closes
  *out = p.text;
  return p.Wait(5000);
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The frames the FPGA model sent ("tx ..." lines of fpga.log), in order.
std::string TxLines(const std::string &log) {
  std::istringstream in(log);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("tx ", 0) == 0) out += line + "\n";
  return out;
}

TEST(SimLauncherE2e, ServesPrintsReadyAnswersKvxctlAndStopsEverything) {
  korvex_test::Sandbox box;
  ASSERT_TRUE(box.ok());
  const std::string root = box.root() + "/cam";
  Proc sim;
  ASSERT_TRUE(sim.Spawn({kBin + "/tools/korvex-sim", "--serve", "--fresh", "--root", root}));
  ASSERT_TRUE(sim.WaitLine("ready", kReadyMs))
      << "korvex-sim printed: " << sim.text << "\nconsole:\n"
      << ReadFile(root + "/log/console.log");
  EXPECT_EQ(sim.text, "ready\n"); // serve mode prints nothing else on stdout
  EXPECT_NE(ReadFile(root + "/log/console.log").find("  ### Start RS232 reciver ###  "),
            std::string::npos);

  std::string out;
  EXPECT_EQ(RunTool({kBin + "/tools/kvxctl", "--root", root, "status"}, &out), 0);
  EXPECT_EQ(out, "ready 1\n");
  // The dispatcher's own answer to the link test.
  EXPECT_EQ(
      RunTool({kBin + "/tools/kvxctl", "--root", root, "rs232", "A0", "FF", "12", "34", "56", "AF"},
              &out),
      0);
  EXPECT_EQ(out, "A0 FF 12 34 10 AF\n");
  // A command that is never answered.
  EXPECT_EQ(RunTool({kBin + "/tools/kvxctl", "--root", root, "--timeout", "500", "rs232", "A0",
                     "CF", "00", "00", "00", "AF"},
                    &out),
            1);
  EXPECT_EQ(out, "no reply\n");
  // A remote button goes through the FPGA link.
  EXPECT_EQ(RunTool({kBin + "/tools/kvxctl", "--root", root, "ir", "capture"}, &out), 0);
  // ... and so do a panel key and a slave command.
  EXPECT_EQ(RunTool({kBin + "/tools/kvxctl", "--root", root, "key", "down", "--hold", "50"}, &out),
            0);
  EXPECT_EQ(RunTool({kBin + "/tools/kvxctl", "--root", root, "slave", "18", "2"}, &out), 0);
  EXPECT_NE(TxLines(ReadFile(root + "/log/fpga.log"))
                .find("tx A4 1F 00 00 00 AB\ntx A4 DD 00 00 00 AB\n"
                      "tx B2 00 80 00 00 BD\ntx B2 00 00 00 00 BD\ntx A6 61 12 02 00 A9\n"),
            std::string::npos)
      << ReadFile(root + "/log/fpga.log");
  // The start-up asked the FPGA for its switches and got the board's byte.
  EXPECT_EQ(RunTool({kBin + "/tools/kvxctl", "--root", root, "fpga-log"}, &out), 0);
  EXPECT_NE(out.find("C1 0A 00 00 00 CE\n"), std::string::npos) << out;

  auto tree = Descendants(sim.pid);
  EXPECT_GE(tree.size(), 2u); // keeper and application at least
  ASSERT_EQ(kill(sim.pid, SIGTERM), 0);
  EXPECT_EQ(sim.Wait(10000), 0);
  for (pid_t p : tree) EXPECT_FALSE(Alive(p)) << "process " << p << " outlived the launcher";
  EXPECT_FALSE(box.Exists("/cam/run/korvex-sim.sock"));
  EXPECT_EQ(RunTool({kBin + "/tools/kvxctl", "--root", root, "status"}, &out), 3);
}

TEST(SimLauncherE2e, RefusesASecondLauncherOnTheSameRoot) {
  korvex_test::Sandbox box;
  ASSERT_TRUE(box.ok());
  const std::string root = box.root() + "/cam";
  Proc first;
  ASSERT_TRUE(first.Spawn({kBin + "/tools/korvex-sim", "--serve", "--root", root}));
  // Wait until the first one holds the root (its socket exists).
  auto end = Clock::now() + std::chrono::seconds(20);
  while (!box.Exists("/cam/run/korvex-sim.sock") && Clock::now() < end) usleep(20000);
  ASSERT_TRUE(box.Exists("/cam/run/korvex-sim.sock"));
  std::string fpgaLink = ReadFile(root + "/log/fpga.log");
  char before[256] = {}, after[256] = {};
  ASSERT_GT(readlink((root + "/dev/tts/0").c_str(), before, sizeof before - 1), 0);

  std::string out;
  EXPECT_EQ(RunTool({kBin + "/tools/korvex-sim", "--serve", "--fresh", "--root", root}, &out), 1);
  // The running camera's root is untouched.
  ASSERT_GT(readlink((root + "/dev/tts/0").c_str(), after, sizeof after - 1), 0);
  EXPECT_STREQ(before, after);
  EXPECT_TRUE(box.Exists("/cam/sim/board.conf"));
  ASSERT_EQ(kill(first.pid, SIGTERM), 0);
  EXPECT_EQ(first.Wait(10000), 0);
}

// Two cameras with different boards at once: each answers from its own board
// (DIP switches on GPIO 58..60, the FPGA's switch byte) and nothing crosses.
TEST(SimCameraE2e, TwoCamerasSideBySideKeepApart) {
  korvex_test::SimCameraHarness a, b;
  korvex_test::CameraOptions oa, ob;
  ob.boardConf = "resolution = 1280x800\nfpga.switch = 0x00\n";
  ASSERT_TRUE(a.Start(oa));
  ASSERT_TRUE(b.Start(ob));
  ASSERT_NE(a.Root(), b.Root());

  const Frame dip{0xA0, 0x29, 0, 0, 0, 0xAF};
  auto ra = a.Rs232(dip);
  auto rb = b.Rs232(dip);
  ASSERT_EQ(ra.size(), 1u);
  ASSERT_EQ(rb.size(), 1u);
  EXPECT_EQ(ra[0][2] & 0x07, 0x01) << sim::FormatFrame(ra[0]); // 1920 x 1080
  EXPECT_EQ(rb[0][2] & 0x07, 0x02) << sim::FormatFrame(rb[0]); // 1280 x 800
  // Each FPGA model answered its own application's switch request.
  EXPECT_NE(a.ReadFile("/log/fpga.log").find("rx C1 0A 00 00 00 CE\ntx B0 03 00 00 00 BF\n"),
            std::string::npos);
  EXPECT_NE(b.ReadFile("/log/fpga.log").find("rx C1 0A 00 00 00 CE\ntx B0 00 00 00 00 BF\n"),
            std::string::npos);

  // What one camera's FPGA sees is its own application's frames only.
  size_t before = b.FpgaReceived().size();
  ASSERT_TRUE(a.InjectFpga({0xC1, 0x0A, 0, 0, 0, 0xCE}));
  ASSERT_TRUE(a.PressIr(31));
  EXPECT_EQ(b.FpgaReceived().size(), before);
  EXPECT_EQ(b.ReadFile("/log/fpga.log").find("A4 1F"), std::string::npos);
  EXPECT_TRUE(a.Running());
  EXPECT_TRUE(b.Running());

  // Each application has a System V namespace of its own.
  std::set<std::string> namespaces;
  for (pid_t p : Descendants(getpid())) {
    if (ReadFile("/proc/" + std::to_string(p) + "/comm") != "korvex\n") continue;
    char ns[64] = {};
    if (readlink(("/proc/" + std::to_string(p) + "/ns/ipc").c_str(), ns, sizeof ns - 1) > 0)
      namespaces.insert(ns);
  }
  char own[64] = {};
  ASSERT_GT(readlink("/proc/self/ns/ipc", own, sizeof own - 1), 0);
  EXPECT_EQ(namespaces.size(), 2u);
  EXPECT_EQ(namespaces.count(own), 0u);
}

TEST(SimCameraE2e, HarnessTeardownLeavesNothingBehind) {
  std::set<pid_t> tree;
  std::string root;
  {
    korvex_test::SimCameraHarness cam;
    ASSERT_TRUE(cam.Start());
    root = cam.Root();
    tree = Descendants(getpid());
    EXPECT_GE(tree.size(), 2u);
    // The video-server simulator was started by the application as the
    // camera does it, from the root.
    auto cmds = cam.Commands();
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "/opt/ipnc/system_server &\n"), cmds.end());
    cam.Stop();
    EXPECT_FALSE(cam.Running());
  }
  for (pid_t p : tree) EXPECT_FALSE(Alive(p)) << "process " << p << " outlived the harness";
  EXPECT_NE(access(root.c_str(), F_OK), 0) << root << " was not removed";
}

} // namespace

namespace {

// kvxctl --device on a serial line: the frame goes out, the replies of the
// far end are printed; garbage around them does not count.
TEST(KvxctlDeviceE2e, ExchangesFramesOnASerialLine) {
  sim::PtyPair line;
  ASSERT_TRUE(line.Open());
  Proc ctl;
  ASSERT_TRUE(ctl.Spawn({kBin + "/tools/kvxctl", "--device", line.SlaveName(), "--baud", "115200",
                         "--timeout", "3000", "rs232", "version"}));
  std::vector<uint8_t> got;
  auto end = Clock::now() + std::chrono::seconds(10);
  while (got.size() < 6 && Clock::now() < end) {
    pollfd p{line.Master(), POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    uint8_t buf[16];
    ssize_t n = read(line.Master(), buf, sizeof buf);
    if (n > 0) got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(got, (std::vector<uint8_t>{0xA0, 0x45, 0, 0, 0, 0xAF}));
  const uint8_t answer[] = {0x00, 0xA0, 0x45, 0x32, 0x30, 0x38, 0xAF,
                            0xAF, 0xA0, 0xFF, 0x01, 0x02, 0x10, 0xAF};
  ASSERT_TRUE(line.WriteMaster(answer, sizeof answer));
  EXPECT_EQ(ctl.Wait(10000), 0);
  ctl.WaitLine("\x01never", 1000);
  EXPECT_EQ(ctl.text, "A0 45 32 30 38 AF\nA0 FF 01 02 10 AF\n");
}

TEST(KvxctlDeviceE2e, SaysNoReplyWhenTheLineStaysSilent) {
  sim::PtyPair line;
  ASSERT_TRUE(line.Open());
  Proc ctl;
  ASSERT_TRUE(ctl.Spawn({kBin + "/tools/kvxctl", "--device", line.SlaveName(), "--timeout", "300",
                         "rs232", "A0", "CF", "00", "00", "00", "AF"}));
  EXPECT_EQ(ctl.Wait(10000), 1);
  ctl.WaitLine("\x01never", 1000);
  EXPECT_EQ(ctl.text, "no reply\n");
}

} // namespace
