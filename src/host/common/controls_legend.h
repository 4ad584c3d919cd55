// SPDX-License-Identifier: MIT
// The controls shown to the player (F1 over the window's picture, the legend beside the
// page's): every action of the game and of the host, with the keys and the controller's
// controls that do it now, after the player's bindings and layout. Each host names its
// own keys (SDL's names in the window, the page's own); the rows are the same.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/common/host_actions.h"
#include "host/common/host_keyboard.h"
#include "host/common/overlay.h"

namespace isles {

// The last of the game's rows, the name typed at the start: the keys are those that take a
// letter back and end it; on a controller up and down pick a letter, A types it, B takes
// one back and Start ends the name.
inline constexpr std::string_view NameEntryRow = "your name: type it";
inline constexpr std::string_view NameEntryControls = "up, down, A, B, Start";

// `keys`: what every key of the host's keyboard does now (HostKeyboard::keysInForce);
// `controls`: what every control of the controller does (ControllerMap::bindingsInForce);
// `offered`: the host's actions this host has, in the order shown.
ControlsPanel controlsLegend(const std::vector<KeyInForce>& keys,
                             const std::vector<std::pair<std::string, KeyTarget>>& controls,
                             std::span<const HostAction> offered = HostActions);

}  // namespace isles
