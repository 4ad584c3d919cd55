// SPDX-License-Identifier: MIT
#include "host/native/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace isles {

namespace {

// A base directory from the environment: only an absolute path counts, as the rules say.
std::optional<std::filesystem::path> absolute(const Environment& env, const char* name) {
  const std::optional<std::string> value = env(name);
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> home(const Environment& env) {
  if (std::optional<std::filesystem::path> h = absolute(env, "HOME")) return h;
  // No HOME: the password database knows where it is.
  if (const passwd* const pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
    return std::filesystem::path(pw->pw_dir);
  }
  return std::nullopt;
}

// XDG_PICTURES_DIR from user-dirs.dirs, the file xdg-user-dirs keeps: lines such as
// XDG_PICTURES_DIR="$HOME/Pictures", where only "$HOME/" may begin a relative value.
std::optional<std::filesystem::path> picturesFromUserDirs(const std::filesystem::path& file,
                                                          const std::optional<std::filesystem::path>& homeDir) {
  std::ifstream in(file);
  std::string line;
  // The file is a few lines; a runaway one is not read further.
  for (int n = 0; n < 200 && std::getline(in, line); ++n) {
    constexpr std::string_view Key = "XDG_PICTURES_DIR=\"";
    if (!line.starts_with(Key) || line.size() < Key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(Key.size(), line.size() - Key.size() - 1);
    if (value.starts_with("$HOME/") || value == "$HOME") {
      if (!homeDir) return std::nullopt;
      const std::string rest = value.size() > 6 ? value.substr(6) : "";
      // "$HOME" alone means no pictures folder of its own.
      if (rest.empty()) return std::nullopt;
      return *homeDir / rest;
    }
    if (!value.empty() && value[0] == '/') return std::filesystem::path(value);
  }
  return std::nullopt;
}

}  // namespace

Environment processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

std::optional<UserDirs> userDirs(const Environment& env) {
  const std::optional<std::filesystem::path> h = home(env);
  const auto base = [&](const char* variable, const char* fallback) -> std::optional<std::filesystem::path> {
    if (std::optional<std::filesystem::path> p = absolute(env, variable)) return p;
    if (h) return *h / fallback;
    return std::nullopt;
  };
  const std::optional<std::filesystem::path> data = base("XDG_DATA_HOME", ".local/share");
  const std::optional<std::filesystem::path> config = base("XDG_CONFIG_HOME", ".config");
  const std::optional<std::filesystem::path> state = base("XDG_STATE_HOME", ".local/state");
  if (!data || !config || !state) return std::nullopt;

  UserDirs dirs;
  dirs.data = *data / "isles";
  dirs.config = *config / "isles";
  dirs.state = *state / "isles";
  std::optional<std::filesystem::path> pictures = absolute(env, "XDG_PICTURES_DIR");
  if (!pictures) pictures = picturesFromUserDirs(*config / "user-dirs.dirs", h);
  dirs.pictures = pictures ? *pictures / "Isles" : dirs.data;
  return dirs;
}

}  // namespace isles
