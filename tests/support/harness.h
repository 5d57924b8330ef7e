// End-to-end harness: one whole simulated camera per object. Start() gives it
// a fresh sandbox root, installs the video-server simulator, starts the
// application (the korvex executable of this build tree) as a separate
// process tree in its own IPC and PID namespace, and waits until its RS-232
// receiver runs. The test then talks to it as a controller and as the FPGA
// would; Stop() (or the destructor) ends every process of the camera and
// removes the root, leaving nothing behind. Several harnesses run side by side.
//
//   korvex_test::SimCameraHarness cam;
//   ASSERT_TRUE(cam.Start());
//   auto replies = cam.Rs232({0xA0, 0x45, 0, 0, 0, 0xAF});
//   ASSERT_EQ(replies.size(), 1u);
//   EXPECT_EQ(sim::FormatFrame(replies[0]), "A0 45 32 30 38 AF");
//   ASSERT_TRUE(cam.PressIr(31));                      // remote Capture
//   EXPECT_TRUE(cam.WaitFpga(0x14, 2000));             // an LED command came
//   EXPECT_THAT(cam.Commands(), testing::Contains("/opt/ipnc/system_server &\n"));
//
// Only for *_e2e_test.cpp files (host builds; they start separate processes).
#pragma once

#include "sim/fpga_model.h"
#include "sim/frame.h"
#include "tools/simcamera.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvex_test {

class Sandbox;

struct CameraOptions {
  std::string boardConf;      // ROOT/sim/board.conf text; "" = the default board
  bool waitReady = true;      // Start() waits for the RS-232 receiver
  int readyTimeoutMs = 90000; // start-up waits up to 2 x 20 s for the video server
  bool withAvserver = true;   // install the video-server simulator
};

class SimCameraHarness {
public:
  SimCameraHarness();
  ~SimCameraHarness();
  SimCameraHarness(const SimCameraHarness &) = delete;
  SimCameraHarness &operator=(const SimCameraHarness &) = delete;

  // Starts the camera on a fresh root. The failure message names the cause and
  // ends with the tail of the console.
  testing::AssertionResult Start(const CameraOptions &opt = {});
  testing::AssertionResult WaitReady(int timeoutMs);
  // Ends every process of the camera and removes its root.
  void Stop();
  bool Running();
  int ExitStatus() const; // exit code once the application ended, else -1

  const std::string &Root() const;
  std::string HostPath(std::string_view boardPath) const; // root + board path

  // RS-232: sends one frame on the console and returns the reply frames
  // (the first within timeoutMs, more while they keep coming within 300 ms).
  std::vector<sim::Frame> Rs232(const sim::Frame &frame, int timeoutMs = 2000);
  bool WriteConsole(std::string_view bytes);

  // FPGA side: inject any frame, press remote buttons and panel keys, and
  // see the frames the application sent (oldest first).
  bool InjectFpga(const sim::Frame &frame);
  bool PressIr(uint8_t code, int holdMs = 100, int repeatMs = 0);
  bool PressKey(std::string_view name, int holdMs = 200); // sim::kPanelKeys names
  std::vector<sim::Frame> FpgaReceived() const;
  bool WaitFpga(uint8_t cmd, int timeoutMs, size_t from = 0, sim::Frame *out = nullptr) const;
  sim::FpgaModel &Fpga();

  // Logs: the console text so far (carriage returns dropped), its last
  // lines, and the shell command texts the application ran, exactly as given.
  std::string Console() const;
  std::string ConsoleTail(size_t lines = 40) const;
  bool WaitConsole(std::string_view text, int timeoutMs);
  std::vector<std::string> Commands() const;

  // Files of the camera, by board path.
  std::string ReadFile(std::string_view boardPath) const;
  bool WriteFile(std::string_view boardPath, std::string_view content) const;

private:
  testing::AssertionResult Fail(const std::string &why) const;

  std::unique_ptr<Sandbox> sandbox_;
  std::unique_ptr<simcam::SimCamera> cam_;
  std::string root_;
};

// Fixture with a started camera per test; override Options() to change the board.
class SimCameraTest : public testing::Test {
protected:
  virtual CameraOptions Options() { return {}; }
  void SetUp() override { ASSERT_TRUE(camera_.Start(Options())); }
  SimCameraHarness camera_;
};

} // namespace korvex_test
