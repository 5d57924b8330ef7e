// SPI driver layer: both boards' backends come with the sensor-module link and
// the FPGA configuration update that first use them.
#include "platform/spi.h"

#include "core/pending.h"

int DRV_spiOpen(DRV_SpiHndl *hndl, const char *, uint8_t, uint8_t, uint32_t) {
  KORVEX_PENDING("SPI device access");
  if (hndl) hndl->fd = -1;
  return -1;
}

int DRV_spiWrite(DRV_SpiHndl *, const uint8_t *, size_t) {
  KORVEX_PENDING("SPI device access");
  return -1;
}

int DRV_spiTransfer(DRV_SpiHndl *, const uint8_t *, uint8_t *, size_t) {
  KORVEX_PENDING("SPI device access");
  return -1;
}

int DRV_spiClose(DRV_SpiHndl *hndl) {
  if (hndl) hndl->fd = -1;
  return 0;
}
