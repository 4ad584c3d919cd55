// SPDX-License-Identifier: MIT
#include "host/native/player_files.h"

#include "base/quote.h"
#include "host/common/config.h"
#include "host/common/window_place.h"

namespace isles {

PlayerFiles windowPlayerFiles(const WindowChoices& choices, const std::optional<std::filesystem::path>& saveDir,
                              const Environment& environment) {
  PlayerFiles files;
  const std::optional<UserDirs> dirs = userDirs(environment);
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
    files.saveDirectory = std::filesystem::current_path();
  }

  // The settings: the file named, or the player's own, written with every setting
  // commented the first time.
  Settings settings;
  std::optional<std::filesystem::path> settingsFile = choices.settings;
  if (!settingsFile && dirs) {
    settingsFile = dirs->config / "isles.toml";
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
  w.scale = choices.scale.value_or(settings.scale.value_or(w.scale));
  w.fullscreen = choices.fullscreen || settings.fullscreen.value_or(false);
  w.integerScaling = choices.integerScaling || settings.integerScaling.value_or(false);
  w.pauseWhenUnfocused = settings.pauseWhenUnfocused.value_or(false);
  w.filter = choices.filter.value_or(settings.filter.value_or(w.filter));
  w.renderer = choices.renderer.value_or(settings.renderer.value_or(w.renderer));
  w.keyLayout = settings.keyLayout.value_or(w.keyLayout);
  w.keyBindings = std::move(settings.keyBindings);
  w.controllerBindings = std::move(settings.controllerBindings);
  if (dirs) {
    w.screenshotFolder = dirs->pictures;
    w.controllerMappings = dirs->config / "gamecontrollerdb.txt";
    const std::filesystem::path placeFile = dirs->state / "window.toml";
    // A size or a fullscreen asked for on the command line is what the player wants now.
    if (!choices.scale && !choices.fullscreen) w.place = readWindowPlace(placeFile);
    files.remember = [placeFile](const WindowPlace& place) { writeWindowPlace(placeFile, place); };
  } else {
    w.screenshotFolder = files.saveDirectory;
  }
  return files;
}

}  // namespace isles
