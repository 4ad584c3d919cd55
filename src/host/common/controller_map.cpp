// SPDX-License-Identifier: MIT
#include "host/common/controller_map.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "base/quote.h"

namespace isles {

namespace {

// The picker steps through these in this order. pick() dereferences keyForCharacter's result
// unchecked, so a character added here must have a key there.
constexpr std::string_view PickerLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Only for names keyByName is sure to know, as the result is dereferenced unchecked.
KeyCode key(std::string_view name) { return *keyByName(name); }

bool isUp(std::string_view c) { return c == "dpup" || c == "leftstickup"; }
bool isDown(std::string_view c) { return c == "dpdown" || c == "leftstickdown"; }

}  // namespace

// These are the names the constructor accepts, with or without HeldSuffix, and their order is the
// order of bindingsInForce().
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

std::string controlLabel(std::string_view control) {
  if (control.ends_with(HeldSuffix)) {
    return controlLabel(control.substr(0, control.size() - HeldSuffix.size())) + " (held)";
  }
  struct Word {
    std::string_view from, to;
  };
  // The longest first, so that "leftstickup" is read as the stick before the stick pressed.
  constexpr auto Parts = std::to_array<Word>({
      {"leftstick", "left stick"},
      {"rightstick", "right stick"},
      {"leftshoulder", "left shoulder"},
      {"rightshoulder", "right shoulder"},
      {"lefttrigger", "left trigger"},
      {"righttrigger", "right trigger"},
      {"dp", "D-pad"},
      {"back", "Back"},
      {"guide", "Guide"},
      {"start", "Start"},
  });
  // "dpup" gives "D-pad up" and "leftstickup" "left stick up". A bare "leftstick" is the stick's
  // button, hence "left stick (pressed)". Names without a known part, such as "a", are put in
  // capitals below.
  for (const Word& w : Parts) {
    if (!control.starts_with(w.from)) continue;
    const std::string_view rest = control.substr(w.from.size());
    if (rest.empty()) return std::string(w.to) + (w.from.ends_with("stick") ? " (pressed)" : "");
    return std::string(w.to) + " " + std::string(rest);
  }
  std::string out(control);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The defaults go in first and the player's bindings replace them name by name. A control and its
// held form are separate entries, so binding "back" leaves "back-held" as it was. A binding with
// neither key nor action overwrites the default with an empty target.
ControllerMap::ControllerMap(const std::vector<KeyBinding>& bindings, std::vector<SettingsWarning>& warnings) {
  const auto targetOf = [](const KeyBinding& b) {
    if (b.action) return KeyTarget{std::nullopt, b.action};
    return KeyTarget{b.pcKey.make == 0 ? std::nullopt : std::optional(b.pcKey), std::nullopt};
  };
  for (const KeyBinding& b : defaultControllerBindings()) bindings_[b.hostKey] = targetOf(b);
  const std::vector<std::string>& names = controlNames();
  for (const KeyBinding& b : bindings) {
    std::string_view control = b.hostKey;
    if (control.ends_with(HeldSuffix)) control.remove_suffix(HeldSuffix.size());
    if (std::find(names.begin(), names.end(), control) == names.end()) {
      warnings.push_back({b.line, b.where + "no controller control is named " + quotedValue(b.hostKey) +
                                      " (controls: a, b, x, y, start, back, dpup, leftstickup, lefttrigger, ..., "
                                      "and back-held for Back held); left out"});
      continue;
    }
    bindings_[b.hostKey] = targetOf(b);
  }
}

std::vector<std::pair<std::string, KeyTarget>> ControllerMap::bindingsInForce() const {
  std::vector<std::pair<std::string, KeyTarget>> out;
  // In the order of the controls, each followed by its held binding.
  for (const std::string& control : controlNames()) {
    for (const std::string& name : {control, control + std::string(HeldSuffix)}) {
      const auto bound = bindings_.find(name);
      if (bound != bindings_.end() && (bound->second.pcKey || bound->second.action))
        out.emplace_back(name, bound->second);
    }
  }
  return out;
}

// Key events are returned, while host actions are queued in actions_. The target is kept in held_
// so that the release undoes what the press began.
std::vector<KeyEvent> ControllerMap::begin(const std::string& control, const KeyTarget& target) {
  held_[control] = target;
  if (target.action) actions_.push_back({*target.action, true});
  if (target.pcKey) return {{*target.pcKey, false}};
  return {};
}

// Leaves held_ alone, so callers erase the entry themselves; releaseAll() calls this while walking
// held_.
std::vector<KeyEvent> ControllerMap::end(const KeyTarget& target) {
  if (target.action) actions_.push_back({*target.action, false});
  if (target.pcKey) return {{*target.pcKey, true}};
  return {};
}

std::vector<KeyEvent> ControllerMap::change(const std::string& control, bool down, const Pc& pc) {
  const auto heldBinding = bindings_.find(control + std::string(HeldSuffix));
  // An empty held binding does not count, so the control then acts at once on being pressed.
  const bool holdable = heldBinding != bindings_.end() && heldBinding->second.action;
  const auto bound = bindings_.find(control);
  const KeyTarget own = bound != bindings_.end() ? bound->second : KeyTarget{};
  // Releases are handled before the console check, so a key pressed before the console began
  // reading is still let go.
  if (!down) {
    if (const auto pending = pending_.find(control); pending != pending_.end()) {
      const bool fired = pending->second.fired;
      pending_.erase(pending);
      if (fired) return end(heldBinding->second);
      // Let go of before it counted as held: the control's own, as a whole tap.
      std::vector<KeyEvent> out = begin(control, own);
      held_.erase(control);
      for (const KeyEvent& e : end(own)) out.push_back(e);
      return out;
    }
    const auto held = held_.find(control);
    // Nothing was begun for this control: it is unbound, or its press went to the picker, which
    // keeps no record in held_.
    if (held == held_.end()) return {};
    const KeyTarget target = held->second;
    held_.erase(held);
    return end(target);
  }
  if (pc.readingConsole()) return pick(control);
  if (held_.contains(control) || pending_.contains(control)) return {};
  if (holdable) {
    // With a held action bound, the press does nothing yet: poll() starts that action once the
    // time is up, or an earlier release sends the control's own tap.
    pending_[control] = {pc.now(), false};
    return {};
  }
  if (!own.pcKey && !own.action) return {};
  return begin(control, own);
}

void ControllerMap::poll(const Pc& pc) {
  for (auto& [control, pending] : pending_) {
    if (pending.fired || pc.now() - pending.since < HeldControlNs) continue;
    // Marks the action as begun, so later polls skip it and the release ends it. change() adds a
    // pending entry only when the held binding has an action, so the lookup below finds one.
    pending.fired = true;
    actions_.push_back({*bindings_.at(control + std::string(HeldSuffix)).action, true});
  }
}

std::vector<KeyEvent> ControllerMap::axis(const std::string& negative, const std::string& positive, int value,
                                          const Pc& pc) {
  // A stick moved straight across lets go of one direction before it presses the other.
  std::vector<KeyEvent> releases, presses;
  const auto direction = [&](const std::string& control, int towards) {
    if (control.empty()) return;
    bool& isDownNow = down_[control];
    // Turns the value towards this control: -20000 is 20000 for the negative side and -20000 for
    // the positive.
    const int along = towards * value;
    // Two thresholds: a press needs more than StickPressAt, and once down the control stays down
    // until below StickReleaseBelow, so a stick trembling between them does not repeat.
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
    // Adding the size first keeps the sum from going below zero: from 0, (0 + 35) % 36 is 35, the
    // "9".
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
  for (const auto& [control, target] : held_) {
    for (const KeyEvent& e : end(target)) out.push_back(e);
  }
  for (const auto& [control, pending] : pending_) {
    // The returned events can be dropped: a target with an action has no key. A press still
    // waiting is forgotten without its tap.
    if (pending.fired) end(bindings_.at(control + std::string(HeldSuffix)));
  }
  held_.clear();
  pending_.clear();
  // A stick still pushed over counts as newly pressed at its next axis() call.
  down_.clear();
  return out;
}

std::optional<std::string> ControllerMap::pickerText(const Pc& pc) const {
  if (!pc.readingConsole()) return std::nullopt;
  return std::string("your name: ") + PickerLetters[picked_] + " (up and down pick, A types, B takes back, Start ends)";
}

}  // namespace isles
