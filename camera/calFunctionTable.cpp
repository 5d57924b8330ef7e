#include "camera/calFunctionTable.h"

#include "core/pending.h"

int32_t MachineStatus = 18;
int32_t KeyEnable = 1;
uint32_t FunKeyCurTime = 0;
volatile int32_t FunctionExecute = 0;
int32_t gKorvexLastDoingCommandID = 0;
int32_t gKorvexLastFinshCommandID = 0;
volatile int32_t ZommStopflag = 0;
int32_t FoucsSum = 0;

OSA_MbxHndl FUN_Table_Mbx_Handel;
OSA_ThrHndl FUN_Talbe_tsk_handel;
OSA_ThrHndl FUN_Clock_tsk_handel;
OSA_ThrHndl FUN_USBTimer_tsk_handel;
OSA_ThrHndl FUN_USBRefresh_tsk_handel;
OSA_FlgHndl KeyClockFlg;
OSA_MutexHndl KeyMutexid;

const std::array<FunctionHandler, FUN_TABLE_SIZE> FunctionTablePtr{};
const std::array<const char *, FUN_TABLE_SIZE> FunctionTableNames{};

const std::array<KeyPadName, KEYPAD_KEY_NUM> KeyPadNames{{
    {"Power", "A"},  {"Source", "B"}, {"Source2", "C"},      {"Auto Tune", "D"},
    {"AF", "E"},     {"Lamp", "F"},   {"Menu", "G"},         {"Enter", "H"},
    {"Up", "I"},     {"Down", "J"},   {"Left", "K"},         {"Right", "L"},
    {"Rotate", "M"}, {"Pan", "N"},    {"Freeze", "O"},       {"Capture", "P"},
    {"Record", "Q"}, {"MIC", "R"},    {"Projector On", "S"}, {"Projector Off", "T"},
    {"Delete", "U"}, {"Mask", "V"},   {"Playback", "W"},     {"PIP", "X"},
}};

FunctionHandler FUN_Table_Slot(int code, int state) {
  if (code < 0 || code >= FUN_CODE_NUM || state < 0 || state >= FUN_STATE_NUM) return nullptr;
  return FunctionTablePtr[static_cast<size_t>(code * FUN_STATE_NUM + state)];
}

int FUN_Table_Post(int, int, int, int) {
  KORVEX_PENDING("function table posting");
  return 0;
}

int GetMachineStatus() {
  KORVEX_PENDING("machine state");
  return 0;
}

int FUN_Table_Init() {
  KORVEX_PENDING("function table task");
  return 0;
}

void *FUN_Table_SPEC_Main(void *) {
  KORVEX_PENDING("function table task");
  return nullptr;
}

void *FUN_Clock_SPEC_Main(void *) {
  KORVEX_PENDING("key repeat guard");
  return nullptr;
}

int FUN_Table_Dump(FILE *) {
  KORVEX_PENDING("function table dump");
  return -1000;
}

#define KVX_PENDING_HANDLER(name, what)                                                            \
  int name(int, int, int, int) {                                                                   \
    KORVEX_PENDING(what);                                                                          \
    return -1000;                                                                                  \
  }
KVX_PENDING_HANDLER(KeyEnterFun, "OSD Enter key")
KVX_PENDING_HANDLER(KeyUpFun, "OSD Up key")
KVX_PENDING_HANDLER(KeyDownFun, "OSD Down key")
KVX_PENDING_HANDLER(KeyLeftFun, "OSD Left key")
KVX_PENDING_HANDLER(KeyRightFun, "OSD Right key")
KVX_PENDING_HANDLER(KeyMenuFun, "OSD Menu key")
KVX_PENDING_HANDLER(KeyDeleteFun, "OSD Delete key")
KVX_PENDING_HANDLER(SlideShowHintFun, "slide show key hint")
KVX_PENDING_HANDLER(FileViewHintFun, "file view key hint")
KVX_PENDING_HANDLER(LiveViewHintFun, "live view key hint")
KVX_PENDING_HANDLER(NoOperationFun, "no operation")
KVX_PENDING_HANDLER(LockDownFun, "password lock setting")
KVX_PENDING_HANDLER(AutoEraseFun, "auto erase setting")
KVX_PENDING_HANDLER(LogoSelectFun, "logo selection")
KVX_PENDING_HANDLER(LogoTimeFun, "logo time")
KVX_PENDING_HANDLER(ProjectorTypeFun, "projector type")

int KeyPadNameKey(int, int) {
  KORVEX_PENDING("keypad names");
  return -1000;
}
