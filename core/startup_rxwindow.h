// Six-byte receive window of the console command receiver: the last six bytes
// received since the last recognised frame. A0 cmd p1 p2 p3 AF is an RS-232
// command frame, A4 a b c d AB a sensor-module frame; after either the window
// is cleared so that the next frame cannot reuse its bytes.
#pragma once

#include <array>
#include <cstdint>

struct RxWindow {
  std::array<uint8_t, 6> bytes{}; // all 0 at start
  uint32_t count = 0;             // bytes received since the last frame, kept modulo 6
};

enum class RxFrameKind : uint8_t { None, Command, Sensor };

struct RxFrame {
  RxFrameKind kind = RxFrameKind::None;
  std::array<uint8_t, 4> body{}; // the four bytes between start and end byte
};

// Stores one received byte and reports the frame it completes, if any.
RxFrame RxWindow_Push(RxWindow &w, uint8_t byte);
