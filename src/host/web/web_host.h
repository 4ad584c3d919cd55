// SPDX-License-Identifier: MIT
// The host in the browser: virtual time paced to the page's clock (sleeping through
// Asyncify, so the page runs while the game waits), every retrace put on the canvas, keys
// from the keyboard, the on-screen controls and gamepads, and the save kept in the
// browser's storage. It behaves as the window does: instant taps, the settings' bindings,
// held keys let go of when the page loses the focus, the game stands still while the page
// is hidden.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "host/common/controller_map.h"
#include "host/common/controls_legend.h"
#include "host/common/key_queue.h"
#include "host/common/live_host.h"
#include "host/web/gamepads.h"
#include "host/web/picture.h"
#include "host/web/web_keyboard.h"

namespace isles {

class WebHost final : public LiveHost {
 public:
  // The settings come from the page (web_take_settings), now and whenever the player
  // saves new ones; of the setup, the console, report and warn sinks and the frame limit
  // are used.
  explicit WebHost(LiveHostSetup setup);

  void pace(Pc& pc, uint64_t ns) override;
  void retrace(Pc& pc, uint64_t frame) override;
  void consoleText(std::string_view text) override;
  // The save is written to the browser's storage before the game goes on.
  void fileCommitted() override;
  // The run goes on from a save state: the pacing takes up from now and the picture is
  // put whole.
  void resumed(Pc& pc) override;
  // The game whose rule a saved game from outside is held to (checkSaveFile); until it is
  // attached, none is taken.
  void attach(const Game& game) { game_ = &game; }

  WindowStats stats() const override;

  // Puts the picture as it stands on the canvas (when the run has ended).
  void presentNow(const Pc& pc);

  // The controls as the settings in use make them, for the page's legend.
  const ControlsPanel& controls() const { return controls_; }

 private:
  double dueMs(uint64_t ns) const { return originMs_ + static_cast<double>(ns) / 1e6; }
  void applySettings(const std::string& text);
  void readPage(Pc& pc);
  void takeKeys();
  void takeTouches(const Pc& pc);
  void readGamepads(const Pc& pc);
  void takeSaveFile(const Pc& pc);
  void showPicker(const Pc& pc);
  bool paused() const;
  void waitWhilePaused();
  // Retrace `pass` begins: the picture goes out if it changed and `draw`.
  void present(const Pc& pc, uint64_t pass, bool draw);
  void release(std::vector<KeyEvent> events);
  void hostAction(const HostActionEvent& event);
  // What the page asked of the save state slots, and the rewind, at a retrace.
  void doStateRequests(const Pc& pc);
  void keepState(int slot, const std::vector<uint8_t>& bytes, const Pc& pc);

  LiveHostSetup setup_;
  const Game* game_ = nullptr;
  WebKeyboard keyboard_;
  std::optional<Gamepads> gamepads_;
  // The on-screen controls are a controller of their own, always with the default
  // bindings, so that their labels hold whatever the player binds a gamepad to.
  std::optional<ControllerMap> touch_;
  KeyQueue pendingKeys_;
  ControlsPanel controls_;
  bool pauseWhenUnfocused_ = false;
  std::string pickerShown_ = "\n";  // nothing shown yet

  // F8 held; the time of the last step back. A state file the player gave, kept in its
  // slot once the run is back at it and its picture can be taken.
  bool rewinding_ = false;
  double lastRewindMs_ = 0;
  std::optional<std::pair<int, std::vector<uint8_t>>> uploaded_;

  bool started_ = false;
  double originMs_ = 0;  // the page time of virtual time 0
  std::optional<double> firstRetraceMs_;
  double lastRetraceMs_ = 0;
  uint64_t retraces_ = 0;
  uint64_t presented_ = 0;

  bool shownValid_ = false;
  bool shownGraphics_ = false;
  std::array<uint8_t, 768> shownDac_{};
  std::array<uint8_t, size_t{ScreenWidth} * ScreenHeight> shown_{};
  std::array<uint8_t, size_t{ScreenWidth} * ScreenHeight> current_{};
  Rgba rgba_{};
};

// Where a saved game the page gives the program comes from (web_take_save_file).
enum class SaveOrigin : uint8_t {
  File,      // a file the player chose
  Previous,  // the save the last one replaced, which the player restores
  Stored,    // the browser's storage, as the page starts
  OtherTab,  // the browser's storage, just written by another tab of the page
};

}  // namespace isles
