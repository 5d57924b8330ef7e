// Power-on and power-off logos shown by the video server while the camera
// powers on and off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Default logo directory and the customer logo directories.
inline constexpr const char *kLogoDefaultDir = "/opt/ipnc/Logo/";
inline constexpr const char *kLogoPwrOnDir = "/mnt/nand/PwrOnLogo/";
inline constexpr const char *kLogoPwrOffDir = "/mnt/nand/PwrOffLogo/";
// Size limit of a customer logo file.
inline constexpr long kLogoMaxSize = 0x500000;

// Video-server commands of the logos.
inline constexpr int kAvCmdPowerOnLogo = 112;
inline constexpr int kAvCmdPowerOffLogo = 170;
inline constexpr int kAvCmdLogoDone = 177;

// Shows the power-on (kind 0) or power-off (kind 1) logo and runs the kind's
// camera set-up step (PowerOnCameraSetup / PowerOffCameraSetup) inside it.
// Returns 0 when a logo was shown, -1 when none was (disabled or no file).
int Logo_Show(int kind);

// Directory filter: not "." or "..", and the name contains ".jpg" or ".avi".
bool Logo_FILE_filter(std::string_view name);

// The logo file chosen from a directory listing: after sorting alphabetically,
// the first name containing "PwrOnLogo" (kind 0) or "PwrOffLogo" (kind 1),
// else the first name; "" when the list is empty.
std::string Logo_ChooseFile(std::vector<std::string> names, int kind);
