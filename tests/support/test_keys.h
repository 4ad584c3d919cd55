// SPDX-License-Identifier: MIT
// A keyboard of the tests' own for the shared keyboard (host/common/host_keyboard.h), as a
// host gives one: German-like, the keys in the places of the US Y and Z labelled Z and Y.
// A key's place is the script name of the US key there.
#pragma once

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/host_keyboard.h"
#include "host/common/key_codes.h"

namespace isles {

// What a key did, for a failure's message.
inline void PrintTo(const KeyTarget& t, std::ostream* out) {
  if (t.pcKey) *out << "sends " << keyName(*t.pcKey).value_or("?");
  if (t.action) *out << "does " << hostActionName(*t.action);
  if (!t.pcKey && !t.action) *out << "nothing";
}

}  // namespace isles

namespace isles::test {

struct TestKeys {
  using Place = std::string;  // the script name of the US key in that place
  using Label = char;
  static constexpr std::string_view NameHint = "(the test's names)";
  static std::optional<Label> labelNamed(std::string_view name) {
    if (name.size() != 1 || !std::isgraph(static_cast<unsigned char>(name[0]))) return std::nullopt;
    return static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  }
  static std::optional<Place> placeNamed(std::string_view name) {
    if (name == "Return") return "Enter";
    if (name == "Keypad Enter") return "KPEnter";
    if (!keyByName(name)) return std::nullopt;
    return std::string(*keyName(*keyByName(name)));
  }
  static std::optional<KeyCode> keyAt(const Place& place) { return keyByName(place); }
  static std::optional<KeyCode> keyTyping(Label label) {
    const std::optional<TypedKey> typed = keyForCharacter(label);
    if (!typed) return std::nullopt;
    return typed->key;
  }
  static std::vector<Place> places() {
    return {"Esc", "Backspace", "Q",  "I",  "P",  "S",  "K",   "L",   "Y",  "Z",    "N",    "Enter", "Space",
            "F1",  "F5",        "F6", "F7", "F8", "F9", "F12", "KP8", "Up", "Down", "Left", "Right"};
  }
  static std::optional<Label> labelAt(const Place& place) {
    if (place == "Y") return 'z';
    if (place == "Z") return 'y';
    if (place.size() == 1) return static_cast<char>(std::tolower(static_cast<unsigned char>(place[0])));
    return std::nullopt;
  }
  // As the window names keys: by what they type in the layout, whichever decides.
  static std::string nameOf(const Place& place, std::optional<Label> label) {
    if (!label) label = labelAt(place);
    if (label) return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(*label))));
    return place;
  }
};

using TestKeyboard = HostKeyboard<TestKeys>;

}  // namespace isles::test
