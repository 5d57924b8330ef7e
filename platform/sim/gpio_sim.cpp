// Simulated-board backend of the GPIO lines: input levels from the board file
// (read when the driver is opened, changeable through SetGpioInput), output
// writes recorded in order and appended to ROOT/log/gpio.log.
#include "platform/gpio.h"
#include "platform/paths.h"
#include "platform/sim/board_config.h"
#include "platform/sim/board_log.h"
#include "platform/sim/sim_devices.h"

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

std::mutex gLock;
bool gOpen = false;
std::array<uint8_t, kGpioLines> gInput{};
std::array<uint8_t, kGpioLines> gOutput{};
std::array<bool, kGpioLines> gIsOutput{};
std::vector<sim::GpioWriteRecord> gWrites;

bool Valid(int line) {
  return line >= 0 && line < kGpioLines;
}

void LogWrite(int line, int level) {
  char text[32];
  std::snprintf(text, sizeof text, "gpio %d %d\n", line, level);
  sim::AppendBoardLog("gpio.log", text);
}

} // namespace

int GpioOpen() {
  sim::BoardSettings board = sim::BoardConfig();
  std::lock_guard<std::mutex> lk(gLock);
  // A fresh open is a fresh board: levels from the file, every line an input.
  gInput = board.gpio;
  gOutput.fill(0);
  gIsOutput.fill(false);
  gOpen = true;
  return 0;
}

void GpioClose() {
  std::lock_guard<std::mutex> lk(gLock);
  gOpen = false;
}

int GpioSetDirection(int line, GpioDir dir) {
  std::lock_guard<std::mutex> lk(gLock);
  if (!gOpen || !Valid(line)) return -1;
  gIsOutput[static_cast<size_t>(line)] = dir == GpioDir::Output;
  return 0;
}

int GpioRead(int line) {
  std::lock_guard<std::mutex> lk(gLock);
  if (!gOpen || !Valid(line)) return -1;
  auto i = static_cast<size_t>(line);
  return gIsOutput[i] ? gOutput[i] : gInput[i];
}

int GpioWrite(int line, int level) {
  level = level ? 1 : 0;
  {
    std::lock_guard<std::mutex> lk(gLock);
    if (!gOpen || !Valid(line)) return -1;
    gOutput[static_cast<size_t>(line)] = static_cast<uint8_t>(level);
    gWrites.push_back({line, level});
  }
  LogWrite(line, level);
  return 0;
}

namespace sim {

std::vector<GpioWriteRecord> GpioWrites() {
  std::lock_guard<std::mutex> lk(gLock);
  return gWrites;
}

void ClearGpioWrites() {
  std::lock_guard<std::mutex> lk(gLock);
  gWrites.clear();
}

void SetGpioInput(int line, int level) {
  std::lock_guard<std::mutex> lk(gLock);
  if (!Valid(line)) return;
  gInput[static_cast<size_t>(line)] = level ? 1 : 0;
}

} // namespace sim
} // namespace plat
