// I2C driver layer: both boards' backends come with the lens and video-chip
// drivers that first use them.
#include "platform/i2c.h"

#include "core/pending.h"

int DRV_i2cOpen(DRV_I2cHndl *hndl, uint8_t devAddr) {
  KORVEX_PENDING("I2C bus access");
  if (hndl) {
    hndl->fd = -1;
    hndl->devAddr = devAddr;
  }
  return -1;
}

int DRV_i2cRead8(DRV_I2cHndl *, const uint8_t *, uint8_t *, uint8_t) {
  KORVEX_PENDING("I2C bus access");
  return -1;
}

int DRV_i2cWrite8(DRV_I2cHndl *, const uint8_t *, const uint8_t *, uint8_t) {
  KORVEX_PENDING("I2C bus access");
  return -1;
}

int DRV_i2cClose(DRV_I2cHndl *hndl) {
  if (hndl) hndl->fd = -1;
  return 0;
}
