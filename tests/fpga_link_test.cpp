// FPGA link receive side without the reader process: frame recognition fed
// byte by byte, the processing of every frame kind, the IR / slave / touch-key
// conversions into function codes, the IR repeat and release, the delayed IR
// power-off, and the touch-key thread (debounce, hold rules, key lock).
#include "camera/capture.h"
#include "camera/fpga_link.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/osa.h"
#include "core/settings.h"
#include "media/PlayBack.h"
#include "osd/gui.h"
#include "osd/mask.h"
#include "platform/paths.h"
#include "sim/fpga_model.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <sys/msg.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One recorded call of the post hook. Equality compares the code and the three parameters and
// leaves `at` out, so an expected value without a time still matches; the timing checks read `at`
// themselves.
struct Posted {
  int code, p1, p2, p3;
  Clock::time_point at;
  bool operator==(const Posted &o) const {
    return code == o.code && p1 == o.p1 && p2 == o.p2 && p3 == o.p3;
  }
};

// Guards gPosts: posts come from the test's own thread while it processes a frame, and from the
// keypad and timer threads while the test sleeps.
std::mutex gPostLock;
std::vector<Posted> gPosts;

// Stands in for the function table. The time is taken under the lock, so the order in the list and
// the order of the times agree.
int RecordPost(int code, int p1, int p2, int p3) {
  std::lock_guard<std::mutex> lk(gPostLock);
  gPosts.push_back({code, p1, p2, p3, Clock::now()});
  return 0;
}

// Hands out a copy, so a test can walk through it while the threads go on appending.
std::vector<Posted> Posts() {
  std::lock_guard<std::mutex> lk(gPostLock);
  return gPosts;
}

void ClearPosts() {
  std::lock_guard<std::mutex> lk(gPostLock);
  gPosts.clear();
}

// GoogleTest finds this overload by argument lookup and uses it to print posts in failed
// comparisons.
void PrintTo(const Posted &p, std::ostream *os) {
  *os << "(" << p.code << "," << p.p1 << "," << p.p2 << "," << p.p3 << ")";
}

// Builds an expected post. Its time stays at the clock's epoch, which the comparison ignores.
Posted P(int code, int p1 = 0, int p2 = 0, int p3 = 0) {
  return {code, p1, p2, p3, {}};
}

std::string Describe(const std::vector<Posted> &v) {
  std::ostringstream os;
  for (const auto &p : v) {
    PrintTo(p, &os);
    os << ' ';
  }
  return os.str();
}

void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Feeds the bytes one at a time and collects a frame at each byte that completes one. The framing
// state belongs to the caller, so bytes left over from one call still count in the next.
std::vector<FpgaFrame> FeedAll(FpgaFraming &st, const std::vector<uint8_t> &bytes) {
  std::vector<FpgaFrame> out;
  for (uint8_t b : bytes) {
    FpgaFrame f;
    if (FpgaFrame_Feed(st, b, &f)) out.push_back(f);
  }
  return out;
}

// Waits up to ms for n posts.
std::vector<Posted> WaitPosts(size_t n, int ms) {
  // Running out of time is no failure here: the caller gets whatever has been posted, fewer or
  // more than n, and has to check the size.
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Posts().size() < n && Clock::now() < until) Sleep(5);
  return Posts();
}

// Waits up to ms until done() holds.
template <typename F> bool WaitUntil(F done, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  // The condition is tested before the deadline, so one that already holds succeeds even with ms =
  // 0. Polling every 5 ms means a time measured afterwards can be a little late, never early,
  // which suits the lower limits checked with it.
  while (!done()) {
    if (Clock::now() >= until) return false;
    Sleep(5);
  }
  return true;
}

// Runs the frame processing against the real settings, key objects and threads, with only the
// function table replaced by RecordPost. The state lives in globals, so SetUp has to put back
// whatever a test may have changed.
class FpgaRxTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    OSA_init();
    ItemSetting = Settings_Attach();
    ASSERT_NE(ItemSetting, nullptr);
    ASSERT_EQ(FpgaKeyObjects_Create(), 0);
    // Static because both threads go on running after this function has returned.
    static OSA_ThrHndl keypad, timer;
    ASSERT_EQ(OSA_thrCreate(&keypad, CAL_FPGA_Keypad, OSA_thrPriMax() - 1, 0, nullptr), 0);
    ASSERT_EQ(OSA_thrCreate(&timer, TimerCount, OSA_thrPriMax() - 30, 0, nullptr), 0);
  }

  // Also called directly by the IR test between its state cases, so it must work repeatedly
  // without a TearDown in between.
  void SetUp() override {
    // Cleared before the defaults are written, so that a field the defaults leave alone cannot
    // keep a value from an earlier case.
    std::memset(static_cast<void *>(ItemSetting), 0, sizeof(ItemSettingRec));
    Settings_InitDefaults();
    ItemSetting->keyTone = 1;
    // 2 is the "on" state for these tests; those that need standby set 0 themselves.
    SysStatus = 2;
    DisplayMode = 0;
    KyeLockStat = 0;
    KeyPadDetectStart = 0;
    MaskModeStart = 0;
    PanMode = 0;
    IRPowerDown = 0;
    // -1 means no remote key is remembered, so a release code arriving now has nothing to release.
    IRKeyRemember = -1;
    ResetLVDSErr_Flag = 0;
    // All keys released: clears the key bits and the debounce state.
    FpgaFrame_Process({0xB2, 0, 0, 0, 0, 0xBD});
    // The release frame above goes in before the hook is set. The pause then gives the threads
    // time to act on it, and ClearPosts drops anything recorded meanwhile, so each test starts
    // with an empty list.
    FpgaLink_SetPostHook(RecordPost);
    Sleep(20);
    ClearPosts();
  }

  void TearDown() override { FpgaLink_SetPostHook(nullptr); }

  // These three helpers hand a complete frame straight to the processing, past the framing. For
  // the remote the second byte is the key code, and 221 is the release of whichever key came
  // before.
  static void Ir(uint8_t code) { FpgaFrame_Process({0xA4, code, 0, 0, 0, 0xAB}); }
  static void Touch(uint8_t d1, uint8_t d2, uint8_t d3, uint8_t d4) {
    FpgaFrame_Process({0xB2, d1, d2, d3, d4, 0xBD});
  }
  // 0x61 in the second byte marks a slave command; the same frame with 0x60 is ignored, as the
  // slave command test checks.
  static void Slave(uint8_t sub, uint8_t v) { FpgaFrame_Process({0xA6, 0x61, sub, v, 0, 0xA9}); }
};

// ---- Framing ------------------------------------------------------------------------------

TEST_F(FpgaRxTest, FramesAreRecognisedByEndByteWithItsStartFiveBack) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    std::vector<FpgaFrame> frames;
  };
  const FpgaFrame capture{0xA4, 0x1F, 0, 0, 0, 0xAB};
  // An end byte completes a frame only if its own start byte lies exactly five bytes earlier. In
  // the "byte lost" case the first 0xAB is the fifth byte, so nothing lies five back; the second
  // is at index 10 and finds 0xA4 at index 5. In "start byte repeated" the end is at index 6, so
  // the 0xA4 at index 1 counts and the one at index 0 is dropped.
  const std::vector<Case> cases = {
      {"plain IR frame", {0xA4, 0x1F, 0, 0, 0, 0xAB}, {capture}},
      {"garbage before", {0x11, 0xAB, 0xBD, 0xA4, 0x1F, 0, 0, 0, 0xAB}, {capture}},
      {"a byte lost, then a whole frame",
       {0xA4, 0x1F, 0, 0, 0xAB, 0xA4, 0x1F, 0, 0, 0, 0xAB},
       {capture}},
      {"wrong end byte", {0xA4, 0x1F, 0, 0, 0, 0xAF}, {}},
      {"start byte of another kind", {0xA0, 0x1F, 0, 0, 0, 0xAB}, {}},
      {"unknown kind A5/AA", {0xA5, 1, 2, 3, 4, 0xAA}, {}},
      {"start byte repeated", {0xA4, 0xA4, 0x1F, 0, 0, 0, 0xAB}, {capture}},
      {"two frames back to back",
       {0xB0, 0x03, 0, 0, 0, 0xBF, 0xA4, 0x1F, 0, 0, 0, 0xAB},
       {{0xB0, 0x03, 0, 0, 0, 0xBF}, capture}},
      {"end byte as data right after a frame",
       {0xA4, 0x1F, 0, 0, 0, 0xAB, 0xAB, 0xA4, 0x1F, 0, 0, 0, 0xAB},
       {capture, capture}},
  };
  for (const auto &c : cases) {
    // A new state for each case, so the remains of a refused frame cannot complete one in the next
    // case.
    FpgaFraming st;
    EXPECT_EQ(FeedAll(st, c.bytes), c.frames) << c.what;
  }
}

// The end byte of each kind is its start byte with the low four bits inverted: 0xA4 ^ 0x0F = 0xAB,
// 0xB2 ^ 0x0F = 0xBD.
TEST_F(FpgaRxTest, EveryFrameKindIsRecognisedAndTheStateResyncsAfterGarbage) {
  const uint8_t starts[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA6, 0xA7, 0xB0, 0xB2, 0xB5, 0xB6};
  // Shared by all kinds on purpose: each frame has to be found behind the noise and whatever the
  // previous round left.
  FpgaFraming st;
  for (uint8_t s : starts) {
    EXPECT_TRUE(FpgaFrame_IsStart(s));
    const FpgaFrame f{s, 1, 2, 3, 4, static_cast<uint8_t>(s ^ 0x0F)};
    // Some noise, then the frame, fed into the same framing state.
    auto got = FeedAll(st, {0x55, 0xC1, f[0], f[1], f[2], f[3], f[4], f[5]});
    ASSERT_EQ(got.size(), 1u) << std::hex << int(s);
    EXPECT_EQ(got[0], f);
    // A recognised frame empties the buffer, so its bytes cannot be used again for a later one.
    EXPECT_EQ(st.n, 0u);
  }
  for (uint8_t s : {0xA5, 0xA8, 0xB1, 0xB3, 0xB4, 0xC1}) EXPECT_FALSE(FpgaFrame_IsStart(s));
}

// ---- Frame processing -----------------------------------------------------------------------

TEST_F(FpgaRxTest, DataFramesFillTheStatusTextAndReplyFlags) {
  // Filled with a value none of the checks expect, so a byte that reads as 0 or as text must have
  // been written by a frame.
  std::memset(Slvae_Msg, 0xEE, sizeof Slvae_Msg);
  // The version text is the third to fifth byte; the 9 before it does not show up in the text.
  FpgaFrame_Process({0xA1, 9, '2', '0', '8', 0xAE});
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Slvae_Msg), 3), "208");
  FpgaFrame_Process({0xA2, 0, '1', '0', '3', 0xAD});
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Slvae_Msg + 3), 3), "103");
  EXPECT_EQ(Slvae_Msg[6], 0);
  EXPECT_EQ(Slvae_Msg[7], 0);
  EXPECT_EQ(Slvae_Msg[16], 1);
  // For this frame kind 0x11 clears the reply flag at byte 16 and 0x01 sets it.
  FpgaFrame_Process({0xA0, 0x11, 0, 0, 0, 0xAF});
  EXPECT_EQ(Slvae_Msg[16], 0);
  FpgaFrame_Process({0xA0, 0x01, 0, 0, 0, 0xAF});
  EXPECT_EQ(Slvae_Msg[16], 1);

  struct Detect {
    uint8_t d1, d2, d3;
    uint8_t in1, in2, third;
  };
  // The first two inputs read as 1 for 0x80 but 0 for 0x7F. The third byte is a number: 0x80, 0x81
  // and 0x82 give 1, 2 and 3, and 0x83 gives 0.
  for (const Detect &c : {Detect{0x80, 0x80, 0x80, 1, 1, 1}, Detect{0x00, 0x80, 0x81, 0, 1, 2},
                          Detect{0x80, 0x7F, 0x82, 1, 0, 3}, Detect{0, 0, 0x83, 0, 0, 0}}) {
    // Cleared for each case, so the 1 checked below comes from this frame and not from the one
    // before.
    SourceDetectionCmdACK = 0;
    FpgaFrame_Process({0xA3, c.d1, c.d2, c.d3, 0, 0xAC});
    EXPECT_EQ(SourceDetectionCmdACK.load(), 1);
    EXPECT_EQ(Slvae_Msg[18], c.in1);
    EXPECT_EQ(Slvae_Msg[20], c.in2);
    EXPECT_EQ(Slvae_Msg[22], c.third);
  }

  FS403CmdACK = 0;
  FpgaFrame_Process({0xA7, 0x94, 0, 0x12, 0x34, 0xA8}); // not a register reply
  EXPECT_EQ(FS403CmdACK.load(), 0);
  // The two data bytes are stored in reverse: 0x12, 0x34 arrive and Read_FS403 holds 0x34, 0x12.
  // The 0xB6 reply further down keeps its order.
  FpgaFrame_Process({0xA7, 0x95, 0, 0x12, 0x34, 0xA8});
  EXPECT_EQ(FS403CmdACK.load(), 1);
  EXPECT_EQ(Read_FS403[0], 0x34);
  EXPECT_EQ(Read_FS403[1], 0x12);

  DipSwitchCmdACK = 0;
  FpgaFrame_Process({0xB0, 0xFD, 0, 0, 0, 0xBF});
  EXPECT_EQ(DipSwitchCmdACK.load(), 1);
  EXPECT_EQ(Slvae_Msg[17], 0xFD);

  FpgaRegGet = 0;
  FpgaFrame_Process({0xB6, 0, 0, 0xAB, 0xCD, 0xB9});
  EXPECT_EQ(FpgaRegGet.load(), 1);
  EXPECT_EQ(FpgaReturn[0], 0xAB);
  EXPECT_EQ(FpgaReturn[1], 0xCD);

  // -1 cannot come from two data bytes, so it shows that the next two frames changed nothing.
  TouchKeySensor = -1;
  FpgaFrame_Process({0xB5, 0x59, 130, 1, 2, 0xBA}); // not a sensor channel
  FpgaFrame_Process({0xB5, 0x58, 132, 1, 2, 0xBA}); // not sensor data
  EXPECT_EQ(TouchKeySensor.load(), -1);
  // The sensor value is high byte first: 1 * 256 + 2 = 258.
  FpgaFrame_Process({0xB5, 0x59, 172, 1, 2, 0xBA});
  EXPECT_EQ(TouchKeySensor.load(), 258);

  // Slave values 1..7 land at bytes 8..14; 7 also clears byte 15.
  Slvae_Msg[15] = 0x77;
  // Sub-command n is stored at byte 7 + n: sub 1 with 0x41 goes to byte 8, sub 7 with 0x47 to byte
  // 14.
  for (uint8_t sub = 1; sub <= 7; ++sub) Slave(sub, static_cast<uint8_t>(0x40 + sub));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Slvae_Msg[8 + i], 0x41 + i);
  EXPECT_EQ(Slvae_Msg[15], 0);
  EXPECT_TRUE(Posts().empty()) << Describe(Posts());
}

TEST_F(FpgaRxTest, StatusErrorsGoToTheErrorLog) {
  ASSERT_GE(ErrMsgid, 0);
  struct Msg {
    long type;
    int32_t code;
  } m{};
  // Empties the queue first, since errors logged by earlier tests would otherwise be counted
  // below. The size given to msgrcv leaves out the type field, as System V queues require.
  while (msgrcv(ErrMsgid, &m, sizeof m.code, 0, IPC_NOWAIT) >= 0) {
  }
  for (uint8_t d1 : {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5})
    FpgaFrame_Process({0xA0, d1, 0, 0, 0, 0xAF});
  // 0xF3 is sent a second time with the flag set. The seven frames together must leave exactly the
  // five codes compared below, in that order.
  ResetLVDSErr_Flag = 1;
  FpgaFrame_Process({0xA0, 0xF3, 0, 0, 0, 0xAF});
  std::vector<int> codes;
  while (msgrcv(ErrMsgid, &m, sizeof m.code, 0, IPC_NOWAIT) >= 0) codes.push_back(m.code);
  EXPECT_EQ(codes, (std::vector<int>{97, 98, 18, 7, 2}));
}

// ---- IR codes -------------------------------------------------------------------------------

TEST_F(FpgaRxTest, IrCodesPostTheirFunctionCodes) {
  struct Case {
    uint8_t ir;
    Posted want;
  };
  // Source, second output and rotation decide some of the parameters below. Source 4 is followed
  // by 0, the second output passes only its low byte (0x0103 gives 3), and rotation 1 is followed
  // by 4.
  ItemSetting->videoSource = 4;
  ItemSetting->secondOutputSource = 0x0103;
  ItemSetting->rotation = 1;
  const std::vector<Case> plain = {
      {1, P(1, 0, 0x03)}, {4, P(11)},     {5, P(14)},     {6, P(12)},     {7, P(10)},
      {10, P(2)},         {12, P(19, 8)}, {18, P(15)},    {24, P(24, 1)}, {29, P(5)},
      {30, P(13, 1)},     {31, P(4)},     {85, P(23)},    {86, P(25, 1)}, {87, P(22)},
      {89, P(20, 1)},     {91, P(6)},     {171, P(9, 4)},
  };
  for (const auto &c : plain) {
    ClearPosts();
    Ir(c.ir);
    Ir(221); // release: only the arrows post it
    const auto got = Posts();
    ASSERT_FALSE(got.empty()) << "IR " << int(c.ir);
    EXPECT_EQ(got[0], c.want) << "IR " << int(c.ir) << ": " << Describe(got);
    const bool arrow = c.ir == 5 || c.ir == 6 || c.ir == 18 || c.ir == 30;
    // An arrow's release repeats its function code with the last parameter 1 and the others 0: key
    // 30 posts (13,1,0,0) and then (13,0,0,1).
    if (arrow) {
      ASSERT_EQ(got.size(), 2u) << Describe(got);
      EXPECT_EQ(got[1], P(c.want.code, 0, 0, 1));
    } else {
      EXPECT_EQ(got.size(), 1u) << "IR " << int(c.ir) << ": " << Describe(got);
    }
  }

  // Parameters that follow the current state.
  struct StateCase {
    const char *what;
    void (*set)();
    uint8_t ir;
    Posted want;
  };
  // Each case changes one piece of state and expects the parameter to follow it. The rotation key
  // runs through 0, 1, 4, 3 and back to 0, its last step 3 to 0 being the "rotation 3" case.
  const std::vector<StateCase> states = {
      {"frozen", [] { ItemSetting->freezeOn = 1; }, 12, P(19, 9)},
      {"slide show on", [] { DisplayMode = 6; }, 24, P(24, 0)},
      {"mask 1", [] { MaskModeStart = 1; }, 86, P(25, 2)},
      {"mask 2", [] { MaskModeStart = 2; }, 86, P(25, 0)},
      {"pan on", [] { PanMode = 1; }, 89, P(20, 0)},
      {"rotation 0", [] { ItemSetting->rotation = 0; }, 171, P(9, 1)},
      {"rotation 4", [] { ItemSetting->rotation = 4; }, 171, P(9, 3)},
      {"rotation 3", [] { ItemSetting->rotation = 3; }, 171, P(9, 0)},
      {"camera source",
       [] {
         ItemSetting->videoSource = 0;
         ItemSetting->secondOutputSource = 0x0103;
       },
       1, P(1, 1, 0x03)},
  };
  for (const auto &c : states) {
    // Back to the defaults before each case, or the freeze set by the first one would still be on
    // in the rest.
    SetUp();
    c.set();
    Ir(c.ir);
    const auto got = Posts();
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0], c.want) << c.what << ": " << Describe(got);
  }

  SetUp();
  for (uint8_t ir : {0, 3, 8, 100, 220, 255}) Ir(ir);
  Ir(221); // a release with nothing remembered
  EXPECT_TRUE(Posts().empty()) << Describe(Posts());
}

// Each repeat of the code posts again. The first release forgets the key, so the second 221 has
// nothing to post.
TEST_F(FpgaRxTest, RemoteUpPostsEveryRepeatAndTheReleaseOnce) {
  for (int i = 0; i < 4; ++i) Ir(6);
  Ir(221);
  Ir(221);
  EXPECT_EQ(Posts(), (std::vector<Posted>{P(12), P(12), P(12), P(12), P(12, 0, 0, 1)}))
      << Describe(Posts());
}

TEST_F(FpgaRxTest, RemotePowerOnAtOnceOffOnlyWhenHeldOverASecond) {
  // In standby: power on at once.
  SysStatus = 0;
  // Set beforehand to show that powering on clears it.
  Event_Enter_Pause = 1;
  Ir(2);
  EXPECT_EQ(Event_Enter_Pause.load(), 0);
  EXPECT_EQ(Posts(), (std::vector<Posted>{P(0, 1)}));
  Ir(221);

  // On, pressed and released within a second: nothing.
  SysStatus = 2;
  ClearPosts();
  Ir(2);
  // 500 ms held plus 900 ms after the release is past one second from the press, so a power-off
  // that the release had failed to cancel would show up here.
  Sleep(500);
  Ir(221);
  Sleep(900);
  EXPECT_TRUE(Posts().empty()) << Describe(Posts());

  // Held: one power-off after more than a second.
  const auto pressed = Clock::now();
  // Sent once, without repeats: the key counts as held until the release code arrives.
  Ir(2);
  auto got = WaitPosts(1, 4000);
  Sleep(150); // a second power-off would come within a poll
  Ir(221);
  // Read again after the pause and the release, so that a second power-off would be seen.
  got = Posts();
  ASSERT_EQ(got.size(), 1u) << Describe(got);
  EXPECT_EQ(got[0], P(0, 0));
  EXPECT_GT(got[0].at - pressed, std::chrono::milliseconds(1000));
  EXPECT_EQ(IRPowerDown.load(), 0);
}

TEST_F(FpgaRxTest, RemotePowerRepeatedWhileHeldCountsAsOnePress) {
  // A remote that repeats the code every 100 ms while the button is held:
  // the power-off comes once after a second, and the camera, now going to
  // standby, is not powered on again by the repeats that follow.
  const auto pressed = Clock::now();
  // Sixteen repeats 100 ms apart cover about 1.6 s. The power-off falls due after about ten of
  // them, and the repeats after i = 12 arrive in standby, where a new press would power on.
  for (int i = 0; i < 16; ++i) {
    Ir(2);
    if (i == 12) SysStatus = 0; // the power-off has reached standby
    Sleep(100);
  }
  Ir(221);
  auto got = Posts();
  ASSERT_EQ(got.size(), 1u) << Describe(got);
  EXPECT_EQ(got[0], P(0, 0));
  // Shows that repeats do not restart the second: if they did, the power-off could not come before
  // the last repeat at about 1.5 s plus one second.
  EXPECT_LT(got[0].at - pressed, std::chrono::milliseconds(1400));

  // The next press after the release powers on.
  ClearPosts();
  // SysStatus is still 0 from the loop, so this press counts as one made in standby.
  Ir(2);
  EXPECT_EQ(Posts(), (std::vector<Posted>{P(0, 1)}));
}

// ---- Slave commands -------------------------------------------------------------------------

TEST_F(FpgaRxTest, SlaveSubCommandsPostTheirFunctionCodes) {
  // The value 255 asks for the state after the current one, so these settings decide its results:
  // lamp 1 gives 2, image mode 2 gives 3 and rotation 4 gives 3.
  ItemSetting->lamp = 1;
  ItemSetting->photoText = 2;
  ItemSetting->imageMode = 2;
  ItemSetting->rotation = 4;
  ItemSetting->videoSource = 1;
  ItemSetting->secondOutputSource = 2;
  struct Case {
    uint8_t sub, v;
    bool posts;
    Posted want;
  };
  // Values are not always passed on as they are: sub 18 turns 2 into 4 and 9 into 0, sub 32 turns
  // 0 into 2 and 1 into 0. Sub 19 takes one bit per function, so 3, with two bits set, posts
  // nothing.
  const std::vector<Case> cases = {
      {9, 1, true, P(90, 1)},     {9, 255, true, P(90, 0)},   {9, 2, false, {}},
      {10, 1, true, P(102, 1)},   {10, 0, false, {}},         {11, 1, true, P(101, 0)},
      {12, 1, true, P(101, 1)},   {13, 2, true, P(100, 2)},   {13, 255, true, P(100, 2)},
      {15, 8, true, P(115, 8)},   {15, 255, true, P(115, 8)}, {16, 1, true, P(103, 1)},
      {16, 255, true, P(103, 0)}, {18, 2, true, P(122, 4)},   {18, 3, true, P(122, 3)},
      {18, 1, true, P(122, 1)},   {18, 9, true, P(122, 0)},   {18, 255, true, P(122, 3)},
      {19, 1, true, P(96)},       {19, 2, true, P(97)},       {19, 4, true, P(98)},
      {19, 8, true, P(99)},       {19, 16, true, P(95)},      {19, 32, true, P(94)},
      {19, 3, false, {}},         {20, 1, true, P(114, 1)},   {20, 2, true, P(92, 2, 2)},
      {20, 3, true, P(120)},      {20, 4, true, P(118, 1)},   {20, 5, true, P(112)},
      {20, 6, true, P(113)},      {20, 7, true, P(124)},      {20, 8, true, P(117)},
      {20, 9, false, {}},         {21, 1, true, P(116, 1)},   {21, 255, true, P(116, 3)},
      {32, 0, true, P(111, 2)},   {32, 1, true, P(111, 0)},   {32, 2, false, {}},
      {8, 1, false, {}},          {14, 1, false, {}},         {40, 1, false, {}},
  };
  for (const auto &c : cases) {
    ClearPosts();
    Slave(c.sub, c.v);
    const auto got = Posts();
    if (!c.posts) {
      EXPECT_TRUE(got.empty()) << int(c.sub) << "/" << int(c.v) << ": " << Describe(got);
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << int(c.sub) << "/" << int(c.v);
    EXPECT_EQ(got[0], c.want) << int(c.sub) << "/" << int(c.v) << ": " << Describe(got);
  }
  // Next states from the settings: lamp 2 -> 0, image mode 3 -> 0.
  ItemSetting->lamp = 2;
  ItemSetting->imageMode = 3;
  // With the picture frozen, sub 15 with 255 posts 9 where the table above got 8.
  ItemSetting->freezeOn = 1;
  ClearPosts();
  Slave(13, 255);
  Slave(21, 255);
  Slave(15, 255);
  EXPECT_EQ(Posts(), (std::vector<Posted>{P(100, 0), P(116, 0), P(115, 9)})) << Describe(Posts());
  // Other frames of kind A6 are no slave commands.
  ClearPosts();
  FpgaFrame_Process({0xA6, 0x60, 9, 1, 0, 0xA9});
  EXPECT_TRUE(Posts().empty());
}

// ---- Touch keys ---------------------------------------------------------------------------------

TEST_F(FpgaRxTest, TouchFramesDecodeIntoOneKeyBit) {
  struct Case {
    uint8_t d1, d2, d3, d4;
    uint32_t bit;
  };
  // A key needs an exact match of all four bytes, not just its bit: d2 = 0x03 is Power and Auto
  // Tune together and gives 0. d3 has to be 0, and only one of d1, d2 and d4 may be set. The
  // service and reset combinations are values of d2 of their own.
  const std::vector<Case> cases = {
      {0, 0x01, 0, 0, FPGA_KEY_POWER},
      {0, 0x02, 0, 0, FPGA_KEY_AUTOTUNE},
      {0, 0x04, 0, 0, FPGA_KEY_LAMP},
      {0, 0x08, 0, 0, FPGA_KEY_MENU},
      {0, 0x40, 0, 0, FPGA_KEY_ENTER},
      {0, 0x20, 0, 0, FPGA_KEY_UP},
      {0, 0x80, 0, 0, FPGA_KEY_DOWN},
      {0, 0x10, 0, 0, FPGA_KEY_LEFT},
      {0x01, 0, 0, 0, FPGA_KEY_RIGHT},
      {0x02, 0, 0, 0, FPGA_KEY_FREEZE},
      {0, 0, 0, 0x01, FPGA_KEY_CAPTURE},
      {0, 0, 0, 0x02, FPGA_KEY_SOURCE},
      {0, FPGA_TOUCH_SERVICE1, 0, 0, FPGA_KEY_SERVICE1},
      {0, FPGA_TOUCH_SERVICE2, 0, 0, FPGA_KEY_SERVICE2},
      {0, FPGA_TOUCH_RESET, 0, 0, FPGA_KEY_RESET},
      {0, 0, 0, 0, 0},       // all released
      {0, 0x01, 1, 0, 0},    // d3 != 0
      {0, 0x01, 0, 1, 0},    // d4 with another key
      {0x01, 0x01, 0, 0, 0}, // d1 and d2
      {0x01, 0, 0, 0x01, 0}, // Capture needs d1 = 0
      {0, 0x01, 0, 0x02, 0}, // Source needs d2 = 0
      {0, 0x03, 0, 0, 0},    // not a known combination
      {0x04, 0, 0, 0, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FpgaTouch_Decode(c.d1, c.d2, c.d3, c.d4), c.bit)
        << int(c.d1) << " " << int(c.d2) << " " << int(c.d3) << " " << int(c.d4);
}

TEST_F(FpgaRxTest, PanelKeysPostOnceAfterTheDebounce) {
  // Fixes the parameters expected below: lamp 2 is followed by 0, source 2 by 3, the second output
  // 0x0201 passes its low byte 1, and a frozen picture gives 9.
  ItemSetting->lamp = 2;
  ItemSetting->videoSource = 2;
  ItemSetting->secondOutputSource = 0x0201;
  ItemSetting->freezeOn = 1;
  struct Case {
    const char *name;
    uint8_t d1, d2, d3, d4;
    Posted want;
  };
  const std::vector<Case> cases = {
      {"lamp", 0, 0x04, 0, 0, P(31, 0)},   {"menu", 0, 0x08, 0, 0, P(32)},
      {"enter", 0, 0x40, 0, 0, P(33)},     {"capture", 0, 0, 0, 0x01, P(41)},
      {"freeze", 0x02, 0, 0, 0, P(40, 9)}, {"source", 0, 0, 0, 0x02, P(27, 3, 1)},
      {"auto tune", 0, 0x02, 0, 0, P(29)}, {"reset", 0, FPGA_TOUCH_RESET, 0, 0, P(196, 1)},
  };
  for (const auto &c : cases) {
    ClearPosts();
    const auto pressed = Clock::now();
    Touch(c.d1, c.d2, c.d3, c.d4);
    // The key has to stay down until its post has come, as releasing it during the debounce would
    // drop it.
    WaitPosts(1, 2000);
    Sleep(100); // held on: no second post
    Touch(0, 0, 0, 0);
    const auto got = Posts();
    ASSERT_EQ(got.size(), 1u) << c.name << ": " << Describe(got);
    EXPECT_EQ(got[0], c.want) << c.name << ": " << Describe(got);
    EXPECT_GT(got[0].at - pressed, std::chrono::milliseconds(30)) << c.name;
  }

  // A touch shorter than the debounce posts nothing.
  ClearPosts();
  // Press and release follow each other without a pause, well inside the debounce.
  Touch(0, 0x08, 0, 0);
  Touch(0, 0, 0, 0);
  Sleep(100);
  EXPECT_TRUE(Posts().empty()) << Describe(Posts());
}

TEST_F(FpgaRxTest, PanelDownRepeatsWhileHeldAndPostsItsRelease) {
  const auto pressed = Clock::now();
  Touch(0, 0x80, 0, 0);
  Sleep(1000);
  Touch(0, 0, 0, 0);
  // Read without waiting: the release is posted while its frame is being processed, so it is
  // already the last entry.
  const auto got = Posts();
  ASSERT_GE(got.size(), 10u) << Describe(got);
  EXPECT_GT(got[0].at - pressed, std::chrono::milliseconds(30));
  // Stops before the last entry, which is the release and has other parameters.
  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], P(35, 1)) << i;
  EXPECT_EQ(got.back(), P(35, 0, 0, 1));
  Sleep(100);
  // The key thread must have stopped repeating once the key is up.
  EXPECT_EQ(Posts().size(), got.size()) << "posts after the release";
}

// Panel power posts code 26 where the remote posts 0, but keeps the same rule: a second's hold to
// switch off, none to switch on.
TEST_F(FpgaRxTest, PanelPowerNeedsASecondToSwitchOffAndPowersOnAtOnce) {
  Touch(0, 0x01, 0, 0);
  Sleep(600);
  Touch(0, 0, 0, 0);
  // Together with the 600 ms hold this passes one second from the press, so a hold count that went
  // on after the release would post here.
  Sleep(600);
  EXPECT_TRUE(Posts().empty()) << Describe(Posts());

  const auto pressed = Clock::now();
  Touch(0, 0x01, 0, 0);
  WaitPosts(1, 4000);
  Sleep(100);
  Touch(0, 0, 0, 0);
  auto got = Posts();
  ASSERT_EQ(got.size(), 1u) << Describe(got);
  EXPECT_EQ(got[0], P(26, 0));
  EXPECT_GT(got[0].at - pressed, std::chrono::milliseconds(1000));

  ClearPosts();
  SysStatus = 0;
  Touch(0, 0x01, 0, 0);
  got = WaitPosts(1, 2000); // while the key is still held
  Touch(0, 0, 0, 0);
  ASSERT_EQ(got.size(), 1u) << Describe(got);
  EXPECT_EQ(got[0], P(26, 1));

  // In the keypad test the key names itself after the debounce.
  ClearPosts();
  SysStatus = 2;
  // In the keypad test the key posts (26,1) although the camera is on, and does not wait for the
  // one-second hold.
  KeyPadDetectStart = 1;
  Touch(0, 0x01, 0, 0);
  got = WaitPosts(1, 2000);
  Sleep(100);
  Touch(0, 0, 0, 0);
  EXPECT_EQ(Posts(), (std::vector<Posted>{P(26, 1)})) << Describe(Posts());
}

TEST_F(FpgaRxTest, ServiceCombinationsWaitTwoSeconds) {
  ServiecMenuStart = 0;
  const auto pressed = Clock::now();
  Touch(0, FPGA_TOUCH_SERVICE2, 0, 0);
  // Well past the debounce and the one second of the power key, yet still short of the two
  // seconds.
  Sleep(1500);
  EXPECT_EQ(ServiecMenuStart.load(), 0);
  ASSERT_TRUE(WaitUntil([] { return ServiecMenuStart.load() != 0; }, 4000));
  // Two seconds on top of the 30 ms debounce that the other panel key tests measure.
  EXPECT_GT(Clock::now() - pressed, std::chrono::milliseconds(2030));
  EXPECT_EQ(ServiecMenuStart.load(), 2);
  Touch(0, 0, 0, 0);
  EXPECT_TRUE(Posts().empty());
  // SetUp does not reset this one, so the test has to.
  ServiecMenuStart = 0;
}

// Adds the FPGA model at the other end of the line, so that the frames the camera sends for the
// key lock and the tones can be checked as well as the posts.
class FpgaKeyLockTest : public FpgaRxTest {
protected:
  void SetUp() override {
    FpgaRxTest::SetUp();
    ASSERT_TRUE(fpga_.Start(plat::Path("/dev/tts/0"), "", {}));
    // Known tone values, which come back as the arguments of the tone frames: 160 and 5 for a key,
    // 148 (12 lower) and 5 for the lock beep.
    cfreq = 160;
    cdelay = 5;
  }
  void TearDown() override {
    fpga_.Stop();
    FpgaRxTest::TearDown();
  }
  // Frames (command, a1, a2, a3) the FPGA received with command byte cmd.
  std::vector<std::array<int, 4>> Sent(uint8_t cmd) const {
    // Keeps the order of arrival and leaves out the start and end bytes, so a whole list can be
    // compared at once.
    std::vector<std::array<int, 4>> out;
    for (const auto &f : fpga_.Received())
      if (f[1] == cmd) out.push_back({f[1], f[2], f[3], f[4]});
    return out;
  }
  sim::FpgaModel fpga_;
};

TEST_F(FpgaKeyLockTest, HoldingAutoTuneTogglesTheLockWhileOn) {
  // Lock: Auto Tune posted at the press, the lock after 1.5 s with a beep.
  auto pressed = Clock::now();
  Touch(0, 0x02, 0, 0);
  ASSERT_TRUE(WaitUntil([] { return KyeLockStat.load() == 1; }, 5000));
  // The Auto Tune function is posted at the press, long before the lock, which is why the hold
  // that locks the keys still leaves one post.
  EXPECT_GT(Clock::now() - pressed, std::chrono::milliseconds(1500));
  Sleep(100); // held on: no second toggle
  Touch(0, 0, 0, 0);
  EXPECT_EQ(KyeLockStat.load(), 1);
  EXPECT_EQ(Posts(), (std::vector<Posted>{P(29)})) << Describe(Posts());
  // The frame travels over the line to the model's side, so it may arrive after KyeLockStat has
  // changed.
  ASSERT_TRUE(fpga_.WaitFor(20, 1000));
  EXPECT_EQ(Sent(20), (std::vector<std::array<int, 4>>{{20, 3, 1, 0}}));
  // Key tone of the press, then the lock beep.
  EXPECT_EQ(Sent(23), (std::vector<std::array<int, 4>>{{23, 160, 5, 0}, {23, 148, 5, 0}}));

  // Locked: other keys do nothing and sound nothing; Auto Tune alone posts nothing.
  ClearPosts();
  Touch(0, 0x08, 0, 0);
  // Longer than the debounce, so it is the lock that keeps this key silent and not too short a
  // touch.
  Sleep(200);
  Touch(0, 0, 0, 0);
  Touch(0, 0x02, 0, 0);
  // Long enough to count as a press but far below 1.5 s, so the lock must stay.
  Sleep(300);
  Touch(0, 0, 0, 0);
  EXPECT_TRUE(Posts().empty()) << Describe(Posts());
  EXPECT_EQ(KyeLockStat.load(), 1);

  // Not on: the lock stays.
  SysStatus = 0;
  Touch(0, 0x02, 0, 0);
  // More than the 1.5 s that would unlock, so only the standby state can be what keeps the lock.
  Sleep(1800);
  Touch(0, 0, 0, 0);
  EXPECT_EQ(KyeLockStat.load(), 1);

  // On again: holding Auto Tune unlocks.
  SysStatus = 2;
  pressed = Clock::now();
  Touch(0, 0x02, 0, 0);
  ASSERT_TRUE(WaitUntil([] { return KyeLockStat.load() == 0; }, 5000));
  EXPECT_GT(Clock::now() - pressed, std::chrono::milliseconds(1500));
  Sleep(100);
  Touch(0, 0, 0, 0);
  EXPECT_EQ(KyeLockStat.load(), 0);
  EXPECT_TRUE(Posts().empty()) << Describe(Posts());
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  while (Sent(20).size() < 2 && Clock::now() < deadline) Sleep(10);
  // The last argument tells the two apart: 0 was sent on locking, 1 on unlocking.
  EXPECT_EQ(Sent(20), (std::vector<std::array<int, 4>>{{20, 3, 1, 0}, {20, 3, 1, 1}}));
  // Only one tone more than after locking, so the presses made while locked and in standby added
  // none beyond it.
  EXPECT_EQ(Sent(23).size(), 3u);

  // Unlocked: keys work again.
  Touch(0, 0x08, 0, 0);
  WaitPosts(1, 2000);
  Touch(0, 0, 0, 0);
  EXPECT_EQ(Posts(), (std::vector<Posted>{P(32)})) << Describe(Posts());
}

} // namespace
