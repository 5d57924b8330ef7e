// Power-on and power-off logos.
//
// The video server shows the logo; this side picks the file, sends the logo
// requests and waits for the server's notices on playback_msg_handel (posted
// by the host message thread). The camera set-up step of each kind runs
// inside the logo so that the lens moves while the logo is up.

// Large-file directory and stat calls: on the 32-bit camera build the plain
// ones fail with EOVERFLOW on file systems with 64-bit inode numbers.
#define _FILE_OFFSET_BITS 64

#include "media/logo.h"

#include "camera/power.h"
#include "camera/videochips.h"
#include "control/avserver.h"
#include "control/hostmsg.h"
#include "core/KorvexMain.h"
#include "core/osa.h"
#include "core/settings.h"
#include "platform/paths.h"
#include "platform/shell.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// A notice that never comes must not hold the power sequence for ever: the
// server's acknowledgements come within a second or two, a logo video plays
// to its end.
constexpr uint32_t kLogoAckTimeoutMs = 20000;
constexpr uint32_t kLogoVideoTimeoutMs = 300000;

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

bool IsVideo(std::string_view name) {
  return Contains(name, ".avi") || Contains(name, ".AVI");
}

// Waits for one notice of the video server; false when none came in time.
bool WaitPlaybackNotice(uint32_t timeoutMs) {
  OSA_MsgHndl *msg = nullptr;
  if (Mbx_WaitTimeout(&playback_msg_handel, &msg, timeoutMs) != OSA_SOK || msg == nullptr) {
    std::printf("[%s:%d] --ERROR-- no logo notice from the video server\n", "logo", __LINE__);
    return false;
  }
  OSA_mbxFreeMsg(msg);
  return true;
}

int SendLogoRequest(int kind, bool still, int source) {
  return kind == 0 ? AV_PowerOnLogo112(still, source) : AV_PowerOffLogo170(still, source);
}

void CameraSetup(int kind) {
  if (kind == 0)
    PowerOnCameraSetup();
  else
    PowerOffCameraSetup();
}

// Video output chip after the logo has started (FS403 board only).
void OutputChipAfterLogo(int kind) {
  if (bVideoChip != 0) return;
  if (kind == 0) DisableFS403MCU = 1;
  Fs403Resume();
}

// The names of a directory that pass the logo filter; empty when it cannot be read.
std::vector<std::string> ListLogoDir(const char *boardDir) {
  std::vector<std::string> names;
  const std::string host = plat::Path(boardDir);
  if (host.empty()) return names;
  DIR *dir = ::opendir(host.c_str());
  if (dir == nullptr) return names;
  while (const dirent *e = ::readdir(dir))
    if (Logo_FILE_filter(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(dir);
  return names;
}

bool DirExists(const char *boardDir) {
  const std::string host = plat::Path(boardDir);
  struct stat st {};
  return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool Logo_FILE_filter(std::string_view name) {
  if (name == "." || name == "..") return false;
  return Contains(name, ".jpg") || Contains(name, ".avi");
}

std::string Logo_ChooseFile(std::vector<std::string> names, int kind) {
  if (names.empty()) return {};
  std::sort(names.begin(), names.end());
  const std::string_view key = kind == 0 ? "PwrOnLogo" : "PwrOffLogo";
  for (const auto &n : names)
    if (Contains(n, key)) return n;
  return names.front();
}

int Logo_Show(int kind) {
  if (ItemSetting->logoEnable == 0) {
    if (kind == 0) AV_Request100(0, 0);
    CameraSetup(kind);
    return -1;
  }

  const bool customer = (kind == 0 ? ItemSetting->powerOnLogo : ItemSetting->powerOffLogo) == 1;
  const char *dir = customer ? (kind == 0 ? kLogoPwrOnDir : kLogoPwrOffDir) : kLogoDefaultDir;
  const int source = customer ? 2 : 1;
  if (!DirExists(dir)) {
    char cmd[128];
    std::snprintf(cmd, sizeof cmd, "mkdir %s\n", dir);
    plat::System(cmd);
  }

  const std::string file = Logo_ChooseFile(ListLogoDir(dir), kind);

  if (file.empty() || IsVideo(file)) {
    // A video plays to its end; without a file the server gets the same
    // requests and ends the logo phase at once.
    CameraSetup(kind);
    SendLogoRequest(kind, false, 0);
    WaitPlaybackNotice(kLogoAckTimeoutMs); // playback started
    OutputChipAfterLogo(kind);
    if (kind == 0) AV_Request100(0, 0);
    WaitPlaybackNotice(kLogoVideoTimeoutMs); // video finished
    if (file.empty()) {
      std::printf(kind == 0 ? "--Error-- [%s:%d] User define Power On Logo is not exist !!! \n"
                            : "--Error-- [%s:%d] User define Power Off Logo is not exist !!! \n",
                  "PlayBack", __LINE__);
      std::fflush(stdout);
      return -1;
    }
    return 0;
  }

  // Still picture: up for logoTime seconds, the camera set-up runs meanwhile.
  SendLogoRequest(kind, true, source);
  WaitPlaybackNotice(kLogoAckTimeoutMs);
  OutputChipAfterLogo(kind);
  const uint32_t shownAt = Time_ms();
  CameraSetup(kind);
  const uint32_t showMs = static_cast<uint32_t>(ItemSetting->logoTime) * 1000u;
  const uint32_t elapsed = Time_ms() - shownAt;
  if (elapsed < showMs) Sleep_ms(showMs - elapsed);
  SendLogoRequest(kind, true, 0); // end of the still logo
  if (kind == 1) {
    gUART_CMD = 1;
    AV_Playback(kAvCmdLogoDone);
  }
  return 0;
}
