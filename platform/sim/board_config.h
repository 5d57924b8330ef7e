// The simulated board's board file ROOT/sim/board.conf: "key = value" lines,
// '#' starts a comment. Read by the GPIO backend (input levels) and by the
// FPGA model (switch byte, version).
//
//   video_board   = fs403 | mdin325 | none    GPIO 24/62: 0/0, 0/1, 1/0
//   resolution    = 1920x1080 | 1600x1200 | 1280x800 | 1280x1024 | 1024x768
//                   sets the DIP switches GPIO 58, 59, 60 (the board switch
//                   value holds the inverted levels in bits 0..2)
//   gpio.N        = 0 | 1                     input level of line N (0..103);
//                   applied after video_board and resolution, so it wins
//   fpga.switch   = byte (0x.. or decimal)    the FPGA's own switch byte:
//                   bit 0 clear = 50 Hz mains, bit 1 clear = the other video type
//   fpga.version  = 0..999                    the FPGA's version number
//
// Defaults: FS403 board, 1920 x 1080 (GPIO 58 low, 59/60/61 high), every other
// line high except 24 and 62, FPGA done line 55 high, fpga.switch 0x03
// (60 Hz), fpga.version 101.
#pragma once

#include "platform/gpio.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::sim {

enum class VideoBoard { Fs403, Mdin325, None };

struct BoardSettings {
  std::array<uint8_t, kGpioLines> gpio{}; // input level of each line, 0 or 1
  VideoBoard videoBoard = VideoBoard::Fs403;
  uint8_t fpgaSwitch = 0x03;
  int fpgaVersion = 101;
};

// The defaults above.
BoardSettings DefaultBoardSettings();

// Parses board-file text over the defaults. False with a message naming the
// line when a line is malformed, a key unknown or a value out of range
// (out then holds the defaults with the good lines applied).
bool ParseBoardConfig(std::string_view text, BoardSettings *out, std::string *error);

// Reads ROOT/sim/board.conf (Path("/sim/board.conf")); a missing file gives
// the defaults, a bad one the defaults with its good lines and a console
// message.
BoardSettings BoardConfig();

// A commented board file with the default values (the launcher writes it into
// a fresh root).
std::string DefaultBoardConfigText();

} // namespace plat::sim
