#include "host/window/window_host.h"

#include <cstdlib>
#include <string_view>
#include <span>
#include <thread>
#include <utility>

#include "host/common/screenshot.h"
#include "host/window/sdl_keys.h"

namespace isles {

namespace {

constexpr int LogicalWidth = 320, LogicalHeight = 240;  // 320x200 on a 4:3 screen
constexpr uint8_t GraphicsMode = 0x13;
// Further behind than this and the run starts again from the present moment instead of
// hurrying through the backlog.
constexpr std::chrono::milliseconds MaxLag{250};
// Retraces reached later than this after they fell due are not drawn, so a run that
// lags catches up sooner.
constexpr std::chrono::milliseconds LatePresent{30};

constexpr const char* NoDisplayText = "isles: no display is available; run with --headless --input FILE (see --help).";

bool named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The drivers that can show a window to someone, from the display the environment names.
// Left to itself SDL would fall back to its offscreen driver and play in a window nobody
// sees. A driver the user chose with SDL_VIDEODRIVER is left alone.
void chooseVideoDriver(bool x11, bool wayland) {
  if (named("SDL_VIDEODRIVER")) return;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
}

}  // namespace

WindowHost::WindowHost(Setup setup) : setup_(std::move(setup)) {
  const bool x11 = named("DISPLAY");
  const bool wayland = named("WAYLAND_DISPLAY");
  if (!x11 && !wayland) throw NoDisplay(NoDisplayText);
  chooseVideoDriver(x11, wayland);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SDL_Quit();
    throw NoDisplay(NoDisplayText);
  }
  // Left to itself SDL puts the window's surface on X11 behind an OpenGL texture, and
  // without a GPU (a virtual or remote display) Mesa's software rasteriser spends half a
  // core on it. The X shared-memory image we ask for instead is cheap with a GPU or
  // without. A value in the environment still wins over ours.
  const char* const driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::string_view(driver) == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  const int scale = setup_.window.scale;
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (setup_.window.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  fullscreen_ = setup_.window.fullscreen;
  window_ = SDL_CreateWindow("Isles", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, LogicalWidth * scale,
                             LogicalHeight * scale, flags);
  // The pacing is ours, at 70 frames a second whatever the monitor does: the surface is
  // put on the window when a retrace begins, never waiting for the monitor's.
  SDL_Surface* const surface = window_ != nullptr ? SDL_GetWindowSurface(window_) : nullptr;
  if (surface == nullptr || !layOut(surface)) {
    if (canvas_ != nullptr) SDL_FreeSurface(canvas_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
    throw NoDisplay("isles: no window can be opened on this display; run with --headless --input FILE (see --help).");
  }
  SDL_UpdateWindowSurface(window_);
}

WindowHost::~WindowHost() {
  if (canvas_ != nullptr) SDL_FreeSurface(canvas_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

WindowHost::Clock::time_point WindowHost::dueTime(uint64_t ns) const {
  return origin_ + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

// Events are read at retraces only, where their key bytes are pushed: reading them at
// every wake-up in between would cost system calls and change nothing.
void WindowHost::pace(Pc&, uint64_t ns) {
  const Clock::time_point now = Clock::now();
  const auto sinceStart = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
  if (!started_) {
    origin_ = now - sinceStart;
    started_ = true;
  }
  const Clock::time_point due = dueTime(ns);
  if (now > due + MaxLag) {
    origin_ = now - sinceStart;
    return;
  }
  if (due > now) std::this_thread::sleep_until(due);
}

void WindowHost::retrace(Pc& pc, uint64_t frame) {
  pollEvents();
  const Clock::time_point now = Clock::now();
  if (!firstRetrace_) firstRetrace_ = now;
  lastRetrace_ = now;
  ++retraces_;

  if (closeRequested_ && !closeReported_) {
    closeReported_ = true;
    SDL_HideWindow(window_);
    throw RunEnded{RunEnded::Why::WindowClosed};
  }
  if (setup_.observer) setup_.observer(pc, frame);
  if (setup_.frameLimit && frame >= *setup_.frameLimit) throw RunEnded{RunEnded::Why::FrameLimit};

  if (!closeReported_ && (!started_ || now <= dueTime(pc.now()) + LatePresent)) present(pc);

  // Bytes fall due at the start of the retrace, so a recorded demo replays exactly.
  const std::vector<ScriptEvent>& scripted = setup_.scripted;
  while (nextScripted_ < scripted.size() && scripted[nextScripted_].frame <= frame) {
    push(pc, frame, scripted[nextScripted_].byte);
    ++nextScripted_;
  }
  while (!pendingKeys_.empty()) {
    push(pc, frame, pendingKeys_.front());
    pendingKeys_.pop_front();
  }
}

void WindowHost::consoleText(std::string_view text) {
  if (setup_.console) setup_.console(text);
}

WindowStats WindowHost::stats() const {
  WindowStats s;
  s.retraces = retraces_;
  s.framesPresented = presented_;
  if (firstRetrace_) s.seconds = std::chrono::duration<double>(lastRetrace_ - *firstRetrace_).count();
  return s;
}

void WindowHost::push(Pc& pc, uint64_t frame, uint8_t byte) {
  pc.pushKeyByte(byte);
  if (setup_.record != nullptr) *setup_.record << demoByteLine({frame, byte}) << '\n';
}

void WindowHost::pollEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        closeRequested_ = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        handleKey(event.key);
        break;
      case SDL_WINDOWEVENT:
        handleWindowEvent(event.window);
        break;
      default:
        break;
    }
  }
}

void WindowHost::handleKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scancode = key.keysym.scancode;
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
  const auto index = static_cast<size_t>(scancode);
  const bool pressed = key.type == SDL_KEYDOWN;
  const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;

  // Alt+Enter belongs to the host: neither its Enter press, repeats nor release reach the game.
  if (enter && pressed && key.repeat == 0 && (key.keysym.mod & KMOD_ALT) != 0) {
    swallowed_[index] = true;
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return;
  }
  if (swallowed_[index]) {
    if (!pressed) swallowed_[index] = false;
    return;
  }
  // A held key's repeat events give its make code again, as the keyboard's typematic does.
  for (const uint8_t b : scancodeBytes(scancode, !pressed)) pendingKeys_.push_back(b);
}

void WindowHost::handleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // SDL drops the window's surface with the old size; the next present takes the new one.
      layoutStale_ = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      exposed_ = true;
      break;
    default:
      break;
  }
}

// Lays the picture out on the surface the window has now and clears it, borders and all.
bool WindowHost::layOut(SDL_Surface* surface) {
  if (canvas_ != nullptr) {
    SDL_FreeSurface(canvas_);
    canvas_ = nullptr;
  }
  if (surface->format->BytesPerPixel != sizeof(uint32_t)) {
    canvas_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
    if (canvas_ == nullptr) return false;
    SDL_FillRect(canvas_, nullptr, SDL_MapRGB(canvas_->format, 0, 0, 0));
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  surfaceWidth_ = surface->w;
  surfaceHeight_ = surface->h;
  surfaceFormat_ = surface->format->format;
  scaler_.layOut(pictureRect(surface->w, surface->h, setup_.window.integerScaling));
  layoutStale_ = false;
  shownValid_ = false;  // the colours follow the surface's format: convert everything again
  return true;
}

void WindowHost::present(const Pc& pc) {
  // Nobody sees a minimised window; it is drawn whole when it comes back.
  if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) {
    exposed_ = true;
    return;
  }
  SDL_Surface* const surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  bool whole = exposed_;
  if (layoutStale_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_ ||
      surface->format->format != surfaceFormat_) {
    if (!layOut(surface)) return;
    whole = true;
  }
  SDL_Surface* const target = canvas_ != nullptr ? canvas_ : surface;

  const bool graphics = pc.videoMode() == GraphicsMode;
  pc.displayedPicture(current_);
  std::optional<RowSpan> rows;
  if (!shownValid_ || graphics != shownGraphics_ || (graphics && pc.dac() != shownDac_)) {
    const Colours argb = argbColours(pc.dac());
    for (size_t i = 0; i < colours_.size(); ++i) {
      const uint32_t c = graphics ? argb[i] : 0;
      colours_[i] = SDL_MapRGB(target->format, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c));
    }
    rows = RowSpan{0, ScreenHeight};
  } else {
    rows = changedRows(shown_, current_);
  }
  // The same picture as last time: nothing to convert, nothing to put.
  if (!rows && !whole) return;

  const PictureRect& rect = scaler_.rect();
  const RowSpan band = rows ? scaler_.outputRows(*rows) : RowSpan{};
  if (rows) {
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    const std::span<uint8_t> image(static_cast<uint8_t*>(target->pixels),
                                   static_cast<size_t>(target->pitch) * static_cast<size_t>(target->h));
    scaler_.draw(current_, colours_, image, static_cast<size_t>(target->pitch), *rows);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  }
  SDL_Rect changed{rect.x, band.first, rect.width, band.end - band.first};
  if (canvas_ != nullptr && (whole || changed.h > 0)) {
    SDL_Rect all{0, 0, surface->w, surface->h};
    SDL_Rect& from = whole ? all : changed;
    SDL_Rect to = from;
    SDL_BlitSurface(canvas_, &from, surface, &to);
  }
  int result = 0;
  if (whole) {
    result = SDL_UpdateWindowSurface(window_);
  } else if (changed.h > 0) {
    result = SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
  }
  if (result != 0) {
    // The surface went away under us (a resize on its way): start again from scratch.
    layoutStale_ = true;
    return;
  }
  shown_ = current_;
  shownDac_ = pc.dac();
  shownGraphics_ = graphics;
  shownValid_ = true;
  exposed_ = false;
  ++presented_;
}

std::unique_ptr<LiveHost> makeWindowHost(LiveHostSetup setup) { return std::make_unique<WindowHost>(std::move(setup)); }

}  // namespace isles
