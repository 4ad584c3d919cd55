// SPDX-License-Identifier: MIT
// The game palette from a GIMP palette file. The DAC takes 6-bit components, so every
// 8-bit value in the file must be one the display shows for some 6-bit value; anything in
// between would be silently rounded and the PNGs checked against it would drift.
#include <charconv>
#include <string>
#include <string_view>

#include "base/quote.h"
#include "data/pack/packer.h"
#include "data/pack/refusals.h"

namespace isles::pack {

namespace {

// Turns the text of a palette file into 256 colours of three 6-bit components, taking one line at
// a time. readPalette cuts off a line, trims it and lets it pass the header rules until the first
// colour line, after which header keywords are no longer recognised. takeNumber eats the three
// components from the front of the line, so whatever follows them, such as a colour name, is
// ignored. The first fault ends the read with a PackError.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The next whitespace-separated decimal number of `s`, if there is one.
std::optional<int> takeNumber(std::string_view& s) {
  // std::from_chars skips no blanks itself, so they go first; `s` is the caller's own view, so the
  // next call goes on behind this number.
  s = trim(s);
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end == s.data()) return std::nullopt;
  // The number must end at a blank or at the end of the line: "12.5" stops at the point and gives
  // nothing instead of 12.
  if (end != s.data() + s.size() && *end != ' ' && *end != '\t') return std::nullopt;
  s.remove_prefix(static_cast<size_t>(end - s.data()));
  return value;
}

// The expansions rise with c, so the last smaller one and the first larger one enclose v: 5 gives
// "4 and 8". A side left at -1 has no neighbour and is dropped from the sentence.
std::string nearestExpansions(int v) {
  int below = -1;
  int above = -1;
  for (int c = 0; c < 64; ++c) {
    const int e = expandComponent(static_cast<uint8_t>(c));
    if (e < v) below = e;
    if (e > v && above < 0) above = e;
  }
  std::string s = "the nearest are ";
  if (below >= 0) s += std::to_string(below);
  if (below >= 0 && above >= 0) s += " and ";
  if (above >= 0) s += std::to_string(above);
  return s;
}

}  // namespace

Palette readPalette(const std::filesystem::path& dir, const std::string& name) {
  const std::string file = shownName(name);
  const std::vector<uint8_t> bytes = readFile(dir, name, TextFileLimit);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A UTF-8 byte order mark would otherwise make the first line differ from "GIMP Palette".
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  Palette palette{};
  size_t colours = 0;
  size_t lineNumber = 0;
  bool header = true;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = trim(text.substr(0, eol));
    // A last line without a line feed is still read; the rest of the text is then used up and the
    // loop ends.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++lineNumber;
    const std::string at = file + ": line " + std::to_string(lineNumber);

    if (lineNumber == 1) {
      if (line != "GIMP Palette") throw PackError(at + ": " + quotedValue(line) + " is not \"GIMP Palette\"");
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    if (header && (line.starts_with("Name:") || line.starts_with("Columns:"))) continue;
    if (header && line.starts_with("Channels:")) {
      if (trim(line.substr(9)) != "RGB") {
        throw PackError(at + ": " + quotedValue(line) + ": only RGB palettes are read");
      }
      continue;
    }
    header = false;

    // Tested before anything is stored, so the highest index written below is 3 * 255 + 2 = 767.
    if (colours == 256) throw PackError(file + ": has more than 256 colours (line " + std::to_string(lineNumber) + ")");
    const std::string colour = at + " (colour " + std::to_string(colours) + ")";
    static constexpr const char* Channel[] = {"red", "green", "blue"};
    for (size_t k = 0; k < 3; ++k) {
      const std::optional<int> v = takeNumber(line);
      if (!v) throw PackError(colour + ": no " + Channel[k] + " value (a line is \"red green blue [name]\")");
      if (*v < 0 || *v > 255) {
        throw PackError(colour + ": " + Channel[k] + " " + std::to_string(*v) + " lies outside 0-255");
      }
      // The shift drops two bits and the expansion shows whether they were the right ones: 130
      // gives 32 and comes back as 130, while 128 also gives 32 and is refused.
      const auto c6 = static_cast<uint8_t>(*v >> 2);
      if (expandComponent(c6) != *v) {
        throw PackError(colour + ": " + Channel[k] + " " + std::to_string(*v) +
                        " is not the display's form (c << 2) | (c >> 4) of a 6-bit value c; " + nearestExpansions(*v));
      }
      palette[3 * colours + k] = c6;
    }
    ++colours;
  }
  if (colours != 256) {
    throw PackError(file + ": has " + std::to_string(colours) + " colours, the game palette needs 256");
  }
  return palette;
}

}  // namespace isles::pack
