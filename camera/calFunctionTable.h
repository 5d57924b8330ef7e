// Key function table: every key, menu row, host and RS-232 command becomes a
// function code (0..199) with three 8-bit values, posted to one task that
// runs the handler stored at [code][machine state] of FunctionTablePtr.
// Also the machine state, the 200 ms key-repeat guard and the small handlers
// that live beside the table (OSD navigation, keypad names, key hints,
// simple settings).
#pragma once

#include "core/osa.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Function codes, states, handlers ---------------------------------------

constexpr int FUN_CODE_NUM = 200;
constexpr int FUN_STATE_NUM = 20;
constexpr int FUN_TABLE_SIZE = FUN_CODE_NUM * FUN_STATE_NUM;

// Machine states.
constexpr int MACHINE_LIVE = 0;         // live picture, nothing open
constexpr int MACHINE_ANNOTATION = 1;   // PaintMainWin
constexpr int MACHINE_MASK = 2;         // MaskModeStart
constexpr int MACHINE_PASSWORD = 3;     // PassWordHandel
constexpr int MACHINE_RECORDING = 4;    // DisplayMode 7
constexpr int MACHINE_PAN = 5;          // PanMode
constexpr int MACHINE_MENU = 6;         // menu, message box, date/time or Ethernet page
constexpr int MACHINE_THUMB16 = 7;      // DisplayMode 1
constexpr int MACHINE_THUMB12 = 8;      // DisplayMode 2
constexpr int MACHINE_FILE = 9;         // DisplayMode 3
constexpr int MACHINE_FILE_LIVE = 10;   // DisplayMode 4
constexpr int MACHINE_FROZEN = 11;      // freezeOn
constexpr int MACHINE_SLIDESHOW = 12;   // DisplayMode 6
constexpr int MACHINE_EXTERNAL = 13;    // videoSource != 0
constexpr int MACHINE_LIVE_OUT7 = 14;   // live picture while outputResolution is 7
constexpr int MACHINE_SERVICE = 16;     // service menu or firmware-update page
constexpr int MACHINE_KEYPAD_TEST = 17; // KeyPadDetectStart
constexpr int MACHINE_STANDBY = 18;     // DisplayMode 8

// A handler gets (p1, p2, p3, 1): the three values cut to 8 bits and the
// constant 1. It reports its own outcome with Rs232_ReportResult; the return
// value is not used by the task.
using FunctionHandler = int (*)(int p1, int p2, int p3, int p4);

// Parameter block of a function event (message id = function code, flags 4:
// the block is freed with the message).
struct FUN_EventPrm {
  int32_t reserved; // not used
  int32_t p1;
  int32_t p2;
  int32_t p3;
};
static_assert(sizeof(FUN_EventPrm) == 16);
static_assert(offsetof(FUN_EventPrm, reserved) == 0);
static_assert(offsetof(FUN_EventPrm, p1) == 4);
static_assert(offsetof(FUN_EventPrm, p2) == 8);
static_assert(offsetof(FUN_EventPrm, p3) == 12);

// The table, row by row: the slot of (code, state) is code * 20 + state.
// Constant, complete at start; a null slot = code not available in that state.
extern const std::array<FunctionHandler, FUN_TABLE_SIZE> FunctionTablePtr;
// Name of the handler in each slot (nullptr for a null slot).
extern const std::array<const char *, FUN_TABLE_SIZE> FunctionTableNames;

// Slot lookup; nullptr for codes or states out of range.
FunctionHandler FUN_Table_Slot(int code, int state);

// ---- Entry points ------------------------------------------------------------

// The only way to request an operation, from any thread. Does not wait for
// the handler; its outcome arrives later through the result report. Refusals
// are reported here with 4 (blocking flags, message box, not a function code)
// and events dropped while a thumbnail page is built are answered 0.
// Returns 0 when the event was queued or answered here (also before start-up
// has finished, when nothing happens at all), -1 when it was refused or lost.
// While continuous capture runs, a power code first stops it and waits up to
// 5 s for the running handler.
int FUN_Table_Post(int code, int p1, int p2, int p3);

// Current machine state 0..19; writes the copy in the settings record
// (machineState) except for state 13.
int GetMachineStatus();

// MachineStatus = 18, creates the event mailbox and the four threads
// (task, repeat-guard clock, the two value threads of the zoom unit). Returns 0.
int FUN_Table_Init();

// Thread bodies (never return).
void *FUN_Table_SPEC_Main(void *arg);
void *FUN_Clock_SPEC_Main(void *arg);

// Prints every non-null slot as "code state handler", one per line.
// Returns the number of lines written.
int FUN_Table_Dump(FILE *out);

// Test and benchmark support: when a hook is set, the task calls it in place
// of the handler it dispatches (with every rule of the task applied as for
// the handler itself). nullptr restores normal dispatch.
using FUN_DispatchHook = void (*)(int code, int state, FunctionHandler handler, int p1, int p2,
                                  int p3);
void FUN_Table_SetDispatchHook(FUN_DispatchHook hook);

// ---- Task globals --------------------------------------------------------------

extern std::atomic<int32_t> MachineStatus; // state of the event being dispatched
extern std::atomic<int32_t> KeyEnable;     // 1 = the next guarded key may run
extern uint32_t FunKeyCurTime;             // under KeyMutexid: ms a handler last cleared KeyEnable
extern std::atomic<int32_t> FunctionExecute;           // 1 while a handler runs
extern std::atomic<int32_t> gKorvexLastDoingCommandID; // last code offered to FUN_Table_Post
extern std::atomic<int32_t> gKorvexLastFinshCommandID; // last code actually posted
extern std::atomic<int32_t> ZommStopflag; // zoom release posted; read by the zoom loops
extern std::atomic<int32_t> FoucsSum;     // repeat counter of the focus keys

extern OSA_MbxHndl FUN_Table_Mbx_Handel;
extern OSA_ThrHndl FUN_Talbe_tsk_handel;
extern OSA_ThrHndl FUN_Clock_tsk_handel;
extern OSA_ThrHndl FUN_USBTimer_tsk_handel;
extern OSA_ThrHndl FUN_USBRefresh_tsk_handel;
extern OSA_FlgHndl KeyClockFlg;
extern OSA_MutexHndl KeyMutexid;

// ---- Handlers that live beside the table ----------------------------------------

// OSD navigation keys: p3 = 0 sends the key, p3 != 0 the release (8).
int KeyEnterFun(int p1, int p2, int p3, int p4);
int KeyUpFun(int p1, int p2, int p3, int p4);
int KeyDownFun(int p1, int p2, int p3, int p4);
int KeyLeftFun(int p1, int p2, int p3, int p4);
int KeyRightFun(int p1, int p2, int p3, int p4);
int KeyMenuFun(int p1, int p2, int p3, int p4);
int KeyDeleteFun(int p1, int p2, int p3, int p4);

// Key hints shown instead of an operation.
int SlideShowHintFun(int p1, int p2, int p3, int p4);
int FileViewHintFun(int p1, int p2, int p3, int p4);
int LiveViewHintFun(int p1, int p2, int p3, int p4);

// Returns at once and reports nothing.
int NoOperationFun(int p1, int p2, int p3, int p4);

// Simple settings.
int LockDownFun(int p1, int p2, int p3, int p4);
int AutoEraseFun(int p1, int p2, int p3, int p4);
int LogoSelectFun(int p1, int p2, int p3, int p4);
int LogoTimeFun(int p1, int p2, int p3, int p4);
int ProjectorTypeFun(int p1, int p2, int p3, int p4);

// Keypad-name handlers (password entry and keypad test): one per panel key.
struct KeyPadName {
  const char *name;    // shown by the keypad test
  const char *letter;  // typed into the password
  const char *handler; // handler name in the table dump
};
constexpr int KEYPAD_KEY_NUM = 24;
extern const std::array<KeyPadName, KEYPAD_KEY_NUM> KeyPadNames;
// Shared body of the keypad-name handlers: key is the index in KeyPadNames.
int KeyPadNameKey(int key, int p3);
