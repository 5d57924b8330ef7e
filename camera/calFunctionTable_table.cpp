// The function table as data: one row per function code with the handler of
// each machine state, turned into the constant 4000-slot FunctionTablePtr at
// compile time. A state list that is malformed, out of range or gives one
// slot twice does not compile.
#include "camera/audio.h"
#include "camera/calFunctionTable.h"
#include "camera/capture.h"
#include "camera/power.h"
#include "camera/zoom.h"
#include "core/settings_files.h"
#include "media/ExterControl.h"
#include "media/PlayBack.h"
#include "media/ServiceMenu.h"
#include "media/storage.h"
#include "osd/mainmenu.h"
#include "osd/mask.h"

#include <cstring>
#include <utility>

// ---- Keypad-name handlers -----------------------------------------------------------

constexpr std::array<KeyPadName, KEYPAD_KEY_NUM> KeyPadNames{{
    {"Power", "A", "KeyPadPowerFun"},
    {"Source", "B", "KeyPadSourceFun"},
    {"Source2", "C", "KeyPadSource2Fun"},
    {"Auto Tune", "D", "KeyPadAutoTuneFun"},
    {"AF", "E", "KeyPadAFFun"},
    {"Lamp", "F", "KeyPadLampFun"},
    {"Menu", "G", "KeyPadMenuFun"},
    {"Enter", "H", "KeyPadEnterFun"},
    {"Up", "I", "KeyPadUpFun"},
    {"Down", "J", "KeyPadDownFun"},
    {"Left", "K", "KeyPadLeftFun"},
    {"Right", "L", "KeyPadRightFun"},
    {"Rotate", "M", "KeyPadRotateFun"},
    {"Pan", "N", "KeyPadPanFun"},
    {"Freeze", "O", "KeyPadFreezeFun"},
    {"Capture", "P", "KeyPadCaptureFun"},
    {"Record", "Q", "KeyPadRecordFun"},
    {"MIC", "R", "KeyPadMICFun"},
    {"Projector On", "S", "KeyPadProjectorOnFun"},
    {"Projector Off", "T", "KeyPadProjectorOffFun"},
    {"Delete", "U", "KeyPadDeleteFun"},
    {"Mask", "V", "KeyPadMaskFun"},
    {"Playback", "W", "KeyPadPlaybackFun"},
    {"PIP", "X", "KeyPadPIPFun"},
}};

namespace {

// The task passes a handler only its three values and the constant 1, not the function code, so
// one shared function could not tell which panel key was pressed. Each instantiation therefore
// carries its KeyPadNames index as a template argument. p1, p2 and the fourth argument are dropped
// here; p3 is handed on with the index to KeyPadNameKey, which does the work.
template <int Key> int KeyPadNameFun(int, int, int p3, int) {
  return KeyPadNameKey(Key, p3);
}

// Expands the indices 0 to 23 into the addresses of KeyPadNameFun<0> to KeyPadNameFun<23>, in that
// order. Element k thus always acts on KeyPadNames[k], and reordering or inserting names moves the
// functions along with them. The length comes from KEYPAD_KEY_NUM, which has to grow together with
// the name list.
template <size_t... K>
constexpr std::array<FunctionHandler, KEYPAD_KEY_NUM> MakeKeyPadFuns(std::index_sequence<K...>) {
  return {&KeyPadNameFun<static_cast<int>(K)>...};
}
// Has to be constexpr because KeyPadRef reads it during compilation.
constexpr auto kKeyPadFuns = MakeKeyPadFuns(std::make_index_sequence<KEYPAD_KEY_NUM>{});

// ---- Row notation ---------------------------------------------------------------------

struct FunRef {
  // Goes into FunctionTablePtr and is what the task calls.
  FunctionHandler fn;
  // Goes into FunctionTableNames for the dump. It is also the "in use" mark: BuildTable takes a
  // null name as the end of a row's cells, so a reference to a real handler must have a name.
  const char *name;
};

// A handler and the machine states that hold it, e.g. "0-2, 5, 13-15".
struct FunCell {
  FunRef ref;
  // Read by StateMask while compiling; the finished table keeps the resulting slots and not this
  // text.
  const char *states;
};

// Rows 34 and 35 fill all six cells: zoom, OSD key, keypad name, pan, playback volume and the
// slide-show hint. A seventh cell in a row is one initializer too many and does not compile until
// this number is raised.
constexpr int kMaxCellsPerRow = 6;
struct FunRow {
  // Multiplied by 20 to find the first slot of the row, so it decides the position in the table;
  // the position of the row in the list does not. Cells that a row leaves out are
  // value-initialized, which gives them a null name.
  int code;
  FunCell cells[kMaxCellsPerRow];
};

// Takes the pointer and the text from the same token, so the name in the dump cannot drift from
// the function that is stored. The argument must be a plain function name with the FunctionHandler
// signature, since its spelling becomes the dump text.
#define H(fn)                                                                                      \
  FunRef {                                                                                         \
    &fn, #fn                                                                                       \
  }
// Names a panel key instead of a function. The keypad handlers are template instantiations, so
// turning their spelling into text as H does would not give the dump names listed in KeyPadNames.
#define KEYPAD(key) KeyPadRef(key)

// Compares two strings during compilation, where std::strcmp cannot be relied on. The loop stops
// at the first difference or at the end of a, and the final test is true only if both strings
// ended together. "Source" against "Source2" stops after six characters with the terminator facing
// '2' and gives false, so a key name is not mistaken for a longer one that starts with it.
constexpr bool SameText(const char *a, const char *b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Searches KeyPadNames from the front and pairs the function and dump name found at the same
// index. "Up" matches at k = 8 and gives kKeyPadFuns[8] with "KeyPadUpFun". Being consteval, the
// search costs nothing at run time. If two entries had the same name, the first would win.
consteval FunRef KeyPadRef(const char *key) {
  for (int k = 0; k < KEYPAD_KEY_NUM; ++k)
    if (SameText(KeyPadNames[k].name, key)) return {kKeyPadFuns[k], KeyPadNames[k].handler};
  // A throw reached in a constant evaluation is a compile error, so a misspelt key stops the build
  // and no exception exists at run time. The checks in StateMask and BuildTable work the same way.
  throw "unknown keypad key name";
}

// Bit s set for every state s of the list; malformed lists do not compile.
constexpr uint32_t StateMask(const char *list) {
  // One bit per state: 20 states fit in 32 bits. The list "0-2, 5" sets bits 0, 1, 2 and 5, which
  // is 1 + 2 + 4 + 32 = 39.
  uint32_t mask = 0;
  const char *p = list;
  // Reads one decimal number and leaves p on the first character after it; p is captured by
  // reference so that the main loop continues from there. At least one digit is required, so "5-"
  // or a second comma in a row is rejected instead of being read as 0.
  auto number = [&p]() {
    if (*p < '0' || *p > '9') throw "state number expected";
    int v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    return v;
  };
  while (*p) {
    const int first = number();
    // A single number is treated as a range of length one, so "5" and "5-5" mean the same and
    // share the loop below.
    int last = first;
    if (*p == '-') {
      ++p;
      last = number();
    }
    // Must come before the shifts: it keeps s at 19 or less and so inside the 32-bit mask. It also
    // rejects reversed ranges such as "8-6", which would otherwise set no bit and go unnoticed.
    if (first > last || last >= FUN_STATE_NUM) throw "state out of range";
    for (int s = first; s <= last; ++s) {
      // Catches overlap inside one list, for example "0-3, 2" at state 2. Overlap between two
      // cells of a row cannot be seen from here and is checked by BuildTable.
      if (mask & (1u << s)) throw "state listed twice in one cell";
      mask |= 1u << s;
    }
    if (*p == ',') {
      ++p;
      // Exactly one blank follows the comma. After it the loop expects a digit again, so a second
      // blank ends in the "state number expected" error.
      if (*p != ' ') throw "state list: ', ' expected";
      ++p;
    } else if (*p) {
      throw "state list: unexpected character";
    }
  }
  // A handler given without any state would otherwise vanish from the table without notice.
  if (mask == 0) throw "empty state list";
  return mask;
}

// ---- The table ------------------------------------------------------------------------
// Code: handler (machine states). A state not listed holds a null slot.
// Codes 93 and 149 have no handler in any state.
// clang-format off
constexpr FunRow kFunctionRows[] = {
    {0, {{H(PowerSeting), "0-16, 18, 19"}}},
    {1, {{H(SourceSelectFun), "0-2, 5-11, 13, 14"}, {H(SlideShowHintFun), "12"}, {H(StandbySourceFun), "18"}}},
    {2, {{H(AutoTuneFun), "0, 1, 5, 6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {3, {{H(LampFun), "0-2, 4-16, 19"}}},
    {4, {{H(StorageCapture), "0, 1, 4-6, 13-15"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {5, {{H(RecordFun), "0, 1, 4-6, 14, 15"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {6, {{H(KeyDeleteFun), "7-10"}, {H(SlideShowHintFun), "12"}}},
    {7, {{H(PhotoTextFun), "0, 1, 5, 6, 10, 14, 15"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {8, {{H(AutoFocusFun), "0-2, 5, 6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {9, {{H(RotationFun), "0, 1, 5, 6, 13-15"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {10, {{H(KeyMenuFun), "0-2, 5-10, 12, 14-17"}}},
    {11, {{H(KeyEnterFun), "2, 6-10, 12, 16"}, {H(KeypadTestLedFun), "17"}}},
    {12, {{H(ZoomFun), "0, 1, 4, 13-15"}, {H(KeyUpFun), "2, 6-8, 10, 16"}, {H(PanMoveUpFun), "5"}, {H(PlaybackVolumeUpFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {13, {{H(ZoomFun), "0, 1, 4, 13-15"}, {H(KeyDownFun), "2, 6-8, 10, 16"}, {H(PanMoveDownFun), "5"}, {H(PlaybackVolumeDownFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {14, {{H(KeyLeftFun), "2, 6-10, 12, 16"}, {H(BrightMinu), "0, 1, 4, 13-15"}, {H(PanMoveLeftFun), "5"}}},
    {15, {{H(KeyRightFun), "2, 6-10, 12, 16"}, {H(BrightPlus), "0, 1, 4, 13-15"}, {H(PanMoveRightFun), "5"}}},
    {16, {{H(BrightPlus), "0-2, 4-6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {17, {{H(BrightMinu), "0-2, 4-6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {18, {{H(ImageModeFun), "0, 1, 5, 6, 10, 13-15"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {19, {{H(FreezeFun), "0, 1, 5, 6, 10, 11, 14, 15"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {20, {{H(PanFun), "0, 5, 6, 14, 15"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {21, {{H(ImageModeFun), "0, 1, 5, 6, 10, 13-15"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {22, {{H(Thumb_Open16), "0, 1, 5, 6, 9, 11, 14, 15"}, {H(Thumb_Open12), "10"}, {H(SlideShowHintFun), "12"}}},
    {23, {{H(Thumb_Open12), "0, 1, 5-7, 11, 14, 15"}, {H(Thumb_LiveToggle), "9, 10"}, {H(Thumb_Open16), "8"}, {H(SlideShowHintFun), "12"}}},
    {24, {{H(SlideShowFun), "0, 1, 5-12, 14, 15"}}},
    {25, {{H(MaskFun), "0, 2, 9, 11, 14, 15"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {26, {{H(PowerSeting), "0-16, 18, 19"}, {KEYPAD("Power"), "17"}}},
    {27, {{H(SourceSelectFun), "0-2, 5-11, 13, 14"}, {KEYPAD("Source"), "3, 17"}, {H(SlideShowHintFun), "12"}, {H(StandbySourceFun), "18"}}},
    {28, {{KEYPAD("Source2"), "3, 17"}}},
    {29, {{H(AutoTuneFun), "0, 1, 5, 6, 10, 13-15, 19"}, {KEYPAD("Auto Tune"), "3, 17"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {30, {{H(AutoFocusFun), "0, 2, 4-6, 10, 13-15, 19"}, {KEYPAD("AF"), "3, 17"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {31, {{H(LampFun), "0-2, 4-16, 19"}, {KEYPAD("Lamp"), "3, 17"}}},
    {32, {{H(KeyMenuFun), "0-2, 5-10, 12, 14-16, 19"}, {KEYPAD("Menu"), "3, 17"}}},
    {33, {{H(KeyEnterFun), "2, 3, 6-10, 12, 16"}, {KEYPAD("Enter"), "17"}}},
    {34, {{H(ZoomFun), "0, 1, 4, 13-15"}, {H(KeyUpFun), "2, 6-8, 10, 16"}, {KEYPAD("Up"), "3, 17"}, {H(PanMoveUpFun), "5"}, {H(PlaybackVolumeUpFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {35, {{H(ZoomFun), "0, 1, 4, 13-15"}, {H(KeyDownFun), "2, 6-8, 10, 16"}, {KEYPAD("Down"), "3, 17"}, {H(PanMoveDownFun), "5"}, {H(PlaybackVolumeDownFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {36, {{H(KeyLeftFun), "2, 6-10, 12, 16"}, {H(BrightMinu), "0, 1, 4, 13-15"}, {KEYPAD("Left"), "3, 17"}, {H(PanMoveLeftFun), "5"}}},
    {37, {{H(KeyRightFun), "2, 6-10, 12, 16"}, {H(BrightPlus), "0, 1, 4, 13-15"}, {KEYPAD("Right"), "3, 17"}, {H(PanMoveRightFun), "5"}}},
    {38, {{H(RotationFun), "0-2, 5, 6, 13-15"}, {KEYPAD("Rotate"), "3, 17"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {39, {{H(PanFun), "0, 5, 6, 14, 15"}, {KEYPAD("Pan"), "3, 17"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {40, {{H(FreezeFun), "0, 1, 5, 6, 10, 11, 14, 15"}, {KEYPAD("Freeze"), "3, 17"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {41, {{H(StorageCapture), "0, 1, 4-6, 13-15"}, {H(KeyDeleteFun), "7-10"}, {KEYPAD("Capture"), "3, 17"}, {H(SlideShowHintFun), "12"}}},
    {42, {{H(RecordFun), "0, 1, 4-6, 14, 15"}, {KEYPAD("Record"), "3, 17"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {43, {{H(MicFun), "0-2, 4-12, 14, 15"}, {KEYPAD("MIC"), "3, 17"}}},
    {44, {{KEYPAD("Projector On"), "3, 17"}}},
    {45, {{KEYPAD("Projector Off"), "3, 17"}}},
    {46, {{H(KeyDeleteFun), "7-10"}, {KEYPAD("Delete"), "3, 17"}, {H(SlideShowHintFun), "12"}}},
    {47, {{H(MaskFun), "0, 2, 9, 11, 14, 15"}, {KEYPAD("Mask"), "3, 17"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {48, {{H(Thumb_Open16), "0, 1, 5, 6, 9, 11, 14, 15"}, {KEYPAD("Playback"), "3, 17"}, {H(Thumb_Open12), "10"}}},
    {49, {{H(Thumb_Open12), "0, 1, 5-7, 11, 14, 15"}, {KEYPAD("PIP"), "3, 17"}, {H(Thumb_LiveToggle), "9, 10"}, {H(Thumb_Open16), "8"}, {H(SlideShowHintFun), "12"}}},
    {50, {{H(AutoFocusFun), "6"}}},
    {51, {{H(FocusMinuFun), "6"}}},
    {52, {{H(FocusPlusFun), "6"}}},
    {53, {{H(BrightMinu), "6"}}},
    {54, {{H(BrightPlus), "6"}}},
    {55, {{H(RotationFun), "6"}}},
    {56, {{H(ImageModeFun), "6"}}},
    {57, {{H(PhotoTextFun), "6"}}},
    {58, {{H(Thumb_Open16), "6"}}},
    {59, {{H(Thumb_Open12), "6"}}},
    {60, {{H(MaskFun), "6"}}},
    {61, {{H(NightVisionFun), "6"}}},
    {62, {{H(SlideShowFun), "6, 12"}}},
    {63, {{H(NoOperationFun), "6"}}},
    {64, {{H(SlideShowDelayFun), "6"}}},
    {65, {{H(CopyToUsbFun), "6"}}},
    {66, {{H(DeleteAllFun), "6"}}},
    {67, {{H(FormatFun), "6"}}},
    {68, {{H(LanguageFun), "6"}}},
    {69, {{H(NoOperationFun), "6"}}},
    {70, {{H(ImageQualityFun), "6"}}},
    {71, {{H(CaptureActionFun), "6"}}},
    {72, {{H(CaptureModeFun), "6"}}},
    {73, {{H(CaptureTimeFun), "6"}}},
    {74, {{H(CaptureIntervalFun), "6"}}},
    {75, {{H(NoOperationFun), "6"}}},
    {76, {{H(LampFun), "6"}}},
    {77, {{H(AutoExposureFun), "6"}}},
    {78, {{H(AutoTuneFun), "6"}}},
    {79, {{H(AutoTuneFun), "6"}}},
    {80, {{H(DigitalZoomFun), "6"}}},
    {81, {{H(ProjectorTypeFun), "6"}}},
    {82, {{H(SourceSelectFun), "6"}}},
    {83, {{H(SetAudVolume), "6"}}},
    {84, {{H(AutoEraseFun), "6"}}},
    {85, {{H(LockDownFun), "6"}}},
    {86, {{H(PresetFun), "6"}}},
    {87, {{H(PresetFun), "6"}}},
    {88, {{H(PresetFun), "6"}}},
    {89, {{H(AcFrequencyFun), "6"}}},
    {90, {{H(PowerSeting), "0-16, 18, 19"}}},
    {91, {{H(NoOperationFun), "0, 5, 6, 11, 14-16"}}},
    {92, {{H(SourceSelectFun), "0-2, 5-11, 13, 14"}, {H(SlideShowHintFun), "12"}, {H(StandbySourceFun), "18"}}},
    {94, {{H(KeyMenuFun), "0-2, 5-10, 12, 14-17"}}},
    {95, {{H(KeyEnterFun), "2, 6-10, 12, 16"}, {H(KeypadTestLedFun), "17"}}},
    {96, {{H(KeyUpFun), "2, 6-8, 10, 16"}, {H(PanMoveUpFun), "5"}, {H(PlaybackVolumeUpFun), "9"}}},
    {97, {{H(KeyDownFun), "2, 6-8, 10, 16"}, {H(PanMoveDownFun), "5"}, {H(PlaybackVolumeDownFun), "9"}}},
    {98, {{H(KeyLeftFun), "2, 6-10, 12, 16"}, {H(PanMoveLeftFun), "5"}}},
    {99, {{H(KeyRightFun), "2, 6-10, 12, 16"}, {H(PanMoveRightFun), "5"}}},
    {100, {{H(LampFun), "0-2, 4-16, 19"}}},
    {101, {{H(AutoTuneFun), "0, 1, 5, 6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {102, {{H(AutoFocusFun), "0-2, 4-6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {103, {{H(PhotoTextFun), "0, 1, 5, 6, 10, 13-15"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {104, {{H(FocusPlusFun), "0-2, 4-6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {105, {{H(FocusMinuFun), "0-2, 4-6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {106, {{H(FocusPositionFun), "0, 1, 4-6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {107, {{H(ZoomFun), "0, 1, 4, 6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {108, {{H(ZoomPositionFun), "0, 1, 4-6, 13-15, 19"}}},
    {109, {{H(BrightPlus), "0-2, 4-6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {110, {{H(BrightMinu), "0-2, 4-6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {111, {{H(AutoExposureFun), "0-2, 4-6, 10, 13-15, 19"}}},
    {112, {{H(StorageCapture), "0, 1, 4-6, 13-15"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {113, {{H(RecordFun), "0, 1, 4-6, 14, 15"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {114, {{H(PanFun), "0, 5, 6, 14, 15"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {115, {{H(FreezeFun), "0, 1, 5, 6, 10, 11, 14, 15"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {116, {{H(ImageModeFun), "0, 1, 5, 6, 10, 13-15"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {117, {{H(KeyDeleteFun), "7-10"}}},
    {118, {{H(SlideShowFun), "0, 1, 5-12, 14, 15"}}},
    {119, {{H(NoOperationFun), "0, 5-11, 14, 15"}}},
    {120, {{H(Thumb_Open12), "0, 1, 5-7, 11, 14, 15"}, {H(Thumb_LiveToggle), "9, 10"}, {H(Thumb_Open16), "8"}, {H(SlideShowHintFun), "12"}}},
    {121, {{H(ImageModeFun), "0, 5, 6, 10, 13-15"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {122, {{H(RotationFun), "0-2, 5, 6, 13-15"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {123, {{H(PresetFun), "0, 1, 5, 6, 11, 14, 15"}}},
    {124, {{H(Thumb_Open16), "0, 1, 5, 6, 9, 11, 14, 15"}, {H(Thumb_Open12), "10"}, {H(SlideShowHintFun), "12"}}},
    {125, {{H(PowerSeting), "0-19"}}},
    {126, {{H(AutoExposureFun), "0-2, 4-6, 10, 13-15, 19"}}},
    {127, {{H(ZoomPositionFun), "0, 1, 5, 6, 13-15, 19"}}},
    {128, {{H(AutoTuneFun), "0, 1, 5, 6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {129, {{H(AutoFocusFun), "0-2, 5, 6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {130, {{H(RotationFun), "0-2, 5, 6, 13-15"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {131, {{H(StorageCapture), "0, 1, 4-6, 13-15"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {132, {{H(RecordFun), "0, 1, 4-6, 14, 15"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {133, {{H(LampFun), "0-2, 4-16, 19"}}},
    {134, {{H(SlideShowFun), "0, 1, 5-12, 14, 15"}}},
    {135, {{H(FreezeFun), "0, 1, 5, 6, 10, 11, 14, 15"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {136, {{H(PowerSeting), "0-19"}}},
    {137, {{H(Thumb_Open16), "0, 1, 5, 6, 9, 11, 14, 15, 19"}, {H(Thumb_Open12), "10"}}},
    {138, {{H(Thumb_Open12), "0, 1, 5-7, 11, 14, 15, 19"}, {H(Thumb_LiveToggle), "9, 10"}, {H(Thumb_Open16), "8"}, {H(SlideShowHintFun), "12"}}},
    {139, {{H(MaskFun), "0, 2, 11, 14, 15, 19"}, {H(LiveViewHintFun), "10"}}},
    {140, {{H(PlaybackStepFun), "7-10"}}},
    {141, {{H(SourceSelectFun), "0-2, 5-11, 13, 14, 19"}, {H(SlideShowHintFun), "12"}, {H(StandbySourceFun), "18"}}},
    {142, {{H(Thumb_Open16), "0, 5, 6, 11, 14, 15, 19"}, {H(SourceSelectFun), "7, 9, 13"}, {H(KeyMenuFun), "10"}}},
    {143, {{H(KeyMenuFun), "0-2, 5-10, 12, 14-17, 19"}}},
    {144, {{H(KeyEnterFun), "2, 6-10, 12, 16"}, {H(KeypadTestLedFun), "17"}}},
    {145, {{H(KeyUpFun), "2, 6-8, 10, 16"}, {H(PanMoveUpFun), "5"}, {H(PlaybackVolumeUpFun), "9"}}},
    {146, {{H(KeyDownFun), "2, 6-8, 10, 16"}, {H(PanMoveDownFun), "5"}, {H(PlaybackVolumeDownFun), "9"}}},
    {147, {{H(KeyLeftFun), "2, 6-10, 12, 16"}, {H(PanMoveLeftFun), "5"}}},
    {148, {{H(KeyRightFun), "2, 6-10, 12, 16"}, {H(PanMoveRightFun), "5"}}},
    {150, {{H(CopyToUsbFun), "0-2, 5, 6, 11, 13-15, 19"}}},
    {151, {{H(FormatFun), "0-2, 5, 6, 11, 13-15, 19"}}},
    {152, {{H(NoOperationFun), "0, 5, 6, 11, 14, 15, 19"}}},
    {153, {{H(NoOperationFun), "0, 5-12, 14, 15, 19"}}},
    {154, {{H(LampFun), "0-2, 4-16, 19"}}},
    {155, {{H(LogoSelectFun), "0-2, 5-11, 13-16, 19"}}},
    {156, {{H(LogoTimeFun), "0-2, 5-11, 13-16, 19"}}},
    {157, {{H(CaptureModeFun), "0-2, 5-11, 13-16, 19"}}},
    {158, {{H(CaptureActionFun), "0-2, 5-11, 13-16, 19"}}},
    {159, {{H(CaptureTimeFun), "0-2, 5-11, 13-16, 19"}}},
    {160, {{H(CaptureIntervalFun), "0-2, 5-11, 13-16, 19"}}},
    {161, {{H(StorageCapture), "0, 1, 4-6, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {162, {{H(RecordFun), "0, 1, 4-6, 14, 15, 19"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {163, {{H(NoOperationFun), "10"}}},
    {164, {{H(PanFun), "0, 5, 6, 14, 15, 19"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {165, {{H(KeyDeleteFun), "7-10"}}},
    {166, {{H(DeleteAllFun), "0-2, 5-11, 14, 15, 19"}}},
    {167, {{H(AutoEraseFun), "0-2, 5-11, 13-16, 19"}}},
    {168, {{H(FreezeFun), "0, 1, 5, 6, 10, 11, 14, 15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {169, {{H(AutoFocusFun), "0-2, 4-6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {170, {{H(ZoomMoveFun), "0-2, 4-6, 10, 13-15, 19"}}},
    {171, {{H(MicFun), "0-2, 4-12, 14-16, 19"}}},
    {172, {{H(SetAudVolume), "0-2, 4-16, 19"}}},
    {173, {{H(RotationFun), "0-2, 5, 6, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(LiveViewHintFun), "10"}, {H(SlideShowHintFun), "12"}}},
    {174, {{H(AutoTuneFun), "0, 1, 5, 6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {175, {{H(LanguageFun), "0-2, 5, 6, 9-11, 14, 15, 19"}}},
    {176, {{H(BrightnessStepFun), "0-2, 4-6, 10, 13-15, 19"}}},
    {177, {{H(DigitalZoomFun), "0-2, 4-11, 13-15, 19"}}},
    {178, {{H(DigitalZoomLimitFun), "0-2, 4-11, 13-15, 19"}}},
    {179, {{H(NoOperationFun), "0, 1, 4-6, 13-15, 19"}}},
    {180, {{H(DigitalZoomStepFun), "0-2, 5, 6, 13-15, 19"}}},
    {181, {{H(ZoomToFun), "0-2, 4-6, 10, 13-15, 19"}}},
    {182, {{H(ZoomPositionFun), "0, 1, 5, 6, 13-15, 19"}}},
    {183, {{H(FocusMoveFun), "0-2, 4-6, 10, 13-15, 19"}}},
    {184, {{H(FocusStopFun), "0-2, 4-6, 10, 13-15, 19"}}},
    {185, {{H(FocusPositionFun), "0-2, 4-6, 10, 13-15, 19"}}},
    {186, {{H(AutoExposureFun), "0-2, 4-6, 10, 13-15, 19"}}},
    {187, {{H(Thumb_PageKey), "7, 8"}}},
    {188, {{H(FirmWareOSD), "0, 6, 14-16, 19"}}},
    {189, {{H(ImageModeFun), "0-2, 5, 6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {190, {{H(PhotoTextFun), "0-2, 5, 6, 10, 13-15, 19"}, {H(FileViewHintFun), "9"}, {H(SlideShowHintFun), "12"}}},
    {191, {{H(NightVisionFun), "0-2, 5, 6, 10, 14, 15, 19"}}},
    {192, {{H(SlideShowFun), "0, 1, 5-12, 14, 15, 19"}}},
    {193, {{H(NoOperationFun), "0, 1, 5-11, 14, 15, 19"}}},
    {194, {{H(SlideShowDelayFun), "0, 1, 5-11, 14, 15, 19"}}},
    {195, {{H(ImageQualityFun), "0-2, 5-11, 14, 15, 19"}}},
    {196, {{H(PresetFun), "0, 1, 5, 6, 11, 14, 15, 19"}}},
    {197, {{H(ProjectorTypeFun), "0, 5, 6, 10, 14, 15, 19"}}},
    {198, {{H(NoOperationFun), "0, 5-11, 14, 15, 19"}}},
    {199, {{H(ErrorCodeFun), "0, 14, 15, 19"}}},
};
// clang-format on
#undef H
#undef KEYPAD

// Two parallel arrays with the same index, code * 20 + state. The empty braces set all 4000
// entries to null, which is what makes a state not listed in kFunctionRows an unavailable one.
struct BuiltTable {
  std::array<FunctionHandler, FUN_TABLE_SIZE> fn{};
  std::array<const char *, FUN_TABLE_SIZE> name{};
};

// Turns the sparse rows into the full table: each cell's list becomes a mask, and each set bit
// fills one slot. For example, row 96 lists PanMoveUpFun for state 5, so it lands in slot 96 * 20
// + 5 = 1925. As every slot may be filled once only, the order of the cells within a row has no
// effect on the result.
constexpr BuiltTable BuildTable() {
  BuiltTable t;
  // Starts below the lowest code so that code 0 passes the ascending test.
  int previous = -1;
  for (const FunRow &row : kFunctionRows) {
    // Strictly ascending order also rules out two rows with the same code and any negative code,
    // while gaps such as 92 to 94 are allowed. The upper limit keeps the highest slot at 199 * 20
    // + 19 = 3999, the last element of the arrays.
    if (row.code <= previous || row.code >= FUN_CODE_NUM)
      throw "rows must be in ascending code order";
    previous = row.code;
    for (const FunCell &cell : row.cells) {
      // Cells are filled from the left, so the first one without a name ends the row. Going on
      // would hand the null state list of an unused cell to StateMask.
      if (cell.ref.name == nullptr) break;
      const uint32_t mask = StateMask(cell.states);
      for (int s = 0; s < FUN_STATE_NUM; ++s) {
        if (!(mask & (1u << s))) continue;
        const size_t slot = static_cast<size_t>(row.code * FUN_STATE_NUM + s);
        // Refuses two handlers for the same code and state. Adding state 9 to AutoTuneFun in row
        // 2, for instance, would collide with FileViewHintFun at slot 2 * 20 + 9 = 49 and stop the
        // build, instead of letting the later cell win silently.
        if (t.name[slot] != nullptr) throw "slot given twice";
        // Function and name are written together, so both arrays are null in the same slots and
        // the dump shows what is stored for dispatch.
        t.fn[slot] = cell.ref.fn;
        t.name[slot] = cell.ref.name;
      }
    }
  }
  return t;
}

// Declaring it constexpr forces BuildTable to run in the compiler. That turns its throws into
// build errors and leaves no start-up step during which the table could be seen half filled.
constexpr BuiltTable kBuilt = BuildTable();

// Looks at the built slots and not at the rows, so it tests the result that the rest of the
// program gets.
constexpr bool RowEmpty(int code) {
  for (int s = 0; s < FUN_STATE_NUM; ++s)
    if (kBuilt.name[static_cast<size_t>(code * FUN_STATE_NUM + s)] != nullptr) return false;
  return true;
}
// 200 codes less two gives 198. Since BuildTable accepts only distinct codes from 0 to 199, this
// count and the next check together show that no other code lost its row. Giving 93 or 149 a
// handler means changing both assertions as well as the table.
static_assert(std::size(kFunctionRows) == 198, "every code but 93 and 149 has a row");
static_assert(RowEmpty(93) && RowEmpty(149));

} // namespace

// A constexpr variable at namespace scope would normally be private to its source file. The extern
// declaration in calFunctionTable.h, seen first, gives this one and FunctionTableNames external
// linkage, so that header must stay included here.
constexpr std::array<FunctionHandler, FUN_TABLE_SIZE> FunctionTablePtr = kBuilt.fn;
constexpr std::array<const char *, FUN_TABLE_SIZE> FunctionTableNames = kBuilt.name;

// Walks the table by code and then by state, so the output order is fixed and two dumps can be
// compared line by line. Code 0 begins with "0 0 PowerSeting" and gives 19 lines, because its
// state 17 is null. The stream must be open for writing; it is flushed but stays open and belongs
// to the caller.
int FUN_Table_Dump(FILE *out) {
  int lines = 0;
  for (int code = 0; code < FUN_CODE_NUM; ++code) {
    for (int state = 0; state < FUN_STATE_NUM; ++state) {
      const char *name = FunctionTableNames[static_cast<size_t>(code * FUN_STATE_NUM + state)];
      // Tests the name, which is null exactly where the handler is null, so the skipped slots are
      // the ones without a handler.
      if (name == nullptr) continue;
      std::fprintf(out, "%d %d %s\n", code, state, name);
      ++lines;
    }
  }
  // Pushes the text out of the stdio buffer before returning, so the caller can read the result
  // without closing the stream.
  std::fflush(out);
  return lines;
}
