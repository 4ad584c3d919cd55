// SPDX-License-Identifier: MIT
// What a game controller's controls do, whatever reads them (SDL in the window, the
// Gamepad API in the browser): each control is bound to a PC key, and while the game reads
// the player's name from the console the controller picks letters instead.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/common/key_codes.h"
#include "host/common/live_host.h"
#include "pc/pc.h"

namespace isles {

// One key of the PC pressed or released, as a host delivers it.
struct KeyEvent {
  KeyCode key;
  bool released = false;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// The controls a binding can name: the buttons (a, b, x, y, back, guide, start, leftstick,
// rightstick, leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright), the triggers
// (lefttrigger, righttrigger) and the sticks' directions (leftstickup, leftstickdown,
// leftstickleft, leftstickright, and the same for rightstick).
const std::vector<std::string>& controlNames();

// The default bindings: walk with the D-pad or the left stick, A acts, X the inventory,
// Y yes, B no, Start pause, Back quit, the shoulders save and load, the right trigger a
// battle.
std::vector<KeyBinding> defaultControllerBindings();

// A stick or trigger counts as pressed past the first value (of -32768 to 32767) and as
// let go below the second, so that one held near the threshold does not chatter.
inline constexpr int StickPressAt = 16000, StickReleaseBelow = 8000;

class ControllerMap {
 public:
  // `bindings` come after the defaults and replace them control by control (a binding to
  // the key of make code 0 unbinds); those naming no control are left out, each with a
  // warning.
  ControllerMap(const std::vector<KeyBinding>& bindings, std::vector<std::string>& warnings);

  // A control pressed or let go of. While `pc` waits for a key from the console (the name
  // entry), up and down pick a letter, A types it, B takes one back and Start ends the
  // name, each as a whole tap.
  std::vector<KeyEvent> change(const std::string& control, bool down, const Pc& pc);
  // A stick's or trigger's axis moved: its two directions pressed or let go of.
  std::vector<KeyEvent> axis(const std::string& negative, const std::string& positive, int value, const Pc& pc);
  // Everything held is let go of (the controller went away).
  std::vector<KeyEvent> releaseAll();

  // What a title should say while the name is picked, or nullopt.
  std::optional<std::string> pickerText(const Pc& pc) const;

 private:
  std::vector<KeyEvent> pick(const std::string& control);

  std::map<std::string, std::optional<KeyCode>> bindings_;
  std::map<std::string, KeyCode> held_;  // what each held control's press sent
  std::map<std::string, bool> down_;     // stick directions and triggers past their threshold
  size_t picked_ = 0;                    // the letter the picker shows
};

}  // namespace isles
