// The host with a window (SDL2): virtual time paced to real time, keys from the keyboard,
// every retrace shown through the DAC.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "host/common/live_host.h"
#include "host/window/window_scaler.h"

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

  WindowStats stats() const override;

 private:
  using Clock = std::chrono::steady_clock;

  void pollEvents();
  void handleKey(const SDL_KeyboardEvent& key);
  void handleWindowEvent(const SDL_WindowEvent& event);
  void present(const Pc& pc);
  bool layOut(SDL_Surface* surface);
  void push(Pc& pc, uint64_t frame, uint8_t byte);
  Clock::time_point dueTime(uint64_t ns) const;

  Setup setup_;
  SDL_Window* window_ = nullptr;
  bool fullscreen_ = false;

  // The picture is scaled by us straight into the window's surface. A surface that is not
  // 32-bit (rare) gets the picture through a 32-bit canvas of the same size.
  PictureScaler scaler_;
  SDL_Surface* canvas_ = nullptr;
  int surfaceWidth_ = 0;
  int surfaceHeight_ = 0;
  uint32_t surfaceFormat_ = 0;
  Colours colours_{};       // the shown DAC in the surface's pixel format
  bool layoutStale_ = true;  // the window's size changed: lay out and clear again
  bool exposed_ = true;      // what the window showed was lost: put all of it again
  // What was last put on the window, so that an unchanged picture costs a comparison and
  // a changed one only the rows that differ.
  bool shownValid_ = false;
  bool shownGraphics_ = false;
  std::array<uint8_t, 768> shownDac_{};
  Picture shown_{};
  Picture current_{};

  std::deque<uint8_t> pendingKeys_;  // read from SDL, pushed at the next retrace
  std::array<bool, SDL_NUM_SCANCODES> swallowed_{};  // Enter keys taken by Alt+Enter
  size_t nextScripted_ = 0;
  bool closeRequested_ = false;
  bool closeReported_ = false;

  bool started_ = false;
  Clock::time_point origin_{};  // the wall time of virtual time 0
  std::optional<Clock::time_point> firstRetrace_;
  Clock::time_point lastRetrace_{};
  uint64_t retraces_ = 0;
  uint64_t presented_ = 0;
};

// The window host, as the run makes it.
std::unique_ptr<LiveHost> makeWindowHost(LiveHostSetup setup);

}  // namespace isles
