// Picture records against the camera: the capture from the video server's
// mode record, the apply of the preset and of the image data (the picture
// frame sent to the FPGA, the zoom index of the mode), and the factory reset
// (fields that survive it, picture files removed, the web server stopped and
// started again around it, the video server's resets, one final result).
#include "camera/calFunctionTable.h"
#include "camera/calMotor.h"
#include "camera/fpga_link.h"
#include "control/avserver.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "core/settings_files.h"
#include "platform/cmem.h"
#include "platform/sim/shell_sim.h"
#include "tests/power_fakes.h"
#include "tests/support/sandbox.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using power_test::FakeAvServer;
using power_test::FpgaFrame;
using power_test::FpgaTap;

namespace {

void PutLe(uint8_t *p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

FpgaFrame FixedFrame(int index) {
  const FpgaFixedFrame &f = FpgaFixedFrameTable[index];
  return FpgaFrame{0xC1, f.cmd, f.a1, f.a2, f.a3, 0xCE};
}

class SettingsApplyTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Msgqid = Ipc_MsgQueue(AV_MSG_KEY);
    SysMsgqid = Ipc_MsgQueue(AV_SYS_MSG_KEY);
    OSA_flgCreate(&Rs232_Ack_handel, 0);
    ASSERT_EQ(plat::CmemOpen(), 0);
    gModeMsgBuf = static_cast<uint8_t *>(plat::CmemAlloc(kModeMsgSize));
    ASSERT_NE(gModeMsgBuf, nullptr);
  }

  void SetUp() override {
    sandbox_ = std::make_unique<korvex_test::Sandbox>();
    ASSERT_TRUE(sandbox_->ok());
    tap_ = std::make_unique<FpgaTap>();
    ASSERT_TRUE(tap_->ok());
    av_ = std::make_unique<FakeAvServer>();
    saved_ = ItemSetting;
    ItemSetting = &record_;
    std::memset(&record_, 0, sizeof(record_));
    Settings_InitDefaults();
    DisplayMode = 0;
    SysStatus = 2;
    ACK_Send_Stop = 0;
    Zoom = 0;
    Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);
    plat::sim::ClearCommands();
  }

  void TearDown() override {
    av_.reset();
    tap_.reset();
    sandbox_.reset();
    ItemSetting = saved_;
  }

  ItemSettingRec record_{};
  ItemSettingRec *saved_ = nullptr;
  std::unique_ptr<korvex_test::Sandbox> sandbox_;
  std::unique_ptr<FpgaTap> tap_;
  std::unique_ptr<FakeAvServer> av_;
};

// The server's record: four 32-bit values at bytes 4..16, brightness at 20,
// the gains at 24 and 26. In machine state 14 the values go to psValuesAlt.
TEST_F(SettingsApplyTest, CaptureTakesTheServersModeRecordAndTheLiveState) {
  std::memset(gModeMsgBuf, 0, kModeMsgSize);
  const uint32_t values[4] = {0x01020304, 70000, 0xA0B0C0D0, 5};
  for (int i = 0; i < 4; ++i) PutLe(gModeMsgBuf + 4 + 4 * i, values[i], 4);
  PutLe(gModeMsgBuf + 20, 47, 2);
  PutLe(gModeMsgBuf + 24, 1500, 2);
  PutLe(gModeMsgBuf + 26, 2600, 2);
  record_.autoExposure = 0;
  record_.photoText = 2;
  record_.lamp = 2;
  Zoom = 12;

  for (uint16_t resolution : {uint16_t{3}, uint16_t{7}}) {
    SCOPED_TRACE(resolution);
    record_.outputResolution = resolution;
    const bool alt = GetMachineStatus() == 14;
    ASSERT_EQ(alt, resolution == 7);
    for (PictureSettingRec *rec : {&PreSetSetting, &ImageDataSetting}) {
      *rec = PictureSettingRec{};
      ASSERT_EQ(rec == &PreSetSetting ? Preset_Capture() : ImageData_Capture(), 0);
      EXPECT_EQ(rec->psBrightness, 47);
      EXPECT_EQ(rec->psGainA, 1500);
      EXPECT_EQ(rec->psGainB, 2600);
      EXPECT_EQ(rec->psAutoExposure, 0);
      EXPECT_EQ(rec->psPhotoText, 2);
      EXPECT_EQ(rec->psLamp, 2);
      EXPECT_EQ(rec->psZoomIndex, 12);
      const uint32_t *filled = alt ? rec->psValuesAlt : rec->psValues;
      const uint32_t *other = alt ? rec->psValues : rec->psValuesAlt;
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(filled[i], values[i]);
        EXPECT_EQ(other[i], 0u);
      }
    }
  }
  const auto cmds = av_->MainCommands();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 152), 4);
}

// The image data sends the picture frame of the projector type and image
// mode and takes the zoom index of the mode; the preset sends none and hands
// its gains and values to the image data.
TEST_F(SettingsApplyTest, ApplyOfImageDataAndPreset) {
  struct Case {
    uint16_t projector, mode;
    int frame;
    uint16_t zoomIndex;
  };
  const Case cases[] = {{0, 0, 23, 9}, {0, 2, 23, 21}, {1, 2, 22, 21},
                        {1, 0, 21, 9}, {2, 1, 21, 21}, {1, 3, 21, 0}};
  size_t seen = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "projector " << c.projector << " mode " << c.mode);
    record_.projectorType = c.projector;
    record_.imageMode = c.mode;
    record_.exposureValue = 30;
    ImageDataSetting = ImageData_Defaults(c.mode);
    ImageDataSetting.psBrightness = 44;
    ImageDataSetting.psLamp = 0;
    ImageDataSetting.psZoomIndex = 5;
    ImageData_Apply();
    EXPECT_EQ(record_.brightness, 44);
    EXPECT_EQ(record_.lamp, 0);
    EXPECT_EQ(record_.exposureValue, 0);
    EXPECT_EQ(ImageDataSetting.psZoomIndex, c.zoomIndex);
    const auto frames = tap_->WaitFramesOf(FixedFrame(c.frame)[1], ++seen, 3000);
    ASSERT_EQ(tap_->Frames().size(), seen);
    EXPECT_EQ(frames.back(), FixedFrame(c.frame));
  }

  record_.imageMode = 1;
  record_.exposureValue = 30;
  ImageDataSetting = PictureSettingRec{};
  PreSetSetting = Preset_Defaults(1);
  PreSetSetting.psGainA = 777;
  PreSetSetting.psValuesAlt[1] = 99;
  PreSetSetting.psPhotoText = 1;
  Preset_Apply();
  EXPECT_EQ(record_.brightness, 20);
  EXPECT_EQ(record_.photoText, 1);
  EXPECT_EQ(record_.lamp, 2);
  EXPECT_EQ(record_.exposureValue, 30);
  EXPECT_EQ(ImageDataSetting.psGainA, 777);
  EXPECT_EQ(ImageDataSetting.psGainB, PreSetSetting.psGainB);
  EXPECT_EQ(ImageDataSetting.psValues[0], 23584u);
  EXPECT_EQ(ImageDataSetting.psValuesAlt[1], 99u);
  EXPECT_EQ(ImageDataSetting.psBrightness, 0); // not the preset's
  av_->Quiet();
  EXPECT_EQ(tap_->Frames().size(), seen); // no picture frame for the preset
}

TEST_F(SettingsApplyTest, FactoryResetKeepsItsFieldsAndEndsWithOneResult) {
  // The fields that survive, and some that do not.
  record_.factoryKeep40 = 401;
  record_.factoryKeep110 = 1101;
  record_.factoryKeep38 = 381;
  record_.acFrequency = 0;
  record_.serviceTune = 5;
  record_.language = 9;
  record_.factoryKeep42 = 421;
  record_.autoErase = 1;
  record_.dipSwitch = 0x2C;
  record_.powerOnLogo = 2;
  record_.powerOffLogo = 3;
  record_.logoTime = 7;
  record_.factoryKeep102 = 1021;
  record_.factoryKeep104 = 1041;
  record_.factoryKeep106 = 1061;
  record_.factoryKeep108 = 1081;
  record_.volume = 1;
  record_.keyTone = 0;
  record_.ipAddress[3] = 7;
  std::memcpy(record_.deviceName, "Renamed", 8);
  record_.powerState = 0;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(sandbox_->WriteFile(PreSetPath[i], std::string(50, '\1')));
    ASSERT_TRUE(sandbox_->WriteFile(ImageDataPath[i], std::string(50, '\1')));
  }

  EXPECT_EQ(PresetFun(1, 0), 0);

  EXPECT_EQ(record_.factoryKeep40, 401);
  EXPECT_EQ(record_.factoryKeep110, 1101);
  EXPECT_EQ(record_.factoryKeep38, 381);
  EXPECT_EQ(record_.acFrequency, 0);
  EXPECT_EQ(record_.serviceTune, 5);
  EXPECT_EQ(record_.language, 9);
  EXPECT_EQ(record_.factoryKeep42, 421);
  EXPECT_EQ(record_.autoErase, 1);
  EXPECT_EQ(record_.dipSwitch, 0x2C);
  EXPECT_EQ(record_.powerOnLogo, 2);
  EXPECT_EQ(record_.powerOffLogo, 3);
  EXPECT_EQ(record_.logoTime, 7);
  EXPECT_EQ(record_.factoryKeep102, 1021);
  EXPECT_EQ(record_.factoryKeep104, 1041);
  EXPECT_EQ(record_.factoryKeep106, 1061);
  EXPECT_EQ(record_.factoryKeep108, 1081);
  EXPECT_EQ(record_.volume, 8);
  EXPECT_EQ(record_.keyTone, 1);
  EXPECT_EQ(record_.ipAddress[3], 150);
  EXPECT_STREQ(record_.deviceName, "Document Camera-ZT580");
  EXPECT_EQ(record_.powerState, 2); // SysStatus
  // The image data of the mode fell back to its defaults (the files are gone).
  EXPECT_EQ(record_.brightness, 30);
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(sandbox_->Exists(PreSetPath[i])) << PreSetPath[i];
    EXPECT_FALSE(sandbox_->Exists(ImageDataPath[i])) << ImageDataPath[i];
  }

  // The web server is stopped first and started again last.
  const auto cmds = plat::sim::Commands();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.front(), "killall -9 boa\n");
  EXPECT_EQ(cmds.back(), "/opt/ipnc/boa -c /etc &\n");
  // The video server's system side: reset (296), later save and reset (310).
  av_->Quiet();
  std::vector<int> sys;
  for (const auto &r : av_->Sys()) sys.push_back(r.command);
  EXPECT_EQ(sys, (std::vector<int>{296, 310}));

  // The handlers called on the way report nothing; only the reset's own result.
  EXPECT_EQ(ACK_Send_Stop.load(), 0);
  EXPECT_TRUE(Flg_IsSet(&Rs232_Ack_handel, RS232_ACK_DONE, OSA_FLG_MODE_AND));
  EXPECT_FALSE(Flg_IsSet(&Rs232_Ack_handel, RS232_ACK_REFUSED | RS232_ACK_OTHER, OSA_FLG_MODE_OR));
}

} // namespace
