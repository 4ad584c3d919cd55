// SPDX-License-Identifier: MIT
// The window host as a module of its own, isles-window.so, that the program loads only
// for a run in a window: a headless run then loads neither SDL nor the dozens of libraries
// SDL brings with it. The module takes what it uses of the layers below from the program,
// which exports it. No SDL in here: the program includes this.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "host/common/live_host.h"

namespace isles {

inline constexpr const char* WindowModuleFile = "isles-window.so";

// What the module offers, under the C name below.
struct WindowModule {
  const char* version;  // the program's version it was built with: it fits no other
  std::unique_ptr<LiveHost> (*makeHost)(LiveHostSetup setup);
};

// Where the program looks for the module, in order: beside the program (a build), then
// `installedFolder` relative to the program's folder (an installation).
std::vector<std::filesystem::path> windowModulePlaces(const std::filesystem::path& programFolder,
                                                      const std::filesystem::path& installedFolder);

// Makes the window host from the module, loading it at the first call; throws NoDisplay
// ("isles: the window module ... cannot be loaded: why") when it cannot be loaded.
// `installedFolder`: as for windowModulePlaces.
std::unique_ptr<LiveHost> makeWindowHostFromModule(LiveHostSetup setup, const std::filesystem::path& installedFolder);

}  // namespace isles

extern "C" const isles::WindowModule isles_window_module;
