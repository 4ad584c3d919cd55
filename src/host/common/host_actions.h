// SPDX-License-Identifier: MIT
// What a host does for the player beside the game: show the controls, go fullscreen, take
// a screenshot, keep and load save states, rewind. A key or a controller's control bound to
// one of these belongs to the host: neither its press nor its release reaches the game.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace isles {

enum class HostAction : uint8_t {
  Help,          // show the controls over the picture (F1); the game stands still meanwhile
  Fullscreen,    // Alt+Enter
  Screenshot,    // F12
  SaveState,     // F5: the whole running game into the current slot
  LoadState,     // F9: the current slot's state back
  PreviousSlot,  // F6
  NextSlot,      // F7
  Rewind,        // F8, held: back in time while it is held
};

inline constexpr std::array<HostAction, 8> HostActions{
    HostAction::Help,      HostAction::Fullscreen,   HostAction::Screenshot, HostAction::SaveState,
    HostAction::LoadState, HostAction::PreviousSlot, HostAction::NextSlot,   HostAction::Rewind};

// The name a settings file binds it by ("help", "fullscreen", "screenshot", "save-state",
// "load-state", "previous-slot", "next-slot", "rewind"), and back.
std::string_view hostActionName(HostAction action);
std::optional<HostAction> hostActionByName(std::string_view name);
// What it does, for the controls shown to the player ("save a state in the current slot").
std::string_view hostActionDescription(HostAction action);

}  // namespace isles
