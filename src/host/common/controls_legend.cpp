// SPDX-License-Identifier: MIT
#include "host/common/controls_legend.h"

#include <algorithm>
#include <array>

#include "host/common/controller_map.h"
#include "host/common/game_controls.h"

namespace isles {

namespace {

void addOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// The keys that send `pc`: those of the layout first, then those bound to it, then those
// bound to a key the game takes as the same (a binding to the keypad's 8 walks up as the
// cursor's Up does). A key of the keypad left as it is is not listed with the cursor block's.
std::vector<std::string> keysSending(const std::vector<KeyInForce>& keys, KeyCode pc) {
  std::vector<std::string> out;
  for (const bool bound : {false, true}) {
    for (const KeyInForce& k : keys) {
      if (k.bound == bound && k.target.pcKey == pc) addOnce(out, k.name);
    }
  }
  for (const KeyInForce& k : keys) {
    if (k.bound && k.target.pcKey && k.target.pcKey->make == pc.make) addOnce(out, k.name);
  }
  return out;
}

std::vector<std::string> controlsSending(const std::vector<std::pair<std::string, KeyTarget>>& controls, KeyCode pc) {
  std::vector<std::string> out;
  for (const auto& [control, target] : controls) {
    if (target.pcKey && target.pcKey->make == pc.make) addOnce(out, controlLabel(control));
  }
  return out;
}

// The walk: the keys of its four directions taken in turn (the first of each, then the
// second, ...), and a D-pad or a stick whose four directions all walk named once.
ControlsRow walkRow(const GameControl& walk, const std::vector<KeyInForce>& keys,
                    const std::vector<std::pair<std::string, KeyTarget>>& controls) {
  std::array<std::vector<std::string>, 4> byDirection;
  for (size_t d = 0; d < 4; ++d) byDirection[d] = keysSending(keys, *keyByName(walk.keys[d]));
  std::vector<std::string> names;
  for (size_t i = 0;; ++i) {
    bool any = false;
    for (const std::vector<std::string>& direction : byDirection) {
      if (i < direction.size()) {
        addOnce(names, direction[i]);
        any = true;
      }
    }
    if (!any) break;
  }

  constexpr std::array<std::string_view, 4> Directions{"up", "down", "left", "right"};
  std::vector<std::string> pads;
  std::vector<std::string> wholes;  // the controls taken whole: "dp", "leftstick"
  for (const std::string_view pad :
       {std::string_view("dp"), std::string_view("leftstick"), std::string_view("rightstick")}) {
    bool whole = true;
    for (size_t d = 0; d < 4 && whole; ++d) {
      const std::string control = std::string(pad) + std::string(Directions[d]);
      const auto bound =
          std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.first == control; });
      whole =
          bound != controls.end() && bound->second.pcKey && bound->second.pcKey->make == keyByName(walk.keys[d])->make;
    }
    if (!whole) continue;
    wholes.emplace_back(pad);
    pads.push_back(pad == "dp" ? "D-pad" : pad == "leftstick" ? "left stick" : "right stick");
  }
  for (size_t d = 0; d < 4; ++d) {
    for (const std::pair<std::string, KeyTarget>& bound : controls) {
      const std::string& control = bound.first;
      const bool inWhole = std::any_of(wholes.begin(), wholes.end(),
                                       [&](const std::string& w) { return control == w + std::string(Directions[d]); });
      if (!inWhole && bound.second.pcKey && bound.second.pcKey->make == keyByName(walk.keys[d])->make) {
        addOnce(pads, controlLabel(control));
      }
    }
  }
  return {std::string(walk.what), joined(names), joined(pads)};
}

}  // namespace

ControlsPanel controlsLegend(const std::vector<KeyInForce>& keys,
                             const std::vector<std::pair<std::string, KeyTarget>>& controls,
                             std::span<const HostAction> offered) {
  ControlsPanel panel;
  for (const GameControl& c : gameControls()) {
    if (!c.keys[1].empty()) {
      panel.game.push_back(walkRow(c, keys, controls));
      continue;
    }
    const KeyCode pc = *keyByName(c.keys[0]);
    panel.game.push_back({std::string(c.what), joined(keysSending(keys, pc)), joined(controlsSending(controls, pc))});
  }
  // The name at the start is typed with the letters; Backspace and Enter, wherever they are.
  std::vector<std::string> nameKeys;
  for (const char* k : {"Backspace", "Enter"}) {
    for (const std::string& n : keysSending(keys, *keyByName(k))) addOnce(nameKeys, n);
  }
  panel.game.push_back({std::string(NameEntryRow), joined(nameKeys), std::string(NameEntryControls)});

  for (const HostAction a : offered) {
    std::vector<std::string> names, pads;
    for (const KeyInForce& k : keys) {
      if (k.target.action == a) addOnce(names, k.name);
    }
    for (const auto& [control, target] : controls) {
      if (target.action == a) addOnce(pads, controlLabel(control));
    }
    panel.host.push_back({std::string(hostActionDescription(a)), joined(names), joined(pads)});
  }
  return panel;
}

}  // namespace isles
