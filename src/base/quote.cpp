// SPDX-License-Identifier: MIT
#include "base/quote.h"

#include <array>

namespace isles {

namespace {

// The escaped form of one byte.
std::string escapeByte(unsigned char c) {
  // Quotes and backslashes are escaped too, so a value cannot seem to end its own quotes or pass
  // for an escape.
  switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\\': return "\\\\";
    case '\'': return "\\'";
    default: break;
  }
  // Bytes 0x20 to 0x7E stay as they are. Others become four characters: 0xC3 has nibbles 12 and 3,
  // giving \xC3.
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  constexpr std::array<char, 16> Hex{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  return std::string{'\\', 'x', Hex[c >> 4], Hex[c & 15]};
}

struct Shown {
  std::string text;
  bool cut = false;
};

Shown show(std::string_view value, size_t limit) {
  Shown out;
  for (const char c : value) {
    const std::string piece = escapeByte(static_cast<unsigned char>(c));
    // The limit counts escaped characters and a piece goes in whole or not at all: with limit 40,
    // a newline after 39 letters would make 41, so the cut comes before it. The dots are extra.
    if (out.text.size() + piece.size() > limit) {
      out.text += "...";
      out.cut = true;
      return out;
    }
    out.text += piece;
  }
  return out;
}

}  // namespace

std::string escaped(std::string_view value, size_t limit) { return show(value, limit).text; }

std::string quotedValue(std::string_view value, size_t limit) {
  const Shown shown = show(value, limit);
  std::string out = "'" + shown.text + "'";
  if (shown.cut) out += " (" + std::to_string(value.size()) + " bytes)";
  return out;
}

std::string quotedPath(const std::filesystem::path& path) { return quotedValue(path.native(), QuotedPathLimit); }

}  // namespace isles
