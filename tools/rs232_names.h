// Names of the launcher's prompt and kvxctl. RS-232 commands by name for the launcher's prompt and
// kvxctl: each name is a command frame A0 cmd p1 p2 p3 AF with default parameters; up to three
// numbers after the name replace p1, p2, p3 ("lamp 2", "rotate 1").
#pragma once

#include "sim/frame.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simcam {

struct Rs232Name {
  const char *name;
  uint8_t cmd, p1, p2, p3;
  const char *help;
};

extern const std::array<Rs232Name, 47> kRs232Names;

const Rs232Name *FindRs232Name(const std::string &name);

// A frame from words: six hex bytes ("A0 45 00 00 00 AF") or a command name
// followed by at most three parameters (decimal or 0x..). Nothing, with
// *error, for anything else.
std::optional<sim::Frame> Rs232FrameFromWords(const std::vector<std::string> &words,
                                              std::string *error);

// A remote button given by name ("capture") or code ("31", "0x1F").
std::optional<uint8_t> IrCodeFromWord(const std::string &word);

// Help text listing the command names, remote buttons and panel keys.
std::string NamesHelp();

} // namespace simcam
