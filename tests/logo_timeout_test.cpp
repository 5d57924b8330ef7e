// A video server that never acknowledges a logo does not hold the power
// sequence for ever: the logo phase goes on after its waits have run out.
// (Runs for about half a minute; a test process of its own so that it runs
// beside the others.)
#include "control/avserver.h"
#include "control/hostmsg.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "media/logo.h"
#include "tests/power_fakes.h"
#include "tests/support/sandbox.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(LogoTimeout, UnacknowledgedStillLogoEndsAfterTheWait) {
  Msgqid = Ipc_MsgQueue(AV_MSG_KEY);
  SysMsgqid = Ipc_MsgQueue(AV_SYS_MSG_KEY);
  ItemSetting = Settings_Attach();
  OSA_mbxCreate(&playback_msg_handel);
  korvex_test::Sandbox sandbox;
  ASSERT_TRUE(sandbox.WriteFile("/opt/ipnc/Logo/PwrOnLogo.jpg", "jpeg"));
  std::memset(static_cast<void *>(ItemSetting), 0, sizeof(ItemSettingRec));
  Settings_InitDefaults();
  ItemSetting->logoTime = 4;

  power_test::FakeAvServer av;
  av.ackLogos = false;
  const uint32_t start = Time_ms();
  EXPECT_EQ(Logo_Show(0), 0);
  const uint32_t took = Time_ms() - start;
  EXPECT_GE(took, 20000u + 4000u - 50u);
  EXPECT_LT(took, 40000u);

  av.Quiet();
  std::vector<int> values;
  for (const auto &r : av.Main())
    if (r.command == 112) values.push_back(r.value1);
  EXPECT_EQ(values, (std::vector<int>{1, 0})); // shown, then ended
}

} // namespace
