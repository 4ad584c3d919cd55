// SPDX-License-Identifier: MIT
#include "host/native/player_files.h"

#include <cstring>
#include <memory>

#include "base/quote.h"
#include "host/common/config.h"
#include "host/common/window_place.h"

namespace isles {

namespace {

// Why the files in `folder` cannot be looked at (a folder nobody may enter, a file in the
// place of a folder, a loop of links): empty when they can, or when the folder is not there
// yet. Asked of a file in it, which is what every use of the folder does.
std::string folderProblem(const std::filesystem::path& folder) {
  std::error_code ec;
  (void)std::filesystem::symlink_status(folder / "isles.toml", ec);
  if (!ec || ec == std::errc::no_such_file_or_directory) return "";
  return ec.message();
}

}  // namespace

PlayerFiles windowPlayerFiles(const WindowChoices& choices, const std::optional<std::filesystem::path>& saveDir,
                              const Environment& environment) {
  PlayerFiles files;
  std::optional<UserDirs> dirs = userDirs(environment);
  if (dirs) {
    for (std::string& w : dirs->warnings) files.warnings.push_back(std::move(w));
  }
  if (!dirs && !saveDir) {
    files.warnings.push_back(
        "isles: no home folder is known (HOME is not set); the game is saved in the current folder");
  }
  if (saveDir) {
    files.saveDirectory = *saveDir;
  } else if (dirs) {
    files.saveDirectory = dirs->data;
    files.makeSaveDirectory = true;
  } else {
    std::error_code ec;
    files.saveDirectory = std::filesystem::current_path(ec);
    if (ec) files.saveDirectory = ".";
  }

  // The config folder: the settings and the controller mappings, unless it cannot be read.
  bool configUsable = dirs.has_value();
  if (dirs) {
    if (const std::string problem = folderProblem(dirs->config); !problem.empty()) {
      files.warnings.push_back("isles: the config folder " + quotedPath(dirs->config) + " cannot be read (" + problem +
                               "); the game plays without the files in it");
      configUsable = false;
    }
  }

  // The settings: the file named, or the player's own, written with every setting
  // commented the first time.
  Settings settings;
  std::optional<std::filesystem::path> settingsFile = choices.settings;
  if (!settingsFile && configUsable) {
    settingsFile = dirs->config / "isles.toml";
    // Not there yet (and not for want of reading its folder): the player's first run.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(*settingsFile, ec);
    files.firstTime = status.type() == std::filesystem::file_type::not_found;
    // Written once a window is up: a run refused for want of a display leaves no files.
    files.firstRun = [file = *settingsFile]() -> std::optional<std::string> {
      if (writeDefaultSettings(file)) return std::nullopt;
      return "isles: cannot write the settings file " + quotedPath(file);
    };
  }
  if (settingsFile) {
    SettingsFile read = readSettings(*settingsFile);
    settings = std::move(read.settings);
    // Given by the host with its own about the bindings, in line order.
    files.window.settingsWarnings = std::move(read.warnings);
  }

  WindowOptions& w = files.window;
  const WindowBasis basis{settings.scale, settings.fullscreen};
  std::optional<RememberedWindow> remembered;
  std::filesystem::path placeFile;
  if (dirs) {
    placeFile = dirs->state / "window.toml";
    remembered = readWindowPlace(placeFile);
  }
  const WindowStart start = windowStart(choices.scale, choices.fullscreen, basis, remembered);
  w.scale = start.scale;
  w.fullscreen = start.fullscreen;
  w.place = start.place;
  w.integerScaling = choices.integerScaling || settings.integerScaling.value_or(false);
  w.pauseWhenUnfocused = settings.pauseWhenUnfocused.value_or(false);
  w.filter = choices.filter.value_or(settings.filter.value_or(w.filter));
  w.renderer = choices.renderer.value_or(settings.renderer.value_or(w.renderer));
  w.keyLayout = settings.keyLayout.value_or(w.keyLayout);
  w.keyBindings = std::move(settings.keyBindings);
  w.controllerBindings = std::move(settings.controllerBindings);
  if (dirs) {
    w.screenshotFolder = dirs->pictures;
    w.statesFolder = dirs->data / "states";
    if (configUsable) w.controllerMappings = dirs->config / "gamecontrollerdb.txt";
    // The settings it came from go with the place, so that a later change to them wins.
    files.remember = [placeFile, basis,
                      warned = std::make_shared<bool>(false)](const WindowPlace& place) -> std::optional<std::string> {
      if (writeWindowPlace(placeFile, {place, basis}) || *warned) return std::nullopt;
      *warned = true;
      return "isles: cannot write " + quotedPath(placeFile) + "; the window's place is not remembered";
    };
    if (remembered && start.place && (start.place != remembered->place || basis != remembered->basis)) {
      files.rememberStart = [remember = files.remember, place = *start.place] { return remember(place); };
    }
  } else {
    w.screenshotFolder = files.saveDirectory;
    w.statesFolder = files.saveDirectory / "states";
  }
  return files;
}

}  // namespace isles
