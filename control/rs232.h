// RS-232 command protocol: the dispatcher behind the console receive loop, the
// 256-entry command table SerialFunctionPtr, the reply frame written to
// "/dev/kvxtty", the result flag that every key/command handler reports to,
// and the globals of the command handlers.
//
// Frames: A0 cmd p1 p2 p3 AF in, A0 cmd r1 r2 status AF out. Status 0x00 done,
// 0x01 refused / failed / not supported / no result in time, 0x10 finished
// with another result.
#pragma once

#include "core/osa.h"

#include <array>
#include <atomic>
#include <cstdint>

// ---- Reply status bytes --------------------------------------------------------

constexpr uint8_t RS232_STATUS_DONE = 0x00;
constexpr uint8_t RS232_STATUS_FAIL = 0x01;
constexpr uint8_t RS232_STATUS_OTHER = 0x10;

constexpr uint8_t RS232_FRAME_START = 0xA0;
constexpr uint8_t RS232_FRAME_END = 0xAF;

// ---- Result flag -----------------------------------------------------------------

// Bit 0: the last function finished with result 0; bit 1: with -1000; bit 2:
// with any other result. Defined here, created by start-up (initial value 0).
constexpr uint32_t RS232_ACK_DONE = 0x1;
constexpr uint32_t RS232_ACK_REFUSED = 0x2;
constexpr uint32_t RS232_ACK_OTHER = 0x4;
constexpr uint32_t RS232_ACK_ALL = RS232_ACK_DONE | RS232_ACK_REFUSED | RS232_ACK_OTHER;
extern OSA_FlgHndl Rs232_Ack_handel;

// Non-zero: results are not reported (set by composite functions while they
// call other handlers, so that only their own final result is seen).
extern std::atomic<int> ACK_Send_Stop;

// Called by every function-table handler when it has its outcome, and by the
// host channel. Unless ACK_Send_Stop is set, clears the flag and sets the bit
// of the result. Returns result unchanged.
int Rs232_ReportResult(int result);

// Waits at most n x 100 ms for a result bit (taken in the order bit 0, bit 1,
// bit 2; each consumed): 0x00, 0x01 or 0x10; 0x01 when none came in time (or
// n <= 0). Answers as soon as a result reported after the call is known; a
// result already in the flag (left by an earlier command) is taken after the
// first 100 ms round unless a newer report replaces it (see rs232.cpp).
uint8_t Rs232_WaitResult(int n);

// ---- Frames ------------------------------------------------------------------------

// Writes A0 cmd r1 r2 status AF to RS232fd. Returns 0, or -1 when the reply
// was lost (device not open, write failed).
int Rs232_SendReply(uint8_t cmd, uint8_t r1, uint8_t r2, uint8_t status);

// Called by the receive loop for every frame A0 cmd p1 p2 p3 AF. 0xFF is
// answered A0 FF p1 p2 10 AF here; every other command goes to its entry of
// SerialFunctionPtr. Returns what the handler returns.
int Rs232_Dispatch(int cmd, int p1, int p2, int p3);

// ---- The command table ------------------------------------------------------------

// A command handler gets (command byte, p1, p2, p3), writes its own reply (or
// none, for 0xCF) and returns 0 or a negative failure.
using SerialFunction = int (*)(int cmd, int p1, int p2, int p3);
constexpr int RS232_CMD_NUM = 256;
extern const std::array<SerialFunction, RS232_CMD_NUM> SerialFunctionPtr;

// The default entry: replies A0 cmd p1 p2 01 AF and does nothing else.
int Rs232_DefaultFun(int cmd, int p1, int p2, int p3);

// ---- Globals of the command handlers ------------------------------------------------

// Zoom commands also move the focus (initial 1); set by 0x11/0x13 (0) and
// 0x1D/0x1F (1) before they post.
extern std::atomic<int> ZommWithFocus;
// Panel keys locked (0x5D, the panel key-lock of the FPGA link, power-off).
extern std::atomic<int> KyeLockStat;
// Panel key test mode (0x59, service menu).
extern std::atomic<int> KeyPadDetectStart;
// Register selected for 0xFB (set by 0xFA).
extern uint8_t cRegID;
extern uint16_t wAddress;
// Key-tone frequency and length of the touch keys and the key lock (160, 5).
extern uint8_t cfreq;
extern uint8_t cdelay;

// Defective-pixel correction (0x57): threshold with its limits and the
// dark/light counts. The detection state DPCState and the entry count
// DFC_Pixel_Number are written by the video-event thread (control/hostmsg.h).
constexpr int BadPixelTHR_MIN = 32;
constexpr int BadPixelTHR_MAX = 255;
extern std::atomic<int> BadPixelCorNum;
extern std::atomic<int> Light_BP_LUT_NUM;
extern std::atomic<int> Dark_BP_LUT_NUM;

// Product code text; 0x45 answers its characters 3, 4 and 5.
inline constexpr char kRs232ProductCode[] = "QXR208";
