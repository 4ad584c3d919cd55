// SPDX-License-Identifier: MIT
#include "host/web/web_keyboard.h"

#include <cctype>

namespace isles {

// Turns the names and labels of keys into what the shared keyboard compares, and back: labels are
// folded to lower case on the way in and raised again for display.
std::optional<char> DomKeys::labelOf(std::string_view label) {
  // Space and control codes fail the lower bound, as does a byte above 0x7F where char is signed.
  if (label.size() != 1 || label[0] <= 0x20 || label[0] >= 0x7F) return std::nullopt;
  return static_cast<char>(std::tolower(static_cast<unsigned char>(label[0])));
}

std::optional<std::string> DomKeys::placeNamed(std::string_view name) {
  const std::optional<std::string_view> code = domCodeForName(name);
  if (!code) return std::nullopt;
  return std::string(*code);
}

std::vector<std::string> DomKeys::places() {
  std::vector<std::string> out;
  for (const std::string_view code : domCodes()) out.emplace_back(code);
  return out;
}

std::string DomKeys::nameOf(const std::string& place, std::optional<char> label) {
  if (label) return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(*label))));
  return place;
}

}  // namespace isles
