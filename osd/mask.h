// Mask and spotlight presentation tools.
#pragma once

#include <atomic>
#include <cstdint>

// 0 off, 1 mask, 2 spotlight.
extern std::atomic<int32_t> MaskModeStart;

// Function-table handlers (p1, p2, p3, 1).
int MaskFun(int p1, int p2, int p3, int p4);

// Factory defaults of the mask and spotlight settings into the settings record.
void MaskDefaults();

// Load the mask and spotlight settings, rescaled to the current OSD size.
void MaskLoad();
// Write the mask and spotlight settings back into the settings record (power-off).
void MaskSave();
