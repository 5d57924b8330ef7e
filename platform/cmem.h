// Contiguous memory (CMEM): buffers shared with the video server by physical
// address (the thumbnail, exposure, image-mode and defective-pixel exchange
// records). On the camera this is the contiguous-memory driver "/dev/cmem";
// on the simulated board a pool file ROOT/dev/cmem mapped by every process
// of the board, so the video-server simulator reads the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// Opens the allocator; 0 or -1. Opening again while open is a no-op.
int CmemOpen();
// Frees every buffer still held by this process and closes the allocator.
void CmemClose();

// A zero-filled buffer of size bytes (size > 0); nullptr on failure.
void *CmemAlloc(size_t size);
// 0, or -1 when p is not a live buffer of this process.
int CmemFree(void *p);

// Physical address of a byte inside a CMEM buffer; 0 when p is not in one.
uint32_t CmemPhys(const void *p);
// This process's address of a physical address inside the pool; nullptr
// when it is not one (or the allocator is not open).
void *CmemVirt(uint32_t phys);

} // namespace plat
