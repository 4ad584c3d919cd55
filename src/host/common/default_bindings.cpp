// SPDX-License-Identifier: MIT
#include "host/common/default_bindings.h"

namespace isles {

namespace {

// Builds the two default tables anew at each call, each entry naming either a PC key or a host
// action. The PC key's name is looked up and dereferenced unchecked, so it must be one keyByName
// knows.
KeyBinding toKey(std::string_view host, std::string_view pc) { return {std::string(host), *keyByName(pc), ""}; }
// HostKeyboard::bind looks at the action first, so the empty KeyCode is not read there.
KeyBinding toAction(std::string_view host, HostAction action) { return {std::string(host), KeyCode{}, "", action}; }

}  // namespace

// Alt with either Enter is an entry of its own: rebinding one leaves the other doing Fullscreen,
// and HostKeyboard then gives no warning.
std::vector<KeyBinding> defaultKeyBindings() {
  return {
      toAction("F1", HostAction::Help),
      toAction("Alt+Return", HostAction::Fullscreen),
      toAction("Alt+Keypad Enter", HostAction::Fullscreen),
      toAction("F12", HostAction::Screenshot),
      toAction("F5", HostAction::SaveState),
      toAction("F9", HostAction::LoadState),
      toAction("F6", HostAction::PreviousSlot),
      toAction("F7", HostAction::NextSlot),
      toAction("F8", HostAction::Rewind),
  };
}

// The legend names the D-pad or a stick once only while all four of its directions walk.
std::vector<KeyBinding> defaultControllerBindings() {
  return {
      toKey("dpup", "Up"),
      toKey("dpdown", "Down"),
      toKey("dpleft", "Left"),
      toKey("dpright", "Right"),
      toKey("leftstickup", "Up"),
      toKey("leftstickdown", "Down"),
      toKey("leftstickleft", "Left"),
      toKey("leftstickright", "Right"),
      toKey("a", "Space"),
      toKey("x", "I"),
      toKey("y", "Z"),
      toKey("b", "N"),
      toKey("start", "P"),
      toKey("back", "Esc"),
      toAction("back-held", HostAction::Help),
      toKey("leftshoulder", "S"),
      toKey("rightshoulder", "L"),
      toKey("righttrigger", "K"),
      toAction("guide", HostAction::Help),
      toAction("lefttrigger", HostAction::Rewind),
      toAction("leftstick", HostAction::SaveState),
      toAction("rightstick", HostAction::LoadState),
      toAction("rightstickleft", HostAction::PreviousSlot),
      toAction("rightstickright", HostAction::NextSlot),
  };
}

}  // namespace isles
