// SPDX-License-Identifier: MIT
// What the game does with the keys it reads, for the player: the controls shown over the
// picture and on the page, and the comments of the default settings file. The game itself
// reads scan codes (game/); this is only its description.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/common/key_codes.h"

namespace isles {

struct GameControl {
  std::string_view what;  // a row of the controls shown: "walk, or sail; move in menus"
  std::string_view help;  // what it does, as the settings file's comments say it
  // The PC keys that do it, by the input scripts' names (a walk's four in the order up,
  // down, left, right); the keys of the name entry are described, not listed.
  std::array<std::string_view, 4> keys;
};

std::span<const GameControl> gameControls();

// The control a PC key belongs to, or null for a key the game does not use (but in the
// name). The game reads make codes: a key after the 0xE0 prefix counts as the one without
// it (the cursor block's Up walks as the keypad's does).
const GameControl* gameControlOf(KeyCode key);
// What a PC key does in the game, for a comment: its control's help, a walk's direction
// ("walk up"); empty for a key the game does not use.
std::string gameMeaning(KeyCode key);

}  // namespace isles
