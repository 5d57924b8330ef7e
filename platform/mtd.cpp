// MTD partitions: both boards' backends come with storage and firmware update.
#include "platform/mtd.h"

#include "core/pending.h"

namespace plat {

// Answers every MTD request with -1 and leaves the caller's buffers alone, so MtdGetInfo fills
// nothing in. MtdClose does so without the KORVEX_PENDING note.
int MtdOpen(std::string_view, int) {
  KORVEX_PENDING("MTD partitions");
  return -1;
}
int MtdClose(int) {
  return -1;
}
int MtdGetInfo(int, MtdInfo *) {
  KORVEX_PENDING("MTD partitions");
  return -1;
}
// The -1 is true in a plain test, so callers must compare with 1.
int MtdBlockIsBad(int, uint64_t) {
  KORVEX_PENDING("MTD partitions");
  return -1;
}
int MtdErase(int, uint32_t, uint32_t) {
  KORVEX_PENDING("MTD partitions");
  return -1;
}
int MtdWriteOob(int, uint32_t, uint32_t, const uint8_t *) {
  KORVEX_PENDING("MTD partitions");
  return -1;
}
int MtdSelectJffs2Oob(int) {
  KORVEX_PENDING("MTD partitions");
  return -1;
}

} // namespace plat
