// SPDX-License-Identifier: MIT
// The page's keyboard, as the window's: by position (the default) a key sends the PC key
// in its place on a US keyboard, whatever its label; by label, a key that types a letter,
// digit or sign sends the PC key that types the same, and the other keys go by position.
// Bindings from the settings come first.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/common/key_codes.h"
#include "host/common/live_host.h"

namespace isles {

class WebKeyboard {
 public:
  WebKeyboard() = default;  // by position, no bindings
  // Bindings naming no key of the table are left out, each with a warning.
  WebKeyboard(KeyLayout layout, const std::vector<KeyBinding>& bindings, std::vector<std::string>& warnings);

  // A key at KeyboardEvent.code `code`, labelled `label` (what it types without Shift, as
  // the page knows it; empty if it does not). The PC key a press sends is remembered, so
  // that its release sends the same one even if the layout changes in between; nullopt
  // for a key that sends nothing.
  std::optional<KeyCode> press(std::string_view code, std::string_view label);
  std::optional<KeyCode> release(std::string_view code, std::string_view label);
  // The PC keys of every key held, let go of (the settings are about to change).
  std::vector<KeyCode> releaseAll();

 private:
  std::optional<KeyCode> map(std::string_view code, std::string_view label) const;

  KeyLayout layout_ = KeyLayout::Position;
  std::vector<std::pair<std::string, KeyCode>> byCode_;  // bindings by position
  std::vector<std::pair<char, KeyCode>> byLabel_;        // bindings by label, lower case
  std::map<std::string, std::optional<KeyCode>, std::less<>> held_;
};

}  // namespace isles
