// Camera backend of the VPSS register window: /dev/mem mapped once.
#include "platform/target/physmem.h"
#include "platform/vpss.h"

#include <mutex>

namespace plat {
namespace {

// Held across the register access itself, so VpssClose cannot unmap the window in the middle of
// one.
std::mutex gLock;
target::PhysWindow gWindow;

bool InWindow(uint32_t phys) {
  // Subtracting the base first avoids overflow near the top of the address range; the "- 4" keeps
  // the whole word inside, so the last accepted address is 0x01C7FFFC.
  return phys >= kVpssPhysBase && phys - kVpssPhysBase <= kVpssSize - 4 && phys % 4 == 0;
}

} // namespace

int VpssOpen() {
  std::lock_guard<std::mutex> lk(gLock);
  if (gWindow.mapped()) return 0;
  return gWindow.Map(kVpssPhysBase, kVpssSize) ? 0 : -1;
}

void VpssClose() {
  std::lock_guard<std::mutex> lk(gLock);
  gWindow.Unmap();
}

bool VpssRead(uint32_t physAddr, uint32_t *value) {
  std::lock_guard<std::mutex> lk(gLock);
  // Reg computes from the mapping's base, so the mapped check must precede it.
  if (!gWindow.mapped() || !InWindow(physAddr) || !value) return false;
  *value = *gWindow.Reg(physAddr - kVpssPhysBase);
  return true;
}

bool VpssWrite(uint32_t physAddr, uint32_t value) {
  std::lock_guard<std::mutex> lk(gLock);
  if (!gWindow.mapped() || !InWindow(physAddr)) return false;
  *gWindow.Reg(physAddr - kVpssPhysBase) = value;
  return true;
}

} // namespace plat
