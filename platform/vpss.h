// The VPSS register window: physical 0x01C00000, 0x80000 bytes, mapped once
// at start. Registers are named by their physical addresses (0x01C71018,
// 0x01C71E08, 0x01C72000 + 4n, ...). On the camera the window is /dev/mem;
// on the simulated board it is plain memory holding what was written.
#pragma once

#include <cstdint>

namespace plat {

inline constexpr uint32_t kVpssPhysBase = 0x01C00000u;
inline constexpr uint32_t kVpssSize = 0x80000u;

// Maps the window; 0 or -1. Opening again while open is a no-op.
int VpssOpen();
void VpssClose();

// 32-bit register access; false when the window is not open or the address
// is outside it or not 4-byte aligned (nothing is read or written then).
bool VpssRead(uint32_t physAddr, uint32_t *value);
bool VpssWrite(uint32_t physAddr, uint32_t value);

// Read-modify-write: clear the bits of clearMask, then set those of setMask.
inline bool VpssModify(uint32_t physAddr, uint32_t clearMask, uint32_t setMask) {
  uint32_t v = 0;
  if (!VpssRead(physAddr, &v)) return false;
  return VpssWrite(physAddr, (v & ~clearMask) | setMask);
}

} // namespace plat
