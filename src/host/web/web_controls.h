// SPDX-License-Identifier: MIT
// The controls the page lists beside the picture (the shared model's rows, host/common/
// controls_legend.h, with keys named as the page's keyboard names them), and the PC keys
// a key of the player's can be bound to in the page's settings form, as JSON for the page
// (web_set_controls).
#pragma once

#include <string>

#include "host/common/overlay.h"

namespace isles {

// {"game": [{"action", "keys", "controller"}], "host": [...], "bindable": [{"action", "key"}]},
// "key" a PC key by its input script name. Keys are named by their place by their
// KeyboardEvent.code ("KeyZ", "ArrowUp"), which the page shows by what the key types on the
// player's keyboard, and by their label by its character ("Z"); several are separated by
// ", ".
std::string webControlsJson(const ControlsPanel& panel);

}  // namespace isles
