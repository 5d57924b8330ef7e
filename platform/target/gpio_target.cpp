// Camera backend of the GPIO lines: the SoC's GPIO controller registers
// (physical 0x01C67000), mapped once. Each register group covers 32 lines:
// group g (lines 32g .. 32g+31) starts at 0x10 + 0x28 * g with the direction
// (1 = input), output data, set data, clear data and input data registers.
// Pin multiplexing is the boot loader's.
#include "platform/gpio.h"
#include "platform/target/physmem.h"

#include <mutex>

namespace plat {
namespace {

constexpr uint32_t kGpioPhys = 0x01C67000u;
constexpr size_t kGpioWindow = 0x100;
constexpr size_t kDir = 0x00, kSetData = 0x08, kClrData = 0x0C, kInData = 0x10;

std::mutex gLock;
target::PhysWindow gWindow;

size_t GroupBase(int line) {
  return 0x10 + 0x28 * static_cast<size_t>(line / 32);
}
uint32_t Bit(int line) {
  return 1u << (line % 32);
}
bool Valid(int line) {
  return line >= 0 && line < kGpioLines;
}

} // namespace

int GpioOpen() {
  std::lock_guard<std::mutex> lk(gLock);
  if (gWindow.mapped()) return 0;
  return gWindow.Map(kGpioPhys, kGpioWindow) ? 0 : -1;
}

void GpioClose() {
  std::lock_guard<std::mutex> lk(gLock);
  gWindow.Unmap();
}

int GpioSetDirection(int line, GpioDir dir) {
  std::lock_guard<std::mutex> lk(gLock);
  if (!gWindow.mapped() || !Valid(line)) return -1;
  volatile uint32_t *reg = gWindow.Reg(GroupBase(line) + kDir);
  if (dir == GpioDir::Input)
    *reg = *reg | Bit(line);
  else
    *reg = *reg & ~Bit(line);
  return 0;
}

int GpioRead(int line) {
  std::lock_guard<std::mutex> lk(gLock);
  if (!gWindow.mapped() || !Valid(line)) return -1;
  return (*gWindow.Reg(GroupBase(line) + kInData) & Bit(line)) ? 1 : 0;
}

int GpioWrite(int line, int level) {
  std::lock_guard<std::mutex> lk(gLock);
  if (!gWindow.mapped() || !Valid(line)) return -1;
  *gWindow.Reg(GroupBase(line) + (level ? kSetData : kClrData)) = Bit(line);
  return 0;
}

} // namespace plat
