// RS-232 end to end on the simulated camera: frames written to the console,
// replies read from "/dev/kvxtty", the whole application running.
#include "tests/support/harness.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using korvex_test::SimCameraTest;

std::string One(const std::vector<sim::Frame> &replies) {
  if (replies.size() != 1) return "replies: " + std::to_string(replies.size());
  return sim::FormatFrame(replies[0]);
}

class Rs232E2eTest : public SimCameraTest {
protected:
  // A posting command, sent again while the machine is still busy with the
  // power-on that start-up posts (answer 0x10), at most for 60 s.
  std::string PostWhenFree(const sim::Frame &frame) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string got;
    do {
      got = One(camera_.Rs232(frame, 15000));
      if (got.size() < 14 || got.substr(12, 2) != "10") return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < until);
    return got;
  }
};

TEST_F(Rs232E2eTest, FramesFromTheConsoleAreAnsweredOnTheReplyDevice) {
  struct Case {
    sim::Frame in;
    const char *out;
  };
  const Case cases[] = {
      {{0xA0, 0xFF, 0x12, 0x34, 0x56, 0xAF}, "A0 FF 12 34 10 AF"},
      {{0xA0, 0x00, 0x01, 0x02, 0x03, 0xAF}, "A0 00 01 02 01 AF"},
      {{0xA0, 0x45, 0x00, 0x00, 0x00, 0xAF}, "A0 45 32 30 38 AF"},
      {{0xA0, 0x15, 0x0B, 0x00, 0x00, 0xAF}, "A0 15 01 00 01 AF"},
      {{0xA0, 0x53, 0x01, 0x5A, 0x00, 0xAF}, "A0 53 01 5A 00 AF"},
      {{0xA0, 0x53, 0x00, 0x00, 0x00, 0xAF}, "A0 53 00 5A 00 AF"},
      {{0xA0, 0x36, 0x02, 0x00, 0x00, 0xAF}, "A0 36 02 00 01 AF"},
  };
  for (const Case &c : cases) EXPECT_EQ(One(camera_.Rs232(c.in)), c.out) << sim::FormatFrame(c.in);
  EXPECT_TRUE(camera_.Rs232({0xA0, 0xCF, 0x01, 0x02, 0x03, 0xAF}, 500).empty());
}

TEST_F(Rs232E2eTest, PostingCommandReachesTheFunctionTable) {
  // Start-up posts the power-on; while it runs results are held back, so a
  // command sent meanwhile would only see what was left in the result flag.
  // Wait until the camera reports itself on (0xB7 answers 1, 1).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (One(camera_.Rs232({0xA0, 0xB7, 0x00, 0x00, 0x00, 0xAF})) != "A0 B7 01 01 00 AF" &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(One(camera_.Rs232({0xA0, 0xB7, 0x00, 0x00, 0x00, 0xAF})), "A0 B7 01 01 00 AF");
  EXPECT_EQ(PostWhenFree({0xA0, 0x14, 0x01, 0x00, 0x00, 0xAF}), "A0 14 01 00 00 AF");
  EXPECT_EQ(PostWhenFree({0xA0, 0x14, 0x05, 0x00, 0x00, 0xAF}), "A0 14 05 00 01 AF");
  EXPECT_EQ(PostWhenFree({0xA0, 0x14, 0x00, 0x00, 0x00, 0xAF}), "A0 14 00 00 00 AF");
}

// The exit command answers after the shutdown steps; the process then ends
// cleanly once the next byte has been read.
TEST_F(Rs232E2eTest, ExitCommandEndsTheProcess) {
  EXPECT_EQ(One(camera_.Rs232({0xA0, 0xF3, 0x00, 0x00, 0x00, 0xAF}, 10000)), "A0 F3 00 00 00 AF");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(camera_.Running()) << "the loop must wait for the next byte";
  camera_.WriteConsole(std::string(1, '\0'));
  for (int i = 0; i < 100 && camera_.Running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(camera_.Running()) << camera_.ConsoleTail();
  EXPECT_EQ(camera_.ExitStatus(), 0) << camera_.ConsoleTail();
}

} // namespace
