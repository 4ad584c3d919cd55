// SPDX-License-Identifier: MIT
#include "host/web/web_keyboard.h"

#include <cctype>

#include "base/quote.h"
#include "host/web/dom_keys.h"

namespace isles {

namespace {

// The character a one-character label types, in lower case; nullopt for anything else.
std::optional<char> labelCharacter(std::string_view label) {
  if (label.size() != 1 || label[0] <= 0x20 || label[0] >= 0x7F) return std::nullopt;
  return static_cast<char>(std::tolower(static_cast<unsigned char>(label[0])));
}

}  // namespace

WebKeyboard::WebKeyboard(KeyLayout layout, const std::vector<KeyBinding>& bindings, std::vector<std::string>& warnings)
    : layout_(layout) {
  for (const KeyBinding& b : bindings) {
    if (layout_ == KeyLayout::Label) {
      if (const std::optional<char> c = labelCharacter(b.hostKey)) {
        byLabel_.emplace_back(*c, b.pcKey);
        continue;
      }
    }
    const std::optional<std::string_view> code = domCodeForName(b.hostKey);
    if (!code) {
      warnings.push_back(b.where + "no key is named " + quotedValue(b.hostKey) +
                         " (key names are the browser's, as in \"Numpad8\" or \"ShiftLeft\", or SDL's, as in "
                         "\"Keypad 8\"); left out");
      continue;
    }
    byCode_.emplace_back(std::string(*code), b.pcKey);
  }
}

std::optional<KeyCode> WebKeyboard::map(std::string_view code, std::string_view label) const {
  const std::optional<char> c = labelCharacter(label);
  if (c) {
    for (const auto& [bound, pc] : byLabel_) {
      if (bound == *c) return pc;
    }
  }
  for (const auto& [bound, pc] : byCode_) {
    if (bound == code) return pc;
  }
  if (layout_ == KeyLayout::Label) {
    if (const std::optional<KeyCode> pc = keyForDomLabel(label)) return pc;
  }
  return keyForDomCode(code);
}

std::optional<KeyCode> WebKeyboard::press(std::string_view code, std::string_view label) {
  if (code.empty()) return std::nullopt;
  const auto held = held_.find(code);
  // A repeat sends what the first press sent.
  if (held != held_.end()) return held->second;
  const std::optional<KeyCode> pc = map(code, label);
  held_.emplace(std::string(code), pc);
  return pc;
}

std::optional<KeyCode> WebKeyboard::release(std::string_view code, std::string_view label) {
  const auto held = held_.find(code);
  if (held == held_.end()) return map(code, label);
  const std::optional<KeyCode> sent = held->second;
  held_.erase(held);
  return sent;
}

std::vector<KeyCode> WebKeyboard::releaseAll() {
  std::vector<KeyCode> out;
  for (const auto& [code, pc] : held_) {
    if (pc) out.push_back(*pc);
  }
  held_.clear();
  return out;
}

}  // namespace isles
