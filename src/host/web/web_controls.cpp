// SPDX-License-Identifier: MIT
#include "host/web/web_controls.h"

#include <nlohmann/json.hpp>

#include "host/common/game_controls.h"
#include "host/common/key_codes.h"

namespace isles {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

std::string webControlsJson(const ControlsPanel& panel, KeyLayout layout, std::span<const HostAction> offered) {
  const auto rows = [](const std::vector<ControlsRow>& list) {
    Json out = Json::array();
    for (const ControlsRow& r : list)
      out.push_back({{"action", r.action}, {"keys", r.keys}, {"controller", r.controller}});
    return out;
  };
  // What a key can be bound to in the form: each key of the game's controls, Enter, which
  // ends the name, and what the page does itself.
  Json bindable = Json::array();
  for (const GameControl& c : gameControls()) {
    for (const std::string_view k : c.keys) {
      if (k.empty()) continue;
      const std::string what = c.keys[1].empty() ? std::string(c.what) : gameMeaning(*keyByName(k));
      bindable.push_back({{"action", what}, {"key", k}});
    }
  }
  bindable.push_back({{"action", "end the name"}, {"key", "Enter"}});
  for (const HostAction a : offered)
    bindable.push_back({{"action", hostActionDescription(a)}, {"key", hostActionName(a)}});
  return Json{{"layout", layout == KeyLayout::Label ? "label" : "position"},
              {"game", rows(panel.game)},
              {"host", rows(panel.host)},
              {"bindable", bindable}}
      .dump();
}

}  // namespace isles
