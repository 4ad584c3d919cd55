// SPDX-License-Identifier: MIT
// Where a player's own files go, as the XDG base directory rules put them: the saved
// game in the data folder, the settings in the config folder, the remembered window in
// the state folder, screenshots in the pictures folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace isles {

// Reads an environment variable; the tests give their own.
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment processEnvironment();

struct UserDirs {
  std::filesystem::path data;      // $XDG_DATA_HOME/isles, ~/.local/share/isles
  std::filesystem::path config;    // $XDG_CONFIG_HOME/isles, ~/.config/isles
  std::filesystem::path state;     // $XDG_STATE_HOME/isles, ~/.local/state/isles
  std::filesystem::path pictures;  // $XDG_PICTURES_DIR/Isles, else the data folder
};

// The folders for the player; none is made here. Nullopt when there is no home folder to
// put them in (no HOME and no XDG variables).
std::optional<UserDirs> userDirs(const Environment& environment);

}  // namespace isles
