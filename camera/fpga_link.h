// FPGA serial link "/dev/tts/0": the transmit frame (0xC1 cmd a1 a2 a3 0xCE)
// with its fixed-frame table; the receive side (reader process, framing task,
// touch-key thread, delayed IR power-off) and its shared state (status text,
// reply flags) that requesters clear and poll; the conversions of IR codes,
// touch keys and slave commands into function codes.
#pragma once

#include "core/osa.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <sys/types.h>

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

// Queue that carries the received bytes from the reader process to the
// framing task: one message per byte, type 1, the byte as a signed 32-bit value.
constexpr key_t FPGA_MSG_KEY = 0x1234; // 4660
struct FpgaByteMsg {
  long mtype;
  int32_t value;
};

// Forks the reader process (IR_Send_Pid) and starts CAL_FPGA_TskMain and
// CAL_FPGA_Keypad. Called once at start-up, from the main thread (the reader
// ends with the thread that forked it). Returns 0, or -1 when a part of the
// link could not be started (its message has been printed).
int FpgaLinkStart();
// Forks only the reader process: it owns "/dev/tts/0" and forwards every
// received byte to the queue FPGA_MSG_KEY. Returns its process id, or -1.
pid_t FpgaReader_Start();
// SIGIO handler of the reader process: reads what arrived and queues it.
void IR_input_handler(int sig);

// Framing task: receives the bytes from the queue, recognises the frames and
// processes them. Starts TimerCount.
void *CAL_FPGA_TskMain(void *);
// Touch-key thread: debounce, key lock and the panel function codes.
void *CAL_FPGA_Keypad(void *);
// Delayed IR power-off: every 100 ms, posts the power-off once the remote's
// power button has been held for more than a second.
void *TimerCount(void *);

// ---- Framing ------------------------------------------------------------------------

using FpgaFrame = std::array<uint8_t, 6>;

// Count and six-byte ring: byte k is stored at ring[n mod 6]; a frame is an
// end byte E whose start byte S = E ^ 0x0F is five positions back. The count
// is kept modulo 6, which is all the ring uses.
struct FpgaFraming {
  uint32_t n = 0;
  FpgaFrame ring{};
};

// True when `start` is the start byte of a frame kind the FPGA sends.
bool FpgaFrame_IsStart(uint8_t start);
// Feeds one received byte. True when it completed a frame (copied to *frame,
// oldest byte first); the state is then reset.
bool FpgaFrame_Feed(FpgaFraming &st, uint8_t byte, FpgaFrame *frame);
// Acts on one recognised frame S d1 d2 d3 d4 E (status, versions, input
// detection, IR codes, slave commands, chip and register replies, DIP switch,
// touch keys, touch-sensor data). Runs on the framing task.
void FpgaFrame_Process(const FpgaFrame &frame);

// ---- Conversions into function codes ---------------------------------------------

struct FpgaPost {
  int code, p1, p2, p3;
};

// IR code -> function code for the plain remote buttons (not the power
// button 2 nor the release code 221, which have rules of their own).
// *remember is set when the release must later be posted for this key.
// False for codes that do nothing. Reads the current settings.
bool FpgaIr_Convert(int irCode, FpgaPost *out, bool *remember);
// Slave sub-command with value v -> function code (sub-commands 9 to 32).
// False for sub-commands and values that post nothing.
bool FpgaSlave_Convert(int sub, int v, FpgaPost *out);
// Touch-key frame bytes -> key bit (table below), 0 = no key.
uint32_t FpgaTouch_Decode(uint8_t d1, uint8_t d2, uint8_t d3, uint8_t d4);
// Next rotation state: 0 -> 1, 1 -> 4, 4 -> 3, other -> 0.
constexpr int FpgaNextRotation(int r) {
  return r == 0 ? 1 : r == 1 ? 4 : r == 4 ? 3 : 0;
}

// Touch-key bits of FpgaKeyEvent.
constexpr uint32_t FPGA_KEY_POWER = 0x1;
constexpr uint32_t FPGA_KEY_AUTOTUNE = 0x2; // also the key-lock toggle
constexpr uint32_t FPGA_KEY_LAMP = 0x4;
constexpr uint32_t FPGA_KEY_MENU = 0x8;
constexpr uint32_t FPGA_KEY_ENTER = 0x10;
constexpr uint32_t FPGA_KEY_UP = 0x20;
constexpr uint32_t FPGA_KEY_DOWN = 0x40;
constexpr uint32_t FPGA_KEY_LEFT = 0x80;
constexpr uint32_t FPGA_KEY_RIGHT = 0x100;
constexpr uint32_t FPGA_KEY_FREEZE = 0x200;
constexpr uint32_t FPGA_KEY_CAPTURE = 0x400;
constexpr uint32_t FPGA_KEY_SOURCE = 0x800;
constexpr uint32_t FPGA_KEY_SERVICE1 = 0x1000;
constexpr uint32_t FPGA_KEY_SERVICE2 = 0x2000;
constexpr uint32_t FPGA_KEY_RESET = 0x4000;
constexpr uint32_t FPGA_KEY_ALL = 0x7FFF;
// The two-key combinations the panel's FPGA reports (d2 of the touch-key
// frame, d1 = d3 = d4 = 0): Lamp + Menu and Auto Tune + Menu open the two
// service-menu requests, Power + Menu asks for the factory reset.
constexpr uint8_t FPGA_TOUCH_SERVICE1 = 0x0C;
constexpr uint8_t FPGA_TOUCH_SERVICE2 = 0x0A;
constexpr uint8_t FPGA_TOUCH_RESET = 0x09;

// ---- Touch keys, key lock and IR state ----------------------------------------------

extern OSA_FlgHndl FpgaKeyEvent;           // key bits, set by the framing task
extern OSA_MutexHndl keylock_mutex_id;     // guards KeyLockBase
extern std::atomic<int32_t> KeyPress;      // bit being debounced, 0 = none
extern std::atomic<uint32_t> KeyLockBase;  // ms: start of the lock-toggle hold, 0 = none
extern std::atomic<int32_t> IRPowerDown;   // 1 = an IR power-off is pending
extern std::atomic<uint32_t> IRBaseTime;   // ms: when the power button was pressed
extern std::atomic<int32_t> IRKeyRemember; // function code whose release is due, -1 = none

// Creates FpgaKeyEvent and keylock_mutex_id once (FpgaLinkStart does it before
// the threads start, so the framing task never sees them uncreated). 0 or -1.
int FpgaKeyObjects_Create();

// Test support: when set, every function code the link posts goes to the
// hook instead of FUN_Table_Post. nullptr restores normal posting.
using FpgaPostHook = int (*)(int code, int p1, int p2, int p3);
void FpgaLink_SetPostHook(FpgaPostHook hook);
