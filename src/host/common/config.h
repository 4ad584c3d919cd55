// SPDX-License-Identifier: MIT
// The player's settings for the window (isles.toml in the config folder, or the file of
// --config): window size and mode, the keyboard's layout and bindings, the controller's
// bindings (the rows of host/common/settings_table.h). A bad file never stops the game:
// each bad line is named in one warning and the default stands for it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/live_host.h"
#include "host/common/settings_table.h"

namespace isles {

struct SettingsFile {
  Settings settings;
  std::vector<SettingsWarning> warnings;  // in line order, one line each: "isles: FILE:LINE: ..."
};

// At most this many warnings are shown; a line says how many more there were.
inline constexpr size_t MaxWarningsShown = 20;

// The lines to show for `warnings` (the file's and a host's own about its bindings): in
// line order (those about the file as a whole first), at most MaxWarningsShown of them, then
// "isles: and N more warnings about the settings".
std::vector<std::string> warningLines(std::vector<SettingsWarning> warnings);

// A settings file larger than this is not read (a real one is a few hundred bytes).
inline constexpr size_t SettingsFileLimit = 64 * 1024;

// The settings in `text`; `name` is the file's name for the warnings.
SettingsFile parseSettings(std::string_view text, const std::filesystem::path& name);
// The settings in a file: none, and no warning, when it does not exist; a warning when it
// cannot be read or is not a plain file.
SettingsFile readSettings(const std::filesystem::path& file);

// The file written on the first run: every setting, commented, at its default.
std::string defaultSettingsText();
// Writes it if there is no file of that name yet (making its folder); false if it could
// not be written.
bool writeDefaultSettings(const std::filesystem::path& file);

}  // namespace isles
