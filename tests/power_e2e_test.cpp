// The whole simulated camera: it powers on by itself after start-up, and
// RS-232 0xB1 switches it to standby and back, each reply coming once its
// sequence has reported.
#include "sim/frame.h"
#include "tests/support/harness.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using korvex_test::SimCameraHarness;
using sim::FormatFrame;
using sim::Frame;

constexpr uint8_t kLedCmd = 20;

// LED 1 values of the LED frames (command 20 with LED 1) the FPGA received.
std::vector<int> Led1Values(const SimCameraHarness &cam) {
  std::vector<int> out;
  for (const Frame &f : cam.FpgaReceived())
    if (f[1] == kLedCmd && f[2] == 1) out.push_back(f[4]);
  return out;
}

bool WaitLed1Values(const SimCameraHarness &cam, size_t n, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Led1Values(cam).size() < n) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Power state as RS-232 0xB7 reports it (r1, r2), "" without a reply.
std::string PowerState(SimCameraHarness &cam) {
  const auto replies = cam.Rs232({0xA0, 0xB7, 0, 0, 0, 0xAF});
  if (replies.size() != 1) return "";
  return FormatFrame(replies[0]);
}

// Status byte of an auto-focus command (code 169): in standby (machine
// state 18) the code has no handler and the task answers 0x10.
int AutoFocusStatus(SimCameraHarness &cam) {
  const auto replies = cam.Rs232({0xA0, 0xA3, 0, 0, 0, 0xAF}, 12000);
  return replies.size() == 1 ? replies[0][4] : -1;
}

TEST(PowerE2E, CameraPowersOnAfterStartUpAndRs232SwitchesStandbyAndOn) {
  SimCameraHarness cam;
  ASSERT_TRUE(cam.Start());

  // Start-up posts the power-on itself.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  std::string state;
  while ((state = PowerState(cam)) != "A0 B7 01 01 00 AF" &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  ASSERT_EQ(state, "A0 B7 01 01 00 AF") << cam.ConsoleTail();
  // Standby at the end of start-up, powering on, on.
  ASSERT_TRUE(WaitLed1Values(cam, 3, 5000)) << cam.ConsoleTail();
  EXPECT_EQ(Led1Values(cam), (std::vector<int>{0, 4, 1}));
  EXPECT_NE(AutoFocusStatus(cam), 0x10); // live picture, not standby

  // Power off with a still power-off logo (shown for logoTime, 4 s): the
  // reply comes only after the whole sequence, the camera is then in standby.
  ASSERT_TRUE(cam.WriteFile("/opt/ipnc/Logo/PwrOffLogo.jpg", "jpeg"));
  const auto offStart = std::chrono::steady_clock::now();
  auto replies = cam.Rs232({0xA0, 0xB1, 0x00, 0, 0, 0xAF}, 16000);
  const auto offMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - offStart)
                         .count();
  ASSERT_EQ(replies.size(), 1u) << cam.ConsoleTail();
  EXPECT_GE(offMs, 4000) << "the reply did not wait for the power-off logo";
  EXPECT_EQ(FormatFrame(replies[0]), "A0 B1 00 00 00 AF");
  EXPECT_EQ(PowerState(cam), "A0 B7 01 00 00 AF");
  EXPECT_EQ(AutoFocusStatus(cam), 0x10) << "machine state is not standby";
  ASSERT_TRUE(WaitLed1Values(cam, 5, 5000));
  EXPECT_EQ(Led1Values(cam), (std::vector<int>{0, 4, 1, 3, 0}));
  EXPECT_FALSE(cam.ReadFile("/mnt/nand/ImageData1A.txt").empty());
  EXPECT_FALSE(cam.ReadFile("/mnt/nand/SaveDataA.txt").empty());

  // Power off again while in standby: refused, nothing changes.
  replies = cam.Rs232({0xA0, 0xB1, 0x00, 0, 0, 0xAF}, 16000);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(FormatFrame(replies[0]), "A0 B1 00 00 01 AF");
  EXPECT_EQ(PowerState(cam), "A0 B7 01 00 00 AF");

  // Power on again.
  replies = cam.Rs232({0xA0, 0xB1, 0x01, 0, 0, 0xAF}, 16000);
  ASSERT_EQ(replies.size(), 1u) << cam.ConsoleTail();
  EXPECT_EQ(FormatFrame(replies[0]), "A0 B1 01 00 00 AF");
  EXPECT_EQ(PowerState(cam), "A0 B7 01 01 00 AF");
  EXPECT_NE(AutoFocusStatus(cam), 0x10);
  ASSERT_TRUE(WaitLed1Values(cam, 7, 5000));
  EXPECT_EQ(Led1Values(cam), (std::vector<int>{0, 4, 1, 3, 0, 4, 1}));
}

} // namespace
