// Simulated-board backend of the VPSS register window: plain memory that
// holds what was written (zero at open); writes are recorded in order and
// appended to ROOT/log/vpss.log.
#include "platform/paths.h"
#include "platform/sim/board_log.h"
#include "platform/sim/sim_devices.h"
#include "platform/vpss.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {
namespace {

std::mutex gLock;
std::vector<uint32_t> gRegs; // empty while closed
std::vector<sim::VpssWriteRecord> gWrites;

bool InWindow(uint32_t phys) {
  return phys >= kVpssPhysBase && phys - kVpssPhysBase <= kVpssSize - 4 && phys % 4 == 0;
}

void LogWrite(uint32_t addr, uint32_t value) {
  char text[40];
  std::snprintf(text, sizeof text, "0x%08X 0x%08X\n", addr, value);
  sim::AppendBoardLog("vpss.log", text);
}

} // namespace

int VpssOpen() {
  std::lock_guard<std::mutex> lk(gLock);
  if (gRegs.empty()) gRegs.assign(kVpssSize / 4, 0);
  return 0;
}

void VpssClose() {
  std::lock_guard<std::mutex> lk(gLock);
  gRegs.clear();
  gRegs.shrink_to_fit();
}

bool VpssRead(uint32_t physAddr, uint32_t *value) {
  std::lock_guard<std::mutex> lk(gLock);
  if (gRegs.empty() || !InWindow(physAddr) || !value) return false;
  *value = gRegs[(physAddr - kVpssPhysBase) / 4];
  return true;
}

bool VpssWrite(uint32_t physAddr, uint32_t value) {
  {
    std::lock_guard<std::mutex> lk(gLock);
    if (gRegs.empty() || !InWindow(physAddr)) return false;
    gRegs[(physAddr - kVpssPhysBase) / 4] = value;
    gWrites.push_back({physAddr, value});
  }
  LogWrite(physAddr, value);
  return true;
}

namespace sim {

std::vector<VpssWriteRecord> VpssWrites() {
  std::lock_guard<std::mutex> lk(gLock);
  return gWrites;
}

void ClearVpssWrites() {
  std::lock_guard<std::mutex> lk(gLock);
  gWrites.clear();
}

} // namespace sim
} // namespace plat
