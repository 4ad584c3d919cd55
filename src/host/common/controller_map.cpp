// SPDX-License-Identifier: MIT
#include "host/common/controller_map.h"

#include <algorithm>
#include <string_view>

#include "base/quote.h"

namespace isles {

namespace {

constexpr std::string_view PickerLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

KeyCode key(std::string_view name) { return *keyByName(name); }

bool isUp(std::string_view c) { return c == "dpup" || c == "leftstickup"; }
bool isDown(std::string_view c) { return c == "dpdown" || c == "leftstickdown"; }

}  // namespace

const std::vector<std::string>& controlNames() {
  // clang-format off
  static const std::vector<std::string> names{
      "a",          "b",           "x",           "y",          "back",          "guide",
      "start",      "leftstick",   "rightstick",  "leftshoulder", "rightshoulder", "dpup",
      "dpdown",     "dpleft",      "dpright",     "lefttrigger", "righttrigger",  "leftstickup",
      "leftstickdown", "leftstickleft", "leftstickright", "rightstickup", "rightstickdown", "rightstickleft",
      "rightstickright"};
  // clang-format on
  return names;
}

std::vector<KeyBinding> defaultControllerBindings() {
  // clang-format off
  return {
      {"dpup", key("Up"), ""},            {"dpdown", key("Down"), ""},          {"dpleft", key("Left"), ""},
      {"dpright", key("Right"), ""},      {"leftstickup", key("Up"), ""},       {"leftstickdown", key("Down"), ""},
      {"leftstickleft", key("Left"), ""}, {"leftstickright", key("Right"), ""}, {"a", key("Space"), ""},
      {"x", key("I"), ""},                {"y", key("Z"), ""},                  {"b", key("N"), ""},
      {"start", key("P"), ""},            {"back", key("Esc"), ""},             {"leftshoulder", key("S"), ""},
      {"rightshoulder", key("L"), ""},    {"righttrigger", key("K"), ""},
  };
  // clang-format on
}

ControllerMap::ControllerMap(const std::vector<KeyBinding>& bindings, std::vector<std::string>& warnings) {
  for (const KeyBinding& b : defaultControllerBindings()) bindings_[b.hostKey] = b.pcKey;
  const std::vector<std::string>& names = controlNames();
  for (const KeyBinding& b : bindings) {
    if (std::find(names.begin(), names.end(), b.hostKey) == names.end()) {
      warnings.push_back(b.where + "no controller control is named " + quotedValue(b.hostKey) +
                         " (controls: a, b, x, y, start, back, dpup, leftstickup, lefttrigger, ...); left out");
      continue;
    }
    bindings_[b.hostKey] = b.pcKey.make == 0 ? std::nullopt : std::optional<KeyCode>(b.pcKey);
  }
}

std::vector<KeyEvent> ControllerMap::change(const std::string& control, bool down, const Pc& pc) {
  if (!down) {
    const auto held = held_.find(control);
    if (held == held_.end()) return {};
    const KeyEvent release{held->second, true};
    held_.erase(held);
    return {release};
  }
  if (pc.readingConsole()) return pick(control);
  const auto bound = bindings_.find(control);
  if (bound == bindings_.end() || !bound->second || held_.contains(control)) return {};
  held_[control] = *bound->second;
  return {{*bound->second, false}};
}

std::vector<KeyEvent> ControllerMap::axis(const std::string& negative, const std::string& positive, int value,
                                          const Pc& pc) {
  // A stick moved straight across lets go of one direction before it presses the other.
  std::vector<KeyEvent> releases, presses;
  const auto direction = [&](const std::string& control, int towards) {
    if (control.empty()) return;
    bool& isDownNow = down_[control];
    const int along = towards * value;
    const bool next = isDownNow ? along >= StickReleaseBelow : along > StickPressAt;
    if (next == isDownNow) return;
    isDownNow = next;
    for (const KeyEvent& e : change(control, next, pc)) (e.released ? releases : presses).push_back(e);
  };
  direction(negative, -1);
  direction(positive, 1);
  releases.insert(releases.end(), presses.begin(), presses.end());
  return releases;
}

// Each is a whole tap, pressed and released.
std::vector<KeyEvent> ControllerMap::pick(const std::string& control) {
  const auto tap = [](KeyCode k) { return std::vector<KeyEvent>{{k, false}, {k, true}}; };
  if (isUp(control)) {
    picked_ = (picked_ + PickerLetters.size() - 1) % PickerLetters.size();
  } else if (isDown(control)) {
    picked_ = (picked_ + 1) % PickerLetters.size();
  } else if (control == "a") {
    return tap(keyForCharacter(PickerLetters[picked_])->key);
  } else if (control == "b") {
    return tap(key("Backspace"));
  } else if (control == "start") {
    return tap(key("Enter"));
  }
  return {};
}

std::vector<KeyEvent> ControllerMap::releaseAll() {
  std::vector<KeyEvent> out;
  for (const auto& [control, k] : held_) out.push_back({k, true});
  held_.clear();
  down_.clear();
  return out;
}

std::optional<std::string> ControllerMap::pickerText(const Pc& pc) const {
  if (!pc.readingConsole()) return std::nullopt;
  return std::string("your name: ") + PickerLetters[picked_] + " (up and down pick, A types, B takes back, Start ends)";
}

}  // namespace isles
