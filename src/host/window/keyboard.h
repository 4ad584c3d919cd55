// SPDX-License-Identifier: MIT
// The window's keyboard: SDL's scancodes as the set-1 keys of a PC keyboard, and SDL's
// keys as the shared keyboard (host/common/host_keyboard.h) takes them.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/host_keyboard.h"
#include "host/common/key_codes.h"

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

// SDL's keys for the shared keyboard (host/common/host_keyboard.h): a key's place is its
// scancode, its label its keycode; names are SDL's ("Keypad 8", "Left Shift", "Z").
struct SdlKeys {
  using Place = SDL_Scancode;
  using Label = SDL_Keycode;
  static constexpr std::string_view NameHint = "(key names are SDL's, as in \"Keypad 8\" or \"Left Shift\")";
  static std::optional<Label> labelNamed(std::string_view name);
  static std::optional<Place> placeNamed(std::string_view name);
  static std::optional<KeyCode> keyAt(Place place) { return keyForScancode(place); }
  static std::optional<KeyCode> keyTyping(Label label) { return keyForLabel(label); }
  static std::vector<Place> places();
  // What the key types in the keyboard layout in use (SDL knows it once video is up).
  static std::optional<Label> labelAt(Place place);
  static std::string nameOf(Place place, std::optional<Label> label);
};

using Keyboard = HostKeyboard<SdlKeys>;

}  // namespace isles
