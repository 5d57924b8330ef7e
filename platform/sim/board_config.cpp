// The simulated board's board file (see board_config.h).
#include "platform/sim/board_config.h"

#include "platform/paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace plat::sim {
namespace {

// Turns board-file text into input levels and FPGA values. BoardConfig reads the file and hands
// its text to ParseBoardConfig, which starts from DefaultBoardSettings and overwrites one setting
// per good line. A bad line is reported and skipped, so parsing carries on to the end. Explicit
// gpio.N levels are held back until the last line has been read.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Base 0 lets strtol take 0x03, 3 or octal 010 (8). Text left over after the number fails, and an
// overflowing number comes back as LONG_MAX or LONG_MIN, outside the ranges used here. The output
// is written only on success.
bool ParseInt(std::string_view s, long lo, long hi, long *out) {
  std::string t(s);
  if (t.empty()) return false;
  char *end = nullptr;
  long v = std::strtol(t.c_str(), &end, 0);
  if (*end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

struct Resolution {
  std::string_view name;
  uint8_t gpio58, gpio59, gpio60; // the board switch value holds the inverted levels
};
constexpr Resolution kResolutions[] = {
    {"1920x1080", 0, 1, 1}, {"1600x1200", 1, 0, 0}, {"1280x800", 1, 0, 1},
    {"1280x1024", 1, 1, 0}, {"1024x768", 1, 1, 1},
};

// Writes both lines on each call, so a later video_board key leaves nothing behind from an earlier
// one: mdin325 then none ends with 24 = 1 and 62 = 0.
void ApplyVideoBoard(VideoBoard b, BoardSettings *s) {
  s->videoBoard = b;
  s->gpio[24] = b == VideoBoard::None ? 1 : 0;
  s->gpio[62] = b == VideoBoard::Mdin325 ? 1 : 0;
}

} // namespace

BoardSettings DefaultBoardSettings() {
  BoardSettings s;
  // The fill must come first; the lines after it pull down the exceptions 24, 62 and 58.
  s.gpio.fill(1);
  ApplyVideoBoard(VideoBoard::Fs403, &s);
  s.gpio[58] = 0; // 1920 x 1080
  s.fpgaSwitch = 0x03;
  s.fpgaVersion = 101;
  return s;
}

bool ParseBoardConfig(std::string_view text, BoardSettings *out, std::string *error) {
  *out = DefaultBoardSettings();
  std::vector<std::pair<int, int>> gpioLines; // applied last: they win
  bool ok = true;
  int lineNo = 0;
  // Only the first failure is kept, with its line number; error may be null.
  auto fail = [&](const std::string &msg) {
    if (ok && error) *error = "board.conf line " + std::to_string(lineNo) + ": " + msg;
    ok = false;
  };
  while (!text.empty()) {
    ++lineNo;
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Without a final newline the remainder becomes empty, which ends the loop after this line.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    // Splits at the first '=', so a second one becomes part of the value and fails there.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      fail("expected key = value");
      continue;
    }
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    long v = 0;
    if (key == "video_board") {
      if (value == "fs403")
        ApplyVideoBoard(VideoBoard::Fs403, out);
      else if (value == "mdin325")
        ApplyVideoBoard(VideoBoard::Mdin325, out);
      else if (value == "none")
        ApplyVideoBoard(VideoBoard::None, out);
      else
        fail("video_board must be fs403, mdin325 or none");
    } else if (key == "resolution") {
      bool found = false;
      for (const auto &r : kResolutions) {
        if (r.name != value) continue;
        out->gpio[58] = r.gpio58;
        out->gpio[59] = r.gpio59;
        out->gpio[60] = r.gpio60;
        found = true;
      }
      if (!found) fail("unknown resolution " + std::string(value));
    } else if (key.substr(0, 5) == "gpio.") {
      long line = 0;
      // A bare "gpio." leaves empty text, which ParseInt refuses. The range check here is what
      // keeps the index within the array when the levels are applied.
      if (!ParseInt(key.substr(5), 0, kGpioLines - 1, &line))
        fail("no such GPIO line");
      else if (!ParseInt(value, 0, 1, &v))
        fail("a GPIO level is 0 or 1");
      else
        gpioLines.emplace_back(static_cast<int>(line), static_cast<int>(v));
    } else if (key == "fpga.switch") {
      if (ParseInt(value, 0, 255, &v))
        out->fpgaSwitch = static_cast<uint8_t>(v);
      else
        fail("fpga.switch is a byte");
    } else if (key == "fpga.version") {
      if (ParseInt(value, 0, 999, &v))
        out->fpgaVersion = static_cast<int>(v);
      else
        fail("fpga.version is 0..999");
    } else {
      fail("unknown key " + std::string(key));
    }
  }
  // Applied in file order, so the last of several entries for one line wins.
  for (auto [line, level] : gpioLines) out->gpio[line] = static_cast<uint8_t>(level);
  return ok;
}

BoardSettings BoardConfig() {
  BoardSettings s = DefaultBoardSettings();
  std::string host = Path("/sim/board.conf");
  if (host.empty()) return s;
  std::ifstream in(host);
  if (!in) return s;
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  // The result is used even after a failure, since s then holds the good lines over the defaults.
  if (!ParseBoardConfig(text.str(), &s, &error)) std::printf("[board] %s\n", error.c_str());
  return s;
}

// The active keys must match DefaultBoardSettings, so that a fresh file and a missing one give the
// same board.
std::string DefaultBoardConfigText() {
  return "# Simulated camera board. key = value; '#' starts a comment.\n"
         "# Video processor board: fs403 | mdin325 | none (GPIO 24 and 62).\n"
         "video_board = fs403\n"
         "# Output resolution set by the DIP switches (GPIO 58, 59, 60):\n"
         "# 1920x1080 | 1600x1200 | 1280x800 | 1280x1024 | 1024x768\n"
         "resolution = 1920x1080\n"
         "# Any input line: gpio.N = 0 | 1 (wins over the two keys above).\n"
         "# gpio.61 = 1\n"
         "# The FPGA's own switch byte: bit 0 clear = 50 Hz mains, bit 1 clear =\n"
         "# the other video type.\n"
         "fpga.switch = 0x03\n"
         "# The FPGA's version number (0..999).\n"
         "fpga.version = 101\n";
}

} // namespace plat::sim
