// FPGA serial link "/dev/tts/0": the transmit frame (0xC1 cmd a1 a2 a3 0xCE)
// with its fixed-frame table, and the receive side's shared state (status
// text, reply flags) that requesters clear and poll.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// ---- Transmit side -------------------------------------------------------------

// One transmit frame. Each call opens the device, writes the six bytes and
// closes it. Returns 0, or -1 when the frame was lost (device missing, short write).
int FpgaSend(uint8_t cmd, uint8_t a1, uint8_t a2, uint8_t a3);

// Fixed frames by index; an index outside the table prints
// "Send Error Command to FPGA", sends nothing and returns -1.
int FpgaSendFixed(int index);

struct FpgaFixedFrame {
  bool valid;
  uint8_t cmd, a1, a2, a3;
};
constexpr int kFpgaFixedFrames = 34;
// Indices 27 to 29 do not exist.
extern const std::array<FpgaFixedFrame, kFpgaFixedFrames> FpgaFixedFrameTable;

// Key tone: command 23 (frequency, duration, 0) when the keyTone setting is 1.
void KeyToneBeep(uint8_t frequency, uint8_t duration);

// Line settings of "/dev/tts/0" (115200 8N1, raw, VTIME 1 VMIN 0) applied to an
// open descriptor; the input queue is flushed. Returns 0 or -1.
int FpgaSerial_Setup(int fd);

// ---- Receive side (state read by requesters) -----------------------------------

// What the FPGA last reported (24 bytes): 0..2 version bytes, 3..5 FPGA
// version digits, 8..14 slave values, 16 update/version state, 17 DIP switch
// byte, 18/20/22 input signal states.
extern uint8_t Slvae_Msg[24];

// Reply flags, set to 1 by the link receiver when the reply frame arrives.
extern std::atomic<uint8_t> SourceDetectionCmdACK; // 0xA3
extern std::atomic<uint8_t> DipSwitchCmdACK;       // 0xB0
extern std::atomic<uint8_t> FS403CmdACK;           // 0xA7, data in Read_FS403
extern uint8_t Read_FS403[2];
extern std::atomic<uint8_t> FpgaRegGet; // 0xB6, data in FpgaReturn
extern uint8_t FpgaReturn[2];
extern std::atomic<int32_t> TouchKeySensor; // 0xB5

// ---- Receive side (reader process and threads) ---------------------------------

// Forks the reader process (IR_Send_Pid) and starts CAL_FPGA_TskMain and
// CAL_FPGA_Keypad. Returns 0, or -1 when the link could not be started.
int FpgaLinkStart();
void *CAL_FPGA_TskMain(void *);
void *CAL_FPGA_Keypad(void *);
