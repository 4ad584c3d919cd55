// SPDX-License-Identifier: MIT
// The player's settings for the window (isles.toml in the config folder, or the file of
// --config): window size and mode, the keyboard's layout and bindings, the controller's
// bindings. A bad file never stops the game: each bad line is named in one warning and
// the default stands for it.
#pragma once

#include <filesystem>
#include <optional>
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
  std::optional<KeyLayout> keyLayout;
  std::vector<KeyBinding> keyBindings;
  std::vector<KeyBinding> controllerBindings;  // a key of make code 0 unbinds the control
};

struct SettingsFile {
  Settings settings;
  std::vector<std::string> warnings;  // one line each, "isles: FILE:LINE: ..."
};

// A settings file larger than this is not read (a real one is a few hundred bytes).
inline constexpr size_t SettingsFileLimit = 64 * 1024;

// The settings in `text`; `name` is the file's name for the warnings.
SettingsFile parseSettings(std::string_view text, const std::filesystem::path& name);
// The settings in a file: none, and no warning, when it does not exist; a warning when it
// cannot be read or is not a plain file.
SettingsFile readSettings(const std::filesystem::path& file);

// The file written on the first run: every setting, commented, at its default.
std::string defaultSettingsText();
// Its [keyboard] and [controller] sections, which the browser's settings share.
std::string keyboardSettingsSection();
std::string controllerSettingsSection();
// Writes it if there is no file of that name yet (making its folder); false if it could
// not be written.
bool writeDefaultSettings(const std::filesystem::path& file);

}  // namespace isles
