// SPI devices through the kit's driver layer: the sensor module
// "/dev/spidev2.0" (three-wire, 8 bits, 2 MHz) and the FPGA's configuration
// flash "/dev/spidev3.0" (8 bits, 2 MHz). Paths are board paths.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t DRV_SPI_MODE_3WIRE = 0x10;

struct DRV_SpiHndl {
  int fd = -1;
};

// Opens the device and sets mode, bits per word and maximum clock. 0 or a
// negative error.
int DRV_spiOpen(DRV_SpiHndl *hndl, const char *boardPath, uint8_t mode, uint8_t bitsPerWord,
                uint32_t speedHz);
// Writes len bytes; returns the number written or a negative error.
int DRV_spiWrite(DRV_SpiHndl *hndl, const uint8_t *tx, size_t len);
// Full-duplex exchange of len bytes (rx may be nullptr); 0 or a negative error.
int DRV_spiTransfer(DRV_SpiHndl *hndl, const uint8_t *tx, uint8_t *rx, size_t len);
int DRV_spiClose(DRV_SpiHndl *hndl);
