// Power logos: the file filter and choice, and what the video server is
// asked for in each case (disabled, still picture, video, no file).
#include "control/avserver.h"
#include "control/hostmsg.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "media/logo.h"
#include "platform/sim/shell_sim.h"
#include "tests/power_fakes.h"
#include "tests/support/sandbox.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using power_test::AvRecord;
using power_test::FakeAvServer;

namespace {

// Checks which file is taken as a power logo, first with plain name lists and then by running the
// whole logo phase against a fake video server that records its requests. Logo_Show gets 0 for
// power-on and 1 for power-off, and the tests place files and settings, call it, and compare the
// recorded commands, types and values. The queues, the settings record and the mailbox are set up
// once for the suite, while the sandbox and the server are new for each test.
TEST(LogoFilter, TakesJpgAndAviNamesOnly) {
  struct Case {
    const char *name;
    bool taken;
  };
  const Case cases[] = {
      {".", false},         {"..", false},         {"PwrOnLogo.jpg", true},
      {"movie.avi", true},  {"Logo.JPG", false},   {"Logo.AVI", false},
      {"notes.txt", false}, {"old.jpg.bak", true}, {"jpg", false},
  };
  for (const Case &c : cases) EXPECT_EQ(Logo_FILE_filter(c.name), c.taken) << c.name;
}

// Kind 0 looks for "PwrOnLogo" in the name and kind 1 for "PwrOffLogo". With two matches the
// alphabetically first wins, so b_PwrOnLogo.avi beats x_PwrOnLogo.jpg although it is listed later.
// Without a match the first of all names is taken, and an empty list gives an empty string.
TEST(LogoChoice, FirstNameWithTheKindElseAlphabeticallyFirst) {
  struct Case {
    std::vector<std::string> names;
    int kind;
    const char *chosen;
  };
  const Case cases[] = {
      {{"b.jpg", "a.avi"}, 0, "a.avi"},
      {{"z_PwrOnLogo.jpg", "a.jpg"}, 0, "z_PwrOnLogo.jpg"},
      {{"PwrOnLogo.jpg", "PwrOffLogo.avi"}, 1, "PwrOffLogo.avi"},
      {{"x_PwrOnLogo.jpg", "b_PwrOnLogo.avi"}, 0, "b_PwrOnLogo.avi"},
      {{"b.jpg", "PwrOnLogo.jpg"}, 1, "PwrOnLogo.jpg"}, // upper case sorts first
      {{}, 0, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(Logo_ChooseFile(c.names, c.kind), c.chosen);
}

// Tests write their logo files into the sandbox and read back what the fake server recorded.
class LogoShowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Msgqid = Ipc_MsgQueue(AV_MSG_KEY);
    SysMsgqid = Ipc_MsgQueue(AV_SYS_MSG_KEY);
    ItemSetting = Settings_Attach();
    OSA_mbxCreate(&playback_msg_handel);
  }
  void SetUp() override {
    sandbox_ = std::make_unique<korvex_test::Sandbox>();
    ASSERT_TRUE(sandbox_->ok());
    av_ = std::make_unique<FakeAvServer>();
    // Zeroed before the defaults are filled in, so that no field keeps a value from the test
    // before.
    std::memset(static_cast<void *>(ItemSetting), 0, sizeof(ItemSettingRec));
    Settings_InitDefaults();
    SysStatus = 1;
    // Starts at 0 so that the 1 left by a power-off logo can be seen.
    gUART_CMD = 0;
    plat::sim::ClearCommands();
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp, the server before the sandbox.
    av_.reset();
    sandbox_.reset();
  }

  // The logo requests (112, 170, 177) and the camera request 100, in order.
  std::vector<AvRecord> LogoRequests() {
    // The record is not emptied between calls: a second call in the same test returns the earlier
    // requests again, followed by the new ones.
    av_->Quiet();
    std::vector<AvRecord> out;
    for (const auto &r : av_->Main())
      if (r.command == 112 || r.command == 170 || r.command == 177 || r.command == 100)
        out.push_back(r);
    return out;
  }

  std::unique_ptr<korvex_test::Sandbox> sandbox_;
  std::unique_ptr<FakeAvServer> av_;
};

// Even with logos off, the power-on path still sends camera request 100 with 0, 0; the power-off
// path adds none of the filtered requests.
TEST_F(LogoShowTest, DisabledLogosSendNoLogoRequest) {
  ItemSetting->logoEnable = 0;
  EXPECT_EQ(Logo_Show(0), -1);
  auto reqs = LogoRequests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].command, 100);
  EXPECT_EQ(reqs[0].value1, 0);
  EXPECT_EQ(reqs[0].value2, 0);

  EXPECT_EQ(Logo_Show(1), -1);
  EXPECT_EQ(LogoRequests().size(), 1u); // nothing more for the power-off
}

TEST_F(LogoShowTest, StillPowerOnLogoStaysUpForTheLogoTime) {
  ASSERT_TRUE(sandbox_->WriteFile("/opt/ipnc/Logo/PwrOnLogo.jpg", "jpeg"));
  // The power-off file is there as well, so the still power-on file has to be picked by its name.
  ASSERT_TRUE(sandbox_->WriteFile("/opt/ipnc/Logo/PwrOffLogo.avi", "avi"));
  ItemSetting->logoTime = 4;
  EXPECT_EQ(Logo_Show(0), 0);
  const auto reqs = LogoRequests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].command, 112);
  EXPECT_EQ(reqs[0].type, AV_TYPE_REQUEST);
  EXPECT_EQ(reqs[0].replyType, 0);
  EXPECT_EQ(reqs[0].value1, 1); // default directory
  EXPECT_EQ(reqs[1].command, 112);
  EXPECT_EQ(reqs[1].value1, 0); // end of the still logo
  // The logo time of 4 is in seconds. The two requests must be about 4000 ms apart, with 10 ms
  // allowed for timing.
  EXPECT_GE(reqs[1].atMs - reqs[0].atMs, 3990u);
  EXPECT_EQ(gUART_CMD, 0);
}

TEST_F(LogoShowTest, StillCustomerPowerOffLogoEndsWithRequest177) {
  ASSERT_TRUE(sandbox_->WriteFile("/mnt/nand/PwrOffLogo/PwrOffLogo.jpg", "jpeg"));
  // Selects the customer directory, which the first request carries as value 2; the default
  // directory is 1.
  ItemSetting->powerOffLogo = 1;
  ItemSetting->logoTime = 4;
  EXPECT_EQ(Logo_Show(1), 0);
  const auto reqs = LogoRequests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].command, 170);
  EXPECT_EQ(reqs[0].type, AV_TYPE_REQUEST);
  EXPECT_EQ(reqs[0].value1, 2); // customer directory
  EXPECT_EQ(reqs[1].command, 170);
  EXPECT_EQ(reqs[1].value1, 0);
  // The power-off path sends this after the request that ends the still, which the power-on path
  // does not do.
  EXPECT_EQ(reqs[2].command, 177);
  EXPECT_EQ(reqs[2].type, AV_TYPE_SYS_ONEWAY);
  EXPECT_EQ(gUART_CMD, 1);
}

TEST_F(LogoShowTest, VideoLogoIsAOneWayRequestAndPlaysToItsEnd) {
  ASSERT_TRUE(sandbox_->WriteFile("/opt/ipnc/Logo/PwrOffLogo.avi", "avi"));
  // Capital P sorts before a, so the video is chosen in both runs: by its name at power-off and by
  // the order of names at power-on.
  ASSERT_TRUE(sandbox_->WriteFile("/opt/ipnc/Logo/a.jpg", "jpeg"));
  EXPECT_EQ(Logo_Show(1), 0);
  auto reqs = LogoRequests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].command, 170);
  EXPECT_EQ(reqs[0].type, AV_TYPE_SYS_ONEWAY);
  EXPECT_EQ(reqs[0].value1, 0);

  // No file names "PwrOnLogo": the alphabetically first file, the video, is
  // the power-on logo; the camera request 100 with 0, 0 follows its start.
  EXPECT_EQ(Logo_Show(0), 0);
  reqs = LogoRequests();
  // Index 0 is still the request of the power-off run, so the new requests start at 1.
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].command, 112);
  EXPECT_EQ(reqs[1].type, AV_TYPE_SYS_ONEWAY);
  EXPECT_EQ(reqs[2].command, 100);
  EXPECT_EQ(reqs[2].value1, 0);
  EXPECT_EQ(reqs[2].value2, 0);
}

TEST_F(LogoShowTest, NoLogoFilePrintsTheMessageAndGoesOn) {
  // Points the power-on logo at the customer directory, which has no file in this sandbox.
  ItemSetting->powerOnLogo = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Logo_Show(0), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("--Error-- [PlayBack:"), std::string::npos);
  EXPECT_NE(out.find("] User define Power On Logo is not exist !!! \n"), std::string::npos);

  const auto cmds = plat::sim::Commands();
  // Compared with the whole recorded command, including its final newline.
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "mkdir /mnt/nand/PwrOnLogo/\n"), cmds.end());
  const auto reqs = LogoRequests();
  // Request 112 goes out even without a file, as a one-way message, and the camera request follows
  // it.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].command, 112);
  EXPECT_EQ(reqs[0].type, AV_TYPE_SYS_ONEWAY);
  EXPECT_EQ(reqs[1].command, 100);

  testing::internal::CaptureStdout();
  EXPECT_EQ(Logo_Show(1), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "] User define Power Off Logo is not exist !!! \n"),
            std::string::npos);
}

} // namespace
