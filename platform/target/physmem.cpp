/*
 * Maps whole pages of /dev/mem around a requested physical range and remembers where in them the
 * range starts, so that Reg can add it back.
 */
#include "platform/target/physmem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace plat::target {

bool PhysWindow::Map(uint32_t phys, size_t size) {
  Unmap();
  int fd = open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
  if (fd < 0) return false;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t delta = phys % page;
  // With 4096-byte pages, phys 0x1010 and size 0x1000 give delta 0x10 and len 0x2000.
  const size_t len = (delta + size + page - 1) / page * page;
  // 64-bit offset: physical addresses from 0x80000000 do not fit a 32-bit off_t.
  void *p = mmap64(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                   static_cast<off64_t>(phys - delta));
  // The mapping outlives its descriptor.
  close(fd);
  if (p == MAP_FAILED) return false;
  base_ = p;
  mapLen_ = len;
  pageDelta_ = delta;
  return true;
}

void PhysWindow::Unmap() {
  if (base_) munmap(base_, mapLen_);
  base_ = nullptr;
  mapLen_ = 0;
  pageDelta_ = 0;
}

} // namespace plat::target
