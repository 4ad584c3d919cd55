// SPDX-License-Identifier: MIT
// What a run in the window takes from the player's own folders: where the game is saved,
// the settings file merged with the command line, the remembered window, where
// screenshots go. Headless runs take none of it: they save in the current directory (or
// the --save-dir) and play by their options alone, the same on every machine.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/common/live_host.h"
#include "host/native/user_dirs.h"

namespace isles {

// The window options given on the command line, each unset when not given.
struct WindowChoices {
  std::optional<int> scale;
  bool fullscreen = false;
  bool integerScaling = false;
  std::optional<PictureFilter> filter;
  std::optional<Renderer> renderer;
  std::optional<std::filesystem::path> settings;  // --config FILE
};

struct PlayerFiles {
  std::filesystem::path saveDirectory;
  bool makeSaveDirectory = false;  // made by the first save
  WindowOptions window;
  // Remembers the window's place; the warning, once, when it cannot.
  std::function<std::optional<std::string>(const WindowPlace&)> remember;
  // Where a setting changed since the window was remembered, the window as it opens now
  // and the settings it now comes from are remembered as soon as the window is up; the
  // warning when they cannot be.
  std::function<std::optional<std::string>()> rememberStart;
  // Writes the commented settings file of a first run, if there is none; the warning when
  // it cannot.
  std::function<std::optional<std::string>()> firstRun;
  bool firstTime = false;             // the player's settings file is not there yet
  std::vector<std::string> warnings;  // one line each, for standard error
};

// For a run in the window. The command line comes first, then the remembered window, then
// the settings file, then the defaults; but a setting changed since the window was
// remembered wins over the memory. A settings file is written, commented, on the first run
// (unless --config names one). A config folder that cannot be read is named in one warning,
// and the game plays without the files in it.
PlayerFiles windowPlayerFiles(const WindowChoices& choices, const std::optional<std::filesystem::path>& saveDir,
                              const Environment& environment);

}  // namespace isles
