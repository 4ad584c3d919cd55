// SPDX-License-Identifier: MIT
#include "host/common/window_place.h"

#include <toml++/toml.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "host/common/small_file.h"

namespace isles {

namespace {

// A real one is a few lines.
constexpr size_t WindowPlaceLimit = 64 * 1024;

}  // namespace

std::optional<WindowPlace> readWindowPlace(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return std::nullopt;
  std::string why;
  const std::optional<std::string> text = readSmallFile(file, WindowPlaceLimit, "a window file", why);
  if (!text) return std::nullopt;
  try {
    const toml::table t = toml::parse(*text, file.string());
    const auto number = [&](const char* key) { return t[key].value_exact<int64_t>(); };
    const std::optional<int64_t> x = number("x"), y = number("y"), w = number("width"), h = number("height");
    const std::optional<bool> fullscreen = t["fullscreen"].value_exact<bool>();
    if (!x || !y || !w || !h || !fullscreen) return std::nullopt;
    constexpr int64_t Far = 1 << 16;
    if (std::abs(*x) > Far || std::abs(*y) > Far || *w < 1 || *h < 1 || *w > Far || *h > Far) return std::nullopt;
    return WindowPlace{static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*w), static_cast<int>(*h),
                       *fullscreen};
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

bool writeWindowPlace(const std::filesystem::path& file, const WindowPlace& place) {
  std::ostringstream text;
  text << "# Where the Isles window was last; written by the game.\n"
       << "x = " << place.x << "\ny = " << place.y << "\nwidth = " << place.width << "\nheight = " << place.height
       << "\nfullscreen = " << (place.fullscreen ? "true" : "false") << "\n";
  return replaceFile(file, text.str());
}

}  // namespace isles
