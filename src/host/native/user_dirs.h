// SPDX-License-Identifier: MIT
// Where a player's own files go, as the XDG base directory rules put them: the saved
// game in the data folder, the settings in the config folder, the remembered window in
// the state folder, screenshots in the pictures folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace isles {

// Reads an environment variable; the tests give their own.
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment processEnvironment();

struct UserDirs {
  std::filesystem::path data;    // $XDG_DATA_HOME/isles, ~/.local/share/isles
  std::filesystem::path config;  // $XDG_CONFIG_HOME/isles, ~/.config/isles
  std::filesystem::path state;   // $XDG_STATE_HOME/isles, ~/.local/state/isles
  // $XDG_PICTURES_DIR/Isles, from the environment or user-dirs.dirs; without either
  // ~/Pictures/Isles where ~/Pictures exists, else the data folder.
  std::filesystem::path pictures;
  // One line each: a variable left out because it cannot name a folder (a path longer than
  // the system takes), as a relative one is; a user-dirs.dirs that cannot be read.
  std::vector<std::string> warnings;
};

// The folders for the player; none is made here. Nullopt when there is no home folder to
// put them in (no HOME and no XDG variables).
std::optional<UserDirs> userDirs(const Environment& environment);

// What user-dirs.dirs (the file xdg-user-dirs keeps, read by the shell) sets `name` to, as
// sh would read it: the last assignment wins, $HOME and ${HOME} are `home`, quotes and
// backslashes as the shell takes them, lines indented or ending in CR alike. A line the
// shell would do more with (another variable, a command) is left out. Nullopt when no
// line sets it.
std::optional<std::string> userDirsValue(std::string_view text, std::string_view name, const std::string& home);

// Whether the system could take `path` as a file's name: false when it, or one of its
// parts, is longer than a name may be.
bool usablePath(const std::filesystem::path& path);

}  // namespace isles
