// The application and the video-server simulator as separate processes on
// the simulated board: the start-up handshake over the real queues, a server
// that never reports ready (the real 20 s wait), one without the output-link
// reset, events injected through the simulator's control socket, and the
// exit command ending the event threads.
#include "sim/avserver_sim.h"
#include "sim/frame.h"
#include "tests/support/harness.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using korvex_test::CameraOptions;
using korvex_test::SimCameraHarness;

// Starts a camera whose simulator runs with these options.
testing::AssertionResult StartWith(SimCameraHarness &cam, const char *avserverOptions) {
  if (avserverOptions) setenv("KORVEX_AVSERVER_OPTS", avserverOptions, 1);
  CameraOptions opt;
  opt.readyTimeoutMs = 90000;
  auto r = cam.Start(opt);
  unsetenv("KORVEX_AVSERVER_OPTS");
  return r;
}

std::string Sim(const SimCameraHarness &cam, const std::string &line) {
  std::string answer;
  if (!avsim::ControlSend(cam.Root() + "/run/avserver.sock", line, &answer)) return "no simulator";
  return answer;
}

bool HasFpga(const SimCameraHarness &cam, uint8_t cmd) {
  for (const auto &f : cam.FpgaReceived())
    if (f.size() >= 2 && f[1] == cmd) return true;
  return false;
}

TEST(AvserverE2E, StartupHandshakeOverTheQueues) {
  SimCameraHarness cam;
  ASSERT_TRUE(StartWith(cam, nullptr));
  const std::string console = cam.Console();
  EXPECT_EQ(console.find("Avserver Not ready"), std::string::npos) << cam.ConsoleTail();
  const std::string state = Sim(cam, "state");
  EXPECT_NE(state.find("handshake200=1\n"), std::string::npos) << state;
  EXPECT_NE(state.find("acked201=1\n"), std::string::npos) << state;
  EXPECT_NE(state.find("sent172=1\n"), std::string::npos) << state;
  EXPECT_NE(state.find("badPixelTables=1\n"), std::string::npos) << state;
  EXPECT_NE(state.find("outputResolution=6\n"), std::string::npos) << state; // default 1920x1080
  EXPECT_TRUE(HasFpga(cam, 235)); // output link reset acknowledged to the FPGA
  // The requests of the start-up, in their order.
  const std::string reqs = Sim(cam, "requests 200");
  size_t a = reqs.find("type=13 cmd=200 reply=24");
  size_t b = reqs.find("type=25 cmd=201");
  size_t c = reqs.find("type=1 cmd=100 reply=11 v1=1 v2=0");
  size_t d = reqs.find("cmd=185 reply=11 phys=0x");
  size_t e = reqs.find("type=13 cmd=111 reply=0 phys=0x");
  ASSERT_NE(a, std::string::npos) << reqs;
  ASSERT_NE(b, std::string::npos) << reqs;
  ASSERT_NE(c, std::string::npos) << reqs;
  ASSERT_NE(d, std::string::npos) << reqs;
  ASSERT_NE(e, std::string::npos) << reqs;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
  EXPECT_LT(d, e);
}

// A server that never reports ready: after 20 s the message, error code 99,
// and start-up goes on to the receive loop.
TEST(AvserverE2E, ServerNeverReadyIsReportedAndStartupGoesOn) {
  SimCameraHarness cam;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(StartWith(cam, "--no-ready"));
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, std::chrono::seconds(19));
  const std::string console = cam.Console();
  const size_t at = console.find("]===== Avserver Not ready... =====\n");
  ASSERT_NE(at, std::string::npos) << cam.ConsoleTail();
  EXPECT_EQ(console.rfind("[KorvexMain:", at), console.rfind('[', at)) << cam.ConsoleTail();
  EXPECT_LT(at, console.find("  ### Start RS232 reciver ###  "));
  // Error code 99 reaches the error-code log.
  std::string log;
  for (int i = 0; i < 50 && log.find('\x63') == std::string::npos; ++i) {
    usleep(100 * 1000);
    log = cam.ReadFile("/mnt/nand/ErrorCode.txt");
  }
  EXPECT_NE(log.find('\x63'), std::string::npos);
  const std::string state = Sim(cam, "state");
  EXPECT_NE(state.find("sent172=0\n"), std::string::npos) << state;
  EXPECT_NE(state.find("badPixelTables=1\n"), std::string::npos) << state; // went on
}

// Without the output-link reset event the FPGA frame 235 is not sent; the
// ready event still completes the start-up.
TEST(AvserverE2E, NoLinkResetSkipsFpgaFrame235) {
  SimCameraHarness cam;
  ASSERT_TRUE(StartWith(cam, "--no-link-reset"));
  EXPECT_FALSE(HasFpga(cam, 235));
  EXPECT_EQ(cam.Console().find("Avserver Not ready"), std::string::npos) << cam.ConsoleTail();
  const std::string state = Sim(cam, "state");
  EXPECT_NE(state.find("sent201=0\n"), std::string::npos) << state;
  EXPECT_NE(state.find("sent172=1\n"), std::string::npos) << state;
}

// Events injected through the control socket reach the event threads, and the
// exit command ends both of them (the exit waits for their answers).
TEST(AvserverE2E, InjectedEventsAndExit) {
  SimCameraHarness cam;
  ASSERT_TRUE(StartWith(cam, nullptr));
  EXPECT_EQ(Sim(cam, "event 999"), "ok\n");
  EXPECT_TRUE(cam.WaitConsole("] inactive command: 999 \n", 5000)) << cam.ConsoleTail();
  EXPECT_EQ(Sim(cam, "bright 998"), "ok\n");
  EXPECT_TRUE(cam.WaitConsole("] inactive command: 998 \n", 5000)) << cam.ConsoleTail();
  auto replies = cam.Rs232({0xA0, 0xF3, 0x00, 0x00, 0x00, 0xAF}, 10000);
  ASSERT_EQ(replies.size(), 1u) << cam.ConsoleTail();
  EXPECT_EQ(sim::FormatFrame(replies[0]), "A0 F3 00 00 00 AF");
  EXPECT_TRUE(cam.WaitConsole("] ExecFlag: 0 \n", 5000)) << cam.ConsoleTail();
  cam.WriteConsole(std::string(1, '\0')); // the loop ends after the next byte
  for (int i = 0; i < 100 && cam.Running(); ++i) usleep(100 * 1000);
  EXPECT_FALSE(cam.Running()) << cam.ConsoleTail();
  EXPECT_EQ(cam.ExitStatus(), 0);
}

} // namespace
