// Camera backend of the contiguous memory: the contiguous-memory driver
// "/dev/cmem". Buffers come from its heap (request "allocate from heap" with
// size and alignment, answered with the physical address), are mapped from
// the device at their physical address as offset, and are given back with
// the "free" request on the physical address. The table below keeps each
// buffer's mapping, physical address and size.
#include "platform/cmem.h"

#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace plat {
namespace {

// Requests of the contiguous-memory driver: a request number or-ed with the
// driver's magic and the heap flag, on the argument block below.
constexpr unsigned long kCmemMagic = 0x0000FE00;
constexpr unsigned long kCmemHeap = 0x0002;
constexpr unsigned long kCmemReqAllocHeap = 2;
constexpr unsigned long kCmemReqFree = 3;

union CmemArgs {
  struct {
    size_t size;
    size_t align;
    int blockid;
  } allocHeapIn;
  struct {
    int poolid;
    size_t size;
  } freeOut;
  unsigned long physp;
};

struct Buffer {
  void *mapBase;
  char *virt;
  uint32_t phys;
  size_t size;
  size_t mapLen;
};

std::mutex gLock;
int gFd = -1;
std::vector<Buffer> gBuffers;

bool FreeBuffer(const Buffer &b) {
  munmap(b.mapBase, b.mapLen);
  CmemArgs a{};
  a.physp = b.phys;
  return ioctl(gFd, kCmemReqFree | kCmemMagic | kCmemHeap, &a) == 0;
}

} // namespace

int CmemOpen() {
  std::lock_guard<std::mutex> lk(gLock);
  if (gFd >= 0) return 0;
  gFd = open("/dev/cmem", O_RDWR | O_SYNC | O_CLOEXEC);
  return gFd >= 0 ? 0 : -1;
}

void CmemClose() {
  std::lock_guard<std::mutex> lk(gLock);
  if (gFd < 0) return;
  for (const auto &b : gBuffers) FreeBuffer(b);
  gBuffers.clear();
  close(gFd);
  gFd = -1;
}

void *CmemAlloc(size_t size) {
  if (size == 0) return nullptr;
  std::lock_guard<std::mutex> lk(gLock);
  if (gFd < 0) return nullptr;
  CmemArgs a{};
  a.allocHeapIn.size = size;
  a.allocHeapIn.align = 32;
  a.allocHeapIn.blockid = 0;
  if (ioctl(gFd, kCmemReqAllocHeap | kCmemMagic | kCmemHeap, &a) != 0) return nullptr;
  const uint32_t phys = static_cast<uint32_t>(a.physp);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t delta = phys % page;
  const size_t mapLen = (delta + size + page - 1) / page * page;
  // The 64-bit offset form: the camera's memory starts at 0x80000000, which a
  // 32-bit off_t would turn negative.
  void *p = mmap64(nullptr, mapLen, PROT_READ | PROT_WRITE, MAP_SHARED, gFd,
                   static_cast<off64_t>(phys - delta));
  if (p == MAP_FAILED) {
    CmemArgs f{};
    f.physp = phys;
    ioctl(gFd, kCmemReqFree | kCmemMagic | kCmemHeap, &f);
    return nullptr;
  }
  Buffer b{p, static_cast<char *>(p) + delta, phys, size, mapLen};
  std::memset(b.virt, 0, size);
  gBuffers.push_back(b);
  return b.virt;
}

int CmemFree(void *p) {
  std::lock_guard<std::mutex> lk(gLock);
  for (auto it = gBuffers.begin(); it != gBuffers.end(); ++it) {
    if (it->virt != p) continue;
    Buffer b = *it;
    gBuffers.erase(it);
    return FreeBuffer(b) ? 0 : -1;
  }
  return -1;
}

uint32_t CmemPhys(const void *p) {
  std::lock_guard<std::mutex> lk(gLock);
  const char *c = static_cast<const char *>(p);
  for (const auto &b : gBuffers)
    if (c >= b.virt && c < b.virt + b.size) return b.phys + static_cast<uint32_t>(c - b.virt);
  return 0;
}

void *CmemVirt(uint32_t phys) {
  std::lock_guard<std::mutex> lk(gLock);
  for (const auto &b : gBuffers)
    if (phys >= b.phys && phys - b.phys < b.size) return b.virt + (phys - b.phys);
  return nullptr;
}

} // namespace plat
