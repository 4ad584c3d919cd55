// SPDX-License-Identifier: MIT
#include "host/common/game_controls.h"

namespace isles {

namespace {

// Describes the game's keys in one table and finds a key's entry in it. The order here is the
// order of the rows shown. Only the walk fills keys[1], and that is how gameMeaning and
// controlsLegend tell it from the entries with one key.
constexpr auto Controls = std::to_array<GameControl>({
    {"walk, sail; move in menus", "walk (or sail); in menus, move the highlight", {"Up", "Down", "Left", "Right"}},
    {"act, confirm, close a message", "act: push, open, talk, board, swing; confirm; close", {"Space"}},
    {"the inventory", "open and close the inventory", {"I"}},
    {"save the game", "save the game (on the world map)", {"S"}},
    {"load the saved game", "load the saved game", {"L"}},
    {"pause", "pause; again to go on", {"P"}},
    {"a battle", "a battle (on the world map or in a dungeon)", {"K"}},
    {"quit", "quit (asks first)", {"Esc"}},
    {"yes", "yes, when let go", {"Z"}},
    {"no", "no, when let go", {"N"}},
});

}  // namespace

std::span<const GameControl> gameControls() { return Controls; }

// The pointer is into the static table, so it stays valid.
const GameControl* gameControlOf(KeyCode key) {
  for (const GameControl& c : Controls) {
    for (const std::string_view name : c.keys) {
      // Entries with one key leave three names empty; these are skipped before the lookup.
      const std::optional<KeyCode> k = name.empty() ? std::nullopt : keyByName(name);
      if (k && k->make == key.make) return &c;
    }
  }
  return nullptr;
}

std::string gameMeaning(KeyCode key) {
  const GameControl* const c = gameControlOf(key);
  if (c == nullptr) return "";
  if (c->keys[1].empty()) return std::string(c->help);
  constexpr std::array<std::string_view, 4> Directions{"up", "down", "left", "right"};
  for (size_t i = 0; i < c->keys.size(); ++i) {
    // The index serves both arrays: "Left" is keys[2], so it gives "walk left". Their orders must
    // agree.
    if (keyByName(c->keys[i])->make == key.make) return "walk " + std::string(Directions[i]);
  }
  return std::string(c->help);
}

}  // namespace isles
