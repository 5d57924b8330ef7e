// Back-channel of the simulated board's devices for tests and the board
// model: what the application drove, and inputs it will read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::sim {

// ---- GPIO ----------------------------------------------------------------
// Every output write, in order (also appended to ROOT/log/gpio.log as
// "gpio N 0|1" lines).
struct GpioWriteRecord {
  int line;
  int level;
};
std::vector<GpioWriteRecord> GpioWrites();
void ClearGpioWrites();
// Changes the input level of a line while the application runs (until the
// next GpioOpen, which reads the board file again).
void SetGpioInput(int line, int level);

// ---- RS-232 reply device -------------------------------------------------
// The last baud-rate selection requested on /dev/kvxtty (-1: none yet); every
// request is also appended to ROOT/log/kvxtty.log as "baud N".
int KvxttyBaudSelection();

// ---- VPSS ----------------------------------------------------------------
// Every register write, in order (also ROOT/log/vpss.log "0xADDR 0xVALUE").
struct VpssWriteRecord {
  uint32_t addr;
  uint32_t value;
};
std::vector<VpssWriteRecord> VpssWrites();
void ClearVpssWrites();

// ---- CMEM ----------------------------------------------------------------
// Physical address range of the pool file ROOT/dev/cmem.
inline constexpr uint32_t kCmemPhysBase = 0x86000000u;
inline constexpr uint32_t kCmemPoolSize = 16u << 20;

} // namespace plat::sim
