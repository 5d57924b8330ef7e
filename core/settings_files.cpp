// Settings persistence files, password files, error-code log, presets and
// factory reset.
#include "core/settings_files.h"

#include "core/pending.h"
#include "platform/files.h"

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

uint16_t Settings_Checksum16(const void *data, size_t bytes) {
  const auto *p = static_cast<const unsigned char *>(data);
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < bytes; i += 2)
    sum = static_cast<uint16_t>(sum + (p[i] | (p[i + 1] << 8)));
  return sum;
}

int Settings_Save(int) {
  KORVEX_PENDING("Settings_Save");
  return 0;
}
int Settings_Load(int) {
  KORVEX_PENDING("Settings_Load");
  return -1000;
}
int File_ReadExact(plat::File &, void *, size_t) {
  KORVEX_PENDING("File_ReadExact");
  return -1000;
}
int Password_Save() {
  KORVEX_PENDING("Password_Save");
  return -1000;
}
int Password_Load() {
  KORVEX_PENDING("Password_Load");
  return -1000;
}
int ErrorCode_Append(int code) {
  KORVEX_PENDING("ErrorCode_Append");
  ErrorCode = code & 0xFF;
  return -1000;
}
void Settings_DeletePictureFiles() {
  KORVEX_PENDING("Settings_DeletePictureFiles");
}
int PresetFun(int, int, int, int) {
  KORVEX_PENDING("PresetFun");
  return -1000;
}
void Settings_ApplyToHardware() {
  KORVEX_PENDING("Settings_ApplyToHardware");
}
