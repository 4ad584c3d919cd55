// SPDX-License-Identifier: MIT
// Finds and loads the window module, in the program (never in the module itself).
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "base/quote.h"
#include "game/build_config.h"
#include "host/window/window_module.h"

namespace isles {

namespace {

// The folder the running program lies in, symbolic links followed; empty if unknown.
std::filesystem::path programFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

[[noreturn]] void refuse(const std::filesystem::path& module, std::string_view why) {
  throw NoDisplay("isles: the window module " + quotedPath(module) + " cannot be loaded: " + std::string(why) +
                  "; run with --headless (see --help).");
}

const WindowModule& load(const std::filesystem::path& installedFolder) {
  const std::filesystem::path folder = programFolder();
  if (folder.empty()) refuse(WindowModuleFile, "the program's own folder is unknown (no /proc/self/exe)");
  const std::vector<std::filesystem::path> places = windowModulePlaces(folder, installedFolder);
  const auto found = std::find_if(places.begin(), places.end(), [](const std::filesystem::path& p) {
    std::error_code error;
    return std::filesystem::exists(p, error);
  });
  if (found == places.end()) {
    std::string looked;
    for (const std::filesystem::path& p : places) looked += (looked.empty() ? "neither " : " nor ") + quotedPath(p);
    refuse(WindowModuleFile, looked + " exists");
  }
  // Everything bound now, so that a module that does not fit says so here and not halfway
  // through the game. It stays loaded until the program ends.
  void* const handle = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) refuse(*found, escaped(dlerror(), 300));
  const auto* module = static_cast<const WindowModule*>(dlsym(handle, "isles_window_module"));
  if (module == nullptr) refuse(*found, "it is not a window module of Isles");
  if (module->version == nullptr || std::strcmp(module->version, ProgramVersion) != 0) {
    refuse(*found, "it belongs to Isles " + escaped(module->version != nullptr ? module->version : "?", 40) +
                       ", this program is " + ProgramVersion);
  }
  return *module;
}

}  // namespace

std::vector<std::filesystem::path> windowModulePlaces(const std::filesystem::path& programFolder,
                                                      const std::filesystem::path& installedFolder) {
  return {programFolder / WindowModuleFile, (programFolder / installedFolder / WindowModuleFile).lexically_normal()};
}

std::unique_ptr<LiveHost> makeWindowHostFromModule(LiveHostSetup setup, const std::filesystem::path& installedFolder) {
  static const WindowModule& module = load(installedFolder);
  return module.makeHost(std::move(setup));
}

}  // namespace isles
