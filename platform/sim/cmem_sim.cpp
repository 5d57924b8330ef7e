// Simulated-board backend of the contiguous memory: a pool file
// ROOT/dev/cmem mapped shared by every process of the board, so that a buffer
// handed to the video-server simulator by physical address shows the same
// bytes there. The first page of the file is the allocation table (guarded
// by flock, entries sorted by offset, each with its owner's process id; the
// entries of processes that have ended are reclaimed); the pool follows and
// starts at physical kCmemPhysBase.
#include "platform/cmem.h"
#include "platform/paths.h"
#include "platform/sim/sim_devices.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

using sim::kCmemPhysBase;
using sim::kCmemPoolSize;

// Hands out buffers from a shared file mapping and translates between their pointers and physical
// addresses. CmemOpen must succeed first; until then gMap is null and the other calls report
// failure. CmemAlloc records each buffer in the table, and CmemFree, CmemPhys and CmemVirt look it
// up there by pool offset. gLock orders the threads of one process and FileLock the processes,
// taken in that order.
constexpr uint32_t kMagic = 0x4B434D31; // "KCM1"
constexpr size_t kHeaderSize = 4096;
constexpr uint32_t kAlign = 32;
constexpr size_t kMaxEntries = 255;

struct Entry {
  uint32_t offset; // from the pool start
  uint32_t size;
  int32_t pid;
};

struct Header {
  uint32_t magic;
  uint32_t count;
  Entry entries[kMaxEntries];
};
// The table takes 8 + 255 * 12 = 3068 bytes and must not reach into the pool behind it.
static_assert(sizeof(Header) <= kHeaderSize);

std::mutex gLock;
int gFd = -1;
char *gMap = nullptr;

Header *Hdr() {
  return reinterpret_cast<Header *>(gMap);
}
char *Pool() {
  return gMap + kHeaderSize;
}

// Holds the lock for a scope; a wait interrupted by a signal is started again.
struct FileLock {
  explicit FileLock(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() { flock(fd_, LOCK_UN); }
  int fd_;
};

// Needs i < count. Closing the gap by moving the tail keeps the entries sorted, which the
// first-fit search relies on.
void RemoveAt(Header *h, uint32_t i) {
  std::memmove(&h->entries[i], &h->entries[i + 1], (h->count - i - 1) * sizeof(Entry));
  --h->count;
}

void ReclaimDead(Header *h) {
  for (uint32_t i = 0; i < h->count;) {
    pid_t pid = h->entries[i].pid;
    // Signal 0 only probes. Just ESRCH counts as ended, since EPERM means the process exists under
    // another user. After a removal i stays put, because the next entry has moved into its place.
    if (pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH)
      RemoveAt(h, i);
    else
      ++i;
  }
}

// Index of the live entry holding pool offset off, or -1.
int FindEntry(const Header *h, uint64_t off) {
  // The end is summed in 64 bits so that it cannot wrap. Size is the requested one, so the padding
  // up to the next 32 bytes belongs to no entry.
  for (uint32_t i = 0; i < h->count; ++i)
    if (off >= h->entries[i].offset && off < uint64_t{h->entries[i].offset} + h->entries[i].size)
      return static_cast<int>(i);
  return -1;
}

// The caller holds gLock. Every buffer of this process is dropped from the table, so its pointers
// die with the mapping. The inner scope releases the file lock while the descriptor is still open.
void CloseLocked() {
  if (gMap) {
    {
      FileLock fl(gFd);
      Header *h = Hdr();
      for (uint32_t i = 0; i < h->count;) {
        if (h->entries[i].pid == getpid())
          RemoveAt(h, i);
        else
          ++i;
      }
    }
    munmap(gMap, kHeaderSize + kCmemPoolSize);
  }
  if (gFd >= 0) close(gFd);
  gMap = nullptr;
  gFd = -1;
}

} // namespace

int CmemOpen() {
  std::lock_guard<std::mutex> lk(gLock);
  if (gMap) return 0;
  std::string host = Path("/dev/cmem");
  if (host.empty()) return -1;
  int fd = open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const size_t total = kHeaderSize + kCmemPoolSize;
  {
    FileLock fl(fd);
    struct stat st {};
    // Only ever grows the file, so joining a running board leaves its pool intact. New bytes read
    // as zero.
    if (fstat(fd, &st) != 0 || (static_cast<size_t>(st.st_size) < total &&
                                ftruncate(fd, static_cast<off_t>(total)) != 0)) {
      close(fd);
      return -1;
    }
  }
  void *p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return -1;
  }
  gFd = fd;
  gMap = static_cast<char *>(p);
  FileLock fl(gFd);
  Header *h = Hdr();
  // A new file has magic 0 and gets its empty table here, under the lock, so a second process
  // finds it ready.
  if (h->magic != kMagic || h->count > kMaxEntries) {
    std::memset(h, 0, sizeof(Header));
    h->magic = kMagic;
  }
  ReclaimDead(h);
  return 0;
}

void CmemClose() {
  std::lock_guard<std::mutex> lk(gLock);
  CloseLocked();
}

void *CmemAlloc(size_t size) {
  if (size == 0 || size > kCmemPoolSize) return nullptr;
  // Rounds up to whole 32-byte units: 33 bytes take 64.
  const uint32_t want = static_cast<uint32_t>((size + kAlign - 1) / kAlign * kAlign);
  std::lock_guard<std::mutex> lk(gLock);
  if (!gMap) return nullptr;
  FileLock fl(gFd);
  Header *h = Hdr();
  ReclaimDead(h);
  if (h->count >= kMaxEntries) return nullptr;
  // First fit between the sorted entries.
  uint32_t at = 0;
  uint32_t i = 0;
  for (; i < h->count; ++i) {
    // at is the rounded end of the previous entry. With entries at 0 (100 bytes) and 256, at
    // becomes 128 and the gap of 128 fits a request of up to 128 bytes.
    if (h->entries[i].offset - at >= want) break;
    at = h->entries[i].offset + (h->entries[i].size + kAlign - 1) / kAlign * kAlign;
  }
  if (i == h->count && kCmemPoolSize - at < want) return nullptr;
  // Inserting at i keeps the order by offset; the count check above guarantees a free slot for the
  // shifted tail.
  std::memmove(&h->entries[i + 1], &h->entries[i], (h->count - i) * sizeof(Entry));
  h->entries[i] = Entry{at, static_cast<uint32_t>(size), static_cast<int32_t>(getpid())};
  ++h->count;
  char *p = Pool() + at;
  // Clears the padding too, so no bytes of an earlier owner remain in the block.
  std::memset(p, 0, want);
  return p;
}

int CmemFree(void *p) {
  std::lock_guard<std::mutex> lk(gLock);
  if (!gMap || !p) return -1;
  char *c = static_cast<char *>(p);
  if (c < Pool() || c >= Pool() + kCmemPoolSize) return -1;
  FileLock fl(gFd);
  Header *h = Hdr();
  const uint32_t off = static_cast<uint32_t>(c - Pool());
  for (uint32_t i = 0; i < h->count; ++i) {
    // Takes only the exact start of a buffer this process allocated; an inner pointer, a second
    // free or another process's buffer gives -1.
    if (h->entries[i].offset == off && h->entries[i].pid == getpid()) {
      RemoveAt(h, i);
      return 0;
    }
  }
  return -1;
}

uint32_t CmemPhys(const void *p) {
  std::lock_guard<std::mutex> lk(gLock);
  if (!gMap || !p) return 0;
  const char *c = static_cast<const char *>(p);
  if (c < Pool() || c >= Pool() + kCmemPoolSize) return 0;
  const uint64_t off = static_cast<uint64_t>(c - Pool());
  FileLock fl(gFd);
  // A pointer into the middle of a live buffer works and keeps its distance from the start; 0
  // means no live buffer holds it.
  if (FindEntry(Hdr(), off) < 0) return 0;
  return kCmemPhysBase + static_cast<uint32_t>(off);
}

void *CmemVirt(uint32_t phys) {
  std::lock_guard<std::mutex> lk(gLock);
  // The lower bound is tested first so that the unsigned subtraction cannot wrap.
  if (!gMap || phys < kCmemPhysBase || phys - kCmemPhysBase >= kCmemPoolSize) return nullptr;
  const uint64_t off = phys - kCmemPhysBase;
  FileLock fl(gFd);
  // Searches entries of all processes, so an address received from another one resolves to this
  // process's own mapping.
  if (FindEntry(Hdr(), off) < 0) return nullptr;
  return Pool() + off;
}

} // namespace plat
