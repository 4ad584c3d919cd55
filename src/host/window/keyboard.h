// SPDX-License-Identifier: MIT
// The window's keyboard: which PC key each key of the player's keyboard sends. By
// position (the default) a key sends the PC key in its place on a US keyboard, whatever
// its label; by label, a key that types a letter, digit or sign sends the PC key that
// types the same, on any layout, and the other keys go by position. Bindings from the
// configuration file come first.
#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/common/key_codes.h"
#include "host/common/live_host.h"

namespace isles {

// The set-1 key at an SDL scancode; nullopt for the keys a PC keyboard of the time did
// not send in one simple event.
std::optional<KeyCode> keyForScancode(SDL_Scancode scancode);
// The bytes the keyboard controller sends for a press or release of that key; none for an
// unknown scancode.
KeyBytes scancodeBytes(SDL_Scancode scancode, bool released);
// The PC key that types what a key labelled `key` types (its unshifted character), if
// that is a printable ASCII character.
std::optional<KeyCode> keyForLabel(SDL_Keycode key);

class Keyboard {
 public:
  Keyboard() = default;  // by position, no bindings
  // Bindings whose host key SDL does not know are left out, each with a warning.
  Keyboard(KeyLayout layout, const std::vector<KeyBinding>& bindings, std::vector<std::string>& warnings);

  // The PC key a press sends, remembered so that the release sends the same one even if
  // the layout changes in between; nullopt for a key that sends nothing.
  std::optional<KeyCode> press(const SDL_Keysym& key);
  std::optional<KeyCode> release(const SDL_Keysym& key);

 private:
  std::optional<KeyCode> map(const SDL_Keysym& key) const;

  KeyLayout layout_ = KeyLayout::Position;
  std::vector<std::pair<SDL_Scancode, KeyCode>> byScancode_;  // bindings by position
  std::vector<std::pair<SDL_Keycode, KeyCode>> byKeycode_;    // bindings by label
  std::array<std::optional<KeyCode>, SDL_NUM_SCANCODES> held_{};
};

}  // namespace isles
