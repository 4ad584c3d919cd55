// SPDX-License-Identifier: MIT
// The bindings in force before the player's settings: the host's own keys on the keyboard,
// and what each control of a game controller does. The player's bindings replace them key
// by key and control by control.
#pragma once

#include <string_view>
#include <vector>

#include "host/common/live_host.h"

namespace isles {

// A key's name may start with this: the binding is of the key pressed with Alt held.
inline constexpr std::string_view AltPrefix = "Alt+";
// A control's name may end with this: the binding is of the control held about a second
// (HeldControlNs), and a shorter press does what the control itself is bound to, as a tap.
inline constexpr std::string_view HeldSuffix = "-held";
inline constexpr uint64_t HeldControlNs = 1'000'000'000;

// F1 help, Alt+Enter fullscreen, F12 screenshot, F5 save a state, F9 load it, F6 and F7 the
// slot, F8 (held) rewind; named as both hosts name the keys (SDL's names, which the page
// takes too).
std::vector<KeyBinding> defaultKeyBindings();

// Walk with the D-pad or the left stick, A acts, X the inventory, Y yes, B no, Start pause,
// Back quit (held: the controls), the shoulders save and load, the right trigger a battle;
// the guide button the controls, the left trigger rewinds, the sticks pressed save and load
// a state, the right stick left and right choose the slot.
std::vector<KeyBinding> defaultControllerBindings();

}  // namespace isles
