// Framebuffer devices of the display driver: the OSD graphics window
// "/dev/fb/0" and the attribute window "/dev/fb/1".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat {

// The variable screen information the OSD changes.
struct FbGeometry {
  uint32_t xres;
  uint32_t yres;
  uint32_t xresVirtual;
  uint32_t yresVirtual;
  uint32_t bitsPerPixel;
  uint32_t nonstd;
};

// The fixed screen information the OSD needs.
struct FbFixed {
  uint32_t smemLen;    // video memory length
  uint32_t lineLength; // bytes per row
};

// Returns the descriptor or -1.
int FbOpen(std::string_view boardPath);
int FbClose(int fd);
// 0 or -1 (errno set).
int FbGetGeometry(int fd, FbGeometry *g);
int FbSetGeometry(int fd, const FbGeometry &g);
int FbGetFixed(int fd, FbFixed *f);
// Shared read-write mapping of the video memory; nullptr on failure.
void *FbMap(int fd, size_t len);
int FbUnmap(void *addr, size_t len);
// Blank request: level 0 unblanks, 1 blanks. 0 or -1.
int FbBlank(int fd, int level);
// The display driver's own requests with their 32-bit word arguments
// (bitmap blend 0x400C4631, zoom 0x400C4624, display size 0x40084651,
// wait for vertical sync 0x40044620). 0 or -1.
int FbRequest(int fd, unsigned long request, void *arg);

} // namespace plat
