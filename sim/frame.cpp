/*
 * Turns six-byte frames into hex text and back, and reads bounded numbers; both parsers take
 * digits through one helper and give up with an empty result at the first character that does not
 * fit.
 */
#include "sim/frame.h"

#include <cctype>

namespace sim {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',';
}

} // namespace

std::string FormatFrame(const Frame &f) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(17);
  for (size_t i = 0; i < f.size(); ++i) {
    if (i) s += ' ';
    s += kHex[f[i] >> 4];
    s += kHex[f[i] & 15];
  }
  return s;
}

std::optional<Frame> ParseFrame(std::string_view text) {
  Frame f{};
  size_t n = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    // A 0x prefix is skipped only when a hex digit follows it; otherwise the pair test below sees
    // the x and rejects the text.
    if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && HexDigit(text[i + 2]) >= 0) {
      i += 2;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    int hi = HexDigit(text[i]);
    int lo = HexDigit(text[i + 1]);
    // The n test refuses a seventh byte before it could be stored past the array.
    if (hi < 0 || lo < 0 || n == f.size()) return std::nullopt;
    f[n++] = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
    // After a pair comes a separator, the next pair or the end.
    if (i < text.size() && !IsSeparator(text[i]) && HexDigit(text[i]) < 0) return std::nullopt;
  }
  if (n != f.size()) return std::nullopt;
  return f;
}

std::optional<unsigned> ParseNumber(std::string_view text, unsigned max) {
  if (text.empty()) return std::nullopt;
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  unsigned long v = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
    v = v * base + static_cast<unsigned>(d);
    // Testing after each digit keeps v small however long the text is: with max 255, the text 300
    // goes 3, 30, 300 and stops there.
    if (v > max) return std::nullopt;
  }
  return static_cast<unsigned>(v);
}

} // namespace sim
