/*
 * Exchanges six-byte frames with the FPGA over a serial line and turns what arrives into
 * function-table posts. A forked reader process collects bytes in its SIGIO handler and passes
 * them through a message queue to the framing thread, which rebuilds the frames and either stores
 * replies in shared variables or posts a code. Touch keys take one step more: their frame sets a
 * bit in FpgaKeyEvent, and the keypad thread times the press before it posts. Transmissions go out
 * directly from the calling thread, which opens the port anew for each frame. FpgaLinkStart has to
 * create the key objects before the threads that use them.
 */
#include "camera/fpga_link.h"

#include "camera/calFunctionTable.h"
#include "camera/capture.h"
#include "camera/zoom.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "media/PlayBack.h"
#include "osd/gui.h"
#include "osd/mask.h"
#include "platform/paths.h"
#include "platform/serial.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Used in both directions: the senders open it through plat::SerialPort, the reader process
// through plat::Path.
constexpr const char *kFpgaDevice = "/dev/tts/0";

// Opens the link as every transmission does: read/write, non-blocking and
// without becoming the controlling terminal, then back to blocking writes.
plat::SerialPort OpenFpgaLine() {
  // O_NONBLOCK keeps the open itself from waiting for a carrier signal on the line.
  plat::SerialPort port(kFpgaDevice, O_RDWR | O_NONBLOCK | O_NOCTTY);
  // With blocking restored, a write waits for room in the output buffer instead of failing with
  // EAGAIN.
  if (port.ok()) plat::SerialSetBlocking(port.get(), true);
  return port;
}

} // namespace

// Wraps the command and its three arguments between a start and an end byte. The end follows the
// same rule as received frames, start ^ 0x0F: 0xC1 ^ 0x0F = 0xCE. Returns 0 only if all six bytes
// were accepted.
int FpgaSend(uint8_t cmd, uint8_t a1, uint8_t a2, uint8_t a3) {
  const uint8_t frame[6] = {0xC1, cmd, a1, a2, a3, 0xCE};
  plat::SerialPort port = OpenFpgaLine();
  if (!port.ok()) return -1; // the frame is lost
  ssize_t n;
  // A signal may interrupt the write before any byte is taken; the whole frame is then tried
  // again.
  do {
    n = write(port.get(), frame, sizeof frame);
  } while (n < 0 && errno == EINTR);
  // A short write counts as a failure too, because the rest of the frame is not sent afterwards.
  return n == static_cast<ssize_t>(sizeof frame) ? 0 : -1;
}

// The row number is the index callers pass to FpgaSendFixed, so rows must keep their places. The
// three invalid rows hold 27 to 29 open so that 30 to 33 stay where they are.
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

// Sends a table row by its number. Index 16, for example, puts C1 09 02 00 00 CE on the line,
// while 27 is refused because its row is not valid.
int FpgaSendFixed(int index) {
  // The range tests come first so that the table is not read with an index outside it.
  if (index < 0 || index >= kFpgaFixedFrames || !FpgaFixedFrameTable[index].valid) {
    std::puts("Send Error Command to FPGA");
    std::fflush(stdout);
    return -1;
  }
  const FpgaFixedFrame &f = FpgaFixedFrameTable[index];
  return FpgaSend(f.cmd, f.a1, f.a2, f.a3);
}

void KeyToneBeep(uint8_t frequency, uint8_t duration) {
  // Silent until the settings exist and unless keyTone is exactly 1. A beep that could not be sent
  // is ignored.
  if (ItemSetting && ItemSetting->keyTone == 1) FpgaSend(23, frequency, duration, 0);
}

int FpgaSerial_Setup(int fd) {
  // 115200 baud, 8N1, receiver on, modem lines ignored, hang-up on close, no
  // hardware flow control; raw in and out; a read returns after 0.1 s or as
  // soon as bytes are there. Unread input is discarded.
  const termios tio = plat::SerialRawSettings(B115200, 0, 1);
  // The flush result is not looked at; the return value comes from SerialSetAttr alone, and
  // ReaderMain ends the reader if it is not 0.
  plat::SerialFlushInput(fd);
  return plat::SerialSetAttr(fd, tio, TCSANOW);
}

// Values taken from received frames, written by the framing thread. Entries 8 to 14 hold the
// values of slave subcommands 1 to 7. The reader process clears only its own copy after the fork.
uint8_t Slvae_Msg[24];
// The flags of this group go to 1 once the matching reply is stored, and nothing here sets them
// back. A new reply can be told from an old one only if the flag was cleared before the request.
std::atomic<uint8_t> SourceDetectionCmdACK{0};
std::atomic<uint8_t> DipSwitchCmdACK{0};
std::atomic<uint8_t> FS403CmdACK{0};
uint8_t Read_FS403[2];
std::atomic<uint8_t> FpgaRegGet{0};
uint8_t FpgaReturn[2];
std::atomic<int32_t> TouchKeySensor{0};

// ---- Receive side: shared state ------------------------------------------------------

OSA_FlgHndl FpgaKeyEvent;
// Guards KeyLockBase, which both the framing thread and the keypad thread change.
OSA_MutexHndl keylock_mutex_id;
// Key bit the keypad thread is timing, 0 for none. TouchKeys uses it to tell whether an arrow key
// needs a release post.
std::atomic<int32_t> KeyPress{0};
// Time in ms at which the held Auto Tune key was first acted on; 0 means not yet during this
// press.
std::atomic<uint32_t> KeyLockBase{0};
// 1 while a held Power button is waiting for its delayed power-off; a release or the power-off
// itself returns it to 0.
std::atomic<int32_t> IRPowerDown{0};
std::atomic<uint32_t> IRBaseTime{0};
// Carries three meanings: -1 nothing to do on release, 0 the Power button is down, and a positive
// value is the code to post again on release. Code 0 therefore cannot be a remembered code.
std::atomic<int32_t> IRKeyRemember{-1};

namespace {

// When set, receives the posts in place of FUN_Table_Post. Atomic because the framing, timer and
// keypad threads all post.
std::atomic<FpgaPostHook> gPostHook{nullptr};

int Post(int code, int p1, int p2, int p3) {
  const FpgaPostHook hook = gPostHook.load();
  return hook ? hook(code, p1, p2, p3) : FUN_Table_Post(code, p1, p2, p3);
}

int Post(const FpgaPost &p) {
  return Post(p.code, p.p1, p.p2, p.p3);
}

std::once_flag gKeyObjectsOnce;
// Stays 0 until creation has been tried; TouchKeys uses the flag and mutex only when this is 1.
std::atomic<int> gKeyObjectsReady{0}; // 1 flag and mutex usable, -1 creation failed

OSA_ThrHndl gFramingThread;
OSA_ThrHndl gKeypadThread;
OSA_ThrHndl gTimerThread;

// Reads one setting through a pointer to member. It gives 0 while ItemSetting is null, so the
// toggles below also work before the settings exist.
uint16_t Setting(uint16_t ItemSettingRec::*field) {
  return ItemSetting ? ItemSetting->*field : 0;
}

int NextSource() {
  // Steps through five sources and wraps: 3 gives 4, 4 gives 0.
  return (Setting(&ItemSettingRec::videoSource) + 1) % 5;
}
int SecondOutput() {
  return Setting(&ItemSettingRec::secondOutputSource) & 0xFF;
}
int FreezeToggle() {
  // Asks for the opposite of the current state: 9 while freezeOn is set, 8 while it is not.
  return Setting(&ItemSettingRec::freezeOn) ? 9 : 8;
}

} // namespace

void FpgaLink_SetPostHook(FpgaPostHook hook) {
  gPostHook = hook;
}

// Creates the flag and the mutex once per process. Later callers, such as the keypad thread, get
// the result of that first attempt; a failed creation is not tried again.
int FpgaKeyObjects_Create() {
  std::call_once(gKeyObjectsOnce, [] {
    bool ok = true;
    if (OSA_flgCreate(&FpgaKeyEvent, 0) != 0) {
      std::puts("FpgaKeyEvent create fail");
      ok = false;
    }
    if (OSA_mutexCreate(&keylock_mutex_id) != 0) {
      std::puts("keylock_mutex_id create fail");
      ok = false;
    }
    std::fflush(stdout);
    // Stored only after both attempts, so a reader that sees 1 can rely on both objects.
    gKeyObjectsReady = ok ? 1 : -1;
  });
  return gKeyObjectsReady.load() == 1 ? 0 : -1;
}

// ---- Conversions ------------------------------------------------------------------------

namespace {

// How p1 of a remote button is formed.
enum class IrP1 : uint8_t { Zero, One, Source, Freeze, SlideShow, Mask, Pan, Rotate };

// One remote button: the received code, the function-table code it becomes and the way its first
// parameter is worked out.
struct IrCodeEntry {
  uint8_t ir;
  uint8_t code;
  IrP1 p1;
  bool remember; // the release code 221 posts this code again with p3 = 1
};

// Remote buttons other than Power (2) and the release code (221).
constexpr std::array<IrCodeEntry, 18> kIrCodeTable{{
    {1, 1, IrP1::Source, false},      // Source
    {4, 11, IrP1::Zero, false},       // Enter
    {5, 14, IrP1::Zero, true},        // Left
    {6, 12, IrP1::Zero, true},        // Up
    {7, 10, IrP1::Zero, false},       // Menu
    {10, 2, IrP1::Zero, false},       // Auto Tune
    {12, 19, IrP1::Freeze, false},    // Freeze
    {18, 15, IrP1::Zero, true},       // Right
    {24, 24, IrP1::SlideShow, false}, // Slide show
    {29, 5, IrP1::Zero, false},       // Record
    {30, 13, IrP1::One, true},        // Down
    {31, 4, IrP1::Zero, false},       // Capture
    {85, 23, IrP1::Zero, false},      // 12-cell thumbnails
    {86, 25, IrP1::Mask, false},      // Mask
    {87, 22, IrP1::Zero, false},      // 16-cell thumbnails
    {89, 20, IrP1::Pan, false},       // Pan
    {91, 6, IrP1::Zero, false},       // Delete
    {171, 9, IrP1::Rotate, false},    // Rotate
}};

constexpr uint8_t kIrPower = 2;
constexpr uint8_t kIrRelease = 221;

} // namespace

// Looks the button up and works out its parameters from the current state, without posting
// anything. Returns false for a code not in the table and then leaves both outputs untouched;
// either pointer may be null.
bool FpgaIr_Convert(int irCode, FpgaPost *out, bool *remember) {
  for (const IrCodeEntry &e : kIrCodeTable) {
    if (e.ir != irCode) continue;
    FpgaPost p{e.code, 0, 0, 0};
    switch (e.p1) {
    case IrP1::Zero:
      break;
    case IrP1::One:
      p.p1 = 1;
      break;
    case IrP1::Source:
      p.p1 = NextSource();
      p.p2 = SecondOutput();
      break;
    case IrP1::Freeze:
      p.p1 = FreezeToggle();
      break;
    case IrP1::SlideShow:
      // Display mode 6 asks for 0, every other mode for 1, so the same button starts and ends the
      // show.
      p.p1 = DisplayMode.load() == 6 ? 0 : 1;
      break;
    case IrP1::Mask: {
      const int m = MaskModeStart.load();
      // Steps the mask round: 0 gives 1, 1 gives 2, and 2 gives 0. Any other value also gives 1.
      p.p1 = m == 2 ? 0 : m == 1 ? 2 : 1;
      break;
    }
    case IrP1::Pan:
      p.p1 = PanMode.load() ? 0 : 1;
      break;
    case IrP1::Rotate:
      p.p1 = FpgaNextRotation(Setting(&ItemSettingRec::rotation));
      break;
    }
    if (out) *out = p;
    if (remember) *remember = e.remember;
    return true;
  }
  return false;
}

bool FpgaSlave_Convert(int sub, int v, FpgaPost *out) {
  // Code -1 marks "no request" and survives when neither the subcommand nor its value matches; the
  // test at the end turns it into false.
  FpgaPost p{-1, 0, 0, 0};
  switch (sub) {
  case 9: // power
    if (v == 1) p = {90, 1, 0, 0};
    if (v == 255) p = {90, 0, 0, 0};
    break;
  case 10:
    if (v == 1) p = {102, 1, 0, 0}; // auto focus
    break;
  case 11:
    if (v == 1) p = {101, 0, 0, 0}; // Auto Tune
    break;
  case 12:
    if (v == 1) p = {101, 1, 0, 0}; // White Balance
    break;
  case 13: { // lamp
    int l = v;
    // In several subcommands 255 means "step on from the current setting" and not a value of its
    // own. Here the lamp goes 0, 1, 2 and back to 0, while any other value is passed on as
    // received.
    if (v == 255) {
      const int cur = Setting(&ItemSettingRec::lamp);
      l = cur == 0 ? 1 : cur == 1 ? 2 : 0;
    }
    p = {100, l, 0, 0};
    break;
  }
  case 15: // freeze
    p = {115, v == 255 ? FreezeToggle() : v, 0, 0};
    break;
  case 16: { // Photo/Text
    int t = v;
    if (v == 255) {
      const int cur = Setting(&ItemSettingRec::photoText);
      t = cur == 0 ? 1 : cur == 1 ? 2 : 0;
    }
    p = {103, t, 0, 0};
    break;
  }
  case 18: { // rotation 0, 90, 180, 270 degrees
    // The position is the number of quarter turns and the entry is the rotation code, which is not
    // in step with it: v = 2, for 180 degrees, gives 4. Values other than 0 to 3 and 255 leave r
    // at 0.
    constexpr int kRot[4] = {0, 1, 4, 3};
    int r = 0;
    if (v >= 0 && v <= 3)
      r = kRot[v];
    else if (v == 255)
      r = FpgaNextRotation(Setting(&ItemSettingRec::rotation));
    p = {122, r, 0, 0};
    break;
  }
  case 19: // OSD navigation
    // Each direction or button has a single bit of its own, so a combined value such as 3 matches
    // no case and posts nothing.
    switch (v) {
    case 1:
      p = {96, 0, 0, 0};
      break;
    case 2:
      p = {97, 0, 0, 0};
      break;
    case 4:
      p = {98, 0, 0, 0};
      break;
    case 8:
      p = {99, 0, 0, 0};
      break;
    case 16:
      p = {95, 0, 0, 0};
      break;
    case 32:
      p = {94, 0, 0, 0};
      break;
    default:
      break;
    }
    break;
  case 20:
    switch (v) {
    case 1:
      p = {114, PanMode.load() ? 0 : 1, 0, 0};
      break;
    case 2:
      p = {92, NextSource(), SecondOutput(), 0};
      break;
    case 3:
      p = {120, 0, 0, 0};
      break;
    case 4:
      p = {118, DisplayMode.load() == 6 ? 0 : 1, 0, 0};
      break;
    case 5:
      p = {112, 0, 0, 0};
      break;
    case 6:
      p = {113, 0, 0, 0};
      break;
    case 7:
      p = {124, 0, 0, 0};
      break;
    case 8:
      p = {117, 0, 0, 0};
      break;
    default:
      break;
    }
    break;
  case 21: { // image mode
    int m = v;
    if (v == 255) {
      const int cur = Setting(&ItemSettingRec::imageMode);
      // Steps 0, 1, 2, 3 and then back to 0; a stored value above 3 also starts again at 0.
      m = cur >= 0 && cur <= 2 ? cur + 1 : 0;
    }
    p = {116, m, 0, 0};
    break;
  }
  case 32: // Auto Exposure
    // The received value is not the posted one: 0 becomes parameter 2 and 1 becomes parameter 0.
    // Others are dropped.
    if (v == 0) p = {111, 2, 0, 0};
    if (v == 1) p = {111, 0, 0, 0};
    break;
  default:
    break;
  }
  if (p.code < 0) return false;
  if (out) *out = p;
  return true;
}

// Maps the four key bytes to one key bit. Only exact patterns count, so a mix of keys other than
// the service and reset combinations gives 0, as does a frame of four zeros. TouchKeys takes 0 as
// "no key down".
uint32_t FpgaTouch_Decode(uint8_t d1, uint8_t d2, uint8_t d3, uint8_t d4) {
  if (d1 == 0 && d2 == 0 && d3 == 0) {
    if (d4 == 0x01) return FPGA_KEY_CAPTURE;
    if (d4 == 0x02) return FPGA_KEY_SOURCE;
  }
  // Capture and Source were the only keys in the fourth byte; from here on a key can sit only in
  // the first or second byte.
  if (d3 != 0 || d4 != 0) return 0;
  if (d1 == 0) {
    switch (d2) {
    case 0x01:
      return FPGA_KEY_POWER;
    case 0x02:
      return FPGA_KEY_AUTOTUNE;
    case 0x04:
      return FPGA_KEY_LAMP;
    case 0x08:
      return FPGA_KEY_MENU;
    case 0x40:
      return FPGA_KEY_ENTER;
    case 0x20:
      return FPGA_KEY_UP;
    case 0x80:
      return FPGA_KEY_DOWN;
    case 0x10:
      return FPGA_KEY_LEFT;
    case FPGA_TOUCH_SERVICE1:
      return FPGA_KEY_SERVICE1;
    case FPGA_TOUCH_SERVICE2:
      return FPGA_KEY_SERVICE2;
    case FPGA_TOUCH_RESET:
      return FPGA_KEY_RESET;
    default:
      return 0;
    }
  }
  if (d2 == 0) {
    if (d1 == 0x01) return FPGA_KEY_RIGHT;
    if (d1 == 0x02) return FPGA_KEY_FREEZE;
  }
  return 0;
}

// ---- Framing -----------------------------------------------------------------------------

namespace {

// Start bytes of the frames the FPGA sends; the end byte is start ^ 0x0F.
constexpr std::array<uint8_t, 11> kFrameStarts{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA6,
                                               0xA7, 0xB0, 0xB2, 0xB5, 0xB6};

} // namespace

bool FpgaFrame_IsStart(uint8_t start) {
  for (uint8_t s : kFrameStarts)
    if (s == start) return true;
  return false;
}

// Keeps the last six bytes in a ring and tests after every byte whether they form a frame, for
// example A0 ... AF. There is no waiting for a start byte, so after a lost or stray byte the
// search falls back into step by itself.
bool FpgaFrame_Feed(FpgaFraming &st, uint8_t byte, FpgaFrame *frame) {
  st.n %= 6;
  st.ring[st.n] = byte;
  // In a ring of six, the slot after the one just written holds the oldest byte: with n = 5 that
  // is slot 0.
  const uint32_t first = (st.n + 1) % 6;
  const uint8_t start = st.ring[first];
  if (FpgaFrame_IsStart(start) && byte == (start ^ 0x0F)) {
    if (frame)
      for (uint32_t i = 0; i < 6; ++i) (*frame)[i] = st.ring[(first + i) % 6];
    st.n = 0;
    // Zero is not a start byte, so six new bytes must arrive before the next match and no byte of
    // this frame is used twice.
    st.ring.fill(0);
    return true;
  }
  st.n = (st.n + 1) % 6;
  return false;
}

// ---- Frame processing ----------------------------------------------------------------------

namespace {

void StatusEvent(uint8_t d1) {
  switch (d1) {
  case 0x01:
    Slvae_Msg[16] = 1;
    break;
  case 0x11:
    Slvae_Msg[16] = 0;
    break;
  case 0xF0:
    ErrorCode_Post(97);
    break;
  case 0xF1:
    ErrorCode_Post(98);
    break;
  case 0xF2:
    ErrorCode_Post(18);
    break;
  case 0xF4:
    ErrorCode_Post(7);
    break;
  case 0xF3:
    // This code is reported only while ResetLVDSErr_Flag is 1; otherwise it is dropped.
    if (ResetLVDSErr_Flag.load() == 1) ErrorCode_Post(2);
    break;
  default:
    break;
  }
}

// Handles Power and the release code by press state; the other buttons go through the conversion
// table and are posted at once. Runs on the framing thread, while the delayed power-off is left to
// TimerCount.
void IrCode(uint8_t code) {
  if (code == kIrPower) {
    Event_Enter_Pause = 0;
    // A remote that repeats the code while the button is held: the press
    // stays the one already seen until its release arrives, so holding the
    // button neither restarts the power-off delay nor powers on again after
    // the power-off.
    if (IRKeyRemember.load() == 0) return;
    // Set before SysStatus is examined, so repeats are ignored after a power-on as well as during
    // a pending power-off.
    IRKeyRemember = 0;
    if (SysStatus.load() == 0) {
      Post(0, 1, 0, 0); // power on at once
      return;
    }
    // The start time has to be stored before the flag: TimerCount tests the flag first and would
    // otherwise measure from an older press and power off too early.
    IRBaseTime = Time_ms();
    IRPowerDown = 1; // TimerCount powers off once it is held for a second
    return;
  }
  if (code == kIrRelease) {
    // Taking and clearing the value in one step makes a second release code do nothing. Left, for
    // example, posts 14 and remembers it; the release then posts 14 with p3 = 1. A remembered 0
    // cancels the pending power-off instead.
    const int remembered = IRKeyRemember.exchange(-1);
    if (remembered == 0)
      IRPowerDown = 0;
    else if (remembered > 0)
      Post(remembered, 0, 0, 1);
    return;
  }
  FpgaPost p;
  bool remember = false;
  if (!FpgaIr_Convert(code, &p, &remember)) return;
  Post(p);
  if (remember) IRKeyRemember = p.code;
}

// Sorts a slave subcommand into one of three ways: store the value, hand it to
// Slave_ValueReceived, or convert it into a post. Pairs the conversion does not know are dropped.
void SlaveCommand(uint8_t sub, uint8_t v) {
  if (sub >= 1 && sub <= 7) {
    // Subcommands 1 to 7 land in entries 8 to 14; subcommand 3 writes entry 10.
    Slvae_Msg[7 + sub] = v;
    if (sub == 7) Slvae_Msg[15] = 0;
    return;
  }
  if (sub == 33 || sub == 35 || sub == 37) {
    Slave_ValueReceived(sub, v);
    return;
  }
  FpgaPost p;
  if (FpgaSlave_Convert(sub, v, &p)) Post(p);
}

bool IsArrow(int32_t bit) {
  return bit == static_cast<int32_t>(FPGA_KEY_UP) || bit == static_cast<int32_t>(FPGA_KEY_DOWN) ||
         bit == static_cast<int32_t>(FPGA_KEY_LEFT) || bit == static_cast<int32_t>(FPGA_KEY_RIGHT);
}

// Any bit that is not Up, Down or Left yields 37, so callers must make sure beforehand that it is
// an arrow key.
int ArrowCode(uint32_t bit) {
  switch (bit) {
  case FPGA_KEY_UP:
    return 34;
  case FPGA_KEY_DOWN:
    return 35;
  case FPGA_KEY_LEFT:
    return 36;
  default:
    return 37;
  }
}

// Treats each key frame as the complete new key state: it first ends the previous key and then, if
// the frame names one, starts the next. A frame without a key therefore acts as the release.
void TouchKeys(uint8_t d1, uint8_t d2, uint8_t d3, uint8_t d4) {
  const int32_t held = KeyPress.load();
  // Only arrow keys get a release post, marked by p3 = 1, and only if the keypad thread had
  // already taken up the press.
  if (IsArrow(held)) Post(ArrowCode(static_cast<uint32_t>(held)), 0, 0, 1);
  KeyPress = 0;
  const bool objects = gKeyObjectsReady.load() == 1;
  if (objects) {
    // KeypadPass tests KeyLockBase and then changes it under this mutex; a reset slipping in
    // between would be lost.
    OSA_mutexLock(&keylock_mutex_id);
    KeyLockBase = 0;
    OSA_mutexUnlock(&keylock_mutex_id);
    // Drops bits that were not cleared by KeypadPass, such as a held arrow, which ends its
    // repetition.
    Flg_Clear(&FpgaKeyEvent, FPGA_KEY_ALL);
  } else {
    KeyLockBase = 0;
  }

  const uint32_t bit = FpgaTouch_Decode(d1, d2, d3, d4);
  if (bit == 0) return;
  const bool locked = KyeLockStat.load() == 1;
  // Auto Tune must get through a locked keypad, because holding it is what unlocks the keys again.
  if (locked && bit != FPGA_KEY_AUTOTUNE) {
    OSD_ShowPrompt(24, 1); // the lock icon
    return;
  }
  // Holds only as long as the service and reset bits rank above all ordinary key bits. These
  // combinations are accepted without a beep.
  const bool combination = bit >= FPGA_KEY_SERVICE1;
  if (!locked && !combination) KeyToneBeep(cfreq, cdelay);
  if (objects) Flg_Set(&FpgaKeyEvent, bit);
}

void TouchSensor(uint8_t d1, uint8_t d2, uint8_t d3, uint8_t d4) {
  // Accepts the twelve register numbers 128, 132 and so on up to 172, and only from the source
  // marked 0x59.
  if (d1 != 0x59 || d2 < 128 || d2 > 172 || (d2 - 128) % 4 != 0) return;
  // High byte first: d3 = 1 and d4 = 44 give 300.
  const int value = d3 * 256 + d4;
  TouchKeySensor = value;
  OSD_Wake();
  std::printf("Touch Sensor Data =(%x,%d)\n", d2, value);
  std::fflush(stdout);
}

} // namespace

// Dispatches on the start byte; the end byte was already matched by FpgaFrame_Feed. For replies
// with a flag, the data is stored before the flag so that a waiting thread does not pick up old
// bytes.
void FpgaFrame_Process(const FpgaFrame &f) {
  const uint8_t d1 = f[1], d2 = f[2], d3 = f[3], d4 = f[4];
  switch (f[0]) {
  case 0xA0:
    StatusEvent(d1);
    break;
  case 0xA1:
    Slvae_Msg[0] = d2;
    Slvae_Msg[1] = d3;
    Slvae_Msg[2] = d4;
    break;
  case 0xA2:
    Slvae_Msg[3] = d2;
    Slvae_Msg[4] = d3;
    Slvae_Msg[5] = d4;
    Slvae_Msg[6] = 0;
    Slvae_Msg[7] = 0;
    // Has the same effect as status event 0x01.
    Slvae_Msg[16] = 1;
    break;
  case 0xA3:
    Slvae_Msg[18] = d1 == 0x80 ? 1 : 0;
    Slvae_Msg[20] = d2 == 0x80 ? 1 : 0;
    // 0x80, 0x81 and 0x82 become 1, 2 and 3; anything else counts as 0.
    Slvae_Msg[22] = d3 == 0x80 ? 1 : d3 == 0x81 ? 2 : d3 == 0x82 ? 3 : 0;
    SourceDetectionCmdACK = 1;
    break;
  case 0xA4:
    IrCode(d1);
    break;
  case 0xA6:
    if (d1 == 0x61) SlaveCommand(d2, d3);
    break;
  case 0xA7:
    if (d1 == 0x95) {
      // Stored in reverse of the frame order, the fourth data byte first, unlike FpgaReturn below.
      Read_FS403[0] = d4;
      Read_FS403[1] = d3;
      FS403CmdACK = 1;
    }
    break;
  case 0xB0:
    Slvae_Msg[17] = d1;
    DipSwitchCmdACK = 1;
    break;
  case 0xB2:
    TouchKeys(d1, d2, d3, d4);
    break;
  case 0xB5:
    TouchSensor(d1, d2, d3, d4);
    break;
  case 0xB6:
    FpgaReturn[0] = d3;
    FpgaReturn[1] = d4;
    FpgaRegGet = 1;
    std::fflush(stdout);
    break;
  default:
    break;
  }
}

// ---- Reader process --------------------------------------------------------------------------
//
// The child of a multi-threaded process: between fork and its end it only
// makes system calls (open, termios, fcntl, sigaction, msgsnd, read, write)
// on values prepared before the fork, and never touches a lock, the heap or
// stdio the parent's threads may have held at the fork.

namespace {

// Filled before the fork, so that neither the child nor its signal handler has to build a string
// on the heap.
char gReaderPath[4096];
std::atomic<int> gReaderQueue{-1};

// Writes the whole text with plain write calls, going on after a partial write and giving up on an
// error. Being free of stdio, it can also be used inside the signal handler.
void RawWrite(const char *text, int fd = STDOUT_FILENO) {
  size_t len = std::strlen(text);
  while (len > 0) {
    const ssize_t n = write(fd, text, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    len -= static_cast<size_t>(n);
  }
}

void RawWriteHex(const char *prefix, unsigned value, int fd = STDOUT_FILENO) {
  char buf[64];
  size_t i = 0;
  // Stopping at 54 characters leaves room for eight hex digits and the terminator in the 64 bytes.
  for (const char *p = prefix; *p && i < sizeof buf - 10; ++p) buf[i++] = *p;
  char digits[8];
  int nd = 0;
  // Digits come out lowest first and are copied in reverse afterwards: 0x1f is collected as f, 1
  // and written as 1f. The body runs once even for 0, which prints "0".
  do {
    digits[nd++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0 && nd < 8);
  while (nd > 0) buf[i++] = digits[--nd];
  buf[i] = '\0';
  RawWrite(buf, fd);
}

// As perror: "what: error text" on standard error.
[[noreturn]] void ReaderFail(const char *what, int err) {
  RawWrite(what, STDERR_FILENO);
  RawWrite(": ", STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
  // Returns a fixed description without translation, so it needs neither the heap nor a lock, as
  // strerror might.
  const char *desc = strerrordesc_np(err);
  RawWrite(desc ? desc : "error", STDERR_FILENO);
#else
  RawWriteHex("errno ", static_cast<unsigned>(err), STDERR_FILENO);
#endif
  RawWrite("\n", STDERR_FILENO);
  // _exit skips exit handlers and stdio flushing, which belong to the parent and must not run a
  // second time in the child.
  _exit(1);
}

[[noreturn]] void ReaderMain(pid_t parent) {
  // End with the parent: a reader left behind would hold the device.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have ended before prctl took effect; no death signal would come then, so its
  // pid is compared once here.
  if (getppid() != parent) _exit(0);
  // The parent's handlers and blocked signals are not the reader's: the exit
  // path ends it with SIGINT.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  std::memset(Slvae_Msg, 0, sizeof Slvae_Msg);

  int fd = open(gReaderPath, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) ReaderFail("SetupSerial 3", errno);
  // The open was non-blocking only to avoid waiting for the carrier. The steps below run in order
  // and stop at the first failure, so errno belongs to that step.
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0 || FpgaSerial_Setup(fd) != 0)
    ReaderFail("SetupSerial 3", errno);

  // The queue first, so that no byte arrives before it can be passed on.
  const int q = gReaderQueue.load();
  if (q < 0) RawWriteHex("\r\nmsget failed=", static_cast<unsigned>(q));

  struct sigaction sa {};
  sa.sa_handler = IR_input_handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGIO, &sa, nullptr);
  // The owner must be known before O_ASYNC is switched on, or the first SIGIO would have nobody to
  // go to.
  fcntl(fd, F_SETOWN, getpid());
  fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl | O_ASYNC);
  // Bytes that came between the flush and the notification being on.
  kill(getpid(), SIGIO);
  // All further work happens in the signal handler; pause returns after each signal and the loop
  // goes back to sleep.
  for (;;) pause();
}

} // namespace

void IR_input_handler(int) {
  // The handler can interrupt any call of the main flow, which must find its errno unchanged
  // afterwards.
  const int savedErrno = errno;
  // Opens a descriptor of its own because O_NONBLOCK belongs to the open file: ReaderMain's
  // descriptor blocks, while this one lets read report that the line is empty.
  const int fd = open(gReaderPath, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    const int q = gReaderQueue.load();
    uint8_t buf[256];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        // The message type must be positive for msgsnd, hence 1. The byte travels as a signed
        // value, so 0xA0 arrives as -96 and is masked back by the framing thread.
        FpgaByteMsg msg{1, static_cast<int8_t>(buf[i])};
        int r;
        do {
          // Without IPC_NOWAIT a full queue makes the reader wait instead of dropping the byte.
          // The size covers the value only, not the type. SA_RESTART does not restart msgsnd, so
          // EINTR is handled in the loop.
          r = msgsnd(q, &msg, sizeof msg.value, 0);
        } while (r != 0 && errno == EINTR);
        if (r != 0) RawWrite("\r\nIr msg send fail");
      }
      // A full buffer: more may be waiting that raises no further signal.
      if (n < static_cast<ssize_t>(sizeof buf)) break;
    }
    close(fd);
  }
  errno = savedErrno;
}

// Returns the child's pid, or -1 if the fork failed. The child does not come back from ReaderMain,
// so only the parent reaches the return.
pid_t FpgaReader_Start() {
  // Everything the child needs is prepared here, before the fork.
  const std::string host = plat::Path(kFpgaDevice);
  std::snprintf(gReaderPath, sizeof gReaderPath, "%s", host.c_str());
  // Takes up an existing queue first and creates one only if that fails; the framing thread opens
  // the queue by the same key.
  int q = msgget(OSA_ipcKey(FPGA_MSG_KEY), 0);
  if (q < 0) q = msgget(OSA_ipcKey(FPGA_MSG_KEY), IPC_CREAT | 0666);
  gReaderQueue = q;
  const pid_t parent = getpid();
  // Leaves no buffered text behind for the child to inherit.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) ReaderMain(parent);
  return pid;
}

// ---- Framing task and delayed power-off ---------------------------------------------------------

void *TimerCount(void *) {
  // Checks every 100 ms, so the power-off follows shortly after the button has been held for more
  // than a second. A press at 5000 is still too short at 6000 and fires at a check at 6100.
  for (;;) {
    Sleep_ms(100);
    if (IRPowerDown.load() != 1) continue;
    if (Time_ms() - IRBaseTime.load() <= 1000) continue;
    int32_t pending = 1;
    // Only a flag that is still 1 leads to the post; if the release cleared it since the test
    // above, the power-off is cancelled.
    if (IRPowerDown.compare_exchange_strong(pending, 0)) Post(0, 0, 0, 0); // power off
  }
  return nullptr;
}

void *CAL_FPGA_TskMain(void *) {
  const int q = Ipc_MsgQueue(FPGA_MSG_KEY);
  if (q < 0) {
    std::printf("\r\nmsget failed=%x", static_cast<unsigned>(q));
    std::fflush(stdout);
    return nullptr;
  }
  // Losing the timer thread costs only the delayed power-off of the remote; frames are still
  // processed, so the failure is just reported.
  if (OSA_thrCreate(&gTimerThread, TimerCount, OSA_thrPriMax() - 30, 0, nullptr) != 0) {
    std::puts("IrTimerThread create fail");
    std::fflush(stdout);
  }
  // Belongs to this thread alone, so the framing needs no lock.
  FpgaFraming st;
  for (;;) {
    FpgaByteMsg msg{};
    // Type 0 takes the oldest message whatever its type, which keeps the bytes in the order they
    // were received.
    if (msgrcv(q, &msg, sizeof msg.value, 0, 0) < 0) {
      if (errno == EINTR) continue;
      std::printf("\r\nIr msg get fail");
      std::fflush(stdout);
      if (errno == EIDRM || errno == EINVAL) return nullptr; // the queue is gone
      continue;
    }
    FpgaFrame frame;
    if (FpgaFrame_Feed(st, static_cast<uint8_t>(msg.value & 0xFF), &frame))
      FpgaFrame_Process(frame);
  }
  return nullptr;
}

// ---- Touch-key thread
// -----------------------------------------------------------------------------

namespace {

std::atomic<uint32_t> gKeyPressTime{0}; // ms when KeyPress was last set

void ClearKey(uint32_t bit) {
  Flg_Clear(&FpgaKeyEvent, bit);
}

// One pass over the key bits: acts on the first bit set, in table order.
void KeypadPass() {
  // A press needs at least two passes: the first records bit and time, a later one acts once the
  // key is old enough. Clearing the bit makes an action happen once per key frame; leaving it set
  // lets the next pass see the key again.
  const uint32_t now = Time_ms();
  const uint32_t t = now - gKeyPressTime.load();
  // Filters out short contacts. With about 15 ms between passes, ages near 15 and 30 still count
  // as early, and the key acts at about 45 ms.
  const bool early = t <= 30;
  uint32_t bit = 0;
  // The lowest set bit wins; others wait until it has been cleared.
  for (uint32_t b = 1; b <= FPGA_KEY_RESET; b <<= 1) {
    if (Flg_IsSet(&FpgaKeyEvent, b, OSA_FLG_MODE_OR)) {
      bit = b;
      break;
    }
  }
  if (bit == 0) return;
  // TouchKeys sets KeyPress to 0 on every key frame, so the timing starts afresh even for the same
  // key.
  if (KeyPress.load() != static_cast<int32_t>(bit)) { // first sighting
    KeyPress = static_cast<int32_t>(bit);
    gKeyPressTime = now;
    return;
  }
  const bool keypadTest = KeyPadDetectStart.load() != 0;
  switch (bit) {
  case FPGA_KEY_POWER:
    // Switching on needs only the short filter time, switching off a full second, so that a brief
    // touch does not end a running session.
    if (SysStatus.load() == 0) {
      if (!early) {
        Post(26, 1, 0, 0); // power on
        ClearKey(bit);
      }
    } else if (keypadTest && !early) {
      Post(26, 1, 0, 0); // the keypad test names the key
      ClearKey(bit);
    } else if (t > 1000) {
      Post(26, 0, 0, 0); // held for a second: power off
      ClearKey(bit);
    }
    break;
  case FPGA_KEY_AUTOTUNE: {
    if (early) break;
    int prompt = 0;
    OSA_mutexLock(&keylock_mutex_id);
    // First action of this press: Auto Tune is posted unless the keys are locked, and the time is
    // noted. The bit stays set so that later passes can measure how long the key is held.
    if (KeyLockBase.load() == 0) {
      if (KyeLockStat.load() != 1) Post(29, 0, 0, 0);
      KeyLockBase = now;
      if (keypadTest) ClearKey(bit);
    } else if (now - KeyLockBase.load() > 1500 && SysStatus.load() == 2) {
      // Held for more than 1500 ms after that first action with SysStatus 2: the lock changes
      // over.
      KeyToneBeep(148, cdelay);
      if (KyeLockStat.load() == 1) {
        FpgaSend(20, 3, 1, 1); // key-lock LED: unlocked
        KyeLockStat = 0;
      } else {
        FpgaSend(20, 3, 1, 0); // locked
        KyeLockStat = 1;
        prompt = 24;
      }
      KeyLockBase = 0;
      ClearKey(bit);
    }
    OSA_mutexUnlock(&keylock_mutex_id);
    // Shown only after the mutex is released, so the framing thread is not held up by the display
    // call.
    if (prompt) OSD_ShowPrompt(prompt, 1);
    break;
  }
  case FPGA_KEY_LAMP:
    if (early) break;
    // Steps the lamp 0, 1, 2 and back to 0.
    Post(31, (Setting(&ItemSettingRec::lamp) + 1) % 3, 0, 0);
    ClearKey(bit);
    break;
  case FPGA_KEY_MENU:
  case FPGA_KEY_ENTER:
  case FPGA_KEY_CAPTURE:
    if (early) break;
    Post(bit == FPGA_KEY_MENU ? 32 : bit == FPGA_KEY_ENTER ? 33 : 41, 0, 0, 0);
    ClearKey(bit);
    break;
  case FPGA_KEY_UP:
  case FPGA_KEY_DOWN:
  case FPGA_KEY_LEFT:
  case FPGA_KEY_RIGHT:
    if (early) break;
    // The bit stays set: posted again on every pass until the release frame.
    Post(ArrowCode(bit), bit == FPGA_KEY_DOWN ? 1 : 0, 0, 0);
    // The keypad test needs each arrow only once, so repetition is switched off there.
    if (keypadTest) ClearKey(bit);
    break;
  case FPGA_KEY_FREEZE:
    if (early) break;
    Post(40, FreezeToggle(), 0, 0);
    ClearKey(bit);
    break;
  case FPGA_KEY_SOURCE:
    if (early) break;
    Post(27, NextSource(), SecondOutput(), 0);
    ClearKey(bit);
    break;
  case FPGA_KEY_SERVICE1:
  case FPGA_KEY_SERVICE2:
    if (t <= 2030) break;
    // Set before the wake-up so that the woken loop finds the request.
    ServiecMenuStart = bit == FPGA_KEY_SERVICE1 ? 1 : 2;
    OSD_Wake(); // the GUI loop opens the service menu
    ClearKey(bit);
    break;
  case FPGA_KEY_RESET:
    if (early) break;
    Post(196, 1, 0, 0); // factory reset
    ClearKey(bit);
    break;
  default:
    break;
  }
}

} // namespace

void *CAL_FPGA_Keypad(void *) {
  // Usually just picks up the result from FpgaLinkStart; without the flag and mutex the thread has
  // nothing to wait on and ends.
  if (FpgaKeyObjects_Create() != 0) return nullptr;
  for (;;) {
    Flg_Wait(&FpgaKeyEvent, FPGA_KEY_ALL, OSA_FLG_MODE_OR, OSA_TIMEOUT_FOREVER);
    KeypadPass();
    // While a bit stays set the wait returns at once, so this sleep sets the pace of the passes
    // and of the arrow repetition.
    Sleep_ms(15);
  }
  return nullptr;
}

// ---- Start
// ------------------------------------------------------------------------------------------

int FpgaLinkStart() {
  static std::atomic<bool> started{false};
  // The mark is not taken back after a failure, so a second call returns -1 in that case too.
  if (started.exchange(true)) return -1; // one reader and one set of threads per process
  std::memset(Slvae_Msg, 0, sizeof Slvae_Msg);
  int result = 0;
  // Comes before the framing thread starts, because TouchKeys uses the objects as soon as the
  // first key frame arrives.
  if (FpgaKeyObjects_Create() != 0) result = -1;
  const pid_t pid = FpgaReader_Start();
  // A failed part does not stop the start: the remaining parts are still brought up, and the -1
  // tells the caller that something is missing.
  if (pid < 0) {
    std::printf("\r\n Fork fail");
    std::fflush(stdout);
    result = -1;
  } else {
    IR_Send_Pid = pid;
  }
  const int pri = OSA_thrPriMax() - 1;
  if (OSA_thrCreate(&gFramingThread, CAL_FPGA_TskMain, pri, 0, nullptr) != 0) {
    std::puts("IrIinitThrd create fail");
    result = -1;
  }
  if (OSA_thrCreate(&gKeypadThread, CAL_FPGA_Keypad, pri, 0, nullptr) != 0) {
    std::puts("SlaveKeyThrd create fail");
    result = -1;
  }
  std::fflush(stdout);
  return result;
}
