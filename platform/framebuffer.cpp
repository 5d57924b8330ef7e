// Framebuffer access: both boards' backends come with the OSD plane.
#include "platform/framebuffer.h"

#include "core/pending.h"

namespace plat {

// Gives the OSD its framebuffer calls, which report failure through their return values: -1 from
// the integer calls, nullptr from the mapping. Arguments are ignored, so the geometry and
// fixed-information queries leave the caller's structure untouched.
int FbOpen(std::string_view) {
  KORVEX_PENDING("framebuffer devices");
  return -1;
}
int FbClose(int) {
  return -1;
}
int FbGetGeometry(int, FbGeometry *) {
  KORVEX_PENDING("framebuffer devices");
  return -1;
}
int FbSetGeometry(int, const FbGeometry &) {
  KORVEX_PENDING("framebuffer devices");
  return -1;
}
int FbGetFixed(int, FbFixed *) {
  KORVEX_PENDING("framebuffer devices");
  return -1;
}
// Failure is nullptr rather than mmap's MAP_FAILED, so callers test for null.
void *FbMap(int, size_t) {
  KORVEX_PENDING("framebuffer devices");
  return nullptr;
}
int FbUnmap(void *, size_t) {
  return -1;
}
int FbBlank(int, int) {
  KORVEX_PENDING("framebuffer devices");
  return -1;
}
int FbRequest(int, unsigned long, void *) {
  KORVEX_PENDING("framebuffer devices");
  return -1;
}

} // namespace plat
