// A window of physical memory mapped through /dev/mem (register blocks of the
// SoC). Owns the mapping; unmapped when destroyed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::target {

class PhysWindow {
public:
  PhysWindow() = default;
  PhysWindow(const PhysWindow &) = delete;
  PhysWindow &operator=(const PhysWindow &) = delete;
  ~PhysWindow() { Unmap(); }

  // Maps [phys, phys + size) read-write, uncached (O_SYNC); false on failure.
  bool Map(uint32_t phys, size_t size);
  void Unmap();
  bool mapped() const { return base_ != nullptr; }

  // The 32-bit register at a byte offset inside the window.
  volatile uint32_t *Reg(size_t offset) const {
    return reinterpret_cast<volatile uint32_t *>(static_cast<char *>(base_) + pageDelta_ + offset);
  }

private:
  void *base_ = nullptr;
  size_t mapLen_ = 0;
  size_t pageDelta_ = 0;
};

} // namespace plat::target
