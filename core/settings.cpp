// Machine settings record, picture records and their defaults, and the
// capture / apply of the picture records.
#include "core/settings.h"

#include "camera/calFunctionTable.h"
#include "camera/calMotor.h"
#include "camera/capture.h"
#include "camera/fpga_link.h"
#include "camera/zoom.h"
#include "control/avserver.h"
#include "core/KorvexMain.h"
#include "core/osa.h"
#include "media/focus_table.h"

#include <cstdio>
#include <cstring>

namespace {

// The record used when the shared segment cannot be had, and before start-up
// attaches it, so that ItemSetting is never a dangling pointer.
ItemSettingRec gPrivateRecord{};
bool gShared = false;

constexpr uint16_t kNormalWbFallbackA = 1082;
constexpr uint16_t kNormalWbFallbackB = 960;
constexpr int kEepromNormalWb = 2037; // gain A (16-bit), gain B (16-bit), check byte

// Per-mode defaults of the picture records.
struct PictureDefaultRow {
  uint16_t presetBrightness;
  uint16_t imageDataBrightness;
  uint16_t autoExposure;
  uint16_t photoText;
  uint16_t lamp;
  uint16_t zoomIndex;
  uint32_t values[4];
};
constexpr PictureDefaultRow kPictureDefaults[4] = {
    {30, 30, 1, 0, 1, 9, {21968, 19920, 34768, 32720}},  // Normal
    {20, 56, 1, 0, 2, 21, {23584, 21536, 36896, 34848}}, // Slide
    {78, 78, 0, 0, 2, 21, {28480, 26432, 43296, 41248}}, // Film
    {24, 56, 0, 0, 0, 0, {33056, 31008, 46368, 44320}},  // Microscope
};

// Hands out the live arrays, not copies, so the Normal pair is the one stored by the latest
// Settings_InitDefaults, or the fallback pair before that.
const uint16_t *DefaultGains(int mode) {
  switch (mode) {
  case 1:
    return Default_SLIDE_WB;
  case 2:
    return Default_Negative_WB;
  case 3:
    return Default_MICROSCOPE_WB;
  default:
    return Default_Normal_WB;
  }
}

// The two kinds of record differ only in brightness: mode 1 gives 56 for image data and 20 for the
// preset. psValuesAlt has no defaults and stays zero.
PictureSettingRec PictureDefaults(int mode, bool imageData) {
  if (mode < 0 || mode > 3) mode = 0;
  const PictureDefaultRow &row = kPictureDefaults[mode];
  const uint16_t *gains = DefaultGains(mode);
  PictureSettingRec rec{};
  rec.psBrightness = imageData ? row.imageDataBrightness : row.presetBrightness;
  rec.psGainA = gains[0];
  rec.psGainB = gains[1];
  rec.psAutoExposure = row.autoExposure;
  rec.psPhotoText = row.photoText;
  rec.psLamp = row.lamp;
  rec.psZoomIndex = row.zoomIndex;
  for (int i = 0; i < 4; ++i) rec.psValues[i] = row.values[i];
  return rec;
}

// Normal white-balance pair from the lens EEPROM (bytes 2037..2041: two
// 16-bit gains and a check byte making the five bytes sum to 0xFF), or the
// fallback pair. Gain A in the high half, gain B in the low half.
uint32_t NormalWbPair() {
  uint8_t b[5] = {};
  uint16_t a = kNormalWbFallbackA, g = kNormalWbFallbackB;
  // A failed read and a wrong check byte both leave the fallback pair in place; gains are never
  // taken from an unchecked block.
  if (EEpromPageRead(kEepromNormalWb, b, 5) == 0) {
    unsigned sum = 0;
    for (uint8_t v : b) sum += v;
    // For gains 1082 and 960 the bytes are 0x3A 0x04 0xC0 0x03, sum 0x101. The check byte must
    // then be 0xFE, giving 0x1FF, whose low byte is 0xFF. Five zero bytes sum to 0 and are
    // refused.
    if ((sum & 0xFF) == 0xFF) {
      a = static_cast<uint16_t>(b[0] | (b[1] << 8));
      g = static_cast<uint16_t>(b[2] | (b[3] << 8));
    }
  }
  return (static_cast<uint32_t>(a) << 16) | g;
}

uint32_t ReadLe32(const uint8_t *p) {
  // Each byte is widened before the shift; a plain uint8_t would promote to signed int, and a top
  // byte of 0x80 or more would be shifted into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadLe16(const uint8_t *p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Zoom index of the image-data record per image mode.
uint16_t ImageModeZoomIndex(int mode) {
  // The same numbers as the zoomIndex column of kPictureDefaults; change both together, or the
  // defaults and the applied position will disagree.
  switch (mode) {
  case 1:
  case 2:
    return 21;
  case 3:
    return 0;
  default:
    return 9;
  }
}

// Common tail of Preset_Apply and ImageData_Apply.
void ApplyPictureTail(bool imageData, uint16_t zoomIndex) {
  // The callers have already copied their record into ItemSetting; everything sent below except
  // the zoom index is read from there, not from the picture record.
  ItemSettingRec *s = ItemSetting;
  ImageModeSend(s->imageMode);
  // Night vision stays on only when the output resolution is not 7. Otherwise its flag is cleared
  // and the photo/text setting is sent instead.
  if (s->nightVision && s->outputResolution != 7) {
    NightVisionFun(0, 0, 0, 1);
  } else {
    s->nightVision = 0;
    PhotoTextFun(s->photoText, 1, 1, 1);
  }
  // The stored flag is turned into a command: 0 sends 2, any other value sends 0. Brightness
  // follows as a separate command, 3.
  AutoExposureFun(s->autoExposure == 0 ? 2 : 0, 0, 0, 1);
  AutoExposureFun(3, s->brightness, 0, 1);
  LampFun(s->lamp, 0, 0, 1);
  AV_ZoomCommand(33, 0, 0);
  if (imageData) {
    if (s->projectorType == 0)
      FpgaSendFixed(23);
    else
      FpgaSendFixed(s->imageMode == 2 ? 22 : 21);
    // The zoom index stored in the image-data record, and the one passed in, give way to the fixed
    // index of the image mode. The record is updated too, so a later save writes the fixed index.
    ImageDataSetting.psZoomIndex = ImageModeZoomIndex(s->imageMode);
    zoomIndex = ImageDataSetting.psZoomIndex;
    AV_ZoomCommand(51, 0, 0);
  }
  // Keeps an index from a stored record inside the focus table; too large a value becomes the last
  // entry.
  if (zoomIndex >= FOCUS_TABLE_LEN) zoomIndex = FOCUS_TABLE_LEN - 1;
  const int current = static_cast<int>(Zoom.load());
  // If the lens is already at the wanted index, request 8 goes out with half of that index's
  // wAFMaxStep entry; otherwise request 2 carries the new index.
  if (zoomIndex == current)
    Motor_Request(8, wAFMaxStep[current] / 2u);
  else
    Motor_Request(2, zoomIndex);
}

} // namespace

ItemSettingRec *ItemSetting = &gPrivateRecord;
ItemSettingRec BackupItemSetting{};
PictureSettingRec PreSetSetting{};
PictureSettingRec ImageDataSetting{};
PictureSettingRec BackupPreSetSetting{};
PictureSettingRec BackupImageDataSetting{};

// Gain A, gain B. The Normal pair is replaced at every Settings_InitDefaults;
// the others are the factory pairs of their modes.
uint16_t Default_Normal_WB[2] = {kNormalWbFallbackA, kNormalWbFallbackB};
uint16_t Default_SLIDE_WB[2] = {kNormalWbFallbackA, kNormalWbFallbackB};
uint16_t Default_Negative_WB[2] = {kNormalWbFallbackA, kNormalWbFallbackB};
uint16_t Default_MICROSCOPE_WB[2] = {kNormalWbFallbackA, kNormalWbFallbackB};

// Nothing is copied between the private record and the segment, so values stored before this call
// stay behind in the private one. Code that kept the old pointer must read ItemSetting again.
ItemSettingRec *Settings_Attach() {
  void *p = Ipc_SharedMemory(SETTINGS_SHM_KEY, SETTINGS_REC_SIZE, ShmOpen::Settings);
  // -1 is what shmat returns on failure; null is refused as well, so ItemSetting always ends up
  // usable.
  if (p == reinterpret_cast<void *>(-1) || p == nullptr) {
    std::printf("[%s:%d] --ERROR-- settings record kept in this process only\n", "settings.cpp",
                __LINE__);
    std::fflush(stdout);
    ItemSetting = &gPrivateRecord;
    gShared = false;
  } else {
    ItemSetting = static_cast<ItemSettingRec *>(p);
    gShared = true;
  }
  return ItemSetting;
}

bool Settings_IsShared() {
  return gShared;
}

// Writes straight into the live record, word by word, so other processes attached to the segment
// can see a half-filled state. Words not listed, such as rotation, videoSource, outputResolution
// and maskArea, keep their values.
void Settings_InitDefaults() {
  ItemSettingRec *s = ItemSetting;
  s->reserved2 = 0;
  s->imageMode = 0;
  s->reserved6 = 0;
  s->photoText = 0;
  s->reserved10 = 0;
  s->serviceTune = 2;
  s->autoExposure = 1;
  s->wbManual = 1;
  s->reserved22 = 0;
  s->exposureLevel = 15;
  s->freezeOn = 0;
  s->reserved28 = 30;
  s->exposureValue = 30;
  s->brightness = 30;
  s->reserved34 = 78;
  s->reserved36 = 0;
  s->factoryKeep38 = 0;
  s->factoryKeep42 = 0;
  s->reserved44 = 2;
  s->reserved46 = 2;
  s->acFrequency = 1;
  s->lamp = 1;
  s->micOn = 1;
  s->powerState = 0;
  s->language = 0;
  s->passwordOn = 0;
  s->autoErase = 0;
  s->imageQuality = 1;
  s->digitalZoom = 0;
  s->digitalZoomLimit = 60;
  s->projectorType = 0;
  s->secondOutputSource = 0;
  s->reserved74 = 0;
  s->slideInterval = 1;
  s->nightVision = 0;
  s->logoEnable = 1;
  s->powerOnLogo = 0;
  s->powerOffLogo = 0;
  s->logoTime = 4;
  s->captureAction = 0;
  s->captureTime = 0;
  s->captureInterval = 0;
  s->rs232Baud = 0;
  s->volume = 8;
  s->reserved100 = 0;
  s->nightBrightness = 0;
  s->dhcpOn = 1;
  static constexpr uint16_t kIp[4] = {192, 168, 100, 150};
  static constexpr uint16_t kMask[4] = {255, 255, 255, 0};
  static constexpr uint16_t kGateway[4] = {192, 168, 100, 254};
  for (int i = 0; i < 4; ++i) {
    s->ipAddress[i] = kIp[i];
    s->netMask[i] = kMask[i];
    s->gateway[i] = kGateway[i];
  }
  static constexpr char kDeviceName[] = "Document Camera-ZT580";
  // The name has 21 characters and its terminator makes 22, filling the field exactly. A name of
  // another length stops the build, so the copy can neither overrun nor leave old characters
  // behind.
  static_assert(sizeof(kDeviceName) == sizeof(ItemSettingRec::deviceName));
  std::memcpy(s->deviceName, kDeviceName, sizeof(kDeviceName));
  s->recordingOn = 0;
  s->captureContinue = 0;
  s->captureMode = 0;
  s->reserved328 = 0;
  s->reserved330 = 0;
  s->keyTone = 1;
  s->micGain = 80;

  // Normal-mode picture defaults read this pair, so run this function before Preset_Defaults or
  // ImageData_Defaults if they are to use the EEPROM gains.
  const uint32_t wb = NormalWbPair();
  Default_Normal_WB[0] = static_cast<uint16_t>(wb >> 16);
  Default_Normal_WB[1] = static_cast<uint16_t>(wb & 0xFFFF);
}

PictureSettingRec Preset_Defaults(int imageMode) {
  return PictureDefaults(imageMode, false);
}
PictureSettingRec ImageData_Defaults(int imageMode) {
  return PictureDefaults(imageMode, true);
}

// When the server's record cannot be read, the result is -1000 and brightness, gains and picture
// values keep their old contents, but the fields taken from ItemSetting and the zoom position are
// still refreshed.
int Picture_Capture(PictureSettingRec *rec) {
  const ItemSettingRec *s = ItemSetting;
  int result = -1000;
  if (gModeMsgBuf != nullptr && AV_RequestRecord(152, gModeMsgBuf, kModeMsgSize) == 0) {
    const uint8_t *m = gModeMsgBuf;
    // Only the array of the current machine state is filled; the other keeps what it held.
    uint32_t *values = GetMachineStatus() == 14 ? rec->psValuesAlt : rec->psValues;
    // The four values lie at message bytes 4, 8, 12 and 16, with brightness at 20 and the gains at
    // 24 and 26.
    for (int i = 0; i < 4; ++i) values[i] = ReadLe32(m + 4 + 4 * i);
    rec->psBrightness = ReadLe16(m + 20);
    rec->psGainA = ReadLe16(m + 24);
    rec->psGainB = ReadLe16(m + 26);
    result = 0;
  }
  rec->psAutoExposure = s->autoExposure;
  rec->psPhotoText = s->photoText;
  rec->psZoomIndex = static_cast<uint16_t>(Zoom.load());
  rec->psLamp = s->lamp;
  return result;
}

int Preset_Capture() {
  return Picture_Capture(&PreSetSetting);
}
int ImageData_Capture() {
  return Picture_Capture(&ImageDataSetting);
}

void Preset_Apply() {
  ItemSettingRec *s = ItemSetting;
  const PictureSettingRec &p = PreSetSetting;
  s->brightness = p.psBrightness;
  s->autoExposure = p.psAutoExposure;
  s->photoText = p.psPhotoText;
  s->lamp = p.psLamp;
  // The image-data record takes over the preset's gains and both value arrays, but keeps its own
  // brightness, exposure, photo/text, lamp and zoom fields.
  ImageDataSetting.psGainA = p.psGainA;
  ImageDataSetting.psGainB = p.psGainB;
  for (int i = 0; i < 4; ++i) {
    ImageDataSetting.psValues[i] = p.psValues[i];
    ImageDataSetting.psValuesAlt[i] = p.psValuesAlt[i];
  }
  ApplyPictureTail(false, p.psZoomIndex);
}

void ImageData_Apply() {
  ItemSettingRec *s = ItemSetting;
  const PictureSettingRec &d = ImageDataSetting;
  s->brightness = d.psBrightness;
  s->autoExposure = d.psAutoExposure;
  s->photoText = d.psPhotoText;
  s->lamp = d.psLamp;
  // Only the image-data path clears this word; Preset_Apply leaves it alone.
  s->exposureValue = 0;
  ApplyPictureTail(true, d.psZoomIndex);
}

// 4607 is 512 + 4095, so the gain range maps onto itself reversed: 512 becomes 4095, and 1082
// becomes 3525 and back.
uint16_t Settings_HostGain(uint16_t v) {
  return ItemSetting->imageMode == 2 ? static_cast<uint16_t>(4607 - v) : v;
}
