// SPDX-License-Identifier: MIT
// The controls the page lists beside the picture (the shared model's rows, host/common/
// controls_legend.h, with keys named as the page's keyboard names them), and the PC keys
// a key of the player's can be bound to in the page's settings form, as JSON for the page
// (web_set_controls).
#pragma once

#include <span>
#include <string>

#include "host/common/host_actions.h"
#include "host/common/live_host.h"
#include "host/common/overlay.h"

namespace isles {

// {"layout": "label" or "position", "game": [{"action", "keys", "controller"}], "host": [...],
// "bindable": [{"action", "key"}]}, "key" a PC key by its input script name. Keys are named
// as the page's keyboard names them: a key that types a character by that character on a
// US keyboard ("Z"), which by position means the key in that place (the page shows it by
// what it types on the player's keyboard), the others by name ("Space", "Up"); several are
// separated by ", ".
// The form offers the keys of the game's controls, Enter, and the host's actions `offered`.
std::string webControlsJson(const ControlsPanel& panel, KeyLayout layout, std::span<const HostAction> offered);

}  // namespace isles
