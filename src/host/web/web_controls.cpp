// SPDX-License-Identifier: MIT
#include "host/web/web_controls.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "host/common/controller_map.h"
#include "host/web/dom_keys.h"

namespace isles {

namespace {

using Json = nlohmann::ordered_json;

// A PC key the game reads, where it sits on a US keyboard, and what it does.
struct GameKey {
  std::string_view pcName;
  std::string_view code;
  std::string_view what;
};

// clang-format off
constexpr auto GameKeys = std::to_array<GameKey>({
    {"Up", "ArrowUp", "walk up"},       {"Down", "ArrowDown", "walk down"},
    {"Left", "ArrowLeft", "walk left"}, {"Right", "ArrowRight", "walk right"},
    {"Space", "Space", "act: push, open, talk, board; confirm; close a message"},
    {"I", "KeyI", "the inventory"},     {"S", "KeyS", "save the game"},
    {"L", "KeyL", "load the saved game"}, {"P", "KeyP", "pause"},
    {"K", "KeyK", "a battle"},          {"Esc", "Escape", "quit (asks first)"},
    {"Z", "KeyZ", "yes"},               {"N", "KeyN", "no"},
    {"Enter", "Enter", "end the name"},
});
// clang-format on

// A row of the legend: what it says, and the PC keys that do it.
struct Row {
  std::string_view action;
  std::vector<std::string_view> pcNames;
};

const std::vector<Row>& gameRows() {
  static const std::vector<Row> rows{
      {"walk, sail; choose in menus", {"Up", "Down", "Left", "Right"}},
      {"act, confirm, close a message", {"Space"}},
      {"inventory", {"I"}},
      {"save the game", {"S"}},
      {"load the saved game", {"L"}},
      {"pause", {"P"}},
      {"battle", {"K"}},
      {"quit", {"Esc"}},
      {"yes, no", {"Z", "N"}},
      {"end your name", {"Enter"}},
  };
  return rows;
}

const GameKey& gameKey(std::string_view pcName) {
  return *std::find_if(GameKeys.begin(), GameKeys.end(), [&](const GameKey& k) { return k.pcName == pcName; });
}

bool isLetterOrDigit(std::string_view name) {
  return name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])) != 0;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A binding's key as the page's keyboard takes it: its character by label, else its code.
std::string keyName(KeyLayout layout, std::string_view hostKey) {
  if (layout == KeyLayout::Label && hostKey.size() == 1) return upper(hostKey);
  if (const std::optional<std::string_view> code = domCodeForName(hostKey)) return std::string(*code);
  return std::string(hostKey);
}

// The keys that send `pc`: those bound to it, then its own key unless a binding took that
// over for something else.
std::vector<std::string> keysFor(std::string_view pcName, KeyLayout layout, const std::vector<KeyBinding>& keys) {
  const KeyCode pc = *keyByName(pcName);
  const GameKey& own = gameKey(pcName);
  const std::string ownName =
      layout == KeyLayout::Label && isLetterOrDigit(pcName) ? std::string(pcName) : std::string(own.code);
  std::vector<std::string> out;
  bool ownTaken = false;
  for (const KeyBinding& b : keys) {
    if (b.action) continue;
    const std::string name = keyName(layout, b.hostKey);
    if (b.pcKey == pc) {
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    } else if (name == ownName) {
      ownTaken = true;
    }
  }
  if (!ownTaken && std::find(out.begin(), out.end(), ownName) == out.end()) out.insert(out.begin(), ownName);
  return out;
}

std::string controlName(std::string_view control) {
  static const std::map<std::string_view, std::string_view> names{
      {"a", "A"},
      {"b", "B"},
      {"x", "X"},
      {"y", "Y"},
      {"back", "Back"},
      {"guide", "Guide"},
      {"start", "Start"},
      {"leftstick", "left stick pressed"},
      {"rightstick", "right stick pressed"},
      {"leftshoulder", "left shoulder"},
      {"rightshoulder", "right shoulder"},
      {"lefttrigger", "left trigger"},
      {"righttrigger", "right trigger"},
  };
  const auto named = names.find(control);
  if (named != names.end()) return std::string(named->second);
  for (const auto& [prefix, shown] : {std::pair<std::string_view, std::string_view>{"dp", "D-pad "},
                                      {"leftstick", "left stick "},
                                      {"rightstick", "right stick "}}) {
    if (control.substr(0, prefix.size()) == prefix)
      return std::string(shown) + std::string(control.substr(prefix.size()));
  }
  return std::string(control);
}

// The controls that send `pc`, the defaults replaced control by control.
std::vector<std::string> controlsFor(std::string_view pcName,
                                     const std::map<std::string, std::optional<KeyCode>>& bound) {
  const KeyCode pc = *keyByName(pcName);
  std::vector<std::string> out;
  for (const std::string& control : controlNames()) {
    const auto b = bound.find(control);
    if (b != bound.end() && b->second == pc) out.push_back(control);
  }
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// The controls for the player; the four ways of a D-pad or stick, when all of them are
// there (walking as they point), as one name.
std::vector<std::string> shownControls(const std::vector<std::string>& controls) {
  std::vector<std::string> shown;
  std::vector<std::string> grouped;
  for (const auto& [prefix, name] : {std::pair<std::string_view, std::string_view>{"dp", "D-pad"},
                                     {"leftstick", "left stick"},
                                     {"rightstick", "right stick"}}) {
    const std::array<std::string, 4> ways{std::string(prefix) + "up", std::string(prefix) + "down",
                                          std::string(prefix) + "left", std::string(prefix) + "right"};
    const auto has = [&](const std::string& w) {
      return std::find(controls.begin(), controls.end(), w) != controls.end();
    };
    if (!std::all_of(ways.begin(), ways.end(), has)) continue;
    shown.emplace_back(name);
    grouped.insert(grouped.end(), ways.begin(), ways.end());
  }
  for (const std::string& c : controls) {
    if (std::find(grouped.begin(), grouped.end(), c) == grouped.end()) shown.push_back(controlName(c));
  }
  return shown;
}

}  // namespace

ControlsPanel webControls(KeyLayout layout, const std::vector<KeyBinding>& keys,
                          const std::vector<KeyBinding>& controller) {
  std::map<std::string, std::optional<KeyCode>> bound;
  for (const KeyBinding& b : defaultControllerBindings()) bound[b.hostKey] = b.pcKey;
  for (const KeyBinding& b : controller) {
    bound[b.hostKey] = b.action || b.pcKey.make == 0 ? std::nullopt : std::optional<KeyCode>(b.pcKey);
  }

  ControlsPanel panel;
  for (const Row& row : gameRows()) {
    std::vector<std::string> keyNames, controls;
    for (const std::string_view pc : row.pcNames) {
      for (std::string& k : keysFor(pc, layout, keys)) keyNames.push_back(std::move(k));
      for (std::string& c : controlsFor(pc, bound)) controls.push_back(std::move(c));
    }
    panel.game.push_back({std::string(row.action), joined(keyNames), joined(shownControls(controls))});
  }
  panel.host.push_back({"show or hide these keys", "F1", ""});
  panel.host.push_back({"fullscreen", "Alt+Enter", ""});
  return panel;
}

std::string webControlsJson(const ControlsPanel& panel) {
  const auto rows = [](const std::vector<ControlsRow>& list) {
    Json out = Json::array();
    for (const ControlsRow& r : list)
      out.push_back({{"action", r.action}, {"keys", r.keys}, {"controller", r.controller}});
    return out;
  };
  Json bindable = Json::array();
  for (const GameKey& k : GameKeys) bindable.push_back({{"action", k.what}, {"key", k.pcName}});
  return Json{{"game", rows(panel.game)}, {"host", rows(panel.host)}, {"bindable", bindable}}.dump();
}

}  // namespace isles
