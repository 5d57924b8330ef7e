// Key function table: the table data against the list it is written from,
// the dump, the machine-state computation and the handlers that live beside
// the table (keypad names, simple settings).
#include "camera/audio.h"
#include "camera/calFunctionTable.h"
#include "tests/function_table_inputs.h"
#include "camera/capture.h"
#include "camera/power.h"
#include "camera/zoom.h"
#include "control/hostmsg.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "core/settings_files.h"
#include "media/ExterControl.h"
#include "media/PlayBack.h"
#include "media/ServiceMenu.h"
#include "media/password.h"
#include "osd/annotation.h"
#include "osd/datetime.h"
#include "osd/ethernet_page.h"
#include "osd/mainmenu.h"
#include "osd/mask.h"
#include "sim/pty.h"
#include "tests/support/sandbox.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drives a table of key handlers indexed by key code and machine state, then the computation of
// that state, then single handlers called directly. Handlers leave their results in globals
// (PassWord, KeyPadPressed, the settings record) and in bits of one event flag that tests read
// with TakeReport, so both fixtures reset the inputs and clear the flag before a test and reset
// the inputs again after it. Most tests are lists of rows run through one loop, with a label or
// code printed on failure. The last fixture also links a pseudo-terminal to the FPGA port to see
// the bytes sent.
void CreateAckFlagOnce() {
  // The static initializer runs on the first call only; later calls from the other fixture just
  // assert the remembered result. A failed assertion returns from this helper, not from its
  // caller.
  static const bool created = OSA_flgCreate(&Rs232_Ack_handel, 0) == OSA_SOK;
  ASSERT_TRUE(created);
}

// The settings record, the window handles and the password buffer are globals shared by the tests
// of this process, hence the reset on both sides of a test.
class FunctionTableTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { CreateAckFlagOnce(); }
  void SetUp() override {
    ResetInputs();
    Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);
  }
  void TearDown() override { ResetInputs(); }
};

// ---- The table ---------------------------------------------------------------------------

std::set<int> CodesWithHandlerIn(int state) {
  // A set compares by content, so a mismatch shows missing codes and extra codes alike.
  std::set<int> codes;
  for (int code = 0; code < FUN_CODE_NUM; ++code)
    if (FUN_Table_Slot(code, state) != nullptr) codes.insert(code);
  return codes;
}

// The whole standby column is compared first, so a handler added to some other code fails too. The
// two loops then check which handler each code has.
TEST_F(FunctionTableTest, StandbyLeavesOnlyPowerAndSource) {
  const std::set<int> power = {0, 26, 90, 125, 136};
  const std::set<int> source = {1, 27, 92, 141};
  // A copy is merged because the power codes are needed on their own further down.
  std::set<int> expected = power;
  expected.insert(source.begin(), source.end());
  EXPECT_EQ(CodesWithHandlerIn(MACHINE_STANDBY), expected);
  for (int code : power) EXPECT_EQ(FUN_Table_Slot(code, MACHINE_STANDBY), &PowerSeting) << code;
  for (int code : source)
    EXPECT_EQ(FUN_Table_Slot(code, MACHINE_STANDBY), &StandbySourceFun) << code;
}

TEST_F(FunctionTableTest, PasswordEntryTurnsPanelKeysIntoLetters) {
  // Panel keys 27..32 and 34..49 type "B".."X"; Enter and Power keep their job.
  const char *letter = "BCDEFGHIJKLMNOPQRSTUVWX";
  for (int code = 27; code <= 49; ++code) {
    if (code == 33) continue;
    // The increment uses up one letter per tested code, so this has to come after the skip of 33.
    const char expected[2] = {*letter++, 0};
    FunctionHandler h = FUN_Table_Slot(code, MACHINE_PASSWORD);
    ASSERT_NE(h, nullptr) << code;
    // Letters are appended to PassWord, so it is emptied to see what this one handler types.
    std::memset(PassWord, 0, sizeof PassWord);
    // The third argument is 0 for a press; with 1, a release, nothing is typed.
    h(0, 0, 0, 1);
    EXPECT_STREQ(PassWord, expected) << "code " << code;
    // True right after code 32 has used G. Without this step code 34 would be expected to type H
    // instead of I.
    if (*letter == 'H') ++letter; // H belongs to Enter (33)
  }
  EXPECT_EQ(FUN_Table_Slot(33, MACHINE_PASSWORD), &KeyEnterFun);
  EXPECT_EQ(FUN_Table_Slot(26, MACHINE_PASSWORD), &PowerSeting);
}

// Rows with the same code and different states show that the state picks the handler: code 12
// zooms in state 0 and pans up in state 5. Rows with nullptr pin the gaps.
TEST_F(FunctionTableTest, SpotChecksOfTheList) {
  struct Slot {
    int code, state;
    FunctionHandler expected; // nullptr: no handler there
  };
  const Slot slots[] = {
      {12, 0, &ZoomFun},
      {12, 5, &PanMoveUpFun},
      {13, 9, &PlaybackVolumeDownFun},
      {15, 6, &KeyRightFun},
      {4, 7, nullptr},
      {10, 13, nullptr},
      {32, 13, nullptr},
      {94, 13, nullptr},
      {10, 17, &KeyMenuFun},
      {41, 8, &KeyDeleteFun},
      {62, 12, &SlideShowFun},
      {62, 0, nullptr},
      {86, 6, &PresetFun},
      {120, 9, &Thumb_LiveToggle},
      {142, 10, &KeyMenuFun},
      {163, 10, &NoOperationFun},
      {188, 16, &FirmWareOSD},
      {199, 19, &ErrorCodeFun},
      {199, 1, nullptr},
      {25, 12, &SlideShowHintFun},
      {112, 10, &LiveViewHintFun},
      {106, 9, &FileViewHintFun},
      {81, 6, &ProjectorTypeFun},
      {85, 6, &LockDownFun},
      {167, 16, &AutoEraseFun},
      {155, 11, &LogoSelectFun},
      {156, 19, &LogoTimeFun},
      {172, 18, nullptr},
      {183, 10, &FocusMoveFun},
      {17, 4, &BrightMinu},
  };
  for (const Slot &s : slots)
    EXPECT_EQ(FUN_Table_Slot(s.code, s.state), s.expected)
        << "code " << s.code << " state " << s.state;
}

// Codes 93 and 149 are valid indexes with an empty row; the other lookups lie just outside the
// ranges. Code 199 and state 19 have a handler in the list above, so 200 and 20 are the first
// values past the end.
TEST_F(FunctionTableTest, CodesWithoutHandlersAndOutOfRange) {
  for (int state = 0; state < FUN_STATE_NUM; ++state) {
    EXPECT_EQ(FUN_Table_Slot(93, state), nullptr);
    EXPECT_EQ(FUN_Table_Slot(149, state), nullptr);
  }
  EXPECT_EQ(FUN_Table_Slot(-1, 0), nullptr);
  EXPECT_EQ(FUN_Table_Slot(200, 0), nullptr);
  EXPECT_EQ(FUN_Table_Slot(0, 20), nullptr);
  EXPECT_EQ(FUN_Table_Slot(0, -1), nullptr);
}

TEST_F(FunctionTableTest, DumpListsEveryNonNullSlotByName) {
  // The temporary file has no name to clean up and disappears when it is closed.
  std::FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const int lines = FUN_Table_Dump(f);
  // Switching a stream from writing to reading needs a reposition, and the dump left the position
  // at the end.
  std::rewind(f);
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) text += buf;
  std::fclose(f);

  // Counted through the lookup, independently of the dump, to check the number of lines it
  // returns.
  int nonNull = 0;
  for (int code = 0; code < FUN_CODE_NUM; ++code)
    for (int state = 0; state < FUN_STATE_NUM; ++state)
      if (FUN_Table_Slot(code, state) != nullptr) ++nonNull;
  EXPECT_EQ(lines, nonNull);

  std::istringstream in(text);
  std::string line;
  int parsed = 0;
  while (std::getline(in, line)) {
    int code = -1, state = -1;
    char name[64] = {};
    // Three converted fields are required. The width 63 leaves room for the terminator in name.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %63s", &code, &state, name), 3) << line;
    // Stops the test on an empty or out-of-range slot, before the code and state are used as an
    // index below.
    ASSERT_NE(FUN_Table_Slot(code, state), nullptr) << line;
    // Names are stored row by row, one row per code. With 20 states in a row, code 12 in state 5
    // is entry 12 * 20 + 5 = 245.
    EXPECT_STREQ(FunctionTableNames[static_cast<size_t>(code * FUN_STATE_NUM + state)], name);
    ++parsed;
  }
  EXPECT_EQ(parsed, nonNull);
  for (const char *expected :
       {"12 0 ZoomFun\n", "12 5 PanMoveUpFun\n", "27 3 KeyPadSourceFun\n",
        "29 17 KeyPadAutoTuneFun\n", "92 18 StandbySourceFun\n", "163 10 NoOperationFun\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  // The leading newline ties the number to the start of a line, so 193 does not count as 93.
  EXPECT_EQ(text.find("\n93 "), std::string::npos);
}

// ---- Machine state -------------------------------------------------------------------------

enum Open : uint32_t {
  // One bit per input, so that a row can open several at once: MENU | PASSWORD is 0x401.
  MENU = 1u << 0,
  MSGBOX = 1u << 1,
  DATETIME = 1u << 2,
  ETHERNET = 1u << 3,
  // Not a window: this bit sets the output resolution to 7.
  OUT7 = 1u << 4,
  SERVICE = 1u << 5,
  FIRMWARE = 1u << 6,
  KEYPAD = 1u << 7,
  PAN = 1u << 8,
  FREEZE = 1u << 9,
  PASSWORD = 1u << 10,
  PAINT = 1u << 11,
  MASK = 1u << 12,
};

// One row of inputs with the state expected from them. The video source and display mode are plain
// numbers, while open is a mask of Open bits.
struct StateCase {
  const char *what;
  int videoSource;
  int display;
  uint32_t open;
  int expected;
};

// Writes each input whether its bit is set or not, so a missing bit means closed. The handles are
// made-up non-zero numbers, not real windows.
void ApplyInputs(const StateCase &c) {
  ItemSetting->videoSource = static_cast<uint16_t>(c.videoSource);
  DisplayMode = c.display;
  hMainFrameWin = (c.open & MENU) ? 11 : 0;
  MsgBox = (c.open & MSGBOX) ? 12 : 0;
  hDateTimeFrameWin = (c.open & DATETIME) ? 13 : 0;
  hEthernetFrameWin = (c.open & ETHERNET) ? 14 : 0;
  // 6 is the ordinary value: the "live" row runs with it and expects state 0, while 7 gives 14.
  ItemSetting->outputResolution = (c.open & OUT7) ? 7 : 6;
  hMainServiceFrame = (c.open & SERVICE) ? 15 : 0;
  FirmwareHandel = (c.open & FIRMWARE) ? 16 : 0;
  KeyPadDetectStart = (c.open & KEYPAD) ? 1 : 0;
  PanMode = (c.open & PAN) ? 1 : 0;
  ItemSetting->freezeOn = (c.open & FREEZE) ? 1 : 0;
  PassWordHandel = (c.open & PASSWORD) ? 17 : 0;
  PaintMainWin = (c.open & PAINT) ? 18 : 0;
  MaskModeStart = (c.open & MASK) ? 1 : 0;
}

// The rows fix the order of precedence. In the live picture the menu pages beat freeze, freeze
// beats pan, pan beats the keypad test, and that beats the service menu. Over this, password gives
// 3, annotation 1 and mask 2, the later one winning. An external input gives 13 whatever is open,
// except with display 8: there the result is 18, or 2 with the mask on.
TEST_F(FunctionTableTest, MachineStateFromItsInputs) {
  const StateCase cases[] = {
      {"live", 0, 0, 0, 0},
      {"thumbnails 16", 0, 1, 0, 7},
      {"thumbnails 12", 0, 2, 0, 8},
      {"one file", 0, 3, 0, 9},
      {"file beside live", 0, 4, 0, 10},
      {"display 5 is live", 0, 5, 0, 0},
      {"slide show", 0, 6, 0, 12},
      {"recording", 0, 7, 0, 4},
      {"standby", 0, 8, 0, 18},
      {"display above 8 is live", 0, 9, 0, 0},
      {"output mode 7", 0, 0, OUT7, 14},
      {"main menu", 0, 0, MENU, 6},
      {"message box", 0, 0, MSGBOX, 6},
      {"date/time page", 0, 0, DATETIME, 6},
      {"Ethernet page", 0, 0, ETHERNET, 6},
      {"menu hides pan, freeze and service", 0, 0, MENU | PAN | FREEZE | SERVICE, 6},
      {"service menu", 0, 0, SERVICE, 16},
      {"firmware page", 0, 0, FIRMWARE | OUT7, 16},
      {"keypad test", 0, 0, KEYPAD, 17},
      {"keypad test wins over service menu", 0, 0, SERVICE | KEYPAD, 17},
      {"pan", 0, 0, PAN, 5},
      {"frozen", 0, 0, FREEZE, 11},
      {"freeze wins over pan", 0, 0, PAN | FREEZE, 11},
      {"pan wins over keypad test", 0, 0, KEYPAD | PAN, 5},
      {"pan only counts in the live picture", 0, 3, PAN | FREEZE, 9},
      {"password", 0, 0, PASSWORD, 3},
      {"password over menu", 0, 0, MENU | PASSWORD, 3},
      {"annotation over password", 0, 0, PASSWORD | PAINT, 1},
      {"mask over annotation and password", 0, 0, PASSWORD | PAINT | MASK, 2},
      {"mask over playback", 0, 3, MASK, 2},
      {"external input", 1, 0, 0, 13},
      {"external input whatever is open", 4, 0, MENU | PASSWORD | PAINT | MASK, 13},
      {"external input during playback", 2, 3, 0, 13},
      {"external input in standby", 3, 8, 0, 18},
      {"standby overrides still apply", 1, 8, MASK, 2},
  };
  for (const StateCase &c : cases) {
    ResetInputs();
    ApplyInputs(c);
    // No row expects 99, so it shows whether the copy was written. The external input returns 13
    // and leaves 99 in the record.
    ItemSetting->machineState = 99;
    EXPECT_EQ(GetMachineStatus(), c.expected) << c.what;
    // The settings-record copy follows, except for the external input.
    EXPECT_EQ(ItemSetting->machineState, c.expected == 13 ? 99 : c.expected) << c.what;
  }
}

// ---- Keypad names --------------------------------------------------------------------------

TEST_F(FunctionTableTest, PasswordTakesAtMostTwelveLetters) {
  PassWordHandel = 1;
  // Fifteen presses are sent, B to Q without H. The first twelve fill the password up to N, and O,
  // P and Q are dropped.
  for (int code : {27, 28, 29, 30, 31, 32, 34, 35, 36, 37, 38, 39, 40, 41, 42})
    FUN_Table_Slot(code, MACHINE_PASSWORD)(0, 0, 0, 1);
  EXPECT_STREQ(PassWord, "BCDEFGIJKLMN");
  // The last byte stays zero, so the full buffer is still a terminated string.
  EXPECT_EQ(PassWord[sizeof PassWord - 1], '\0');
}

// Code 40 would type O on a press; with the third argument 1 the password stays empty.
TEST_F(FunctionTableTest, KeypadNameReleaseDoesNothing) {
  FUN_Table_Slot(40, MACHINE_PASSWORD)(0, 0, 1, 1);
  EXPECT_STREQ(PassWord, "");
}

TEST_F(FunctionTableTest, KeypadTestShowsTheKeyName) {
  KeyPadDetectStart = 1;
  // Filling the buffer with non-zero bytes proves that the handler ends the name itself and does
  // not rely on an empty buffer.
  std::memset(KeyPadPressed, 'z', sizeof KeyPadPressed);
  FUN_Table_Slot(44, MACHINE_KEYPAD_TEST)(0, 0, 0, 1);
  EXPECT_STREQ(KeyPadPressed, "Projector On");
  FUN_Table_Slot(30, MACHINE_KEYPAD_TEST)(0, 0, 0, 1);
  EXPECT_STREQ(KeyPadPressed, "AF"); // cleared, not overwritten in place
  EXPECT_EQ(TakeReport(), 0u);       // keypad names report nothing
}

// The order of this list is what links names, letters and panel codes. Index 18 is "Projector On",
// its letter is S, and code 26 + 18 = 44 shows that name in the test above.
TEST_F(FunctionTableTest, KeypadNamesMatchTheirLetters) {
  const char *names[] = {
      "Power",  "Source", "Source2",      "Auto Tune",     "AF",     "Lamp", "Menu",     "Enter",
      "Up",     "Down",   "Left",         "Right",         "Rotate", "Pan",  "Freeze",   "Capture",
      "Record", "MIC",    "Projector On", "Projector Off", "Delete", "Mask", "Playback", "PIP"};
  for (int k = 0; k < KEYPAD_KEY_NUM; ++k) {
    EXPECT_STREQ(KeyPadNames[static_cast<size_t>(k)].name, names[k]);
    const char letter[2] = {static_cast<char>('A' + k), 0};
    EXPECT_STREQ(KeyPadNames[static_cast<size_t>(k)].letter, letter);
  }
}

// ---- Simple settings -------------------------------------------------------------------------

TEST_F(FunctionTableTest, SimpleSettings) {
  struct Case {
    const char *what;
    FunctionHandler fn;
    int p1, p2;
    // A pointer to member lets one loop check a different setting in each row.
    uint16_t ItemSettingRec::*field;
    uint16_t before, after;
    // The exact report expected; 0 means that the handler reports nothing.
    uint32_t report;
  };
  // Refused rows expect the old value to survive. The logo time takes 4 to 30, so 3 and 31 are
  // refused and 10 stays. For the logo choice the first argument picks power-on or power-off and
  // the second is the value. Lock down reports nothing, even for the bad value 5.
  const Case cases[] = {
      {"auto erase on", &AutoEraseFun, 1, 0, &ItemSettingRec::autoErase, 0, 1, RS232_ACK_DONE},
      {"auto erase off", &AutoEraseFun, 0, 0, &ItemSettingRec::autoErase, 1, 0, RS232_ACK_DONE},
      {"auto erase bad", &AutoEraseFun, 2, 0, &ItemSettingRec::autoErase, 1, 1, RS232_ACK_REFUSED},
      {"power-on logo", &LogoSelectFun, 0, 1, &ItemSettingRec::powerOnLogo, 0, 1, RS232_ACK_DONE},
      {"power-off logo", &LogoSelectFun, 1, 1, &ItemSettingRec::powerOffLogo, 0, 1, RS232_ACK_DONE},
      {"power-off logo leaves power-on", &LogoSelectFun, 1, 0, &ItemSettingRec::powerOnLogo, 1, 1,
       RS232_ACK_DONE},
      {"logo bad which", &LogoSelectFun, 2, 1, &ItemSettingRec::powerOnLogo, 0, 0,
       RS232_ACK_REFUSED},
      {"logo bad value", &LogoSelectFun, 0, 2, &ItemSettingRec::powerOnLogo, 0, 0,
       RS232_ACK_REFUSED},
      {"logo time 4", &LogoTimeFun, 4, 0, &ItemSettingRec::logoTime, 10, 4, RS232_ACK_DONE},
      {"logo time 30", &LogoTimeFun, 30, 0, &ItemSettingRec::logoTime, 10, 30, RS232_ACK_DONE},
      {"logo time 3", &LogoTimeFun, 3, 0, &ItemSettingRec::logoTime, 10, 10, RS232_ACK_REFUSED},
      {"logo time 31", &LogoTimeFun, 31, 0, &ItemSettingRec::logoTime, 10, 10, RS232_ACK_REFUSED},
      {"projector DLP", &ProjectorTypeFun, 1, 0, &ItemSettingRec::projectorType, 0, 1,
       RS232_ACK_DONE},
      {"projector re-send keeps type", &ProjectorTypeFun, 2, 0, &ItemSettingRec::projectorType, 1,
       1, RS232_ACK_DONE},
      {"projector bad", &ProjectorTypeFun, 3, 0, &ItemSettingRec::projectorType, 1, 1,
       RS232_ACK_REFUSED},
      {"lock down off", &LockDownFun, 0, 0, &ItemSettingRec::passwordOn, 1, 0, 0},
      {"lock down on", &LockDownFun, 1, 0, &ItemSettingRec::passwordOn, 0, 1, 0},
      {"lock down bad", &LockDownFun, 5, 0, &ItemSettingRec::passwordOn, 1, 1, 0},
  };
  for (const Case &c : cases) {
    ResetInputs();
    Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);
    // Set after the reset, which could otherwise overwrite the starting value.
    ItemSetting->*c.field = c.before;
    c.fn(c.p1, c.p2, 0, 1);
    EXPECT_EQ(ItemSetting->*c.field, c.after) << c.what;
    EXPECT_EQ(TakeReport(), c.report) << c.what;
  }
}

TEST_F(FunctionTableTest, HintsAndNoOperationReportNothing) {
  for (FunctionHandler h :
       {&SlideShowHintFun, &FileViewHintFun, &LiveViewHintFun, &NoOperationFun}) {
    h(0, 0, 0, 1);
    EXPECT_EQ(TakeReport(), 0u);
  }
}

// ---- Projector type to the FPGA ----------------------------------------------------------------

// What the FPGA link received, giving the writer up to 300 ms.
std::vector<uint8_t> DrainFpga(int fd) {
  std::vector<uint8_t> out;
  pollfd p{fd, POLLIN, 0};
  // Waits up to 300 ms for the first bytes, then stops after a gap of 50 ms. An expected silence
  // therefore costs the full 300 ms.
  while (poll(&p, 1, out.empty() ? 300 : 50) > 0) {
    uint8_t buf[64];
    const ssize_t n = read(fd, buf, sizeof buf);
    // A closed or failing descriptor can keep poll returning at once, so the loop has to end here.
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

// Puts the slave side of a pseudo-terminal at the sandbox path of /dev/tts/0, so that what the
// program writes to that port can be read from the master side.
class ProjectorTypeTest : public korvex_test::SandboxTest {
protected:
  void SetUp() override {
    CreateAckFlagOnce();
    // The link is made inside the sandbox, so the sandbox must be usable first, and the pair must
    // be open before its slave can be linked.
    ASSERT_TRUE(sandbox_.ok());
    ASSERT_TRUE(fpga_.Open());
    ASSERT_TRUE(fpga_.LinkSlave(sandbox_.Host("/dev/tts/0")));
    ResetInputs();
    Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);
  }
  void TearDown() override { ResetInputs(); }
  sim::PtyPair fpga_;
};

// The type is stored and reported as done even when no frame goes out. Argument 2 sends a frame
// but keeps the stored type.
TEST_F(ProjectorTypeTest, StoresTheTypeAndSendsTheFrameOfTheImageMode) {
  struct Case {
    const char *what;
    int p1;
    uint16_t typeBefore, imageMode;
    uint8_t frameArg; // 0xFF: no frame
    uint16_t typeAfter;
    uint32_t report;
  };
  // For DLP the frame argument depends on the image mode: modes 0, 1 and 3 send 1, and mode 2
  // sends 3. Mode 4 sends nothing, yet type 1 is stored. Type 3 is refused, with neither a change
  // nor a frame.
  const Case cases[] = {
      {"LCD", 0, 1, 0, 0, 0, RS232_ACK_DONE},
      {"DLP, Normal", 1, 0, 0, 1, 1, RS232_ACK_DONE},
      {"DLP, Slide", 1, 0, 1, 1, 1, RS232_ACK_DONE},
      {"DLP, Film", 1, 0, 2, 3, 1, RS232_ACK_DONE},
      {"DLP, Microscope", 1, 0, 3, 1, 1, RS232_ACK_DONE},
      {"re-send keeps LCD", 2, 0, 1, 2, 0, RS232_ACK_DONE},
      {"re-send keeps DLP", 2, 1, 2, 2, 1, RS232_ACK_DONE},
      {"DLP with an image mode out of range", 1, 0, 4, 0xFF, 1, RS232_ACK_DONE},
      {"bad type", 3, 1, 0, 0xFF, 1, RS232_ACK_REFUSED},
  };
  for (const Case &c : cases) {
    ItemSetting->projectorType = c.typeBefore;
    ItemSetting->imageMode = c.imageMode;
    ProjectorTypeFun(c.p1, 0, 0, 1);
    EXPECT_EQ(ItemSetting->projectorType, c.typeAfter) << c.what;
    EXPECT_EQ(TakeReport(), c.report) << c.what;
    // 0xFF turns into an empty vector; other values go into the third byte of a six-byte frame.
    const std::vector<uint8_t> expected =
        c.frameArg == 0xFF ? std::vector<uint8_t>{}
                           : std::vector<uint8_t>{0xC1, 0x16, c.frameArg, 0, 0, 0xCE};
    // Reading until the line is quiet also keeps the bytes of one row out of the next.
    EXPECT_EQ(DrainFpga(fpga_.Master()), expected) << c.what;
  }
}

} // namespace
