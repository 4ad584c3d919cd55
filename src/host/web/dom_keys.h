// SPDX-License-Identifier: MIT
// The browser's keyboard: KeyboardEvent.code (a key's place, whatever its label) as the
// set-1 keys of a PC keyboard, the same keys the window's table gives, and the names a
// settings file may use for a key of the player's keyboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/key_codes.h"

namespace isles {

// The PC key at a KeyboardEvent.code; nullopt for keys a PC keyboard of the time did not
// send in one simple event (Pause, PrintScreen, the media keys, ...).
std::optional<KeyCode> keyForDomCode(std::string_view code);

// The KeyboardEvent.code a settings file means by `name`: a code itself ("Numpad8",
// "ShiftLeft"), or SDL's name of the key ("Keypad 8", "Left Shift"), so that the window's
// settings work here as they are. Case does not matter. nullopt for no key of the table.
std::optional<std::string_view> domCodeForName(std::string_view name);

// The PC key that types what a key labelled `label` types, if that is one printable ASCII
// character ("a", "7", ";"; "A" counts as "a").
std::optional<KeyCode> keyForDomLabel(std::string_view label);

// Every KeyboardEvent.code of the table, once each.
std::vector<std::string_view> domCodes();
// What the key at `code` types unshifted on a US keyboard, if it is one printable ASCII
// character (lower case).
std::optional<char> usLabelOfDomCode(std::string_view code);

}  // namespace isles
