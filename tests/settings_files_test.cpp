// Settings files on /mnt/nand: sizes, checksums, A/B fallback, save only on
// change, a failed save written again, password files, error-code log,
// presets while frozen.
#include "camera/capture.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "core/settings_files.h"
#include "media/password.h"
#include "platform/files.h"
#include "tests/support/sandbox.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Bytes(const void *p, size_t n) {
  return std::string(static_cast<const char *>(p), n);
}

// File image of a record: the data, then the 16-bit sum of its words.
template <typename Rec> std::string FileImage(const Rec &rec) {
  const uint16_t sum = Settings_Checksum16(&rec, sizeof(rec));
  std::string s = Bytes(&rec, sizeof(rec));
  s.push_back(static_cast<char>(sum & 0xFF));
  s.push_back(static_cast<char>(sum >> 8));
  return s;
}

class SettingsFilesTest : public korvex_test::SandboxTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.ok());
    plat::powercut::Disarm();
    savedRecord_ = ItemSetting;
    ItemSetting = &record_;
    wACFreqByAutoDetect = 1;
    DisplayMode = 0;
    FreshBoot();
  }
  void TearDown() override {
    plat::powercut::Disarm();
    ItemSetting = savedRecord_;
  }
  // The process state of a fresh start before the load.
  void FreshBoot() {
    std::memset(&record_, 0, sizeof(record_));
    BackupItemSetting = ItemSettingRec{};
    Settings_InitDefaults();
  }
  // A record different from the defaults in many words.
  static ItemSettingRec Sample(uint16_t seed) {
    ItemSettingRec r{};
    std::memset(&r, 0, sizeof(r));
    auto *w = reinterpret_cast<uint16_t *>(&r);
    for (size_t i = 0; i < sizeof(r) / 2; ++i) w[i] = static_cast<uint16_t>(seed * 31 + i * 7);
    r.dipSwitch = 0;
    r.acFrequency = 1;
    r.outputResolution = 3;
    r.imageMode = 0;
    return r;
  }
  bool Same(const ItemSettingRec &a, const ItemSettingRec &b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
  }

  ItemSettingRec record_{};
  ItemSettingRec *savedRecord_ = nullptr;
};

TEST(SettingsChecksum, SumOfWordsWrapsAround) {
  PictureSettingRec zero{};
  EXPECT_EQ(Settings_Checksum16(&zero, sizeof(zero)), 0);
  PictureSettingRec wrap{};
  wrap.psBrightness = 0xFFFF;
  wrap.psGainA = 1;
  EXPECT_EQ(Settings_Checksum16(&wrap, sizeof(wrap)), 0);
  wrap.psGainB = 5;
  EXPECT_EQ(Settings_Checksum16(&wrap, sizeof(wrap)), 5);
}

TEST_F(SettingsFilesTest, SaveWritesBothFilesExactly) {
  const ItemSettingRec rec = Sample(1);
  record_ = rec;
  EXPECT_EQ(Settings_Save(SETTINGS_KIND_POWERON), 0);
  const std::string image = FileImage(rec);
  ASSERT_EQ(image.size(), POWERON_FILE_SIZE);
  EXPECT_EQ(sandbox_.ReadFile(SaveDataPathA), image);
  EXPECT_EQ(sandbox_.ReadFile(SaveDataPathB), image);
}

// Wrong sizes are rejected before reading and B is tried.
TEST_F(SettingsFilesTest, WrongSizeOfARejectedAndBLoaded) {
  const ItemSettingRec good = Sample(2);
  const std::string image = FileImage(good);
  for (size_t size : {POWERON_FILE_SIZE - 1, POWERON_FILE_SIZE + 1}) {
    SCOPED_TRACE(size);
    std::string bad = image;
    bad.resize(size, '\0');
    ASSERT_TRUE(sandbox_.WriteFile(SaveDataPathA, bad));
    ASSERT_TRUE(sandbox_.WriteFile(SaveDataPathB, image));
    FreshBoot();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Settings_Load(SETTINGS_KIND_POWERON), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("The Power On File:0 to Load is not mach the File Size!"), std::string::npos)
        << out;
    EXPECT_TRUE(Same(record_, good));
    EXPECT_TRUE(Same(BackupItemSetting, good));
  }
}

TEST_F(SettingsFilesTest, FlippedBitInAMakesBLoaded) {
  const ItemSettingRec oldRec = Sample(3), newRec = Sample(4);
  std::string a = FileImage(newRec);
  a[100] = static_cast<char>(a[100] ^ 0x10);
  ASSERT_TRUE(sandbox_.WriteFile(SaveDataPathA, a));
  ASSERT_TRUE(sandbox_.WriteFile(SaveDataPathB, FileImage(oldRec)));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Settings_Load(SETTINGS_KIND_POWERON), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("The Power On File:0 CheckSum is not mach!"), std::string::npos) << out;
  EXPECT_TRUE(Same(record_, oldRec));
}

TEST_F(SettingsFilesTest, BothMissingKeepsDefaultsAndNextSaveRecreatesBoth) {
  record_.dipSwitch = 0x21;
  ItemSettingRec defaults = record_;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Settings_Load(SETTINGS_KIND_POWERON), -1000);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("All Power On Files Read Error!"), std::string::npos) << out;
  defaults.acFrequency = 1;
  EXPECT_TRUE(Same(record_, defaults));
  EXPECT_EQ(Settings_Save(SETTINGS_KIND_POWERON), 0);
  EXPECT_EQ(sandbox_.ReadFile(SaveDataPathA), FileImage(defaults));
  EXPECT_EQ(sandbox_.ReadFile(SaveDataPathB), FileImage(defaults));
}

TEST_F(SettingsFilesTest, LoadKeepsSwitchValueAndDerivesMainsFrequency) {
  ItemSettingRec stored = Sample(5);
  stored.dipSwitch = 0x3F;
  stored.acFrequency = 0;
  stored.outputResolution = 7;
  stored.digitalZoom = 1;
  ASSERT_TRUE(sandbox_.WriteFile(SaveDataPathA, FileImage(stored)));
  struct Case {
    int detected;
    uint16_t expect;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{99, 1}}) {
    FreshBoot();
    record_.dipSwitch = 0x05;
    wACFreqByAutoDetect = c.detected;
    ASSERT_EQ(Settings_Load(SETTINGS_KIND_POWERON), 0);
    EXPECT_EQ(record_.dipSwitch, 0x05);
    EXPECT_EQ(record_.acFrequency, c.expect);
    EXPECT_EQ(record_.digitalZoom, 0);
    EXPECT_EQ(record_.brightness, stored.brightness);
  }
}

TEST_F(SettingsFilesTest, UnchangedRecordWritesNothing) {
  record_ = Sample(6);
  ASSERT_EQ(Settings_Save(SETTINGS_KIND_POWERON), 0);
  ASSERT_TRUE(plat::RemoveFile(sandbox_.Host(SaveDataPathA)));
  ASSERT_TRUE(plat::RemoveFile(sandbox_.Host(SaveDataPathB)));
  plat::powercut::ResetCount();
  EXPECT_EQ(Settings_Save(SETTINGS_KIND_POWERON), 0);
  EXPECT_EQ(plat::powercut::Steps(), 0u);
  EXPECT_FALSE(sandbox_.Exists(SaveDataPathA));
  EXPECT_FALSE(sandbox_.Exists(SaveDataPathB));
  // Also right after a load: the loaded record is the last saved copy.
  ASSERT_TRUE(sandbox_.WriteFile(SaveDataPathA, FileImage(Sample(7))));
  FreshBoot();
  ASSERT_EQ(Settings_Load(SETTINGS_KIND_POWERON), 0);
  plat::powercut::ResetCount();
  EXPECT_EQ(Settings_Save(SETTINGS_KIND_POWERON), 0);
  EXPECT_EQ(plat::powercut::Steps(), 0u);
}

// A save that could not write its files must not count as saved: the next
// save writes again (here the first save's B write failed half-way, the
// second save's A could not even be opened).
TEST_F(SettingsFilesTest, FailedSaveIsWrittenAgainByTheNextSave) {
  record_ = Sample(8);
  ASSERT_EQ(Settings_Save(SETTINGS_KIND_POWERON), 0);
  record_.language = 12;
  const ItemSettingRec changed = record_;
  // Cut the B write in the middle of its data (A: 1 open + 344 + 3 + 1 + 2 + 3 steps).
  plat::powercut::Arm(354 + 1 + 100);
  EXPECT_EQ(Settings_Save(SETTINGS_KIND_POWERON), -1000);
  plat::powercut::Disarm();
  EXPECT_EQ(sandbox_.ReadFile(SaveDataPathA), FileImage(changed));
  EXPECT_NE(sandbox_.ReadFile(SaveDataPathB), FileImage(changed));
  EXPECT_EQ(Settings_Save(SETTINGS_KIND_POWERON), 0);
  EXPECT_EQ(sandbox_.ReadFile(SaveDataPathB), FileImage(changed));

  record_.language = 13;
  ASSERT_TRUE(plat::RemoveFile(sandbox_.Host(SaveDataPathA)));
  ASSERT_TRUE(sandbox_.MakeDirs("/mnt/nand/SaveDataA.txt/blocked"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Settings_Save(SETTINGS_KIND_POWERON), 0); // an open failure is not reported
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\r\n Open Last Memory fileA fail!"), std::string::npos) << out;
  ASSERT_TRUE(korvex_test::RemoveTree(sandbox_.Host(SaveDataPathA)));
  EXPECT_EQ(Settings_Save(SETTINGS_KIND_POWERON), 0);
  EXPECT_EQ(sandbox_.ReadFile(SaveDataPathA), FileImage(record_));
  EXPECT_EQ(sandbox_.ReadFile(SaveDataPathB), FileImage(record_));
}

// A save cut half-way leaves one copy with the new record. When the record
// then returns to the value saved before, the next save must still write it,
// or the next start would load the abandoned change.
TEST_F(SettingsFilesTest, RecordBackToItsSavedValueAfterAFailedSaveIsWritten) {
  record_ = Sample(10);
  ASSERT_EQ(Settings_Save(SETTINGS_KIND_POWERON), 0);
  const ItemSettingRec saved = record_;
  record_.language = 5;
  plat::powercut::Arm(354 + 1 + 100); // in the middle of B's data
  EXPECT_EQ(Settings_Save(SETTINGS_KIND_POWERON), -1000);
  plat::powercut::Disarm();
  record_ = saved;
  EXPECT_EQ(Settings_Save(SETTINGS_KIND_POWERON), 0);
  EXPECT_EQ(sandbox_.ReadFile(SaveDataPathA), FileImage(saved));
  EXPECT_EQ(sandbox_.ReadFile(SaveDataPathB), FileImage(saved));
  FreshBoot();
  ASSERT_EQ(Settings_Load(SETTINGS_KIND_POWERON), 0);
  EXPECT_TRUE(Same(record_, saved));
}

// The picture backups say what the files of one image mode hold: the same
// preset saved in another mode, or after the picture files were removed (as
// the factory reset does), is written, not taken as unchanged.
TEST_F(SettingsFilesTest, PictureBackupStandsOnlyForTheFilesItWasSavedTo) {
  record_.lamp = 2;
  record_.photoText = 1;
  record_.imageMode = 0;
  ASSERT_EQ(PresetFun(0, 1), 0);
  ASSERT_TRUE(sandbox_.Exists("/mnt/nand/PreSet1A.txt"));
  const std::string image = sandbox_.ReadFile("/mnt/nand/PreSet1A.txt");

  record_.imageMode = 1;
  EXPECT_EQ(PresetFun(0, 1), 0);
  EXPECT_EQ(sandbox_.ReadFile("/mnt/nand/PreSet2A.txt"), image);
  EXPECT_EQ(sandbox_.ReadFile("/mnt/nand/PreSet2B.txt"), image);

  Settings_DeletePictureFiles();
  EXPECT_EQ(PresetFun(0, 1), 0);
  EXPECT_EQ(sandbox_.ReadFile("/mnt/nand/PreSet2A.txt"), image);
  EXPECT_EQ(sandbox_.ReadFile("/mnt/nand/PreSet2B.txt"), image);

  // The image data likewise, also after a load that found no file (the live
  // state is that of the mode's defaults, so the record does not change).
  record_.photoText = 0;
  ImageDataSetting = ImageData_Defaults(1);
  ASSERT_EQ(Settings_Save(SETTINGS_KIND_IMAGEDATA), 0);
  Settings_DeletePictureFiles();
  EXPECT_EQ(Settings_Load(SETTINGS_KIND_IMAGEDATA), -1000); // the defaults, as before
  EXPECT_EQ(Settings_Save(SETTINGS_KIND_IMAGEDATA), 0);
  EXPECT_EQ(sandbox_.ReadFile("/mnt/nand/ImageData2A.txt").size(), PICTURE_FILE_SIZE);
  EXPECT_EQ(sandbox_.ReadFile("/mnt/nand/ImageData2B.txt").size(), PICTURE_FILE_SIZE);
}

TEST_F(SettingsFilesTest, PictureFilesOfTheCurrentModeAndTheirDefaults) {
  record_.imageMode = 2;
  ImageDataSetting = ImageData_Defaults(1);
  ImageDataSetting.psGainA = 1234;
  BackupImageDataSetting = PictureSettingRec{};
  // Settings_Save(2) refreshes from the video server first; without one the
  // record is saved as it stands.
  const PictureSettingRec before = ImageDataSetting;
  EXPECT_EQ(Settings_Save(SETTINGS_KIND_IMAGEDATA), 0);
  const std::string a = sandbox_.ReadFile("/mnt/nand/ImageData3A.txt");
  ASSERT_EQ(a.size(), PICTURE_FILE_SIZE);
  EXPECT_EQ(sandbox_.ReadFile("/mnt/nand/ImageData3B.txt"), a);
  PictureSettingRec stored;
  std::memcpy(&stored, a.data(), sizeof(stored));
  EXPECT_EQ(stored.psGainA, 1234);
  EXPECT_EQ(stored.psBrightness, before.psBrightness);

  // Load back; then with both files gone, the mode's defaults apply.
  ImageDataSetting = PictureSettingRec{};
  testing::internal::CaptureStdout();
  EXPECT_EQ(Settings_Load(SETTINGS_KIND_IMAGEDATA), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ImageData File Load Success!"), std::string::npos) << out;
  EXPECT_EQ(ImageDataSetting.psGainA, 1234);
  EXPECT_EQ(record_.brightness, before.psBrightness);
  EXPECT_EQ(ImageDataSetting.psZoomIndex, 21); // Film

  Settings_DeletePictureFiles();
  EXPECT_FALSE(sandbox_.Exists("/mnt/nand/ImageData3A.txt"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Settings_Load(SETTINGS_KIND_IMAGEDATA), -1000);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Opne Image file:1,/mnt/nand/ImageData3B.txt"), std::string::npos) << out;
  EXPECT_NE(out.find("All ImageData Files Read Error!"), std::string::npos) << out;
  const PictureSettingRec film = ImageData_Defaults(2);
  EXPECT_EQ(ImageDataSetting.psBrightness, film.psBrightness);
  EXPECT_EQ(ImageDataSetting.psValues[0], film.psValues[0]);
  EXPECT_EQ(record_.brightness, 78);
  EXPECT_EQ(record_.exposureValue, 0);
}

TEST_F(SettingsFilesTest, PresetWhileFrozenIsRefusedWithoutTouchingFiles) {
  record_.freezeOn = 1;
  DisplayMode = 0;
  for (int operation : {0, 1}) {
    SCOPED_TRACE(operation);
    plat::powercut::ResetCount();
    EXPECT_EQ(PresetFun(0, operation), -1000);
    EXPECT_EQ(plat::powercut::Steps(), 0u);
  }
  EXPECT_FALSE(sandbox_.Exists("/mnt/nand/PreSet1A.txt"));
  EXPECT_FALSE(sandbox_.Exists("/mnt/nand/PreSet1B.txt"));
  EXPECT_EQ(PresetFun(0, 7), -1000);
  EXPECT_EQ(PresetFun(3, 0), -1000);
}

TEST_F(SettingsFilesTest, PresetSaveAndLoadWhenLive) {
  record_.freezeOn = 0;
  record_.imageMode = 1;
  record_.photoText = 2;
  record_.lamp = 0;
  BackupPreSetSetting = PictureSettingRec{};
  EXPECT_EQ(PresetFun(0, 1), 0);
  ASSERT_EQ(sandbox_.ReadFile("/mnt/nand/PreSet2A.txt").size(), PICTURE_FILE_SIZE);
  // Saving the same preset again says so and writes nothing.
  plat::powercut::ResetCount();
  testing::internal::CaptureStdout();
  EXPECT_EQ(PresetFun(0, 1), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\r\n The PreSet fileA had the same data!"), std::string::npos) << out;
  EXPECT_EQ(plat::powercut::Steps(), 0u);
  record_.photoText = 0;
  record_.lamp = 1;
  EXPECT_EQ(PresetFun(0, 0), 0);
  EXPECT_EQ(record_.photoText, 2);
  EXPECT_EQ(record_.lamp, 0);
}

TEST_F(SettingsFilesTest, PasswordFilesRoundTripAndFallBack) {
  std::memcpy(PassWord, "ABCDEFGHIJKL", 13);
  EXPECT_EQ(Password_Save(), 0);
  std::string a = sandbox_.ReadFile(PasswordPathA);
  ASSERT_EQ(a.size(), PASSWORD_FILE_SIZE);
  EXPECT_EQ(sandbox_.ReadFile(PasswordPathB), a);
  EXPECT_EQ(a[0], 'A');
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[44], 'L');
  uint32_t sum;
  std::memcpy(&sum, a.data() + 52, 4);
  EXPECT_EQ(sum, static_cast<uint32_t>('A' + 'B' + 'C' + 'D' + 'E' + 'F' + 'G' + 'H' + 'I' + 'J' +
                                       'K' + 'L'));

  struct Case {
    const char *name;
    std::string a; // content of A ("-" = missing)
    bool bGood;
    int expect;
  };
  std::string flipped = a;
  flipped[8] = 'Z';
  const Case cases[] = {
      {"A good", a, true, 0},
      {"A short", a.substr(0, 55), true, 0},
      {"A checksum", flipped, true, 0},
      {"A missing", "-", true, 0},
      {"both bad", flipped, false, -1000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    plat::RemoveFile(sandbox_.Host(PasswordPathA));
    if (c.a != "-") {
      ASSERT_TRUE(sandbox_.WriteFile(PasswordPathA, c.a));
    }
    ASSERT_TRUE(sandbox_.WriteFile(PasswordPathB, c.bGood ? a : a.substr(0, 10)));
    std::memset(OldPassWord, 0, sizeof(OldPassWord));
    EXPECT_EQ(Password_Load(), c.expect);
    EXPECT_STREQ(OldPassWord, c.expect == 0 ? "ABCDEFGHIJKL" : "");
  }
}

TEST_F(SettingsFilesTest, ErrorLogAppendsAndRestartsWithNewest32) {
  EXPECT_EQ(ErrorCode_Append(0x163), 0);
  EXPECT_EQ(ErrorCode, 0x63);
  EXPECT_EQ(ErrorCode_Append(82), 0);
  EXPECT_EQ(sandbox_.ReadFile(ErrorCodePath), std::string("\x63\x52"));

  struct Case {
    size_t before;
    size_t after;
  };
  for (Case c : {Case{1024, 1025}, Case{1025, 33}, Case{2000, 33}}) {
    SCOPED_TRACE(c.before);
    std::string log;
    for (size_t i = 0; i < c.before; ++i) log.push_back(static_cast<char>(i * 7));
    ASSERT_TRUE(sandbox_.WriteFile(ErrorCodePath, log));
    EXPECT_EQ(ErrorCode_Append(99), 0);
    const std::string now = sandbox_.ReadFile(ErrorCodePath);
    ASSERT_EQ(now.size(), c.after);
    const std::string expect =
        (c.after == 33 ? log.substr(log.size() - 32) : log) + std::string(1, static_cast<char>(99));
    EXPECT_EQ(now, expect);
  }
  EXPECT_FALSE(sandbox_.Exists("/mnt/nand/ErrorCode.new"));
}

TEST_F(SettingsFilesTest, ReadExactNeedsEveryByte) {
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/nand/x.bin", "0123456789"));
  plat::File f = plat::File::Open(sandbox_.Host("/mnt/nand/x.bin"), plat::FileMode::Read);
  char buf[16] = {};
  EXPECT_EQ(File_ReadExact(f, buf, 4), 0);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(File_ReadExact(f, buf, 7), -1000); // only 6 left
}

// The saver thread, the function-table task and the RS-232 receiver may save
// at the same moment; the files must still be whole afterwards.
TEST_F(SettingsFilesTest, ConcurrentSavesLeaveWholeFiles) {
  record_ = Sample(9);
  auto saver = [this] {
    for (int i = 0; i < 6; ++i) {
      record_.remoteData0 = static_cast<uint16_t>(record_.remoteData0 + 1);
      Settings_Save(SETTINGS_KIND_POWERON);
    }
  };
  std::thread t1(saver), t2(saver), t3(saver);
  t1.join();
  t2.join();
  t3.join();
  for (const char *path : {SaveDataPathA, SaveDataPathB}) {
    const std::string f = sandbox_.ReadFile(path);
    ASSERT_EQ(f.size(), POWERON_FILE_SIZE) << path;
    const uint16_t stored =
        static_cast<uint16_t>(static_cast<uint8_t>(f[344]) | (static_cast<uint8_t>(f[345]) << 8));
    EXPECT_EQ(Settings_Checksum16(f.data(), 344), stored) << path;
  }
}

} // namespace
