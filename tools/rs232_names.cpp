/*
 * Turns the words a user types into RS-232 frames and remote button codes, and builds the help
 * text that lists the accepted names. One table holds the RS-232 names with their default bytes
 * and drives both the lookup and the help, so a new row shows up in both. Rs232FrameFromWords
 * tries the table first and falls back to raw hex bytes, while IrCodeFromWord tries a button name
 * and then a number. Bad input gives an empty result and does not throw.
 */
#include "tools/rs232_names.h"

#include "sim/fpga_model.h"

#include <cstdio>

namespace simcam {

// A row holds the name, command byte, three default parameters and help text, and stands for the
// frame A0 cmd p1 p2 p3 AF; menu-up is thus A0 A0 02 00 00 AF. Several rows may share a command
// byte and differ only in parameters, as the preset and factory-reset rows do. The row count is
// part of the type, so it has to change along with the table.
const std::array<Rs232Name, 47> kRs232Names = {{
    {"power-on", 0xB1, 1, 0, 0, "power on"},
    {"power-off", 0xB1, 0, 0, 0, "power off (standby)"},
    {"power-on-lamp", 0xB0, 1, 0, 0, "power on with the lamp on"},
    {"power-state", 0xB7, 0, 0, 0, "power state (r1 r2: 1 0 standby, 1 1 on)"},
    {"version", 0x45, 0, 0, 0, "product code digits"},
    {"fpga-version", 0x4D, 0, 0, 0, "FPGA version digits"},
    {"dip-switch", 0x29, 0, 0, 0, "board switch value"},
    {"freeze-on", 0x2C, 1, 0, 0, "freeze the picture"},
    {"freeze-off", 0x2C, 0, 0, 0, "live picture again"},
    {"freeze-state", 0x78, 0, 0, 0, "freeze state"},
    {"auto-focus", 0xA3, 0, 0, 0, "one auto focus"},
    {"auto-tune", 0x22, 0, 0, 0, "auto tune"},
    {"auto-exposure", 0x30, 1, 0, 0, "auto exposure (p1)"},
    {"auto-exposure-state", 0x46, 0, 0, 0, "auto exposure setting"},
    {"lamp", 0xC1, 1, 0, 0, "lamp state (p1)"},
    {"lamp-state", 0x50, 0, 0, 0, "lamp state"},
    {"capture", 0xB2, 0, 0, 0, "capture a picture"},
    {"record", 0xB2, 1, 0, 0, "start/stop recording"},
    {"thumbnails-16", 0xB3, 0, 0, 0, "16-picture thumbnail page"},
    {"thumbnails-12", 0xB3, 1, 0, 0, "12-picture thumbnail page"},
    {"rotate", 0xB4, 0, 0, 0, "rotation p1: 0 0°, 1 90°, 2 180°, 3 270°"},
    {"menu", 0xA0, 6, 0, 0, "menu key"},
    {"menu-enter", 0xA0, 1, 0, 0, "menu Enter"},
    {"menu-up", 0xA0, 2, 0, 0, "menu Up"},
    {"menu-down", 0xA0, 3, 0, 0, "menu Down"},
    {"menu-left", 0xA0, 4, 0, 0, "menu Left"},
    {"menu-right", 0xA0, 5, 0, 0, "menu Right"},
    {"image-mode", 0x36, 0, 0, 0, "image mode p1: 0 Normal, 1 Film"},
    {"photo-text", 0x37, 0, 0, 0, "p1: 0 Photo, 1 Text"},
    {"language", 0x38, 0, 0, 0, "OSD language (p1)"},
    {"brightness-step", 0x39, 0, 0, 0, "brightness step (p1)"},
    {"brightness", 0x89, 0, 0, 0, "current brightness"},
    {"source", 0x3A, 0, 0, 0, "video source (p1, p2)"},
    {"digital-zoom", 0x40, 0, 0, 0, "digital zoom (p1)"},
    {"digital-zoom-limit", 0x15, 1, 0, 0, "digital zoom limit p1 1..10"},
    {"zoom-position", 0x60, 0, 0, 0, "zoom position"},
    {"focus-position", 0x64, 0, 0, 0, "focus position"},
    {"key-lock", 0x5D, 1, 0, 0, "panel key lock p1: 1 lock, 0 unlock"},
    {"key-tone", 0xE5, 1, 0, 0, "key tone p1: 1 on, 0 off"},
    {"volume", 0xD7, 0, 0, 0, "audio volume"},
    {"mains-frequency", 0x58, 0, 0, 0, "detected mains frequency"},
    {"preset-load", 0x03, 0, 0, 0, "load the user preset"},
    {"preset-save", 0x03, 0, 1, 0, "save the user preset"},
    {"factory-reset", 0x03, 1, 0, 0, "factory reset"},
    {"menu-state", 0x8B, 0, 0, 0, "1 while a menu or page is open"},
    {"echo", 0xFF, 0x12, 0x34, 0x56, "link test: replies A0 FF p1 p2 10 AF"},
    {"exit", 0xF3, 0, 0, 0, "end the application"},
}};

// The match is exact, including case. The returned pointer refers to the constant table, so it
// stays valid and must not be freed.
const Rs232Name *FindRs232Name(const std::string &name) {
  for (const auto &n : kRs232Names)
    if (name == n.name) return &n;
  return nullptr;
}

std::optional<sim::Frame> Rs232FrameFromWords(const std::vector<std::string> &words,
                                              std::string *error) {
  if (words.empty()) {
    *error = "no frame given";
    return std::nullopt;
  }
  if (const Rs232Name *n = FindRs232Name(words[0])) {
    // The count includes the name itself, so four words are a name and three parameters.
    if (words.size() > 4) {
      *error = std::string(n->name) + " takes at most three parameters";
      return std::nullopt;
    }
    // Starts from the row's defaults, and given words replace them from the left. For "rotate 2",
    // word 1 goes to byte 2 and the frame becomes A0 B4 02 00 00 AF. For "preset-save 0" the
    // default p2 of 1 stays in place, giving A0 03 00 01 00 AF.
    sim::Frame f{0xA0, n->cmd, n->p1, n->p2, n->p3, 0xAF};
    for (size_t i = 1; i < words.size(); ++i) {
      auto v = sim::ParseNumber(words[i], 255);
      if (!v) {
        *error = "parameter '" + words[i] + "' is not a number 0..255";
        return std::nullopt;
      }
      f[1 + i] = static_cast<uint8_t>(*v);
    }
    return f;
  }
  // Rejoining the words lets a frame come either as six separate words or as a single quoted one.
  std::string joined;
  for (const auto &w : words) joined += w + ' ';
  if (auto f = sim::ParseFrame(joined)) return f;
  *error = "'" + words[0] + "' is neither a command name nor six hex bytes";
  return std::nullopt;
}

std::optional<uint8_t> IrCodeFromWord(const std::string &word) {
  if (const sim::IrKey *k = sim::FindIrKey(word)) return k->code;
  // The limit of 255 makes the narrowing to one byte lossless.
  if (auto v = sim::ParseNumber(word, 255)) return static_cast<uint8_t>(*v);
  return std::nullopt;
}

std::string NamesHelp() {
  std::string s = "RS-232 commands (name [p1 [p2 [p3]]]):\n";
  char line[160];
  for (const auto &n : kRs232Names) {
    // Prints the default bytes, which are what is sent when the name is given without parameters;
    // echo appears as A0 FF 12 34 56 AF. snprintf cuts a row that does not fit in the buffer, so a
    // much longer help text would lose its end and its newline.
    std::snprintf(line, sizeof line, "  %-20s A0 %02X %02X %02X %02X AF  %s\n", n.name, n.cmd, n.p1,
                  n.p2, n.p3, n.help);
    s += line;
  }
  s += "Remote buttons (ir NAME or ir CODE):\n ";
  for (const auto &k : sim::kIrKeys) {
    std::snprintf(line, sizeof line, " %s(%u)", k.name, k.code);
    s += line;
  }
  s += "\nPanel keys (key NAME):\n ";
  for (const auto &k : sim::kPanelKeys) s += std::string(" ") + k.name;
  s += "\n";
  return s;
}

} // namespace simcam
