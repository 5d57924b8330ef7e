// I2C bus access through the kit's driver layer (DRV_ names). Device
// addresses are in the 8-bit form (0xA0 EEPROM, 0x7A AD9389, 0xDC MDIN325,
// 0x9A CAT9883, ...). Every transfer holds the bus semaphore
// (Sem_Lock(I2cSemId), core/osa.h), which orders the bus between processes.
#pragma once

#include <cstdint>

struct DRV_I2cHndl {
  int fd = -1;
  uint8_t devAddr = 0;
};

// 0, or a negative error (the device cannot be opened or addressed).
int DRV_i2cOpen(DRV_I2cHndl *hndl, uint8_t devAddr);
// For i < count: value[i] = register reg[i] of the device (one register
// byte out, one data byte back). 0 or a negative error.
int DRV_i2cRead8(DRV_I2cHndl *hndl, const uint8_t *reg, uint8_t *value, uint8_t count);
// For i < count: register reg[i] = value[i]. 0 or a negative error.
int DRV_i2cWrite8(DRV_I2cHndl *hndl, const uint8_t *reg, const uint8_t *value, uint8_t count);
int DRV_i2cClose(DRV_I2cHndl *hndl);
