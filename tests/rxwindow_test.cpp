// Console receive window: which byte sequences are frames, and what they carry.
#include "core/startup_rxwindow.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Seen {
  RxFrameKind kind;
  std::array<uint8_t, 4> body;
  bool operator==(const Seen &) const = default;
};

std::vector<Seen> Feed(RxWindow &w, const std::vector<uint8_t> &bytes) {
  std::vector<Seen> out;
  for (uint8_t b : bytes) {
    RxFrame f = RxWindow_Push(w, b);
    if (f.kind != RxFrameKind::None) out.push_back({f.kind, f.body});
  }
  return out;
}

constexpr auto Cmd = RxFrameKind::Command;
constexpr auto Sensor = RxFrameKind::Sensor;

struct Case {
  const char *name;
  std::vector<uint8_t> bytes;
  std::vector<Seen> expected;
};

const std::vector<Case> kCases = {
    {"plain command frame", {0xA0, 0x01, 0x02, 0x03, 0x04, 0xAF}, {{Cmd, {1, 2, 3, 4}}}},
    {"garbage before a frame is skipped",
     {0x00, 0xA0, 0x01, 0x02, 0x03, 0x04, 0xAF},
     {{Cmd, {1, 2, 3, 4}}}},
    {"long garbage run, then a frame",
     {0xAF, 0xAB, 0xA0, 0x55, 0xA4, 0x13, 0x77, 0xA0, 0x10, 0x20, 0x30, 0x40, 0xAF},
     {{Cmd, {0x10, 0x20, 0x30, 0x40}}}},
    {"A0 ... AB is not a frame", {0xA0, 0x01, 0x02, 0x03, 0x04, 0xAB}, {}},
    {"A4 ... AF is not a frame", {0xA4, 0x01, 0x02, 0x03, 0x04, 0xAF}, {}},
    {"sensor-module frame", {0xA4, 0x01, 0x00, 0x12, 0xFE, 0xAB}, {{Sensor, {1, 0, 0x12, 0xFE}}}},
    {"end byte four positions after the start is not a frame", {0xA0, 0x01, 0x02, 0x03, 0xAF}, {}},
    {"end byte six positions after the start is not a frame",
     {0xA0, 0x01, 0x02, 0x03, 0x04, 0x05, 0xAF},
     {}},
    {"frames back to back",
     {0xA0, 1, 2, 3, 4, 0xAF, 0xA4, 5, 6, 7, 8, 0xAB, 0xA0, 9, 10, 11, 12, 0xAF},
     {{Cmd, {1, 2, 3, 4}}, {Sensor, {5, 6, 7, 8}}, {Cmd, {9, 10, 11, 12}}}},
    // Without clearing, the A0 left at the oldest position by the first frame
    // would make 05 06 07 08 AF a second frame.
    {"window is cleared after a frame",
     {0x00, 0xA0, 0x01, 0x02, 0x03, 0xA0, 0xAF, 0x05, 0x06, 0x07, 0x08, 0xAF},
     {{Cmd, {0x01, 0x02, 0x03, 0xA0}}}},
    {"frame bytes may themselves be start and end values",
     {0xA0, 0xAF, 0xA0, 0xAB, 0xA4, 0xAF},
     {{Cmd, {0xAF, 0xA0, 0xAB, 0xA4}}}},
    {"zero-filled window at start is no frame start", {0x01, 0x02, 0x03, 0x04, 0xAF}, {}},
};

TEST(RxWindow, TableOfSequences) {
  for (const Case &c : kCases) {
    RxWindow w;
    EXPECT_EQ(Feed(w, c.bytes), c.expected) << c.name;
  }
}

TEST(RxWindow, FrameSplitAcrossReads) {
  // The window keeps its bytes between reads: every split point of a frame
  // preceded by garbage gives the same single frame.
  const std::vector<uint8_t> all = {0x33, 0x00, 0xA0, 0x0A, 0x0B, 0x0C, 0x0D, 0xAF};
  for (size_t cut = 1; cut < all.size(); ++cut) {
    RxWindow w;
    std::vector<Seen> seen = Feed(w, {all.begin(), all.begin() + cut});
    std::vector<Seen> rest = Feed(w, {all.begin() + cut, all.end()});
    seen.insert(seen.end(), rest.begin(), rest.end());
    EXPECT_EQ(seen, (std::vector<Seen>{{Cmd, {0x0A, 0x0B, 0x0C, 0x0D}}})) << "cut at " << cut;
  }
}

TEST(RxWindow, ResynchronisesAfterALostByte) {
  // A frame with a byte lost in the middle is not recognised; the next
  // complete frame is.
  RxWindow w;
  EXPECT_EQ(Feed(w, {0xA0, 0x01, 0x02, 0x04, 0xAF, 0xA0, 0x05, 0x06, 0x07, 0x08, 0xAF}),
            (std::vector<Seen>{{Cmd, {5, 6, 7, 8}}}));
}

} // namespace
