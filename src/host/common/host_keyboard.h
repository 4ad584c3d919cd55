// SPDX-License-Identifier: MIT
// The player's keyboard, the same in every host: which PC key each key sends, or which of
// the host's own actions it does. The bindings come first (the player's, then the host's
// defaults: F1 help, Alt+Enter fullscreen, ...), then the layout: by label (the default) a
// key that types a letter, digit or sign sends the PC key that types the same, on any
// layout; every other key, and every key by position, sends the PC key in its place on a
// US keyboard. What a press did is remembered, so that its repeats and its release do the
// same even if the layout changes in between.
//
// A host gives only its keys' identities and names, as a class Keys with:
//   using Place, Label                  a key's place (SDL_Scancode, KeyboardEvent.code)
//                                       and what it types (SDL_Keycode, a character)
//   optional<Label> labelNamed(name)    a binding's key by its label, where the name is one
//   optional<Place> placeNamed(name)    a binding's key by its place
//   optional<KeyCode> keyAt(Place)      the PC key in that place on a US keyboard
//   optional<KeyCode> keyTyping(Label)  the PC key that types what the label types
//   NameHint                            how the host names keys, for a warning
//   vector<Place> places()              every key it knows, for the controls shown
//   optional<Label> labelAt(Place)      what the key there types now (or in the US layout)
//   string nameOf(Place, optional<Label>)  the key's name for the player; the label is
//                                       given when it is what decides what the key does
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/quote.h"
#include "host/common/default_bindings.h"
#include "host/common/host_actions.h"
#include "host/common/key_codes.h"
#include "host/common/live_host.h"

namespace isles {

// What a key does: sends a PC key, does a host action, or nothing (both unset).
struct KeyTarget {
  std::optional<KeyCode> pcKey;
  std::optional<HostAction> action;
  friend bool operator==(const KeyTarget&, const KeyTarget&) = default;
};

// One key press or release as the keyboard takes it.
struct KeyUse {
  KeyTarget target;
  bool repeat = false;  // a press of a key already held: the typematic repeat
};

// A key of the player's keyboard by the name the player sees, and what it does now.
struct KeyInForce {
  std::string name;  // "Z", "Left Shift", "Alt+Return"
  KeyTarget target;
  bool bound = false;  // by a binding (the player's or the host's), not by the layout
};

template <class Keys>
class HostKeyboard {
 public:
  using Place = typename Keys::Place;
  using Label = typename Keys::Label;

  // By label, with the host's defaults only.
  HostKeyboard() {
    for (const KeyBinding& b : defaultKeyBindings()) bind(b, nullptr);
  }
  // The host's defaults, then `bindings`, each replacing what an earlier one bound the same
  // key to. A binding naming no key the host knows is left out with a warning; one that
  // leaves a host action without a key warns.
  HostKeyboard(KeyLayout layout, const std::vector<KeyBinding>& bindings, std::vector<SettingsWarning>& warnings)
      : layout_(layout) {
    for (const KeyBinding& b : defaultKeyBindings()) bind(b, nullptr);
    std::vector<std::pair<const KeyBinding*, HostAction>> taken;  // the host's keys given to the game
    for (const KeyBinding& b : bindings) {
      if (const std::optional<HostAction> lost = bind(b, &warnings)) taken.emplace_back(&b, *lost);
    }
    // Say so when no key is left for what the host's key did.
    for (const auto& [b, lost] : taken) {
      const HostAction action = lost;
      if (std::any_of(bound_.begin(), bound_.end(), [&](const Bound& o) { return o.target.action == action; })) {
        continue;
      }
      warnings.push_back({b->line, b->where + quotedValue(b->hostKey) + " was the host's key for " +
                                       std::string(hostActionName(action)) + " (" +
                                       std::string(hostActionDescription(action)) +
                                       "); no key does that now (bind one, as in \"F11\" = \"" +
                                       std::string(hostActionName(action)) + "\")"});
    }
  }

  // A key pressed at `place`, typing `label` (nullopt if the host does not know), with Alt
  // held or not.
  KeyUse press(const Place& place, std::optional<Label> label, bool alt) {
    for (const auto& [heldPlace, target] : held_) {
      if (heldPlace == place) return {target, true};
    }
    const KeyTarget target = map(place, label, alt);
    held_.emplace_back(place, target);
    return {target, false};
  }
  KeyUse release(const Place& place, std::optional<Label> label, bool alt) {
    const auto held = std::find_if(held_.begin(), held_.end(), [&](const auto& h) { return h.first == place; });
    if (held == held_.end()) return {map(place, label, alt), false};
    const KeyTarget target = held->second;
    held_.erase(held);
    return {target, false};
  }
  // What every key held does, let go of (the focus went away, the settings change).
  std::vector<KeyTarget> releaseAll() {
    std::vector<KeyTarget> out;
    for (const auto& [place, target] : held_) out.push_back(target);
    held_.clear();
    return out;
  }

  // Every key the host knows and what it does now, and the keys bound with Alt: for the
  // controls shown to the player.
  std::vector<KeyInForce> keysInForce() const {
    std::vector<KeyInForce> out;
    for (const Place& place : Keys::places()) {
      const std::optional<Label> label = Keys::labelAt(place);
      const Resolved r = resolve(place, label, false);
      out.push_back({Keys::nameOf(place, r.byLabel ? label : std::nullopt), r.target, r.bound});
    }
    for (const Bound& b : bound_) {
      if (!b.alt) continue;
      const std::optional<Place> place = b.place ? b.place : placeOfLabel(*b.label);
      if (place) out.push_back({std::string(AltPrefix) + Keys::nameOf(*place, b.label), b.target, true});
    }
    return out;
  }

  KeyLayout layout() const { return layout_; }

 private:
  // A binding's key: by its label or by its place, and whether Alt is held with it.
  struct Bound {
    std::optional<Label> label;
    std::optional<Place> place;
    bool alt = false;
    KeyTarget target;
    bool byDefault = false;
    bool same(const Bound& o) const { return label == o.label && place == o.place && alt == o.alt; }
  };

  // `warnings` is null for the host's defaults, which every host knows. Returns the host
  // action of a default binding the new one replaced with something else.
  std::optional<HostAction> bind(const KeyBinding& b, std::vector<SettingsWarning>* warnings) {
    std::string_view name = b.hostKey;
    Bound entry;
    entry.alt = name.size() > AltPrefix.size() && name.substr(0, AltPrefix.size()) == AltPrefix;
    if (entry.alt) name.remove_prefix(AltPrefix.size());
    if (layout_ == KeyLayout::Label) entry.label = Keys::labelNamed(name);
    if (!entry.label) entry.place = Keys::placeNamed(name);
    if (!entry.label && !entry.place) {
      if (warnings != nullptr) {
        warnings->push_back({b.line, b.where + "no key is named " + quotedValue(b.hostKey) + " " +
                                         std::string(Keys::NameHint) + "; left out"});
      }
      return std::nullopt;
    }
    entry.target = b.action ? KeyTarget{std::nullopt, b.action}
                            : KeyTarget{b.pcKey.make == 0 ? std::nullopt : std::optional(b.pcKey), std::nullopt};
    entry.byDefault = warnings == nullptr;
    const auto old = std::find_if(bound_.begin(), bound_.end(), [&](const Bound& o) { return o.same(entry); });
    if (old == bound_.end()) {
      bound_.push_back(entry);
      return std::nullopt;
    }
    const std::optional<HostAction> lost = old->byDefault ? old->target.action : std::nullopt;
    *old = entry;
    if (lost && entry.target.action != lost) return lost;
    return std::nullopt;
  }

  struct Resolved {
    KeyTarget target;
    bool bound = false;
    bool byLabel = false;  // the key's label decided, not its place
  };

  KeyTarget map(const Place& place, std::optional<Label> label, bool alt) const {
    return resolve(place, label, alt).target;
  }

  Resolved resolve(const Place& place, std::optional<Label> label, bool alt) const {
    for (const bool withAlt : {true, false}) {
      if (withAlt && !alt) continue;
      for (const Bound& b : bound_) {
        if (b.alt == withAlt && b.label && label && *b.label == *label) return {b.target, true, true};
      }
      for (const Bound& b : bound_) {
        if (b.alt == withAlt && b.place && *b.place == place) return {b.target, true};
      }
    }
    if (layout_ == KeyLayout::Label && label) {
      if (const std::optional<KeyCode> pc = Keys::keyTyping(*label)) return {{pc, std::nullopt}, false, true};
    }
    return {{Keys::keyAt(place), std::nullopt}};
  }

  std::optional<Place> placeOfLabel(Label label) const {
    for (const Place& place : Keys::places()) {
      if (Keys::labelAt(place) == label) return place;
    }
    return std::nullopt;
  }

  KeyLayout layout_ = KeyLayout::Label;
  std::vector<Bound> bound_;
  std::vector<std::pair<Place, KeyTarget>> held_;
};

}  // namespace isles
