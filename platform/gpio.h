// GPIO lines of the SoC (DM365 numbering 0..103): board detection (24, 62),
// DIP switches (58..61), FS403 reset (23), FPGA configuration (51, 55, 70),
// LED and power lines (67, 73..75, 93). On the camera the lines are driven
// through the GPIO controller's registers; on the simulated board their input
// levels come from the board file and every output write is recorded.
#pragma once

namespace plat {

inline constexpr int kGpioLines = 104;

enum class GpioDir { Input, Output };

// Opens the GPIO driver; 0 or -1. Every other call fails until it succeeded.
int GpioOpen();
void GpioClose();

// 0 or -1 (line out of range, driver not open).
int GpioSetDirection(int line, GpioDir dir);
// 1 high, 0 low, -1 on error. An output line reads back its driven level.
int GpioRead(int line);
// Drives the line high (level != 0) or low; 0 or -1.
int GpioWrite(int line, int level);

// The kit's GPIO requests: request 1 drives a line high, request 2 low.
inline constexpr int kGpioRequestSet = 1;
inline constexpr int kGpioRequestClear = 2;
inline int GpioRequest(int line, int request) {
  if (request == kGpioRequestSet) return GpioWrite(line, 1);
  if (request == kGpioRequestClear) return GpioWrite(line, 0);
  return -1;
}

} // namespace plat
