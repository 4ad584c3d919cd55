// SPDX-License-Identifier: MIT
// What a host that plays to a person is given and reports (the window, and any other
// that paces the game to real time), so that the run can be set up without knowing
// which one it is: the hosts are chosen at link time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/host_actions.h"
#include "host/common/host_headless.h"
#include "host/common/input_script.h"
#include "host/common/key_codes.h"
#include "host/common/state_file.h"
#include "host/common/state_keeper.h"
#include "pc/pc.h"

namespace isles {

// How the keys of the player's keyboard become PC keys: by their place on the keyboard
// (a US keyboard's), or by what they are labelled with.
enum class KeyLayout : uint8_t { Position, Label };

// A key or a control as the host names it, and the PC key it sends, or the host's action it
// does instead (then pcKey is unused); a PC key of make code 0 and no action: nothing.
// `where` names the line it came from ("isles: isles.toml:12: "), and `line` its number, for
// the warning if the host does not know it (both empty for the host's defaults).
struct KeyBinding {
  std::string hostKey;
  KeyCode pcKey;
  std::string where;
  std::optional<HostAction> action = std::nullopt;
  int line = 0;
};

// A warning about the settings, with the number of the line it is about (0: the file as a
// whole), so that a host can give its own warnings about bindings in line order with those
// of the file (warningLines, host/common/config.h).
struct SettingsWarning {
  int line = 0;
  std::string text;  // the whole line, "isles: isles.toml:12: ..."
  friend bool operator==(const SettingsWarning&, const SettingsWarning&) = default;
};

// How the picture is enlarged: by whole pixels, blended only where a screen row or column
// falls between two of the game's; each screen pixel the nearest game pixel (exact); or
// with dark lines between the game's rows, as a VGA monitor showed them.
enum class PictureFilter : uint8_t { Sharp, Nearest, Crt };
// Who scales the picture: the GPU where there is a hardware one, or the CPU.
enum class Renderer : uint8_t { Auto, Gpu, Software };

// Where the window was and how large, to open it there again.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool fullscreen = false;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

struct WindowOptions {
  int scale = 3;  // initial window size: 320 * scale x 240 * scale
  bool fullscreen = false;
  bool integerScaling = false;
  bool pauseWhenUnfocused = false;  // the PC's time stands still while another window has the focus
  KeyLayout keyLayout = KeyLayout::Label;
  PictureFilter filter = PictureFilter::Sharp;
  Renderer renderer = Renderer::Auto;
  std::vector<KeyBinding> keyBindings;
  std::vector<KeyBinding> controllerBindings;  // hostKey: a controller button or stick direction
  std::optional<WindowPlace> place;            // the remembered window as it applies now (windowStart)
  std::filesystem::path screenshotFolder;      // where the screenshot key writes its pictures
  std::filesystem::path statesFolder;          // where the save state slots are kept
  std::filesystem::path controllerMappings;    // more controller mappings for SDL, if the file exists
  // What was wrong in the settings file: the host gives these with its own warnings about
  // the bindings, in line order (warningLines).
  std::vector<SettingsWarning> settingsWarnings;
};

// A virtual controller's control set to a value at the start of a retrace (a button 0 or
// 1, an axis -32768 to 32767): for testing the controller without one.
struct ControllerScriptEvent {
  uint64_t frame = 0;
  std::string control;
  int value = 0;
};

// No window can be opened; what() is the one sentence to show the user.
struct NoDisplay : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The pacing rules of every host that plays to a person: further behind real time than
// this and the run starts again from the present moment instead of hurrying through the
// backlog; a retrace reached later than the second after it fell due is not drawn, so that
// a run that lags catches up sooner.
inline constexpr std::chrono::milliseconds MaxLag{250};
inline constexpr std::chrono::milliseconds LatePresent{30};

struct WindowStats {
  uint64_t retraces = 0;
  uint64_t framesPresented = 0;  // retraces that put a picture on the window: an unchanged one is not put again
  double seconds = 0;            // wall time from the first retrace to the last
};

struct LiveHostSetup {
  WindowOptions window;
  std::vector<ScriptEvent> scripted;   // a script or demo played in the window
  std::optional<uint64_t> frameLimit;  // RunEnded{FrameLimit} when this retrace begins
  RetraceObserver observer;
  ConsoleSink console;
  std::ostream* record = nullptr;                       // one demo line per byte pushed
  std::vector<ControllerScriptEvent> controllerScript;  // played on a virtual controller
  // Told when the window's size, place or fullscreen state changes, to remember it.
  std::function<void(const WindowPlace&)> remember;
  // One line for the player on standard output (a screenshot written) or standard error
  // (a warning). A window shows each over the picture as well, for a few seconds.
  std::function<void(std::string_view)> report;
  std::function<void(std::string_view)> warn;
  // Warnings already written to standard error before the host was made (the settings
  // file's), for it to show over the picture too.
  std::vector<std::string> startWarnings;
  // The player's first run (no settings file yet): the window says how to see the controls.
  bool firstRun = false;
  // The keeper of the running game, for the save state slots and the rewind (none: the
  // host has neither), and what a state file it writes names.
  StateControl* states = nullptr;
  std::optional<StateOwner> stateOwner;
};

class LiveHost : public Host {
 public:
  virtual WindowStats stats() const = 0;
};

// Makes the live host; throws NoDisplay when it cannot be shown.
using LiveHostFactory = std::function<std::unique_ptr<LiveHost>(LiveHostSetup)>;

}  // namespace isles
