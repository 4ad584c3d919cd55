// SPDX-License-Identifier: MIT
#include "host/web/gamepads.h"

#include <algorithm>
#include <cmath>

namespace isles {

namespace {

// Compares each pad's snapshot with the one kept from the last call and hands only the differences
// to the controller map, which answers with key events. The kept snapshots also show when a pad
// has gone: then everything held is let go of, and the pads still there start again from rest.
constexpr size_t LeftTrigger = 6, RightTrigger = 7;

struct Stick {
  size_t axis;
  const char* negative;
  const char* positive;
};
constexpr std::array<Stick, GamepadAxes> Sticks{{
    {0, "leftstickleft", "leftstickright"},
    {1, "leftstickup", "leftstickdown"},
    {2, "rightstickleft", "rightstickright"},
    {3, "rightstickup", "rightstickdown"},
}};

// The Gamepad API's -1 to 1 as SDL's -32768 to 32767, which the thresholds are set in.
int axisValue(double v) {
  // clamp lets a NaN through, and lround has no defined result for one. A finite 0.5 becomes
  // 16383.5 and rounds to 16384.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

void append(std::vector<KeyEvent>& out, const std::vector<KeyEvent>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

const std::array<const char*, GamepadButtons>& gamepadButtonNames() {
  static const std::array<const char*, GamepadButtons> names{
      "a",    "b",     "x",         "y",          "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
      "back", "start", "leftstick", "rightstick", "dpup",         "dpdown",        "dpleft",      "dpright",
      "guide"};
  return names;
}

void Gamepads::changes(const GamepadState& before, const GamepadState& now, const Pc& pc, std::vector<KeyEvent>& out) {
  const auto& names = gamepadButtonNames();
  for (size_t b = 0; b < GamepadButtons; ++b) {
    // The triggers go by value in the next loop; taking them here too would pass one pull on
    // twice.
    if (b == LeftTrigger || b == RightTrigger || before.pressed[b] == now.pressed[b]) continue;
    append(out, map_.change(names[b], now.pressed[b], pc));
  }
  for (size_t t = 0; t < now.triggers.size(); ++t) {
    if (before.triggers[t] == now.triggers[t]) continue;
    // A trigger has no negative side, hence the empty name; t = 1 picks names[7], "righttrigger".
    append(out, map_.axis("", names[LeftTrigger + t], axisValue(now.triggers[t]), pc));
  }
  for (const Stick& s : Sticks) {
    if (before.axes[s.axis] == now.axes[s.axis]) continue;
    append(out, map_.axis(s.negative, s.positive, axisValue(now.axes[s.axis]), pc));
  }
}

std::vector<KeyEvent> Gamepads::update(std::span<const GamepadState> pads, const Pc& pc) {
  std::vector<KeyEvent> out;
  bool gone = false;
  for (const auto& known : last_) {
    const int index = known.first;
    gone = gone || std::none_of(pads.begin(), pads.end(), [index](const GamepadState& p) { return p.index == index; });
  }
  if (gone) {
    // Whatever a pad held is let go of, or the hero would walk on alone.
    append(out, map_.releaseAll());
    // Every pad is forgotten, as releaseAll let go of what the remaining ones held too. Compared
    // with rest below, a button still down on them is pressed again in this same call.
    last_.clear();
  }
  for (const GamepadState& pad : pads) {
    const auto known = last_.find(pad.index);
    // A new pad starts from rest, so that what it holds already counts as pressed.
    const GamepadState before = known != last_.end() ? known->second : GamepadState{pad.index, {}, {}, {}};
    if (before != pad) changes(before, pad, pc, out);
    last_[pad.index] = pad;
  }
  map_.poll(pc);
  return out;
}

std::vector<KeyEvent> Gamepads::releaseAll() {
  // With no snapshots left, a button still down at the next update counts as a new press.
  last_.clear();
  return map_.releaseAll();
}

std::optional<std::string> Gamepads::pickerText(const Pc& pc) const {
  if (last_.empty()) return std::nullopt;
  return map_.pickerText(pc);
}

}  // namespace isles
