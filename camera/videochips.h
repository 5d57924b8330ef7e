// Video input and output chips: the FS403 and MDIN325 video-processor
// boards, the AD9389 HDMI transmitter, the CAT9883 VGA converter and the
// sensor-module link.
#pragma once

#include <atomic>
#include <cstdint>

// Video type 0 or 1 from the board switches (start-up), handed to the FS403 set-up.
extern std::atomic<int> CvideoType;

// Sensor-module link for an RS-232 frame A4 a kind b c AB: 0 or the SPI open error.
int SendCommandToZr40(uint8_t a, uint8_t kind, uint8_t b, int8_t c);

// FS403 board: reset, register set-up for video type 0 or 1, and its thread.
void Fs403Reset();
int Fs403Setup(int type);
void *FS403_Main(void *);

// MDIN325 board: chips and VGA converter set-up, 1 when the chips were not found.
int Mdin325_Init();
void *MDIN325_Main(void *);

// HDMI hot-plug and EDID thread.
void *HDMI_SPEC_Main(void *);
// FS403 board: hold the chip around an input or power change.
void Fs403Hold();
// FS403 board: resume the chip after a hold (input change, logo).
void Fs403Resume();
// 1 while the FS403 board's microcontroller is marked disabled.
extern std::atomic<int32_t> DisableFS403MCU;
