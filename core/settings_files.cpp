// Settings persistence files, password files, error-code log, presets and
// factory reset.
//
// Every kind but the error log is kept twice, in an A and a B file with the
// same content. A save writes the two one after the other, each completely
// (data, flush, sync, close) before the other is opened, so that a power cut
// can spoil at most the copy being written. When one copy is already bad (a
// cut during an earlier save) the bad copy is written first: the good one is
// only rewritten once the other is good again, so a cut can never leave both
// copies bad.
#include "core/settings_files.h"

#include "camera/audio.h"
#include "camera/calFunctionTable.h"
#include "camera/capture.h"
#include "camera/zoom.h"
#include "control/avserver.h"
#include "control/network.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/osa.h"
#include "core/settings.h"
#include "media/password.h"
#include "osd/gui.h"
#include "osd/mask.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shell.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

// The files hold the records and the password words exactly as they are in
// memory, little-endian.
static_assert(std::endian::native == std::endian::little);

const char PreSetPath[8][100] = {"/mnt/nand/PreSet1A.txt", "/mnt/nand/PreSet1B.txt",
                                 "/mnt/nand/PreSet2A.txt", "/mnt/nand/PreSet2B.txt",
                                 "/mnt/nand/PreSet3A.txt", "/mnt/nand/PreSet3B.txt",
                                 "/mnt/nand/PreSet4A.txt", "/mnt/nand/PreSet4B.txt"};
const char ImageDataPath[8][100] = {"/mnt/nand/ImageData1A.txt", "/mnt/nand/ImageData1B.txt",
                                    "/mnt/nand/ImageData2A.txt", "/mnt/nand/ImageData2B.txt",
                                    "/mnt/nand/ImageData3A.txt", "/mnt/nand/ImageData3B.txt",
                                    "/mnt/nand/ImageData4A.txt", "/mnt/nand/ImageData4B.txt"};
const char *const SaveDataPathA = "/mnt/nand/SaveDataA.txt";
const char *const SaveDataPathB = "/mnt/nand/SaveDataB.txt";
const char *const PasswordPathA = "/mnt/nand/PasswordA.txt";
const char *const PasswordPathB = "/mnt/nand/PasswordB.txt";
const char *const ErrorCodePath = "/mnt/nand/ErrorCode.txt";

int ErrorCode = 0;

namespace {

constexpr const char *kSettingsDir = "/mnt/nand";

// Saves come from the settings saver, the function-table task and the RS-232
// receiver at once. Two writers of the same file would interleave their
// writes and could spoil both copies, so the file work (and the backups that
// say what is on flash) is done by one thread at a time.
std::mutex gFilesLock;
// What each backup record says about the files of its kind. A backup may
// stand for "saved" only while a good copy on flash holds exactly it: after a
// load from the files or a save that wrote both. A save that did not complete,
// a failed load or the removal of the files makes the next save write again,
// even when the record has meanwhile returned to the backup's value. The
// picture backups also stand only for the files of one image mode.
struct BackupState {
  bool valid = false;
  int mode = -1; // picture records: image mode of the files
};
BackupState gPowerOnBackup;
BackupState gPresetBackup;
BackupState gImageDataBackup;

// The restarted error log is built here and renamed over the log.
constexpr const char *kErrorCodeNewPath = "/mnt/nand/ErrorCode.new";

void Print(const char *text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void Line(const char *text) {
  std::puts(text);
  std::fflush(stdout);
}

// ---- One checksummed file --------------------------------------------------

// Texts of one kind of checksummed file.
struct KindTexts {
  const char *saveName; // "\r\n Open %s fileA fail!"
  const char *saveWhat; // "\r\n The %s write to fileA fail!"
  const char *loadName; // "The %s File:%d ..."
};
constexpr KindTexts kPowerOnTexts{"Last Memory", "Last Memory Setting", "Power On"};
constexpr KindTexts kPresetTexts{"PreSet Setting", "PreSet Setting", "PreSet"};
constexpr KindTexts kImageDataTexts{"ImageData Setting", "ImageData Setting", "ImageData"};

enum class WriteOutcome { Written, OpenFailed, Incomplete };

// Writes one file completely: the data ("w"), then, when given, the 2-byte
// checksum ("a"), each followed by flush, sync and close. A file that was not
// completely written (including a failed flush, sync or close) is removed.
WriteOutcome WriteOneFile(const std::string &path, const void *data, size_t n,
                          const uint16_t *checksum) {
  plat::File f = plat::File::Open(path, plat::FileMode::Write);
  if (!f.IsOpen()) return WriteOutcome::OpenFailed;
  bool ok = f.Write(data, n) == n;
  ok = f.Flush() && ok;
  ok = f.Sync() && ok;
  ok = f.Close() && ok;
  if (ok && checksum != nullptr) {
    const uint8_t sum[2] = {static_cast<uint8_t>(*checksum & 0xFF),
                            static_cast<uint8_t>(*checksum >> 8)};
    plat::File a = plat::File::Open(path, plat::FileMode::Append);
    ok = a.IsOpen() && a.Write(sum, 2) == 2;
    ok = a.IsOpen() && a.Flush() && ok;
    ok = a.IsOpen() && a.Sync() && ok;
    ok = a.IsOpen() && a.Close() && ok;
  }
  if (!ok) {
    plat::RemoveFile(path);
    return WriteOutcome::Incomplete;
  }
  return WriteOutcome::Written;
}

// Reads a file of exactly `size` bytes into buf; with `check`, the last two
// bytes must be the checksum of the others. Prints the load messages of the
// kind when texts is given (silent check otherwise).
bool ReadCheckedFile(const std::string &path, uint8_t *buf, size_t size, const KindTexts *texts,
                     int which) {
  plat::File f = plat::File::Open(path, plat::FileMode::Read);
  if (!f.IsOpen()) {
    if (texts) std::printf("The %s File:%d is not exist!\n", texts->loadName, which);
    return false;
  }
  if (f.Size() != static_cast<long>(size)) {
    if (texts)
      std::printf("The %s File:%d to Load is not mach the File Size!\n", texts->loadName, which);
    return false;
  }
  if (File_ReadExact(f, buf, size) != 0) {
    if (texts) std::printf("The %s File:%d Read Fail!\n", texts->loadName, which);
    return false;
  }
  const uint16_t stored = static_cast<uint16_t>(buf[size - 2] | (buf[size - 1] << 8));
  if (Settings_Checksum16(buf, size - 2) != stored) {
    if (texts) std::printf("The %s File:%d CheckSum is not mach!\n", texts->loadName, which);
    return false;
  }
  return true;
}

bool FileIsGood(const std::string &path, size_t size) {
  uint8_t buf[POWERON_FILE_SIZE];
  if (size > sizeof(buf)) return false;
  return ReadCheckedFile(path, buf, size, nullptr, 0);
}

// Write order of a pair: A then B, unless A is good and B is not; then the
// bad B is rewritten first so that the good A survives a cut during it.
bool WriteBFirst(const std::string &a, const std::string &b, size_t fileSize) {
  return FileIsGood(a, fileSize) && !FileIsGood(b, fileSize);
}

struct PairOutcome {
  bool bothWritten;
  bool bIncomplete; // B was opened but not completely written
};

PairOutcome SavePair(const char *boardA, const char *boardB, const void *data, size_t n,
                     const KindTexts &texts) {
  const std::string paths[2] = {plat::Path(boardA), plat::Path(boardB)};
  const uint16_t sum = Settings_Checksum16(data, n);
  const int order[2] = {0, 1};
  const int reversed[2] = {1, 0};
  const int *seq = WriteBFirst(paths[0], paths[1], n + 2) ? reversed : order;
  PairOutcome out{true, false};
  for (int k = 0; k < 2; ++k) {
    const int which = seq[k];
    const char letter = which == 0 ? 'A' : 'B';
    switch (WriteOneFile(paths[which], data, n, &sum)) {
    case WriteOutcome::Written:
      break;
    case WriteOutcome::OpenFailed:
      std::printf("\r\n Open %s file%c fail!", texts.saveName, letter);
      std::fflush(stdout);
      out.bothWritten = false;
      break;
    case WriteOutcome::Incomplete:
      std::printf("\r\n The %s write to file%c fail!", texts.saveWhat, letter);
      std::fflush(stdout);
      out.bothWritten = false;
      if (which == 1) out.bIncomplete = true;
      break;
    }
  }
  return out;
}

// Loads A, else B, into buf (size bytes with the checksum). B of the image
// data announces itself first.
bool LoadPair(const char *boardA, const char *boardB, uint8_t *buf, size_t size,
              const KindTexts &texts, bool announceB) {
  if (ReadCheckedFile(plat::Path(boardA), buf, size, &texts, 0)) return true;
  if (announceB) std::printf("Opne Image file:%d,%s\n", 1, boardB);
  return ReadCheckedFile(plat::Path(boardB), buf, size, &texts, 1);
}

int CurrentModeIndex() {
  const int m = ItemSetting->imageMode;
  return (m >= 0 && m <= 3) ? m : 0;
}

// ---- Kinds -----------------------------------------------------------------------

int SavePowerOn() {
  std::unique_lock<std::mutex> lock(gFilesLock);
  if (gPowerOnBackup.valid &&
      std::memcmp(ItemSetting, &BackupItemSetting, sizeof(ItemSettingRec)) == 0)
    return 0;
  // Private copy: the record may change while it is being written.
  const ItemSettingRec copy = *ItemSetting;
  const PairOutcome out =
      SavePair(SaveDataPathA, SaveDataPathB, &copy, sizeof(copy), kPowerOnTexts);
  // Only a save that wrote both files may stand for "saved"; otherwise the
  // next save has to write again.
  if (out.bothWritten) BackupItemSetting = copy;
  gPowerOnBackup.valid = out.bothWritten;
  lock.unlock();
  Sleep_ms(100);
  return out.bIncomplete ? -1000 : 0;
}

int SavePicture(PictureSettingRec &live, PictureSettingRec &backup, BackupState &state,
                const char (*paths)[100], const KindTexts &texts, bool sayUnchanged) {
  std::unique_lock<std::mutex> lock(gFilesLock);
  const int m = CurrentModeIndex();
  if (state.valid && state.mode == m && std::memcmp(&live, &backup, sizeof(live)) == 0) {
    if (sayUnchanged) Print("\r\n The PreSet fileA had the same data!");
    return 0;
  }
  const PictureSettingRec copy = live;
  const PairOutcome out = SavePair(paths[2 * m], paths[2 * m + 1], &copy, sizeof(copy), texts);
  if (out.bothWritten) {
    backup = copy;
    state = BackupState{true, m};
  } else {
    state.valid = false;
  }
  lock.unlock();
  Sleep_ms(100);
  return out.bIncomplete ? -1000 : 0;
}

int LoadPowerOn() {
  const uint16_t dip = ItemSetting->dipSwitch;
  uint8_t buf[POWERON_FILE_SIZE];
  int result = 0;
  std::unique_lock<std::mutex> lock(gFilesLock);
  if (LoadPair(SaveDataPathA, SaveDataPathB, buf, sizeof(buf), kPowerOnTexts, false)) {
    // The copy replaces all 344 bytes, so the record is not cleared first:
    // the other processes never see it all zero in between.
    std::memcpy(ItemSetting, buf, sizeof(ItemSettingRec));
    BackupItemSetting = *ItemSetting;
    gPowerOnBackup.valid = true;
    lock.unlock();
  } else {
    gPowerOnBackup.valid = false;
    lock.unlock();
    Line("All Power On Files Read Error!");
    result = -1000;
  }
  ItemSetting->dipSwitch = dip;
  const int freq = wACFreqByAutoDetect.load();
  ItemSetting->acFrequency = static_cast<uint16_t>((freq == 0 || freq == 1) ? freq : 1);
  if (ItemSetting->outputResolution == 7) ItemSetting->digitalZoom = 0;
  Sleep_ms(100);
  return result;
}

int LoadPicture(bool imageData) {
  const int m = CurrentModeIndex();
  const char(*paths)[100] = imageData ? ImageDataPath : PreSetPath;
  const KindTexts &texts = imageData ? kImageDataTexts : kPresetTexts;
  PictureSettingRec &rec = imageData ? ImageDataSetting : PreSetSetting;
  uint8_t buf[PICTURE_FILE_SIZE];
  int result = 0;
  bool loaded;
  {
    std::lock_guard<std::mutex> lock(gFilesLock);
    loaded = LoadPair(paths[2 * m], paths[2 * m + 1], buf, sizeof(buf), texts, imageData);
    // Neither file of this mode is good: its backup no longer says what is on flash.
    BackupState &state = imageData ? gImageDataBackup : gPresetBackup;
    if (!loaded && state.mode == m) state.valid = false;
  }
  if (loaded) {
    rec = PictureSettingRec{};
    std::memcpy(&rec, buf, sizeof(rec));
    if (imageData) {
      ImageData_Apply();
      std::lock_guard<std::mutex> lock(gFilesLock);
      BackupImageDataSetting = ImageDataSetting;
      gImageDataBackup = BackupState{true, m};
      Line("ImageData File Load Success!");
    } else {
      Preset_Apply();
      Line("PreSet File Load Success!");
    }
  } else {
    result = -1000;
    if (imageData) {
      rec = ImageData_Defaults(m);
      ImageData_Apply();
      Line("All ImageData Files Read Error!");
    } else {
      rec = Preset_Defaults(m);
      Preset_Apply();
      Line("All PreSet Files Read Error!");
    }
  }
  Sleep_ms(100);
  return result;
}

// ---- Password files -------------------------------------------------------------

constexpr int kPasswordChars = 13;
static_assert(PASSWORD_LEN == kPasswordChars);

struct PasswordFileImage {
  uint8_t bytes[PASSWORD_FILE_SIZE];
};

PasswordFileImage BuildPasswordFile(const char *password) {
  PasswordFileImage img{};
  uint32_t sum = 0;
  for (int i = 0; i < kPasswordChars; ++i) {
    const uint32_t w = static_cast<unsigned char>(password[i]);
    sum += w;
    std::memcpy(img.bytes + 4 * i, &w, 4); // little-endian on the board and the host
  }
  std::memcpy(img.bytes + 4 * kPasswordChars, &sum, 4);
  return img;
}

uint32_t Word32(const uint8_t *p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

bool PasswordFileValid(const uint8_t *b) {
  uint32_t sum = 0;
  for (int i = 0; i < kPasswordChars; ++i) sum += Word32(b + 4 * i);
  return sum == Word32(b + 4 * kPasswordChars);
}

// Reads and checks one password file; messages when texts are wanted.
bool ReadPasswordFile(const std::string &path, uint8_t *buf, char letter, bool say) {
  plat::File f = plat::File::Open(path, plat::FileMode::Read);
  if (!f.IsOpen() || f.Size() != static_cast<long>(PASSWORD_FILE_SIZE)) {
    if (say) std::printf("Can not open Password%c \n", letter);
    return false;
  }
  if (File_ReadExact(f, buf, PASSWORD_FILE_SIZE) != 0) {
    if (say) std::printf("The  The Password File%c Read fail!\n", letter);
    return false;
  }
  if (!PasswordFileValid(buf)) {
    if (say) std::printf("The  Password%c CheckSum is not mach!\n", letter);
    return false;
  }
  return true;
}

} // namespace

// ---- Interface ----------------------------------------------------------------------

uint16_t Settings_Checksum16(const void *data, size_t bytes) {
  const auto *p = static_cast<const unsigned char *>(data);
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < bytes; i += 2)
    sum = static_cast<uint16_t>(sum + (p[i] | (p[i + 1] << 8)));
  return sum;
}

int File_ReadExact(plat::File &file, void *buffer, size_t n) {
  auto *p = static_cast<uint8_t *>(buffer);
  size_t done = 0;
  while (done < n) {
    Sleep_ms(2);
    const size_t r = file.Read(p + done, n - done);
    if (r == 0) return -1000;
    done += r;
  }
  return 0;
}

int Settings_Save(int kind) {
  switch (kind) {
  case SETTINGS_KIND_POWERON:
    return SavePowerOn();
  case SETTINGS_KIND_IMAGEDATA:
    ImageData_Capture();
    return SavePicture(ImageDataSetting, BackupImageDataSetting, gImageDataBackup, ImageDataPath,
                       kImageDataTexts, false);
  case SETTINGS_KIND_PRESET:
    Preset_Capture();
    return SavePicture(PreSetSetting, BackupPreSetSetting, gPresetBackup, PreSetPath, kPresetTexts,
                       true);
  default:
    return -1000;
  }
}

int Settings_Load(int kind) {
  switch (kind) {
  case SETTINGS_KIND_POWERON:
    return LoadPowerOn();
  case SETTINGS_KIND_IMAGEDATA:
    return LoadPicture(true);
  case SETTINGS_KIND_PRESET:
    return LoadPicture(false);
  default:
    return -1000;
  }
}

int Password_Save() {
  OSD_BusyStart();
  std::unique_lock<std::mutex> lock(gFilesLock);
  const PasswordFileImage img = BuildPasswordFile(PassWord);
  const std::string paths[2] = {plat::Path(PasswordPathA), plat::Path(PasswordPathB)};
  uint8_t probe[PASSWORD_FILE_SIZE];
  const bool bFirst = ReadPasswordFile(paths[0], probe, 'A', false) &&
                      !ReadPasswordFile(paths[1], probe, 'B', false);
  const int seq[2] = {bFirst ? 1 : 0, bFirst ? 0 : 1};
  int result = 0;
  for (int which : seq) {
    const char letter = which == 0 ? 'A' : 'B';
    switch (WriteOneFile(paths[which], img.bytes, sizeof(img.bytes), nullptr)) {
    case WriteOutcome::Written:
      std::printf("\r\n The Last Memory Setting write to Passwordfile%c Success!", letter);
      break;
    case WriteOutcome::OpenFailed:
      std::printf("Can't open Password%c.txt", letter);
      result = -1000;
      break;
    case WriteOutcome::Incomplete:
      std::printf("\r\n The Last Memory Setting write to Passwordfile%c fail!", letter);
      result = -1000;
      break;
    }
    std::fflush(stdout);
  }
  lock.unlock();
  OSD_BusyStop();
  return result;
}

int Password_Load() {
  std::lock_guard<std::mutex> lock(gFilesLock);
  uint8_t buf[PASSWORD_FILE_SIZE];
  if (!ReadPasswordFile(plat::Path(PasswordPathA), buf, 'A', true) &&
      !ReadPasswordFile(plat::Path(PasswordPathB), buf, 'B', true))
    return -1000;
  for (int i = 0; i < kPasswordChars; ++i)
    OldPassWord[i] = static_cast<char>(Word32(buf + 4 * i) & 0xFF);
  Line("The PasswordA is Load!");
  return 0;
}

int ErrorCode_Append(int code) {
  std::unique_lock<std::mutex> lock(gFilesLock);
  ErrorCode = code & 0xFF;
  const uint8_t byte = static_cast<uint8_t>(ErrorCode);
  const std::string path = plat::Path(ErrorCodePath);
  int result = 0;
  plat::File f = plat::File::Open(path, plat::FileMode::Append);
  if (!f.IsOpen()) {
    Line("Open Error Code File Fail !!!");
    lock.unlock();
    Sleep_ms(100);
    return -1000;
  }
  if (f.Size() > static_cast<long>(ERRORLOG_MAX_SIZE)) {
    // Restart the log with its newest 32 codes and the new one. The new log
    // is built beside the old one and renamed over it, so that a power cut
    // leaves either the old log or the new one, never a truncated log.
    f = plat::File();
    uint8_t keep[ERRORLOG_KEEP + 1];
    bool ok = false;
    {
      plat::File r = plat::File::Open(path, plat::FileMode::Read);
      ok =
          r.IsOpen() && r.SeekFromEnd(ERRORLOG_KEEP) && File_ReadExact(r, keep, ERRORLOG_KEEP) == 0;
    }
    keep[ERRORLOG_KEEP] = byte;
    const std::string fresh = plat::Path(kErrorCodeNewPath);
    if (ok) {
      ok = WriteOneFile(fresh, keep, sizeof(keep), nullptr) == WriteOutcome::Written;
      ok = ok && plat::RenameFile(fresh, path);
      ok = ok && plat::SyncDirectory(plat::Path(kSettingsDir));
    }
    if (!ok) {
      plat::RemoveFile(fresh);
      Print("\r\nCannot write ErrorCode File!");
      result = -1000;
    }
  } else {
    // A one-byte append either happens or not; a failed one leaves the log
    // as it was (it is the only persistent record, so it is kept).
    bool ok = f.Write(&byte, 1) == 1;
    ok = f.Flush() && ok;
    ok = f.Sync() && ok;
    ok = f.Close() && ok;
    if (!ok) {
      Print("\r\nCannot write ErrorCode File!");
      result = -1000;
    }
  }
  lock.unlock();
  Sleep_ms(100);
  return result;
}

void Settings_DeletePictureFiles() {
  std::lock_guard<std::mutex> lock(gFilesLock);
  for (int i = 0; i < 8; ++i) {
    plat::RemoveFile(plat::Path(PreSetPath[i]));
    plat::RemoveFile(plat::Path(ImageDataPath[i]));
  }
  // The backups stood for files that are gone.
  gPresetBackup.valid = false;
  gImageDataBackup.valid = false;
}

void Settings_ApplyToHardware() {
  const ItemSettingRec *s = ItemSetting;
  Rs232_SetBaud(s->rs232Baud != 0 ? 1 : 0);
  if (s->captureAction < 2 && s->captureTime < 7 && s->captureInterval < 6) {
    CaptureActionFun(s->captureAction, 0, 0, 1);
    CaptureTimeFun(s->captureTime, 0, 0, 1);
    CaptureIntervalFun(s->captureInterval, 0, 0, 1);
  }
  SourceSelectFun(0, s->secondOutputSource, 0, 1);
  ImageQualityFun(s->imageQuality, 0, 0, 1);
  ProjectorTypeFun(s->projectorType, 0, 0, 1);
  SetAudVolume(s->volume, 2, 1, 1);
  if (SysStatus.load() == 2) MicFun(s->micOn ? 1 : 0, 0, 0, 1);
}

namespace {

int FactoryReset() {
  ItemSettingRec *s = ItemSetting;
  // 1. Fields that survive the reset.
  const ItemSettingRec kept = *s;
  // 2.
  plat::System("killall -9 boa\n");
  FreezeFun(0, 1, 0, 1);
  Sleep_ms(100);
  // 3.
  OSD_CloseAll(0);
  PanFun(0, 0, 0, 1);
  RotationFun(0, 0, 0, 1);
  // 4.
  Settings_DeletePictureFiles();
  Settings_InitDefaults();
  // 5.
  s->factoryKeep40 = kept.factoryKeep40;
  s->factoryKeep110 = kept.factoryKeep110;
  s->factoryKeep38 = kept.factoryKeep38;
  s->acFrequency = kept.acFrequency;
  s->serviceTune = kept.serviceTune;
  s->language = kept.language;
  s->factoryKeep42 = kept.factoryKeep42;
  s->autoErase = kept.autoErase;
  s->dipSwitch = kept.dipSwitch;
  s->powerOnLogo = kept.powerOnLogo;
  s->powerOffLogo = kept.powerOffLogo;
  s->logoTime = kept.logoTime;
  s->factoryKeep102 = kept.factoryKeep102;
  s->factoryKeep104 = kept.factoryKeep104;
  s->factoryKeep106 = kept.factoryKeep106;
  s->factoryKeep108 = kept.factoryKeep108;
  s->powerState = static_cast<uint16_t>(SysStatus.load());
  s->autoExposure = 0;
  // 6.
  AV_SysReset296();
  // 7.
  Settings_ApplyToHardware();
  if (s->outputResolution != 7) NightVisionFun(0, 0, 0, 1);
  Sleep_ms(100);
  AutoExposureFun(3, s->exposureLevel, 0, 1);
  LampFun(s->lamp, 0, 0, 1);
  Net_Apply(s->dhcpOn);
  MaskDefaults();
  Settings_Load(SETTINGS_KIND_IMAGEDATA);
  // 8.
  if (s->digitalZoom == 0 && s->outputResolution != 7) AV_ZoomCommand(33, 0, 0);
  // 9.
  Sleep_ms(100);
  Settings_RequestSave();
  Sleep_ms(1000);
  setAVServer_Save_Reset();
  Sleep_ms(100);
  plat::System("/opt/ipnc/boa -c /etc &\n");
  GetMachineStatus();
  return 0;
}

} // namespace

int PresetFun(int action, int operation, int, int) {
  ACK_Send_Stop = 1;
  int result = -1000;
  if (action == 1) {
    result = FactoryReset();
  } else if (action == 0) {
    if (GetMachineStatus() == 11) {
      result = -1000; // picture frozen
    } else if (operation == 1) {
      result = Settings_Save(SETTINGS_KIND_PRESET);
    } else if (operation == 0) {
      OSD_CloseAll(0);
      result = Settings_Load(SETTINGS_KIND_PRESET);
    }
  }
  ACK_Send_Stop = 0;
  Rs232_ReportResult(result);
  return result;
}
