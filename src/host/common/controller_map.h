// SPDX-License-Identifier: MIT
// What a game controller's controls do, whatever reads them (SDL in the window, the
// Gamepad API in the browser): each control is bound to a PC key or to one of the host's
// actions, and while the game reads the player's name from the console the controller
// picks letters instead. A control may also be bound held ("back-held"): held about a
// second it does that host action, and a shorter press does its own binding, as a tap.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/common/default_bindings.h"
#include "host/common/host_keyboard.h"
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

// A host action begun (pressed) or ended, as a key or a control does it.
struct HostActionEvent {
  HostAction action;
  bool pressed = true;
  friend bool operator==(const HostActionEvent&, const HostActionEvent&) = default;
};

// The controls a binding can name: the buttons (a, b, x, y, back, guide, start, leftstick,
// rightstick, leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright), the triggers
// (lefttrigger, righttrigger) and the sticks' directions (leftstickup, leftstickdown,
// leftstickleft, leftstickright, and the same for rightstick).
const std::vector<std::string>& controlNames();
// A control as the player sees it: "A", "D-pad up", "left stick (pressed)", "Back (held)".
std::string controlLabel(std::string_view control);

// A stick or trigger counts as pressed past the first value (of -32768 to 32767) and as
// let go below the second, so that one held near the threshold does not chatter.
inline constexpr int StickPressAt = 16000, StickReleaseBelow = 8000;

class ControllerMap {
 public:
  // `bindings` come after the defaults and replace them control by control (a binding to
  // nothing unbinds); those naming no control are left out, each with a warning.
  ControllerMap(const std::vector<KeyBinding>& bindings, std::vector<SettingsWarning>& warnings);

  // A control pressed or let go of: the PC keys it sends (the host actions it does wait in
  // takeActions). While `pc` waits for a key from the console (the name entry), up and
  // down pick a letter, A types it, B takes one back and Start ends the name, each as a
  // whole tap.
  std::vector<KeyEvent> change(const std::string& control, bool down, const Pc& pc);
  // A stick's or trigger's axis moved: its two directions pressed or let go of.
  std::vector<KeyEvent> axis(const std::string& negative, const std::string& positive, int value, const Pc& pc);
  // Called at every retrace: a control bound held does its action once it has been held
  // long enough (in the PC's time).
  void poll(const Pc& pc);
  // Everything held is let go of (the controller went away).
  std::vector<KeyEvent> releaseAll();
  // The host actions begun and ended since the last call, in order.
  std::vector<HostActionEvent> takeActions() { return std::exchange(actions_, {}); }

  // Every control bound and what it does, for the controls shown to the player.
  std::vector<std::pair<std::string, KeyTarget>> bindingsInForce() const;

  // What a title should say while the name is picked, or nullopt.
  std::optional<std::string> pickerText(const Pc& pc) const;

 private:
  std::vector<KeyEvent> pick(const std::string& control);
  std::vector<KeyEvent> begin(const std::string& control, const KeyTarget& target);
  std::vector<KeyEvent> end(const KeyTarget& target);

  // A control with a held binding, pressed: since when, and whether its action began.
  struct Pending {
    uint64_t since = 0;
    bool fired = false;
  };

  std::map<std::string, KeyTarget> bindings_;  // "back-held" too
  std::map<std::string, KeyTarget> held_;      // what each held control's press did
  std::map<std::string, Pending> pending_;
  std::map<std::string, bool> down_;  // stick directions and triggers past their threshold
  std::vector<HostActionEvent> actions_;
  size_t picked_ = 0;  // the letter the picker shows
};

}  // namespace isles
