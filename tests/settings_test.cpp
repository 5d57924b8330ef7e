// Machine settings record: shared-memory attach and its private fallback,
// defaults, picture-record defaults, Film-mode gain mapping.
#include "core/osa.h"
#include "core/settings.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// Every test starts from the process's private record, zero-filled.
class SettingsRecordTest : public testing::Test {
protected:
  // Points the global at the fixture's own record, so code that works through ItemSetting changes
  // record_ and not whatever the process had before.
  void SetUp() override {
    saved_ = ItemSetting;
    ItemSetting = &record_;
    std::memset(&record_, 0, sizeof(record_));
  }
  // The fixture object, and record_ with it, is destroyed after each test, so the global would
  // dangle if the saved pointer were not put back.
  void TearDown() override { ItemSetting = saved_; }
  ItemSettingRec record_{};
  ItemSettingRec *saved_ = nullptr;
};

// Checks raw byte offsets instead of field names, so a field that moves within the record fails
// here even if its default is still right.
TEST_F(SettingsRecordTest, DefaultsFillTheTableAndLeaveOtherWordsZero) {
  Settings_InitDefaults();
  const auto *bytes = reinterpret_cast<const uint8_t *>(ItemSetting);
  // Device name: 21 characters at 168..188, terminator at 189.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes + 168), 21), "Document Camera-ZT580");
  EXPECT_EQ(bytes[189], 0);

  struct Word {
    size_t offset;
    uint16_t value;
  };
  // Every word with a non-zero default, by byte offset.
  const Word nonZero[] = {{16, 2},    {18, 1},    {20, 1},    {24, 15},   {28, 30},   {30, 30},
                          {32, 30},   {34, 78},   {44, 2},    {46, 2},    {48, 1},    {52, 1},
                          {54, 1},    {64, 1},    {68, 60},   {76, 1},    {82, 1},    {88, 4},
                          {98, 8},    {134, 1},   {136, 192}, {138, 168}, {140, 100}, {142, 150},
                          {144, 255}, {146, 255}, {148, 255}, {150, 0},   {152, 192}, {154, 168},
                          {156, 100}, {158, 254}, {340, 1},   {342, 80}};
  for (const Word &w : nonZero) {
    uint16_t v;
    // Copying the two bytes reads the word in host byte order without casting the byte pointer to
    // another type.
    std::memcpy(&v, bytes + w.offset, 2);
    EXPECT_EQ(v, w.value) << "word at byte " << w.offset;
  }
  // Everything else is zero on a fresh segment (default 0 or not touched).
  for (size_t off = 0; off < SETTINGS_REC_SIZE; off += 2) {
    // The name and its terminator take 22 bytes, that is the eleven words at 168 to 188; checking
    // resumes at 190.
    if (off >= 168 && off < 190) continue;
    bool listed = false;
    for (const Word &w : nonZero) listed = listed || w.offset == off;
    if (listed) continue;
    uint16_t v;
    std::memcpy(&v, bytes + off, 2);
    EXPECT_EQ(v, 0) << "word at byte " << off;
  }
}

// The markers are non-zero because a field wrongly cleared to 0 would otherwise go unnoticed.
// Brightness is the control: its change from 99 to 30 proves that the defaults were really
// applied.
TEST_F(SettingsRecordTest, DefaultsDoNotTouchWordsWithoutDefault) {
  ItemSetting->rotation = 3;
  ItemSetting->dipSwitch = 0x2B;
  ItemSetting->factoryKeep40 = 7;
  ItemSetting->outputResolution = 6;
  ItemSetting->maskArea[5] = -12345;
  ItemSetting->machineState = 11;
  ItemSetting->brightness = 99; // has a default
  Settings_InitDefaults();
  EXPECT_EQ(ItemSetting->rotation, 3);
  EXPECT_EQ(ItemSetting->dipSwitch, 0x2B);
  EXPECT_EQ(ItemSetting->factoryKeep40, 7);
  EXPECT_EQ(ItemSetting->outputResolution, 6);
  EXPECT_EQ(ItemSetting->maskArea[5], -12345);
  EXPECT_EQ(ItemSetting->machineState, 11);
  EXPECT_EQ(ItemSetting->brightness, 30);
}

TEST_F(SettingsRecordTest, NormalWhiteBalanceFallsBackWithoutLensEeprom) {
  // Values unlike the fallback pair show that Settings_InitDefaults writes the array itself, not
  // that it already held the right numbers.
  Default_Normal_WB[0] = 1;
  Default_Normal_WB[1] = 2;
  Settings_InitDefaults();
  EXPECT_EQ(Default_Normal_WB[0], 1082);
  EXPECT_EQ(Default_Normal_WB[1], 960);
}

TEST(PictureDefaults, PerModeTable) {
  // One row serves both default functions, which differ here only in brightness: mode 1 gives 20
  // for the preset and 56 for the image data. The gains are pointers, so the comparison uses what
  // the white balance arrays hold at that moment, even if an earlier test changed them.
  struct Row {
    int mode;
    uint16_t preset, imageData, ae, pt, lamp, zoom;
    uint32_t v0, v3;
    const uint16_t *gains;
  };
  const Row rows[] = {
      {0, 30, 30, 1, 0, 1, 9, 21968, 32720, Default_Normal_WB},
      {1, 20, 56, 1, 0, 2, 21, 23584, 34848, Default_SLIDE_WB},
      {2, 78, 78, 0, 0, 2, 21, 28480, 41248, Default_Negative_WB},
      {3, 24, 56, 0, 0, 0, 0, 33056, 44320, Default_MICROSCOPE_WB},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.mode);
    const PictureSettingRec p = Preset_Defaults(r.mode);
    const PictureSettingRec d = ImageData_Defaults(r.mode);
    EXPECT_EQ(p.psBrightness, r.preset);
    EXPECT_EQ(d.psBrightness, r.imageData);
    for (const PictureSettingRec *x : {&p, &d}) {
      EXPECT_EQ(x->psAutoExposure, r.ae);
      EXPECT_EQ(x->psPhotoText, r.pt);
      EXPECT_EQ(x->psLamp, r.lamp);
      EXPECT_EQ(x->psZoomIndex, r.zoom);
      EXPECT_EQ(x->psValues[0], r.v0);
      EXPECT_EQ(x->psValues[3], r.v3);
      EXPECT_EQ(x->psGainA, r.gains[0]);
      EXPECT_EQ(x->psGainB, r.gains[1]);
      EXPECT_EQ(x->psPad14, 0);
      for (uint32_t alt : x->psValuesAlt) EXPECT_EQ(alt, 0u);
    }
  }
}

TEST_F(SettingsRecordTest, FilmModeGainMapping) {
  struct Case {
    uint16_t mode, in, out;
  };
  // In mode 2 input and output add up to 4607, so 512 becomes 4095 and 2303 becomes 2304. The
  // other modes pass the value through.
  const Case cases[] = {{2, 512, 4095}, {2, 4095, 512},  {2, 2303, 2304},
                        {0, 512, 512},  {1, 4095, 4095}, {3, 1000, 1000}};
  for (const Case &c : cases) {
    ItemSetting->imageMode = c.mode;
    EXPECT_EQ(Settings_HostGain(c.in), c.out) << "mode " << c.mode << " value " << c.in;
    // The mapping is its own inverse: in mode 2, 512 goes to 4095 and back to 512.
    EXPECT_EQ(Settings_HostGain(Settings_HostGain(c.in)), c.in);
  }
}

// The record is shared through System V memory (this test process has an IPC
// namespace of its own).
TEST(SettingsAttach, SharedSegmentIsSeenThroughItsKey) {
  // Settings_Attach replaces the global, so the old pointer has to be kept before the call.
  ItemSettingRec *saved = ItemSetting;
  ItemSettingRec *rec = Settings_Attach();
  ASSERT_TRUE(Settings_IsShared());
  ASSERT_EQ(rec, ItemSetting);
  rec->language = 7;
  // Size 0 without IPC_CREAT only looks up an existing segment, so this fails if Settings_Attach
  // did not create one under this key.
  int id = shmget(OSA_ipcKey(SETTINGS_SHM_KEY), 0, 0);
  ASSERT_GE(id, 0);
  struct shmid_ds ds {};
  ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.shm_segsz, SETTINGS_REC_SIZE);
  // A second, read-only mapping of the same segment; finding the 7 through it proves that the
  // write went to shared memory.
  auto *other = static_cast<ItemSettingRec *>(shmat(id, nullptr, SHM_RDONLY));
  // shmat reports failure as -1, not as null.
  ASSERT_NE(other, reinterpret_cast<ItemSettingRec *>(-1));
  EXPECT_EQ(other->language, 7);
  shmdt(other);
  shmdt(rec);
  // Removal takes effect once the last mapping is gone, hence the two detaches first. A segment
  // left behind would make the exclusive create in the next test fail.
  shmctl(id, IPC_RMID, nullptr);
  ItemSetting = saved;
}

// A segment that cannot be had (here: one of the wrong size already holds the
// key) leaves the camera working on a private record.
TEST(SettingsAttach, NoSegmentFallsBackToPrivateRecord) {
  ItemSettingRec *saved = ItemSetting;
  // Asking for more than the 64 bytes of an existing segment makes shmget fail, which forces the
  // fallback. IPC_EXCL ensures that the small segment is the one made here.
  int blocker = shmget(OSA_ipcKey(SETTINGS_SHM_KEY), 64, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(blocker, 0);
  testing::internal::CaptureStdout();
  ItemSettingRec *rec = Settings_Attach();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Cannot get share memory:"), std::string::npos) << out;
  EXPECT_FALSE(Settings_IsShared());
  ASSERT_NE(rec, nullptr);
  // Guards against a failed shmat result being passed on as if it were a record.
  ASSERT_NE(rec, reinterpret_cast<ItemSettingRec *>(-1));
  EXPECT_EQ(rec, ItemSetting);
  Settings_InitDefaults(); // usable: no crash, values stick
  EXPECT_EQ(ItemSetting->micGain, 80);
  // The blocker was never attached here, so it needs no detach before removal.
  shmctl(blocker, IPC_RMID, nullptr);
  ItemSetting = saved;
}

} // namespace
