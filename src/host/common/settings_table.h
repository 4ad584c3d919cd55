// SPDX-License-Identifier: MIT
// Every setting of the settings file, one row each: the reader takes the file by these
// rows, and the commented default files (the window's isles.toml and the page's copy) are
// written from them. A new setting is a new row, a field of Settings, and where the host
// uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/live_host.h"

namespace isles {

// What a settings file sets; what it leaves out stays unset.
struct Settings {
  std::optional<int> scale;
  std::optional<bool> fullscreen;
  std::optional<bool> integerScaling;
  std::optional<bool> pauseWhenUnfocused;
  std::optional<PictureFilter> filter;
  std::optional<Renderer> renderer;
  std::optional<KeyLayout> keyLayout;
  std::vector<KeyBinding> keyBindings;
  std::vector<KeyBinding> controllerBindings;  // a binding to nothing unbinds the control
};

enum class SettingKind : uint8_t { Number, Flag, Choice };

// The hosts that use a setting: the window, the page, or both.
enum class SettingHosts : uint8_t { Window = 1, Page = 2, Both = 3 };
constexpr bool usedBy(SettingHosts row, SettingHosts host) {
  return (static_cast<uint8_t>(row) & static_cast<uint8_t>(host)) != 0;
}

struct SettingRow {
  std::string_view section;  // the table: "window", "keyboard"
  std::string_view key;
  SettingKind kind;
  int min = 0, max = 0;                       // a number's range
  std::span<const std::string_view> choices;  // a choice's words, in the order of its enum
  std::string_view defaultValue;              // as the file writes it: 3, false, "label"
  std::string_view help;                      // the comment beside it; '\n' starts another line
  std::string_view pageHelp;                  // the page's comment, where it is not the same
  SettingHosts hosts = SettingHosts::Both;
  // Puts a value the row allows into the settings: the number, 0 or 1 for a flag, the
  // index into `choices` for a choice.
  void (*set)(Settings&, int) = nullptr;
};

std::span<const SettingRow> settingRows();
// The row of section.key, or null.
const SettingRow* findSetting(std::string_view section, std::string_view key);
// The keys of a section, for a warning: "scale, fullscreen, ...".
std::string settingKeys(std::string_view section);
// The words a choice may be, for a warning: "\"sharp\", \"nearest\" or \"crt\"".
std::string choiceWords(const SettingRow& row);

// The tables of a settings file besides those of the rows: the bindings.
inline constexpr std::string_view KeysSection = "keys";
inline constexpr std::string_view ControllerSection = "controller";

// The commented settings file of a host: every setting it uses, at its default, and the
// default bindings of the keys and the controller.
std::string settingsFileText(SettingHosts host);

}  // namespace isles
