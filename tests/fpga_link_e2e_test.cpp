// The whole simulated camera driven as its FPGA would: the remote's and the
// panel's Power key switch between on and standby (machine state 18).
#include "sim/frame.h"
#include "tests/support/harness.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using korvex_test::SimCameraHarness;
using sim::FormatFrame;

constexpr const char *kOn = "A0 B7 01 01 00 AF";
constexpr const char *kStandby = "A0 B7 01 00 00 AF";

// Power state as RS-232 0xB7 reports it, "" without a reply.
std::string PowerState(SimCameraHarness &cam) {
  const auto replies = cam.Rs232({0xA0, 0xB7, 0, 0, 0, 0xAF});
  return replies.size() == 1 ? FormatFrame(replies[0]) : "";
}

bool WaitPowerState(SimCameraHarness &cam, const std::string &want, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (PowerState(cam) != want) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

// Status byte of an auto-focus command: in standby (machine state 18) the
// code has no handler and the task answers 0x10.
int AutoFocusStatus(SimCameraHarness &cam) {
  const auto replies = cam.Rs232({0xA0, 0xA3, 0, 0, 0, 0xAF}, 12000);
  return replies.size() == 1 ? replies[0][4] : -1;
}

class FpgaPowerE2E : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(cam_.Start());
    ASSERT_TRUE(WaitPowerState(cam_, kOn, 40000)) << cam_.ConsoleTail();
  }
  SimCameraHarness cam_;
};

TEST_F(FpgaPowerE2E, RemotePowerHeldGoesToStandbyAndAPressPowersOn) {
  // A short press while on does nothing.
  ASSERT_TRUE(cam_.PressIr(2, 300));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(PowerState(cam_), kOn);

  // Held for 1.5 s, the code repeated as the remote sends it, then released.
  ASSERT_TRUE(cam_.PressIr(2, 1500, 110));
  ASSERT_TRUE(WaitPowerState(cam_, kStandby, 20000)) << cam_.ConsoleTail();
  EXPECT_EQ(AutoFocusStatus(cam_), 0x10) << "machine state is not standby";

  // A press in standby powers on.
  ASSERT_TRUE(cam_.PressIr(2, 100));
  ASSERT_TRUE(WaitPowerState(cam_, kOn, 20000)) << cam_.ConsoleTail();
  EXPECT_NE(AutoFocusStatus(cam_), 0x10);
}

TEST_F(FpgaPowerE2E, PanelPowerHeldGoesToStandbyAndATouchPowersOn) {
  ASSERT_TRUE(cam_.PressKey("power", 400));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(PowerState(cam_), kOn);

  ASSERT_TRUE(cam_.PressKey("power", 1500));
  ASSERT_TRUE(WaitPowerState(cam_, kStandby, 20000)) << cam_.ConsoleTail();
  EXPECT_EQ(AutoFocusStatus(cam_), 0x10) << "machine state is not standby";

  ASSERT_TRUE(cam_.PressKey("power", 200));
  ASSERT_TRUE(WaitPowerState(cam_, kOn, 20000)) << cam_.ConsoleTail();
  EXPECT_NE(AutoFocusStatus(cam_), 0x10);
}

} // namespace
