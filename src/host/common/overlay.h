// SPDX-License-Identifier: MIT
// What a host shows over the game's picture: the controls (F1), short messages, the save
// state slot. The host draws it after the picture is scaled, never into the game's video
// memory, so no dump, trace or screenshot of the game ever holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace isles {

// A small picture of the host's (a save state's thumbnail), 0xAARRGGBB, row by row.
struct OverlayImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
  friend bool operator==(const OverlayImage&, const OverlayImage&) = default;
};

// One line of the controls: what it does, the keys that do it now (after the player's
// bindings and layout), and the controller's controls.
struct ControlsRow {
  std::string action;
  std::string keys;
  std::string controller;
  friend bool operator==(const ControlsRow&, const ControlsRow&) = default;
};

struct ControlsPanel {
  std::vector<ControlsRow> game;  // the game's own keys: walk, act, inventory, save, ...
  std::vector<ControlsRow> host;  // the host's: the controls, fullscreen, screenshot, save states, ...
  friend bool operator==(const ControlsPanel&, const ControlsPanel&) = default;
};

// The save state slot chosen, as F5 to F9 show it.
struct SlotView {
  int slot = 1;            // 1 to 9
  bool filled = false;     // a state is kept there
  std::string savedAt;     // when, for the player ("2026-12-21 18:04"); empty when not filled
  OverlayImage thumbnail;  // empty when not filled
  std::string note;        // one line beside it ("saved", "loaded", "empty", a refusal)
  friend bool operator==(const SlotView&, const SlotView&) = default;
};

struct Overlay {
  std::vector<std::string> messages;  // shown now, oldest first; one line each
  std::optional<ControlsPanel> controls;
  std::optional<SlotView> slot;
  bool empty() const { return messages.empty() && !controls && !slot; }
  friend bool operator==(const Overlay&, const Overlay&) = default;
};

}  // namespace isles
