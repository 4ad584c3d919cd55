// SPDX-License-Identifier: MIT
// The one saved game's file, and the rule every host holds a file to before it takes one
// from outside (a file the player gives, a copy kept by the browser): the game's own load
// takes a record only by the same rule.
#pragma once

#include <cstdint>
#include <span>

#include "game/game.h"

namespace isles {

// The file in the current directory, and its size as the game writes it.
inline constexpr char SaveFileName[] = "SAVEFILE.DAT";
inline constexpr uint16_t SaveFileSize = 56;

// Why a file is not one the game could have written.
enum class SaveFileFault : uint8_t {
  None,
  WrongSize,         // not SaveFileSize bytes
  ViewOutsideWorld,  // the view lies outside the world map
  ForeignItem,       // an inventory slot holds another item than its own
};

// Whether `file`, whole, could have been written by the game playing `g`'s world.
SaveFileFault checkSaveFile(const Game& g, std::span<const uint8_t> file);

}  // namespace isles
