// SPDX-License-Identifier: MIT
#include "host/web/web_settings.h"

namespace isles {

std::string defaultWebSettingsText() {
  return R"(# Isles: settings for playing in the browser, the same as the window's settings file
# (isles.toml); a copy of that works here as it is. Every line is at its default: take away
# the "#" in front of a setting to change it. A setting that cannot be used is named in a
# warning, and its default stands.

[window]
# integer_scaling = false      # every pixel of the game the same whole block of screen pixels
# pause_when_unfocused = false # the game stands still while the page does not have the focus
# (scale and fullscreen are the window's: the page shows the picture as large as fits, and
# the fullscreen button or Alt+Enter fills the screen.)

)" + keyboardSettingsSection() +
         R"(
[keys]
# A key of yours, by the browser's name for its place (KeyboardEvent.code: KeyA, Digit1,
# Numpad8, ShiftLeft, ArrowUp, ...) or SDL's name (as in the window's file), and the PC key
# it sends (named as in input scripts: Esc, Space, Enter, A to Z, 0 to 9, Up, Down, Left,
# Right, LShift, F1 to F11, KP0 to KP9, ...). With layout = "label", a single character
# names the key that types it.
# "Numpad8" = "Up"
# "ControlRight" = "Space"

)" + controllerSettingsSection();
}

SettingsFile parseWebSettings(std::string_view text) {
  if (text.size() > SettingsFileLimit) {
    return {{},
            {"isles: the settings are " + std::to_string(text.size()) + " bytes, more than the " +
             std::to_string(SettingsFileLimit) + " they may have; the defaults stand"}};
  }
  return parseSettings(text, "settings");
}

}  // namespace isles
