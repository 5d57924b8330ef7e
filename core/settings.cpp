// Machine settings record, picture records and their defaults.
#include "core/settings.h"

#include "core/pending.h"

ItemSettingRec *ItemSetting = nullptr;
ItemSettingRec BackupItemSetting{};
PictureSettingRec PreSetSetting{};
PictureSettingRec ImageDataSetting{};
PictureSettingRec BackupPreSetSetting{};
PictureSettingRec BackupImageDataSetting{};

uint16_t Default_Normal_WB[2] = {1024, 1024};
uint16_t Default_SLIDE_WB[2] = {1024, 1024};
uint16_t Default_Negative_WB[2] = {1024, 1024};
uint16_t Default_MICROSCOPE_WB[2] = {1024, 1024};

namespace {
ItemSettingRec gPrivateRecord{};
}

ItemSettingRec *Settings_Attach() {
  KORVEX_PENDING("settings record in shared memory");
  ItemSetting = &gPrivateRecord;
  return ItemSetting;
}
bool Settings_IsShared() {
  return false;
}
void Settings_InitDefaults() {
  KORVEX_PENDING("settings defaults");
}
PictureSettingRec Preset_Defaults(int) {
  return {};
}
PictureSettingRec ImageData_Defaults(int) {
  return {};
}
int Picture_Capture(PictureSettingRec *) {
  KORVEX_PENDING("picture record capture");
  return -1000;
}
int Preset_Capture() {
  return Picture_Capture(&PreSetSetting);
}
int ImageData_Capture() {
  return Picture_Capture(&ImageDataSetting);
}
void Preset_Apply() {
  KORVEX_PENDING("Preset_Apply");
}
void ImageData_Apply() {
  KORVEX_PENDING("ImageData_Apply");
}
uint16_t Settings_HostGain(uint16_t v) {
  return (ItemSetting && ItemSetting->imageMode == 2) ? static_cast<uint16_t>(4607 - v) : v;
}
