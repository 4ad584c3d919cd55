// SPDX-License-Identifier: MIT
// Game controllers through the browser's Gamepad API, in its standard mapping: each pad's
// buttons and sticks, read at every retrace, become the controls the controller bindings
// name (host/common/controller_map.h), as SDL's do in the window.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/common/controller_map.h"
#include "pc/pc.h"

namespace isles {

inline constexpr size_t GamepadButtons = 17;  // the standard mapping's, 0 to 16
inline constexpr size_t GamepadAxes = 4;      // left stick x, y; right stick x, y

// One pad as the page reads it.
struct GamepadState {
  int index = 0;  // navigator.getGamepads() index: the pad's identity
  std::array<bool, GamepadButtons> pressed{};
  std::array<double, 2> triggers{};        // buttons 6 and 7 held down, 0 to 1
  std::array<double, GamepadAxes> axes{};  // -1 to 1, up and left negative
  friend bool operator==(const GamepadState&, const GamepadState&) = default;
};

class Gamepads {
 public:
  Gamepads(const std::vector<KeyBinding>& bindings, std::vector<SettingsWarning>& warnings)
      : map_(bindings, warnings) {}

  // The pads there are now (those with the standard mapping), at a retrace: what changed on
  // them since the last call, as key events (the host actions wait in takeActions). A pad
  // that went away lets go of everything held.
  std::vector<KeyEvent> update(std::span<const GamepadState> pads, const Pc& pc);
  std::vector<HostActionEvent> takeActions() { return map_.takeActions(); }
  const ControllerMap& map() const { return map_; }
  // Everything held is let go of.
  std::vector<KeyEvent> releaseAll();

  bool any() const { return !last_.empty(); }
  // What the page should say while the name is picked with a pad, or nullopt.
  std::optional<std::string> pickerText(const Pc& pc) const;

 private:
  void changes(const GamepadState& before, const GamepadState& now, const Pc& pc, std::vector<KeyEvent>& out);

  ControllerMap map_;
  std::map<int, GamepadState> last_;
};

// The control each standard-mapping button is (buttons 6 and 7, the triggers, go by their
// values instead).
const std::array<const char*, GamepadButtons>& gamepadButtonNames();

}  // namespace isles
