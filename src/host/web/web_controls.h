// SPDX-License-Identifier: MIT
// The controls the page lists beside the picture, for the bindings in force: the rows of
// the overlay's ControlsPanel, and the PC keys a key of the player's can be bound to in the
// page's settings form, as JSON for the page (web_set_controls).
#pragma once

#include <string>
#include <vector>

#include "host/common/live_host.h"
#include "host/common/overlay.h"

namespace isles {

// Keys are named as the page's keyboard takes them: a key by its place by its
// KeyboardEvent.code ("KeyZ", "ArrowUp"), which the page shows by what the key types on
// the player's keyboard; a key by its label by its character ("Z"). Several keys are
// separated by ", ".
ControlsPanel webControls(KeyLayout layout, const std::vector<KeyBinding>& keys,
                          const std::vector<KeyBinding>& controller);

// {"game": [{"action", "keys", "controller"}], "host": [...], "bindable": [{"action", "key"}]},
// "key" a PC key by its input script name.
std::string webControlsJson(const ControlsPanel& panel);

}  // namespace isles
