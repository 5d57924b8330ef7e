// Settings persistence on the settings flash (/mnt/nand): the power-on record,
// the user preset and the image-mode data (A and B files with an additive
// checksum each), the lock password files, the append-only error-code log,
// the preset / factory-reset command and the application of the loaded
// settings to the hardware.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {
class File;
}

// Kinds of Settings_Save / Settings_Load.
constexpr int SETTINGS_KIND_PRESET = 0;
constexpr int SETTINGS_KIND_POWERON = 1;
constexpr int SETTINGS_KIND_IMAGEDATA = 2;

// File sizes (data plus checksum).
constexpr size_t POWERON_FILE_SIZE = 346;
constexpr size_t PICTURE_FILE_SIZE = 50;
constexpr size_t PASSWORD_FILE_SIZE = 56;
constexpr size_t ERRORLOG_MAX_SIZE = 1024; // beyond this the log restarts
constexpr size_t ERRORLOG_KEEP = 32;       // newest codes kept at a restart

// Board paths. Entry 2m is the A file and 2m+1 the B file of image mode m.
extern const char PreSetPath[8][100];
extern const char ImageDataPath[8][100];
extern const char *const SaveDataPathA; // "/mnt/nand/SaveDataA.txt"
extern const char *const SaveDataPathB; // "/mnt/nand/SaveDataB.txt"
extern const char *const PasswordPathA; // "/mnt/nand/PasswordA.txt"
extern const char *const PasswordPathB; // "/mnt/nand/PasswordB.txt"
extern const char *const ErrorCodePath; // "/mnt/nand/ErrorCode.txt"

// Last error code appended to the log (low 8 bits).
extern int ErrorCode;

// Sum of the little-endian 16-bit words of data (bytes must be even), mod 65536.
uint16_t Settings_Checksum16(const void *data, size_t bytes);

// kind 1 = power-on record, 2 = image data of the current image mode,
// 0 = preset of the current image mode. Writes only when the record differs
// from its backup. Returns -1000 when the B file was opened but not completely
// written; otherwise 0 (also when nothing had changed or a file could not be
// opened). A save that did not write both files makes the next save write
// again, even when the record has returned to its last saved value; so do a
// failed load and, for the picture records, Settings_DeletePictureFiles and a
// change of image mode.
int Settings_Save(int kind);
// Same kinds; 0 when a file was loaded, -1000 when both failed (the defaults
// are then in force).
int Settings_Load(int kind);

// Read exactly n bytes, pausing 2 ms before each read; 0, or -1000 when a
// read returns no data (end of file or error).
int File_ReadExact(plat::File &file, void *buffer, size_t n);

// Write both password files from PassWord (13 characters). 0 when both were
// written, -1000 otherwise.
int Password_Save();
// Load OldPassWord (13 characters) from the password files; 0 or -1000.
int Password_Load();

// Append one code to the error-code log (kept at most 1025 bytes: beyond 1024
// it restarts with its newest 32 codes); also stores it in ErrorCode.
// 0, or -1000 when the code could not be recorded.
int ErrorCode_Append(int code);

// Remove all 16 preset and image-data files.
void Settings_DeletePictureFiles();

// Preset and factory-reset command (function code 196; RS-232 0x03):
// action 1 = factory reset; action 0 = preset, operation 1 save, 0 load.
// Reports its result (Rs232_ReportResult) and returns it. Handler signature
// of the key function table (p1, p2, p3, 1); p3 and the constant are unused.
int PresetFun(int action, int operation, int p3 = 0, int one = 1);

// Apply the loaded settings to the hardware (after the power-on load and the
// factory reset): baud selection, capture settings, source and second-output
// routing, picture quality, projector type, volume and, when on, microphone.
void Settings_ApplyToHardware();
