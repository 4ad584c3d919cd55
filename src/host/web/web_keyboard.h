// SPDX-License-Identifier: MIT
// The page's keys for the shared keyboard (host/common/host_keyboard.h): a key's place is
// its KeyboardEvent.code, its label the character it types unshifted (lower case) as the
// page knows it. A binding names a key by its code ("Numpad8"), SDL's name ("Keypad 8"),
// so that the window's settings work here as they are, or, by label, one character.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/host_keyboard.h"
#include "host/common/key_codes.h"
#include "host/web/dom_keys.h"

namespace isles {

struct DomKeys {
  using Place = std::string;
  using Label = char;
  static constexpr std::string_view NameHint =
      "(key names are the browser's, as in \"Numpad8\" or \"ShiftLeft\", or SDL's, as in \"Keypad 8\")";
  // The character a label of the page types, in lower case; nullopt for anything but one
  // printable ASCII character.
  static std::optional<char> labelOf(std::string_view label);
  static std::optional<Label> labelNamed(std::string_view name) { return labelOf(name); }
  static std::optional<Place> placeNamed(std::string_view name);
  static std::optional<KeyCode> keyAt(const Place& place) { return keyForDomCode(place); }
  static std::optional<KeyCode> keyTyping(Label label) { return keyForDomLabel(std::string_view(&label, 1)); }
  static std::vector<Place> places();
  // The page does not tell what every key types: as on a US keyboard.
  static std::optional<Label> labelAt(const Place& place) { return usLabelOfDomCode(place); }
  // A key by its label as its character ("Z"); a key by its place as its code ("KeyZ",
  // "ArrowUp"), which the page shows by what the key types on the player's keyboard.
  static std::string nameOf(const Place& place, std::optional<Label> label);
};

using WebKeyboard = HostKeyboard<DomKeys>;

}  // namespace isles
