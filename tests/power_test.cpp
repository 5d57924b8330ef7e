// Power on, standby and power off: the refusals, the LED order, the error
// LED, the saves of the power-off, the password lock at power-on, the LED
// thread and the PWM start.
#include "camera/led.h"
#include "camera/power.h"
#include "control/avserver.h"
#include "control/hostmsg.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "core/settings_files.h"
#include "media/PlayBack.h"
#include "media/password.h"
#include "platform/cmem.h"
#include "platform/sim/pwm_sim.h"
#include "tests/power_fakes.h"
#include "tests/support/sandbox.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using power_test::FakeAvServer;
using power_test::FpgaTap;
using power_test::Led1Values;

namespace {

constexpr uint8_t kLed = kFpgaCmdLed;

// Watches the result flag while a sequence runs: any result seen before the
// power state reached `finalState` came from inside the sequence.
class EarlyResultWatch {
public:
  explicit EarlyResultWatch(int finalState) : final_(finalState), thread_([this] { Run(); }) {}
  ~EarlyResultWatch() { Stop(); }
  bool Stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    return early_;
  }

private:
  void Run() {
    while (!stop_) {
      // The flag first: the final result is reported after the last state
      // change, so a result seen before the state is final came from inside.
      if (Flg_IsSet(&Rs232_Ack_handel, RS232_ACK_ALL, OSA_FLG_MODE_OR) && SysStatus != final_)
        early_ = true;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  const int final_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> early_{false};
  std::thread thread_;
};

class PowerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Msgqid = Ipc_MsgQueue(AV_MSG_KEY);
    SysMsgqid = Ipc_MsgQueue(AV_SYS_MSG_KEY);
    ItemSetting = Settings_Attach();
    OSA_flgCreate(&Rs232_Ack_handel, 0);
    // The settings saver of start-up, so that a save request really saves.
    static OSA_ThrHndl saver;
    ASSERT_EQ(OSA_thrCreate(&saver, LastMemory_Save_Main, OSA_thrPriMax() - 1, 0, nullptr), 0);
    OSA_mbxCreate(&playback_msg_handel);
    ASSERT_EQ(LED_Init(), 0);
  }

  void SetUp() override {
    sandbox_ = std::make_unique<korvex_test::Sandbox>();
    ASSERT_TRUE(sandbox_->ok());
    tap_ = std::make_unique<FpgaTap>();
    ASSERT_TRUE(tap_->ok());
    av_ = std::make_unique<FakeAvServer>();
    std::memset(static_cast<void *>(ItemSetting), 0, sizeof(ItemSettingRec));
    Settings_InitDefaults();
    SysStatus = 0;
    DisplayMode = 8;
    ACK_Send_Stop = 0;
    ErrorCodeSend = 0;
    PowerOnWithLampOn = 0;
    PassWordInputStatus = 0;
    CreatePassWordPrompt = 0;
    Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);
  }

  void TearDown() override {
    av_.reset();
    tap_.reset();
    sandbox_.reset();
  }

  static bool Reported(uint32_t bit) { return Flg_IsSet(&Rs232_Ack_handel, bit, OSA_FLG_MODE_AND); }

  // A valid password file holding `word`.
  void WritePasswordFile(const char *word) {
    uint32_t words[14] = {};
    for (size_t i = 0; i < 13 && word[i] != 0; ++i) words[i] = static_cast<uint8_t>(word[i]);
    for (int i = 0; i < 13; ++i) words[13] += words[i];
    ASSERT_TRUE(
        sandbox_->WriteFile(PasswordPathA, std::string(reinterpret_cast<const char *>(words), 56)));
  }

  std::unique_ptr<korvex_test::Sandbox> sandbox_;
  std::unique_ptr<FpgaTap> tap_;
  std::unique_ptr<FakeAvServer> av_;
};

// Power on while on (or powering off), power off while not on, and any other
// p1: -1000, and nothing moves.
TEST_F(PowerTest, RefusedRequestsReportMinus1000AndChangeNothing) {
  struct Case {
    int sysStatus;
    int displayMode;
    int p1;
  };
  const Case cases[] = {
      {2, 0, 1}, // on while on
      {3, 0, 1}, // on while powering off
      {0, 8, 0}, // off while in standby
      {1, 8, 0}, // off while powering on
      {3, 0, 0}, // off while powering off
      {0, 8, 2}, // unknown request
      {2, 0, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "SysStatus " << c.sysStatus << " p1 " << c.p1);
    SysStatus = c.sysStatus;
    DisplayMode = c.displayMode;
    ItemSetting->powerState = static_cast<uint16_t>(c.sysStatus);
    const ItemSettingRec before = *ItemSetting;
    Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);

    EXPECT_EQ(PowerSeting(c.p1, 0, 0, 1), -1000);
    EXPECT_TRUE(Reported(RS232_ACK_REFUSED));
    EXPECT_FALSE(Reported(RS232_ACK_DONE));
    EXPECT_EQ(SysStatus, c.sysStatus);
    EXPECT_EQ(DisplayMode, c.displayMode);
    EXPECT_EQ(std::memcmp(&before, ItemSetting, sizeof before), 0);
  }
  av_->Quiet();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(tap_->Frames().empty());
  EXPECT_TRUE(av_->Main().empty());
  EXPECT_TRUE(av_->Sys().empty());
}

TEST_F(PowerTest, PowerOnFromStandbyEndsOnWithTheLedOrderAndOneResult) {
  PowerOnWithLampOn = 1;
  EarlyResultWatch watch(2);
  EXPECT_EQ(PowerSeting(1, 0, 0, 1), 0);
  EXPECT_FALSE(watch.Stop()) << "a result was reported before the camera was on";

  EXPECT_EQ(SysStatus, 2);
  EXPECT_EQ(DisplayMode, 0);
  EXPECT_EQ(ACK_Send_Stop, 0);
  EXPECT_TRUE(Reported(RS232_ACK_DONE));
  EXPECT_EQ(ItemSetting->powerState, 2);
  EXPECT_EQ(ItemSetting->lamp, 1);
  EXPECT_EQ(PowerOnWithLampOn, 0);

  // Powering on 4, then on 1; each followed by the key-lock LED unlocked.
  const auto leds = tap_->WaitFramesOf(kLed, 4);
  ASSERT_EQ(leds.size(), 4u);
  EXPECT_EQ(Led1Values(leds), (std::vector<int>{4, 1}));
  for (size_t i = 1; i < leds.size(); i += 2)
    EXPECT_EQ(leds[i], (power_test::FpgaFrame{0xC1, kLed, 3, 1, 1, 0xCE}));

  // The server is told in order: camera on (100 with 1, 1), the logo, and the
  // system side gets 294 with 1 at the end.
  av_->Quiet();
  const auto cmds = av_->MainCommands();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.front(), 100);
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), 112), cmds.end());
  const auto sys = av_->Sys();
  ASSERT_FALSE(sys.empty());
  EXPECT_EQ(sys.back().command, 294);
  EXPECT_EQ(sys.back().value1, 1);
}

TEST_F(PowerTest, PowerOnAfterARecordedErrorEndsWithTheErrorLed) {
  ErrorCodeSend = 1;
  EXPECT_EQ(PowerSeting(1, 0, 0, 1), 0);
  EXPECT_EQ(SysStatus, 2);
  EXPECT_EQ(ErrorCodeSend, 0);
  EXPECT_EQ(ItemSetting->powerState, 2);
  EXPECT_EQ(Led1Values(tap_->WaitFramesOf(kLed, 6)), (std::vector<int>{4, 1, 9}));
}

TEST_F(PowerTest, PowerOffFromOnSavesAndEndsInStandby) {
  SysStatus = 2;
  DisplayMode = 0;
  ItemSetting->powerState = 2;
  // The image data last saved differs from the live one, so it must be written.
  std::memset(&BackupImageDataSetting, 0xFF, sizeof BackupImageDataSetting);

  EarlyResultWatch watch(0);
  EXPECT_EQ(PowerSeting(0, 0, 0, 1), 0);
  EXPECT_FALSE(watch.Stop()) << "a result was reported before the camera was in standby";

  EXPECT_EQ(SysStatus, 0);
  EXPECT_EQ(DisplayMode, 8);
  EXPECT_EQ(ACK_Send_Stop, 0);
  EXPECT_TRUE(Reported(RS232_ACK_DONE));
  EXPECT_EQ(ItemSetting->powerState, 0);
  EXPECT_EQ(Led1Values(tap_->WaitFramesOf(kLed, 4)), (std::vector<int>{3, 0}));

  // Settings: the saver wrote the power-on record on the request, while the
  // camera was still powering off; the image data was written at once.
  EXPECT_TRUE(sandbox_->Exists("/mnt/nand/SaveDataA.txt"));
  EXPECT_TRUE(sandbox_->Exists("/mnt/nand/SaveDataB.txt"));
  EXPECT_TRUE(sandbox_->Exists("/mnt/nand/ImageData1A.txt"));
  EXPECT_TRUE(sandbox_->Exists("/mnt/nand/ImageData1B.txt"));

  // The server: camera (100 with 1, 1) before the power-off logo, then 100 with 1, 0.
  av_->Quiet();
  const auto main = av_->Main();
  std::vector<std::pair<int, int>> hundreds;
  size_t logoAt = main.size(), lastHundredAt = 0;
  for (size_t i = 0; i < main.size(); ++i) {
    if (main[i].command == 170 && logoAt == main.size()) logoAt = i;
    if (main[i].command == 100) {
      hundreds.emplace_back(main[i].value1, main[i].value2);
      lastHundredAt = i;
    }
  }
  EXPECT_EQ(hundreds, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}}));
  EXPECT_LT(logoAt, lastHundredAt);
  const auto sys = av_->Sys();
  ASSERT_FALSE(sys.empty());
  EXPECT_EQ(sys.front().command, 294);
  EXPECT_EQ(sys.front().value1, 0);
}

// The fixed FPGA frames of both sequences in their order (power-on: 2 then
// 25; power-off: 25 then 3), and a locked panel is unlocked on the way to
// standby.
TEST_F(PowerTest, PowerSequencesSendTheirFixedFramesInOrderAndUnlockThePanel) {
  using power_test::FpgaFrame;
  static constexpr FpgaFrame kFrame2{0xC1, 0x03, 0, 0, 0, 0xCE};
  static constexpr FpgaFrame kFrame3{0xC1, 0x13, 0, 0, 0, 0xCE};
  static constexpr FpgaFrame kFrame25{0xC1, 0x0B, 0x10, 0, 0, 0xCE};
  const auto fixedFrames = [this] {
    std::vector<FpgaFrame> out;
    for (const auto &f : tap_->Frames())
      if (f == kFrame2 || f == kFrame3 || f == kFrame25) out.push_back(f);
    return out;
  };

  EXPECT_EQ(PowerSeting(1, 0, 0, 1), 0);
  tap_->WaitFramesOf(kLed, 4);
  EXPECT_EQ(fixedFrames(), (std::vector<FpgaFrame>{kFrame2, kFrame25}));

  KyeLockStat = 1;
  EXPECT_EQ(PowerSeting(0, 0, 0, 1), 0);
  EXPECT_EQ(KyeLockStat, 0);
  // LED frames: 4 (power-on) + 4 (power-off) from the LED thread, and the
  // key-lock LED to unlocked from the sequence.
  const auto leds = tap_->WaitFramesOf(kLed, 9);
  EXPECT_EQ(Led1Values(leds), (std::vector<int>{4, 1, 3, 0}));
  EXPECT_EQ(std::count(leds.begin(), leds.end(), FpgaFrame{0xC1, kLed, 3, 1, 1, 0xCE}), 5);
  EXPECT_EQ(fixedFrames(), (std::vector<FpgaFrame>{kFrame2, kFrame25, kFrame25, kFrame3}));
}

TEST_F(PowerTest, PowerOnWithTheLockOnAndNoPasswordFileClearsTheLock) {
  ItemSetting->passwordOn = 1;
  EXPECT_EQ(PowerSeting(1, 0, 0, 1), 0);
  EXPECT_EQ(ItemSetting->passwordOn, 0);
  EXPECT_EQ(CreatePassWordPrompt, 0);
  EXPECT_EQ(SysStatus, 2);
  EXPECT_EQ(DisplayMode, 0);
}

TEST_F(PowerTest, PowerOnWithTheLockOnStopsAtThePasswordPageThenFinishes) {
  ItemSetting->passwordOn = 1;
  WritePasswordFile("BCD");
  EXPECT_EQ(PowerSeting(1, 0, 0, 1), 0);
  EXPECT_TRUE(Reported(RS232_ACK_DONE));
  EXPECT_EQ(SysStatus, 1);
  EXPECT_EQ(DisplayMode, 8);
  EXPECT_EQ(CreatePassWordPrompt, 1);
  EXPECT_EQ(ItemSetting->passwordOn, 1);
  EXPECT_STREQ(OldPassWord, "BCD");
  EXPECT_EQ(Led1Values(tap_->WaitFramesOf(kLed, 4)), (std::vector<int>{4, 1}));
  const size_t requestsAtLock = av_->Main().size();

  // The password page accepted the word and posts the power-on again.
  PassWordInputStatus = 2;
  Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);
  EXPECT_EQ(PowerSeting(1, 0, 0, 1), 0);
  EXPECT_TRUE(Reported(RS232_ACK_DONE));
  EXPECT_EQ(PassWordInputStatus, 0);
  EXPECT_EQ(SysStatus, 2);
  EXPECT_EQ(DisplayMode, 0);
  EXPECT_EQ(Led1Values(tap_->WaitFramesOf(kLed, 8)), (std::vector<int>{4, 1, 4, 1}));
  // Only the finish ran: no second "camera on" request 100 with 1, 1.
  const auto main = av_->Main();
  for (size_t i = requestsAtLock; i < main.size(); ++i)
    EXPECT_FALSE(main[i].command == 100 && main[i].value1 == 1 && main[i].value2 == 1);
}

// Before standby a running slide show is stopped and an open file view closed.
TEST_F(PowerTest, PowerOffStopMediaEndsTheSlideShowAndTheFileView) {
  ASSERT_EQ(plat::CmemOpen(), 0);
  gGridChoice = static_cast<uint8_t *>(plat::CmemAlloc(kGridRecordSize));
  ASSERT_NE(gGridChoice, nullptr);
  gGridChoice[4] = 1; // grid mode of the open file view
  SlideShowStatus = 1;
  FileNotSupportIco = 1;
  DisplayMode = 3;
  const uint32_t start = Time_ms();
  PowerOffStopMedia();
  EXPECT_GE(Time_ms() - start, 1000u); // the slide show gets a second to stop
  EXPECT_EQ(SlideShowStatus, 0);
  EXPECT_EQ(FileNotSupportIco, 0);
  EXPECT_EQ(gGridChoice[4], 0);

  av_->Quiet();
  const auto main = av_->Main();
  ASSERT_EQ(main.size(), 2u);
  EXPECT_EQ(main[0].command, 103);
  EXPECT_EQ(main[0].value1, 0);
  EXPECT_EQ(main[0].value2, 0);
  EXPECT_EQ(main[1].command, 108);
  EXPECT_EQ(static_cast<uint32_t>(main[1].value1), plat::CmemPhys(gGridChoice));
  plat::CmemFree(gGridChoice);
  gGridChoice = nullptr;
}

TEST_F(PowerTest, LedStatusSetsPowerStateAndRefusesUnknownStatuses) {
  struct Case {
    int status;
    int powerState;
    int led1;
  };
  const Case cases[] = {{LED_STANDBY, 0, 0},
                        {LED_POWERING_ON, 1, 4},
                        {LED_ON, 2, 1},
                        {LED_POWERING_OFF, 3, 3},
                        {LED_ERROR, 2, 9}};
  std::vector<int> expected;
  for (const Case &c : cases) {
    ItemSetting->powerState = 77;
    EXPECT_EQ(LED_StatusSet(c.status), 0);
    EXPECT_EQ(ItemSetting->powerState, c.powerState);
    expected.push_back(c.led1);
  }
  ItemSetting->powerState = 77;
  EXPECT_EQ(LED_StatusSet(4), -1);
  EXPECT_EQ(ItemSetting->powerState, 77);
  EXPECT_EQ(Led1Values(tap_->WaitFramesOf(kLed, 2 * expected.size())), expected);
}

TEST_F(PowerTest, LedThreadSkipsUnknownCommandsAndKeepsOrder) {
  testing::internal::CaptureStdout();
  OSA_mbxSendMsg(&LED_Status_Mbx_Handel, nullptr, 7, nullptr, 0);
  LED_StatusSet(LED_POWERING_OFF);
  const auto leds = tap_->WaitFramesOf(kLed, 2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Get the ERROR LED command=7\n"), std::string::npos);
  EXPECT_EQ(Led1Values(leds), (std::vector<int>{3}));
}

TEST_F(PowerTest, SetPwmSendsTheDriverRequestsInOrder) {
  ASSERT_TRUE(sandbox_->WriteFile("/dev/davinci_pwm0", ""));
  EXPECT_EQ(SetPWM(1), 0);
  const auto reqs = plat::sim::PwmRequests("/dev/davinci_pwm0");
  const std::vector<std::pair<unsigned long, unsigned long>> expected = {
      {1, 1}, {2, 10144}, {3, 256}, {5, static_cast<unsigned long>(getpid())}, {16, 256}};
  EXPECT_EQ(reqs, expected);
}

TEST_F(PowerTest, SetPwmWithoutTheDeviceReportsAndLeavesTheOutputOff) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(SetPWM(1), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" ERROR  (drv_regrw|SetPWM|"), std::string::npos);
  EXPECT_NE(err.find("open device /dev/davinci_pwm0 error!\n"), std::string::npos);
  EXPECT_FALSE(sandbox_->Exists("/dev/davinci_pwm0"));
}

} // namespace
