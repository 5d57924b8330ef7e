// Six-byte frames of the camera's serial links (RS-232 commands and replies,
// FPGA transmit and receive frames) and their text form: six upper-case hex
// bytes separated by single spaces ("A0 45 32 30 38 AF").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

using Frame = std::array<uint8_t, 6>;

std::string FormatFrame(const Frame &f);

// Parses exactly six hex bytes ("A0 45 00 00 00 AF", "a0450000 00af",
// "0xA0 0x45 ..."); separators are spaces, tabs, commas or nothing between
// pairs. Returns nothing for any other text.
std::optional<Frame> ParseFrame(std::string_view text);

// Parses one number: decimal, or hex with 0x prefix. Returns nothing when the
// text is not a number in 0..max.
std::optional<unsigned> ParseNumber(std::string_view text, unsigned max);

} // namespace sim
