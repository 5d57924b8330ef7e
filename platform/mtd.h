// MTD flash partitions ("/dev/mtd0".."/dev/mtd8"): the requests of the flash
// tools (device information, bad-block query, erase, out-of-band write,
// out-of-band layout). Data moves with read/write/lseek on the descriptor.
#pragma once

#include <cstdint>
#include <string_view>

namespace plat {

struct MtdInfo {
  uint8_t type; // 4 = NAND
  uint32_t flags;
  uint32_t size;
  uint32_t erasesize;
  uint32_t writesize;
  uint32_t oobsize;
};

inline constexpr uint8_t kMtdNand = 4;

// open(2) of a board path; the descriptor or -1.
int MtdOpen(std::string_view boardPath, int flags);
int MtdClose(int fd);
// MEMGETINFO; 0 or -1.
int MtdGetInfo(int fd, MtdInfo *info);
// MEMGETBADBLOCK: 1 bad, 0 good, -1 with errno (EOPNOTSUPP: no bad-block table).
int MtdBlockIsBad(int fd, uint64_t offset);
// MEMERASE of [start, start + length); 0 or -1.
int MtdErase(int fd, uint32_t start, uint32_t length);
// MEMWRITEOOB; 0 or -1.
int MtdWriteOob(int fd, uint32_t start, uint32_t length, const uint8_t *data);
// MEMSETOOBSEL with the JFFS2 out-of-band layout; 0 or -1.
int MtdSelectJffs2Oob(int fd);

} // namespace plat
