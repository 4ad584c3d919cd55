// SPDX-License-Identifier: MIT
// The host with a window (SDL2): virtual time paced to real time, keys from the keyboard
// and a game controller, every retrace shown through the DAC.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/common/controls_legend.h"
#include "host/common/host_messages.h"
#include "host/common/key_queue.h"
#include "host/common/live_host.h"
#include "host/common/overlay.h"
#include "host/common/window_place.h"
#include "host/window/controller.h"
#include "host/window/keyboard.h"
#include "host/window/window_presenter.h"
#include "host/window/window_states.h"
#include "host/window/x11_watch.h"

namespace isles {

class WindowHost final : public LiveHost {
 public:
  using Setup = LiveHostSetup;

  // Throws NoDisplay when there is no display to open a window on.
  explicit WindowHost(Setup setup);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  void pace(Pc& pc, uint64_t ns) override;
  void retrace(Pc& pc, uint64_t frame) override;
  void consoleText(std::string_view text) override;
  void fileCommitted() override;
  // The run goes on from a state: the pacing takes up from now, the picture is put whole,
  // the script goes on from the state's frame, and a demo being recorded ends.
  void resumed(Pc& pc) override;

  WindowStats stats() const override;

  // The controls as the settings in use make them, named as SDL names the keys in the
  // keyboard layout in use: what F1 shows.
  ControlsPanel controls() const {
    return controlsLegend(keyboard_.keysInForce(), controller_->map().bindingsInForce());
  }

  // A line for the player: on standard output (report) or standard error (warn), as the
  // setup says, and over the picture for a few seconds (`shown`, or the line without the
  // program's name).
  void report(std::string_view line, std::string_view shown = {});
  void warn(std::string_view line, std::string_view shown = {});
  // The save state slot over the picture, for as long as a message shows (from when it
  // is first shown).
  void showSlot(SlotView slot);

 private:
  using Clock = std::chrono::steady_clock;

  void waitUntil(const Pc& pc, Clock::time_point due);
  bool eventsToPoll(uint64_t frame) const;
  void pollEvents(const Pc& pc);
  void handleEvent(const SDL_Event& event, const Pc& pc);
  void handleKey(const SDL_KeyboardEvent& key, const Pc& pc);
  void hostActions(const std::vector<HostActionEvent>& events, const Pc& pc);
  void hostAction(const HostActionEvent& event, const Pc& pc);
  void handleWindowEvent(const SDL_WindowEvent& event);
  void toggleFullscreen();
  void setFullscreen(bool on);
  void showPointer();
  void showTitle(const Pc& pc);
  void takeScreenshot(const Pc& pc);
  void keepPlace();
  void keepFrameOnScreen();
  void waitWhileUnfocused(const Pc& pc);
  void showHelp(const Pc& pc);
  void doStateActions(const Pc& pc);
  void tell(const WindowStates::Told& told);
  bool choosePresenter();
  // What shows over the picture now; `retrace`: at a retrace, not while the game stands
  // still.
  Overlay overlay(bool retrace);
  void present(const Pc& pc, bool retrace = false);
  void push(Pc& pc, uint64_t frame, uint8_t byte);
  void flushRecord();
  Clock::time_point dueTime(uint64_t ns) const;

  Setup setup_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<X11Watch> x11_;
  Keyboard keyboard_;
  std::unique_ptr<Controller> controller_;
  bool fullscreen_ = false;
  // Fullscreen made by us where no window manager does it: a borderless window over the
  // whole screen, and the place to go back to.
  bool ownFullscreen_ = false;
  SDL_Rect windowedPlace_{};

  std::unique_ptr<Presenter> presenter_;
  bool exposed_ = true;  // what the window showed was lost: put all of it again

  // What shows over the picture: messages, the controls while F1 holds the game still,
  // the save state slot for a while after F5 to F9.
  HostMessages messages_;
  bool helpShown_ = false;
  std::optional<SlotView> slot_;
  std::optional<Clock::time_point> slotUntil_;  // from when it is first shown

  // The save state slots (none without a keeper of the running game); what F5 to F7 and
  // F9 asked for, done at the next retrace (where a state is taken); F8 held.
  std::unique_ptr<WindowStates> states_;
  std::vector<HostAction> stateActions_;
  bool rewinding_ = false;
  Clock::time_point lastRewind_{};

  KeyQueue pendingKeys_;  // read from SDL, delivered at the next retraces
  // What was pressed while the controls showed, held back from the game until let go:
  // keys by their place, and the controller's keys.
  std::array<bool, SDL_NUM_SCANCODES> swallowed_{};
  std::vector<KeyCode> droppedKeys_;
  size_t nextScripted_ = 0;
  size_t nextControllerMove_ = 0;
  std::string title_;
  // Whether the window may have talked to the X server since SDL last read its events
  // (see X11Watch::waitForEvents).
  bool spoke_ = true;
  bool closeRequested_ = false;
  bool closeReported_ = false;
  bool focused_ = true;
  PlaceKeeper keeper_;      // when the window's place is to be remembered
  uint64_t lastFlush_ = 0;  // the frame the demo was last flushed at

  bool started_ = false;
  Clock::time_point origin_{};  // the wall time of virtual time 0
  std::optional<Clock::time_point> firstRetrace_;
  Clock::time_point lastRetrace_{};
  Clock::time_point lastPresent_{};  // the retrace that last offered a picture
  uint64_t retraces_ = 0;
  uint64_t presented_ = 0;
};

// The window host, as the run makes it.
std::unique_ptr<LiveHost> makeWindowHost(LiveHostSetup setup);

}  // namespace isles
