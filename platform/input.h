// Linux input event devices ("/dev/input/event%d": mouse, touch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat {

// One input event as the camera's kernel delivers it (16 bytes).
struct InputEvent {
  int32_t sec;
  int32_t usec;
  uint16_t type;
  uint16_t code;
  int32_t value;
};
static_assert(sizeof(InputEvent) == 16);
static_assert(offsetof(InputEvent, type) == 8 && offsetof(InputEvent, code) == 10 &&
              offsetof(InputEvent, value) == 12);

// Read-only, blocking. The descriptor or -1.
int InputOpen(std::string_view boardPath);
// Blocks for one event; 1 when an event was read, -1 when the device failed
// or was removed.
int InputRead(int fd, InputEvent *ev);
int InputClose(int fd);

} // namespace plat
