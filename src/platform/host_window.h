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

#include "platform/host_headless.h"
#include "platform/key_codes.h"
#include "platform/window_scaler.h"

namespace isles {

// The set-1 key at an SDL scancode (the key's position, whatever the layout prints on it);
// nullopt for the keys a PC keyboard of the time did not send in one simple event.
std::optional<KeyCode> keyForScancode(SDL_Scancode scancode);
// The bytes the keyboard controller sends for a press or release of that key; none for an
// unknown scancode.
KeyBytes scancodeBytes(SDL_Scancode scancode, bool released);

// What the display shows, as 320x200 32-bit pixels (0xAARRGGBB): video memory from the
// start address on through the DAC, or black outside mode 13h. Rows are `pitch` bytes
// apart (a multiple of 4, at least 1280), the buffer 4-byte aligned.
void convertPicture(const Pc& pc, void* pixels, size_t pitch);

struct WindowOptions {
  int scale = 3;  // initial window size: 320 * scale x 240 * scale
  bool fullscreen = false;
  bool integerScaling = false;
};

// No window can be opened; what() is the one sentence to show the user.
struct NoDisplay : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct WindowStats {
  uint64_t retraces = 0;
  uint64_t framesPresented = 0;  // retraces that put a picture on the window: an unchanged one is not put again
  double seconds = 0;  // wall time from the first retrace to the last
};

class WindowHost final : public Host {
 public:
  struct Setup {
    WindowOptions window;
    std::vector<ScriptEvent> scripted;     // a script or demo played in the window
    std::optional<uint64_t> frameLimit;    // RunEnded{FrameLimit} when this retrace begins
    RetraceObserver observer;
    ConsoleSink console;
    std::ostream* record = nullptr;        // one demo line per byte pushed
  };

  // Throws NoDisplay when there is no display to open a window on.
  explicit WindowHost(Setup setup);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  void pace(Pc& pc, uint64_t ns) override;
  void retrace(Pc& pc, uint64_t frame) override;
  void consoleText(std::string_view text) override;

  WindowStats stats() const;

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

}  // namespace isles
