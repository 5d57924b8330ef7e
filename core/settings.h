// Machine settings record (344 bytes, System V shared memory key 144470, seen
// by the video server and the web side too), the two 48-byte picture settings
// records of the current image mode with their backups, the per-mode defaults
// and the operations that fill the picture records from the live camera and
// apply them back.
//
// Every field is a little-endian unsigned 16-bit word unless stated; the byte
// offsets are part of the stored power-on file and of the shared-memory layout
// and are fixed (checked below), including the words this program does not use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct ItemSettingRec {
  uint16_t rotation;           // 0   picture rotation state 0, 1, 3, 4
  uint16_t reserved2;          // 2
  uint16_t imageMode;          // 4   0 Normal, 1 Slide, 2 Film, 3 Microscope
  uint16_t reserved6;          // 6   reported by RS-232 0x88
  uint16_t photoText;          // 8   0..2
  uint16_t reserved10;         // 10
  uint16_t videoSource;        // 12  0 camera, 1..4 external input
  uint16_t reserved14;         // 14
  uint16_t serviceTune;        // 16
  uint16_t autoExposure;       // 18
  uint16_t wbManual;           // 20
  uint16_t reserved22;         // 22
  uint16_t exposureLevel;      // 24
  uint16_t freezeOn;           // 26
  uint16_t reserved28;         // 28
  uint16_t exposureValue;      // 30
  uint16_t brightness;         // 32
  uint16_t reserved34;         // 34
  uint16_t reserved36;         // 36
  uint16_t factoryKeep38;      // 38
  uint16_t factoryKeep40;      // 40
  uint16_t factoryKeep42;      // 42
  uint16_t reserved44;         // 44
  uint16_t reserved46;         // 46
  uint16_t acFrequency;        // 48  0 = 50 Hz, 1 = 60 Hz
  uint16_t dipSwitch;          // 50
  uint16_t lamp;               // 52  0 off, 1 lamp, 2 backlight
  uint16_t micOn;              // 54
  uint16_t powerState;         // 56
  uint16_t language;           // 58  0..19
  uint16_t passwordOn;         // 60
  uint16_t autoErase;          // 62
  uint16_t imageQuality;       // 64
  uint16_t digitalZoom;        // 66
  uint16_t digitalZoomLimit;   // 68
  uint16_t projectorType;      // 70
  uint16_t secondOutputSource; // 72
  uint16_t reserved74;         // 74
  uint16_t slideInterval;      // 76
  uint16_t nightVision;        // 78
  uint16_t reserved80;         // 80
  uint16_t logoEnable;         // 82
  uint16_t powerOnLogo;        // 84
  uint16_t powerOffLogo;       // 86
  uint16_t logoTime;           // 88
  uint16_t captureAction;      // 90
  uint16_t captureTime;        // 92
  uint16_t captureInterval;    // 94
  uint16_t rs232Baud;          // 96
  uint16_t volume;             // 98
  uint16_t reserved100;        // 100
  uint16_t factoryKeep102;     // 102
  uint16_t factoryKeep104;     // 104
  uint16_t factoryKeep106;     // 106
  uint16_t factoryKeep108;     // 108
  uint16_t factoryKeep110;     // 110
  uint16_t remoteData0;        // 112 RS-232 0x52
  uint16_t remoteData1;        // 114 RS-232 0x53
  uint16_t remoteData2;        // 116 RS-232 0x54
  uint16_t nightBrightness;    // 118
  uint16_t reserved120;        // 120
  uint16_t machineState;       // 122 copy of the key function table's state
  uint16_t reserved124;        // 124
  uint16_t hostBrightness;     // 126
  uint16_t reserved128;        // 128
  uint16_t reserved130;        // 130
  uint16_t outputResolution;   // 132
  uint16_t dhcpOn;             // 134
  uint16_t ipAddress[4];       // 136 one octet per word, most significant first
  uint16_t netMask[4];         // 144
  uint16_t gateway[4];         // 152
  uint16_t reserved160;        // 160
  uint16_t reserved162;        // 162
  uint16_t reserved164;        // 164
  uint16_t reserved166;        // 166
  char deviceName[22];         // 168 zero-terminated, 21 characters at most
  uint16_t reserved190[21];    // 190..230
  uint16_t recordingOn;        // 232
  uint16_t reserved234;        // 234
  int32_t maskArea[20];        // 236 mask and spotlight settings
  uint8_t captureContinue;     // 316 one byte
  uint8_t reserved317;         // 317 not used
  uint16_t captureMode;        // 318
  uint16_t reserved320[4];     // 320..326
  uint16_t reserved328;        // 328
  uint16_t reserved330;        // 330
  uint16_t reserved332[4];     // 332..338
  uint16_t keyTone;            // 340
  uint16_t micGain;            // 342
};

constexpr key_t SETTINGS_SHM_KEY = 144470;
constexpr size_t SETTINGS_REC_SIZE = 344;

static_assert(sizeof(ItemSettingRec) == SETTINGS_REC_SIZE);
// Byte offset and width (bytes) of every field.
#define KORVEX_SETTING_AT(field, off, width)                                                       \
  static_assert(offsetof(ItemSettingRec, field) == (off) &&                                        \
                sizeof(ItemSettingRec::field) == (width))
KORVEX_SETTING_AT(rotation, 0, 2);
KORVEX_SETTING_AT(reserved2, 2, 2);
KORVEX_SETTING_AT(imageMode, 4, 2);
KORVEX_SETTING_AT(reserved6, 6, 2);
KORVEX_SETTING_AT(photoText, 8, 2);
KORVEX_SETTING_AT(reserved10, 10, 2);
KORVEX_SETTING_AT(videoSource, 12, 2);
KORVEX_SETTING_AT(reserved14, 14, 2);
KORVEX_SETTING_AT(serviceTune, 16, 2);
KORVEX_SETTING_AT(autoExposure, 18, 2);
KORVEX_SETTING_AT(wbManual, 20, 2);
KORVEX_SETTING_AT(reserved22, 22, 2);
KORVEX_SETTING_AT(exposureLevel, 24, 2);
KORVEX_SETTING_AT(freezeOn, 26, 2);
KORVEX_SETTING_AT(reserved28, 28, 2);
KORVEX_SETTING_AT(exposureValue, 30, 2);
KORVEX_SETTING_AT(brightness, 32, 2);
KORVEX_SETTING_AT(reserved34, 34, 2);
KORVEX_SETTING_AT(reserved36, 36, 2);
KORVEX_SETTING_AT(factoryKeep38, 38, 2);
KORVEX_SETTING_AT(factoryKeep40, 40, 2);
KORVEX_SETTING_AT(factoryKeep42, 42, 2);
KORVEX_SETTING_AT(reserved44, 44, 2);
KORVEX_SETTING_AT(reserved46, 46, 2);
KORVEX_SETTING_AT(acFrequency, 48, 2);
KORVEX_SETTING_AT(dipSwitch, 50, 2);
KORVEX_SETTING_AT(lamp, 52, 2);
KORVEX_SETTING_AT(micOn, 54, 2);
KORVEX_SETTING_AT(powerState, 56, 2);
KORVEX_SETTING_AT(language, 58, 2);
KORVEX_SETTING_AT(passwordOn, 60, 2);
KORVEX_SETTING_AT(autoErase, 62, 2);
KORVEX_SETTING_AT(imageQuality, 64, 2);
KORVEX_SETTING_AT(digitalZoom, 66, 2);
KORVEX_SETTING_AT(digitalZoomLimit, 68, 2);
KORVEX_SETTING_AT(projectorType, 70, 2);
KORVEX_SETTING_AT(secondOutputSource, 72, 2);
KORVEX_SETTING_AT(reserved74, 74, 2);
KORVEX_SETTING_AT(slideInterval, 76, 2);
KORVEX_SETTING_AT(nightVision, 78, 2);
KORVEX_SETTING_AT(reserved80, 80, 2);
KORVEX_SETTING_AT(logoEnable, 82, 2);
KORVEX_SETTING_AT(powerOnLogo, 84, 2);
KORVEX_SETTING_AT(powerOffLogo, 86, 2);
KORVEX_SETTING_AT(logoTime, 88, 2);
KORVEX_SETTING_AT(captureAction, 90, 2);
KORVEX_SETTING_AT(captureTime, 92, 2);
KORVEX_SETTING_AT(captureInterval, 94, 2);
KORVEX_SETTING_AT(rs232Baud, 96, 2);
KORVEX_SETTING_AT(volume, 98, 2);
KORVEX_SETTING_AT(reserved100, 100, 2);
KORVEX_SETTING_AT(factoryKeep102, 102, 2);
KORVEX_SETTING_AT(factoryKeep104, 104, 2);
KORVEX_SETTING_AT(factoryKeep106, 106, 2);
KORVEX_SETTING_AT(factoryKeep108, 108, 2);
KORVEX_SETTING_AT(factoryKeep110, 110, 2);
KORVEX_SETTING_AT(remoteData0, 112, 2);
KORVEX_SETTING_AT(remoteData1, 114, 2);
KORVEX_SETTING_AT(remoteData2, 116, 2);
KORVEX_SETTING_AT(nightBrightness, 118, 2);
KORVEX_SETTING_AT(reserved120, 120, 2);
KORVEX_SETTING_AT(machineState, 122, 2);
KORVEX_SETTING_AT(reserved124, 124, 2);
KORVEX_SETTING_AT(hostBrightness, 126, 2);
KORVEX_SETTING_AT(reserved128, 128, 2);
KORVEX_SETTING_AT(reserved130, 130, 2);
KORVEX_SETTING_AT(outputResolution, 132, 2);
KORVEX_SETTING_AT(dhcpOn, 134, 2);
KORVEX_SETTING_AT(ipAddress, 136, 8);
KORVEX_SETTING_AT(netMask, 144, 8);
KORVEX_SETTING_AT(gateway, 152, 8);
KORVEX_SETTING_AT(reserved160, 160, 2);
KORVEX_SETTING_AT(reserved162, 162, 2);
KORVEX_SETTING_AT(reserved164, 164, 2);
KORVEX_SETTING_AT(reserved166, 166, 2);
KORVEX_SETTING_AT(deviceName, 168, 22);
KORVEX_SETTING_AT(reserved190, 190, 42);
KORVEX_SETTING_AT(recordingOn, 232, 2);
KORVEX_SETTING_AT(reserved234, 234, 2);
KORVEX_SETTING_AT(maskArea, 236, 80);
KORVEX_SETTING_AT(captureContinue, 316, 1);
KORVEX_SETTING_AT(reserved317, 317, 1);
KORVEX_SETTING_AT(captureMode, 318, 2);
KORVEX_SETTING_AT(reserved320, 320, 8);
KORVEX_SETTING_AT(reserved328, 328, 2);
KORVEX_SETTING_AT(reserved330, 330, 2);
KORVEX_SETTING_AT(reserved332, 332, 8);
KORVEX_SETTING_AT(keyTone, 340, 2);
KORVEX_SETTING_AT(micGain, 342, 2);
#undef KORVEX_SETTING_AT

// The live record: the shared-memory segment, or a private record of this
// process when the segment cannot be had (see Settings_Attach).
extern ItemSettingRec *ItemSetting;
// The record as last loaded or saved; a power-on save writes only when the
// live record differs from it.
extern ItemSettingRec BackupItemSetting;

// Picture settings record: layout of both PreSetSetting (user preset) and
// ImageDataSetting (image-mode data), 48 bytes, little-endian.
struct PictureSettingRec {
  uint16_t psBrightness;
  uint16_t psGainA; // 512..4095
  uint16_t psGainB; // 512..4095
  uint16_t psAutoExposure;
  uint16_t psPhotoText;
  uint16_t psLamp;
  uint16_t psZoomIndex;
  uint16_t psPad14;        // 0
  uint32_t psValues[4];    // picture values of the server's mode record
  uint32_t psValuesAlt[4]; // the same for machine state 14
};

constexpr size_t PICTURE_REC_SIZE = 48;

static_assert(sizeof(PictureSettingRec) == PICTURE_REC_SIZE);
static_assert(offsetof(PictureSettingRec, psBrightness) == 0 &&
              sizeof(PictureSettingRec::psBrightness) == 2);
static_assert(offsetof(PictureSettingRec, psGainA) == 2 && sizeof(PictureSettingRec::psGainA) == 2);
static_assert(offsetof(PictureSettingRec, psGainB) == 4 && sizeof(PictureSettingRec::psGainB) == 2);
static_assert(offsetof(PictureSettingRec, psAutoExposure) == 6 &&
              sizeof(PictureSettingRec::psAutoExposure) == 2);
static_assert(offsetof(PictureSettingRec, psPhotoText) == 8 &&
              sizeof(PictureSettingRec::psPhotoText) == 2);
static_assert(offsetof(PictureSettingRec, psLamp) == 10 && sizeof(PictureSettingRec::psLamp) == 2);
static_assert(offsetof(PictureSettingRec, psZoomIndex) == 12 &&
              sizeof(PictureSettingRec::psZoomIndex) == 2);
static_assert(offsetof(PictureSettingRec, psPad14) == 14 &&
              sizeof(PictureSettingRec::psPad14) == 2);
static_assert(offsetof(PictureSettingRec, psValues) == 16 &&
              sizeof(PictureSettingRec::psValues) == 16);
static_assert(offsetof(PictureSettingRec, psValuesAlt) == 32 &&
              sizeof(PictureSettingRec::psValuesAlt) == 16);

extern PictureSettingRec PreSetSetting;
extern PictureSettingRec ImageDataSetting;
extern PictureSettingRec BackupPreSetSetting;
extern PictureSettingRec BackupImageDataSetting;

// Default white-balance gain pairs per image mode: element 0 = gain A,
// element 1 = gain B. The Normal pair is recomputed by Settings_InitDefaults.
extern uint16_t Default_Normal_WB[2];
extern uint16_t Default_SLIDE_WB[2];
extern uint16_t Default_Negative_WB[2];
extern uint16_t Default_MICROSCOPE_WB[2];

// Start-up step 13: get (IPC_CREAT | 0660) and attach the record, key 144470,
// 344 bytes, into ItemSetting. When the segment cannot be had the kit prints
// "Cannot get share memory:%d\n"; ItemSetting then points at a zero-filled
// record private to this process, so the camera keeps working (the other
// processes simply do not see it). Returns ItemSetting, never null.
ItemSettingRec *Settings_Attach();
// True when ItemSetting is the shared segment, false for the private record.
bool Settings_IsShared();

// Store the defaults of the record (words without a default are left as they
// are), then recompute Default_Normal_WB.
void Settings_InitDefaults();

// Defaults of the picture records of image mode m (0..3; other values give
// the Normal row): the user preset and the image-mode data.
PictureSettingRec Preset_Defaults(int imageMode);
PictureSettingRec ImageData_Defaults(int imageMode);

// Fill a picture record from the live state: the video server's mode record
// (request 152), the machine state, autoExposure, photoText, lamp and the
// current optical zoom position. 0, or -1000 when the server's record could
// not be read (the record is then left unchanged).
int Picture_Capture(PictureSettingRec *rec);
int Preset_Capture();    // into PreSetSetting
int ImageData_Capture(); // into ImageDataSetting

// Apply the picture records to the camera (the inverse of the capture).
void Preset_Apply();
void ImageData_Apply();

// Film-mode gain mapping of the values exchanged with the RS-232 host:
// v -> 4607 - v when imageMode is 2, else v. It is its own inverse, so the
// same call maps both directions.
uint16_t Settings_HostGain(uint16_t v);
