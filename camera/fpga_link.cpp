#include "camera/fpga_link.h"

#include "core/pending.h"

#include <cstdio>

int FpgaSend(uint8_t, uint8_t, uint8_t, uint8_t) {
  KORVEX_PENDING("FPGA transmit frame");
  return -1;
}

constexpr std::array<FpgaFixedFrame, kFpgaFixedFrames> FpgaFixedFrameTable{{
    {true, 0x00, 0, 0, 0},    // 0
    {true, 0x01, 0, 0, 0},    // 1
    {true, 0x03, 0, 0, 0},    // 2
    {true, 0x13, 0, 0, 0},    // 3
    {true, 0x04, 0, 0, 0},    // 4 signal detection request
    {true, 0x05, 0, 0, 0},    // 5 version request
    {true, 0x80, 0, 0, 0},    // 6
    {true, 0x90, 0, 0, 0},    // 7
    {true, 0xA0, 0, 0, 0},    // 8
    {true, 0xB0, 0, 0, 0},    // 9
    {true, 0xB1, 0, 0, 0},    // 10
    {true, 0xC0, 0, 0, 0},    // 11
    {true, 0xC1, 0, 0, 0},    // 12
    {true, 0xD0, 0, 0, 0},    // 13
    {true, 0x09, 0, 0, 0},    // 14 lamp on
    {true, 0x09, 1, 0, 0},    // 15 backlight
    {true, 0x09, 2, 0, 0},    // 16 lamp off
    {true, 0x0A, 0, 0, 0},    // 17 DIP switch request
    {true, 0x0C, 0, 0, 0},    // 18
    {true, 0x14, 2, 0, 0},    // 19
    {true, 0x14, 2, 1, 0},    // 20
    {true, 0x16, 1, 0, 0},    // 21 projector type
    {true, 0x16, 3, 0, 0},    // 22
    {true, 0x16, 0, 0, 0},    // 23
    {true, 0x16, 2, 0, 0},    // 24
    {true, 0x0B, 0x10, 0, 0}, // 25
    {true, 0x0B, 1, 0, 0},    // 26
    {false, 0, 0, 0, 0},      // 27 (none)
    {false, 0, 0, 0, 0},      // 28 (none)
    {false, 0, 0, 0, 0},      // 29 (none)
    {true, 0x12, 0x85, 0, 0}, // 30
    {true, 0x12, 0x41, 0, 0}, // 31
    {true, 0x12, 0x44, 0, 0}, // 32
    {true, 0x12, 0x45, 0, 0}, // 33
}};

int FpgaSendFixed(int) {
  KORVEX_PENDING("FPGA fixed frame");
  return -1;
}

void KeyToneBeep(uint8_t, uint8_t) {
  KORVEX_PENDING("key tone");
}

int FpgaSerial_Setup(int) {
  KORVEX_PENDING("FPGA serial line settings");
  return -1;
}

uint8_t Slvae_Msg[24];
std::atomic<uint8_t> SourceDetectionCmdACK{0};
std::atomic<uint8_t> DipSwitchCmdACK{0};
std::atomic<uint8_t> FS403CmdACK{0};
uint8_t Read_FS403[2];
std::atomic<uint8_t> FpgaRegGet{0};
uint8_t FpgaReturn[2];
std::atomic<int32_t> TouchKeySensor{0};

// ---- Receive side: not built yet ----

int FpgaLinkStart() {
  KORVEX_PENDING("FPGA link reader process and receive threads");
  return -1;
}

void *CAL_FPGA_TskMain(void *) {
  KORVEX_PENDING("FPGA link framing task");
  return nullptr;
}

void *CAL_FPGA_Keypad(void *) {
  KORVEX_PENDING("FPGA touch-key thread");
  return nullptr;
}
