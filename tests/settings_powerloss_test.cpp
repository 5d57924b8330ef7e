// Power cuts during saves. The file layer can "lose power" at any step of a
// save (an open, each byte of a write, a flush, a sync, a close, a remove, a
// rename): that step and every later one do nothing. After each cut the
// board starts afresh (record re-initialised, then loaded) and the loaded
// data must be exactly the old or the new data, or the defaults when neither
// was ever complete.
//
// The power-on save is cut at every one of its steps, starting from two good
// copies (spread over several test cases, which run in parallel). Starting
// from one spoilt copy (an earlier cut) it is cut at every open, flush, sync
// and close and at the first, middle and last bytes of each write. The
// password files are cut at every step from every starting state, the error
// log at every step of a plain append and of the append that restarts it.
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "core/settings_files.h"
#include "media/password.h"
#include "platform/files.h"
#include "tests/support/sandbox.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

template <typename Rec> std::string FileImage(const Rec &rec) {
  const uint16_t sum = Settings_Checksum16(&rec, sizeof(rec));
  std::string s(reinterpret_cast<const char *>(&rec), sizeof(rec));
  s.push_back(static_cast<char>(sum & 0xFF));
  s.push_back(static_cast<char>(sum >> 8));
  return s;
}

// State of one copy before the save.
enum class Copy { Old, Spoilt, Missing };

struct Start {
  const char *name;
  Copy a;
  Copy b;
};
constexpr Start kGoodPair{"both good", Copy::Old, Copy::Old};
constexpr Start kSpoiltStarts[] = {
    {"A good, B spoilt", Copy::Old, Copy::Spoilt},   {"A spoilt, B good", Copy::Spoilt, Copy::Old},
    {"A good, B missing", Copy::Old, Copy::Missing}, {"both missing", Copy::Missing, Copy::Missing},
    {"both spoilt", Copy::Spoilt, Copy::Spoilt},
};

void PrintTo(const Start &s, std::ostream *os) {
  *os << s.name;
}

bool AnyOld(const Start &s) {
  return s.a == Copy::Old || s.b == Copy::Old;
}

// Cut points of a save of `total` steps whose byte writes are given as
// (first step, length): every step, or only the steps that are not bytes
// plus the first, middle and last bytes of each write.
std::vector<uint64_t> CutPoints(uint64_t total, bool everyStep,
                                const std::vector<std::pair<uint64_t, uint64_t>> &writes) {
  std::set<uint64_t> cuts;
  for (uint64_t k = 1; k <= total; ++k) {
    bool isByte = false;
    for (auto [first, len] : writes) isByte = isByte || (k >= first && k < first + len);
    if (everyStep || !isByte) cuts.insert(k);
  }
  if (!everyStep) {
    for (auto [first, len] : writes) {
      for (uint64_t off : {uint64_t{0}, uint64_t{1}, len / 2, len - 2, len - 1})
        if (off < len) cuts.insert(first + off);
    }
  }
  return {cuts.begin(), cuts.end()};
}

// Byte writes of one checksummed file written at step `start` (its open):
// open, data, flush, sync, close, open, checksum, flush, sync, close.
void AddFileWrites(std::vector<std::pair<uint64_t, uint64_t>> &w, uint64_t start, uint64_t n) {
  w.push_back({start + 1, n});
  w.push_back({start + 1 + n + 3 + 1, 2});
}

class PowerLossTest : public korvex_test::SandboxTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.ok());
    plat::powercut::Disarm();
    saved_ = ItemSetting;
    ItemSetting = &record_;
    wACFreqByAutoDetect = 1;
    DisplayMode = 0;
  }
  void TearDown() override {
    plat::powercut::Disarm();
    ItemSetting = saved_;
    std::printf("cut points tried: %zu\n", cutsTried_);
  }
  void FreshBoot() {
    std::memset(&record_, 0, sizeof(record_));
    BackupItemSetting = ItemSettingRec{};
    Settings_InitDefaults();
  }
  void Place(const char *path, Copy c, const std::string &oldImage) {
    plat::RemoveFile(sandbox_.Host(path));
    if (c == Copy::Old) {
      ASSERT_TRUE(sandbox_.WriteFile(path, oldImage));
    } else if (c == Copy::Spoilt) {
      ASSERT_TRUE(sandbox_.WriteFile(path, oldImage.substr(0, oldImage.size() / 2)));
    }
  }
  static ItemSettingRec Sample(uint16_t seed) {
    ItemSettingRec r;
    std::memset(&r, 0, sizeof(r));
    auto *w = reinterpret_cast<uint16_t *>(&r);
    for (size_t i = 0; i < sizeof(r) / 2; ++i) w[i] = static_cast<uint16_t>(seed * 131 + i * 3);
    r.dipSwitch = 0; // as a fresh start has it before the load
    r.acFrequency = 1;
    r.outputResolution = 4;
    r.imageMode = 0;
    return r;
  }

  // Power-on save from `start`, cut at the chosen points; checks each load.
  void PowerOnCuts(const Start &start, bool everyStep, int chunk, int chunks) {
    SCOPED_TRACE(start.name);
    const ItemSettingRec oldRec = Sample(1), newRec = Sample(2);
    const std::string oldImage = FileImage(oldRec);
    FreshBoot();
    const ItemSettingRec defaults = [&] {
      ItemSettingRec d = record_;
      d.acFrequency = 1;
      return d;
    }();
    auto arrange = [&] {
      Place(SaveDataPathA, start.a, oldImage);
      Place(SaveDataPathB, start.b, oldImage);
      record_ = newRec;
      BackupItemSetting = oldRec;
    };
    arrange();
    plat::powercut::ResetCount();
    ASSERT_EQ(Settings_Save(SETTINGS_KIND_POWERON), 0);
    const uint64_t total = plat::powercut::Steps();
    const uint64_t perFile = 1 + 344 + 3 + 1 + 2 + 3;
    ASSERT_EQ(total, 2 * perFile);
    std::vector<std::pair<uint64_t, uint64_t>> writes;
    AddFileWrites(writes, 1, 344);
    AddFileWrites(writes, 1 + perFile, 344);
    std::vector<uint64_t> cuts = CutPoints(total, everyStep, writes);
    cuts.push_back(total + 1); // no cut: the new record
    for (size_t i = 0; i < cuts.size(); ++i) {
      if (static_cast<int>(i % chunks) != chunk) continue;
      const uint64_t k = cuts[i];
      arrange();
      plat::powercut::Arm(k);
      Settings_Save(SETTINGS_KIND_POWERON);
      plat::powercut::Disarm();
      FreshBoot();
      Settings_Load(SETTINGS_KIND_POWERON);
      ++cutsTried_;
      const bool isNew = std::memcmp(&record_, &newRec, sizeof(record_)) == 0;
      const bool isOld = std::memcmp(&record_, &oldRec, sizeof(record_)) == 0;
      const bool isDefault = std::memcmp(&record_, &defaults, sizeof(record_)) == 0;
      if (k > total) {
        EXPECT_TRUE(isNew) << "uncut save";
      } else if (AnyOld(start)) {
        EXPECT_TRUE(isNew || isOld) << "cut at step " << k << " of " << total;
      } else {
        EXPECT_TRUE(isNew || isDefault) << "cut at step " << k << " of " << total;
      }
      if (HasFailure()) return;
    }
  }

  ItemSettingRec record_{};
  ItemSettingRec *saved_ = nullptr;
  size_t cutsTried_ = 0;
};

// Every step of the power-on save from two good copies, in interleaved chunks.
constexpr int kPowerOnChunks = 12;
class PowerOnEveryStep : public PowerLossTest, public testing::WithParamInterface<int> {};

TEST_P(PowerOnEveryStep, LoadsOldOrNew) {
  PowerOnCuts(kGoodPair, true, GetParam(), kPowerOnChunks);
}
INSTANTIATE_TEST_SUITE_P(Chunk, PowerOnEveryStep, testing::Range(0, kPowerOnChunks));

class PowerOnFromSpoilt : public PowerLossTest, public testing::WithParamInterface<Start> {};

TEST_P(PowerOnFromSpoilt, LoadsOldOrNewOrDefaults) {
  PowerOnCuts(GetParam(), false, 0, 1);
}
INSTANTIATE_TEST_SUITE_P(Start, PowerOnFromSpoilt, testing::ValuesIn(kSpoiltStarts),
                         [](const testing::TestParamInfo<Start> &i) {
                           std::string n = i.param.name;
                           for (char &c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// A preset save cut at its opens, flushes, syncs, closes and sampled bytes,
// from two good copies and from a spoilt A copy.
TEST_F(PowerLossTest, PresetSaveLoadsOldOrNew) {
  ItemSetting->imageMode = 0;
  PictureSettingRec oldRec = Preset_Defaults(0);
  oldRec.psGainA = 700;
  oldRec.psValuesAlt[2] = 0xDEADBEEF;
  const std::string oldImage = FileImage(oldRec);
  for (const Start &start : {kGoodPair, kSpoiltStarts[1], kSpoiltStarts[0]}) {
    SCOPED_TRACE(start.name);
    // The save captures the preset from the live state (no video server
    // here: the lamp, photo/text, auto exposure and zoom fields).
    auto arrange = [&] {
      FreshBoot();
      ItemSetting->lamp = 2;
      ItemSetting->photoText = 1;
      PreSetSetting = oldRec;
      BackupPreSetSetting = oldRec;
      Place("/mnt/nand/PreSet1A.txt", start.a, oldImage);
      Place("/mnt/nand/PreSet1B.txt", start.b, oldImage);
    };
    arrange();
    plat::powercut::ResetCount();
    ASSERT_EQ(Settings_Save(SETTINGS_KIND_PRESET), 0);
    const PictureSettingRec newRec = BackupPreSetSetting;
    ASSERT_NE(std::memcmp(&newRec, &oldRec, sizeof(oldRec)), 0);
    const uint64_t total = plat::powercut::Steps();
    const uint64_t perFile = 1 + 48 + 3 + 1 + 2 + 3;
    ASSERT_EQ(total, 2 * perFile);
    std::vector<std::pair<uint64_t, uint64_t>> writes;
    AddFileWrites(writes, 1, 48);
    AddFileWrites(writes, 1 + perFile, 48);
    for (uint64_t k : CutPoints(total, false, writes)) {
      arrange();
      plat::powercut::Arm(k);
      Settings_Save(SETTINGS_KIND_PRESET);
      plat::powercut::Disarm();
      FreshBoot();
      PreSetSetting = PictureSettingRec{};
      const int r = Settings_Load(SETTINGS_KIND_PRESET);
      ++cutsTried_;
      EXPECT_EQ(r, 0) << "cut at step " << k;
      const bool isNew = std::memcmp(&PreSetSetting, &newRec, sizeof(newRec)) == 0;
      const bool isOld = std::memcmp(&PreSetSetting, &oldRec, sizeof(oldRec)) == 0;
      EXPECT_TRUE(isNew || isOld) << "cut at step " << k << " of " << total;
      if (HasFailure()) return;
    }
  }
}

// Password files: every step, every starting state.
TEST_F(PowerLossTest, PasswordSaveLoadsOldOrNew) {
  std::memcpy(PassWord, "OLDPASSWORD1", 13);
  ASSERT_EQ(Password_Save(), 0);
  const std::string oldImage = sandbox_.ReadFile(PasswordPathA);
  ASSERT_EQ(oldImage.size(), PASSWORD_FILE_SIZE);
  std::vector<Start> starts = {kGoodPair};
  starts.insert(starts.end(), std::begin(kSpoiltStarts), std::end(kSpoiltStarts));
  for (const Start &start : starts) {
    SCOPED_TRACE(start.name);
    auto arrange = [&] {
      Place(PasswordPathA, start.a, oldImage);
      Place(PasswordPathB, start.b, oldImage);
      std::memcpy(PassWord, "NEWSECRET", 10);
      std::memset(PassWord + 10, 0, 3);
    };
    arrange();
    plat::powercut::ResetCount();
    ASSERT_EQ(Password_Save(), 0);
    const uint64_t total = plat::powercut::Steps();
    ASSERT_EQ(total, 2u * (1 + 56 + 3));
    for (uint64_t k = 1; k <= total + 1; ++k) {
      arrange();
      plat::powercut::Arm(k);
      Password_Save();
      plat::powercut::Disarm();
      std::memset(OldPassWord, 0, sizeof(OldPassWord));
      const int r = Password_Load();
      ++cutsTried_;
      const std::string loaded = r == 0 ? std::string(OldPassWord) : std::string("<none>");
      if (k > total) {
        EXPECT_EQ(loaded, "NEWSECRET");
      } else if (AnyOld(start)) {
        EXPECT_TRUE(loaded == "NEWSECRET" || loaded == "OLDPASSWORD1")
            << "cut at step " << k << ": " << loaded;
      } else {
        EXPECT_TRUE(loaded == "NEWSECRET" || loaded == "<none>")
            << "cut at step " << k << ": " << loaded;
      }
      if (HasFailure()) return;
    }
  }
}

// Error log: a plain append and the append that restarts the log.
TEST_F(PowerLossTest, ErrorLogAppendKeepsOldOrNew) {
  for (size_t before : {size_t{10}, size_t{1025}}) {
    SCOPED_TRACE(before);
    std::string oldLog;
    for (size_t i = 0; i < before; ++i) oldLog.push_back(static_cast<char>(i * 13 + 1));
    const std::string newLog =
        (before > ERRORLOG_MAX_SIZE ? oldLog.substr(oldLog.size() - ERRORLOG_KEEP) : oldLog) +
        std::string(1, '\x5A');
    auto arrange = [&] { ASSERT_TRUE(sandbox_.WriteFile(ErrorCodePath, oldLog)); };
    arrange();
    plat::powercut::ResetCount();
    ASSERT_EQ(ErrorCode_Append(0x5A), 0);
    ASSERT_EQ(sandbox_.ReadFile(ErrorCodePath), newLog);
    const uint64_t total = plat::powercut::Steps();
    for (uint64_t k = 1; k <= total + 1; ++k) {
      arrange();
      plat::powercut::Arm(k);
      ErrorCode_Append(0x5A);
      plat::powercut::Disarm();
      ++cutsTried_;
      const std::string now = sandbox_.ReadFile(ErrorCodePath);
      if (k > total) {
        EXPECT_EQ(now, newLog);
      } else {
        EXPECT_TRUE(now == oldLog || now == newLog) << "cut at step " << k << " of " << total;
      }
      if (HasFailure()) return;
    }
    // A later append after a cut works again and leaves no stray file behind.
    arrange();
    plat::powercut::Arm(total / 2 + 1);
    ErrorCode_Append(0x5A);
    plat::powercut::Disarm();
    ASSERT_EQ(ErrorCode_Append(0x5A), 0);
    EXPECT_FALSE(sandbox_.Exists("/mnt/nand/ErrorCode.new"));
  }
}

} // namespace
