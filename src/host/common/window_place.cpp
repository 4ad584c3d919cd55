// SPDX-License-Identifier: MIT
#include "host/common/window_place.h"

#include <toml++/toml.h>

#include <sstream>
#include <string>

#include "host/common/small_file.h"

namespace isles {

namespace {

// A real one is a few lines.
constexpr size_t WindowPlaceLimit = 64 * 1024;
// Farther out than any screen, and far from overflowing when a size is added to a place.
constexpr int64_t Far = 1 << 16;
constexpr int64_t MaxScale = 16;
constexpr int BaseWidth = 320, BaseHeight = 240;

// A whole number in range, checked before it is used for anything.
std::optional<int> inRange(const toml::node_view<const toml::node>& node, int64_t low, int64_t high) {
  // value_exact takes only a TOML integer, so 3.0, "3" and a missing key all give nullopt. The
  // range is checked in 64 bits, before the cast could cut the number down.
  const std::optional<int64_t> v = node.value_exact<int64_t>();
  if (!v || *v < low || *v > high) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace

std::optional<RememberedWindow> readWindowPlace(const std::filesystem::path& file) {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link still goes on to
  // readSmallFile. With `ec` given, a failed lookup does not throw but counts as no file.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return std::nullopt;
  std::string why;
  const std::optional<std::string> text = readSmallFile(file, WindowPlaceLimit, "a window file", why);
  if (!text) return std::nullopt;
  toml::table t;
  try {
    t = toml::parse(*text, file.string());
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  const toml::table& root = t;
  const std::optional<int> x = inRange(root["x"], -Far, Far), y = inRange(root["y"], -Far, Far);
  const std::optional<int> w = inRange(root["width"], 1, Far), h = inRange(root["height"], 1, Far);
  const std::optional<bool> fullscreen = root["fullscreen"].value_exact<bool>();
  if (!x || !y || !w || !h || !fullscreen) return std::nullopt;
  RememberedWindow r{{*x, *y, *w, *h, *fullscreen}, {}};
  // The settings it came from: what cannot be read of them is taken as unsaid.
  const toml::node_view<const toml::node> settings = root["settings"];
  // A value out of range becomes unset, like a missing one, and the window's place is still used.
  r.basis.scale = inRange(settings["scale"], 1, MaxScale);
  r.basis.fullscreen = settings["fullscreen"].value_exact<bool>();
  return r;
}

bool writeWindowPlace(const std::filesystem::path& file, const RememberedWindow& remembered) {
  const WindowPlace& place = remembered.place;
  std::ostringstream text;
  text << "# Where the Isles window was last; written by the game.\n"
       << "x = " << place.x << "\ny = " << place.y << "\nwidth = " << place.width << "\nheight = " << place.height
       << "\nfullscreen = " << (place.fullscreen ? "true" : "false") << "\n"
       << "\n# What the settings said then: when they say otherwise, they win.\n[settings]\n";
  // An unset value gets no line, so it reads back as unset and windowStart finds it equal to a
  // setting that is still unset.
  if (remembered.basis.scale) text << "scale = " << *remembered.basis.scale << "\n";
  if (remembered.basis.fullscreen) text << "fullscreen = " << (*remembered.basis.fullscreen ? "true" : "false") << "\n";
  return replaceFile(file, text.str());
}

WindowStart windowStart(std::optional<int> commandScale, bool commandFullscreen, const WindowBasis& settings,
                        const std::optional<RememberedWindow>& remembered) {
  WindowStart start;
  // The command line, then the settings, then the default of WindowStart, 3.
  start.scale = commandScale.value_or(settings.scale.value_or(start.scale));
  if (!remembered) {
    start.fullscreen = commandFullscreen || settings.fullscreen.value_or(false);
    return start;
  }
  // With a memory, this holds the command line's wish alone; what was remembered or set travels in
  // `place.fullscreen`.
  start.fullscreen = commandFullscreen;
  WindowPlace place = remembered->place;
  // Unset equals unset, but a setting added or removed since counts as changed. Remembered under
  // scale 2 with the settings now at 4, the window opens 1280 by 960 at its old corner; with the
  // scale removed, 960 by 720.
  if (commandScale || settings.scale != remembered->basis.scale) {
    place.width = BaseWidth * start.scale;
    place.height = BaseHeight * start.scale;
  }
  // A fullscreen setting that has been removed since turns fullscreen off.
  if (settings.fullscreen != remembered->basis.fullscreen) place.fullscreen = settings.fullscreen.value_or(false);
  start.place = place;
  return start;
}

// The place counts as written from here on, so a caller that gets true has to write it. A window
// moved away and back before this call gives false.
bool PlaceKeeper::take(const WindowPlace& place) {
  changedAt_.reset();
  if (written_ == place) return false;
  written_ = place;
  return true;
}

}  // namespace isles
