// SPDX-License-Identifier: MIT
#include "host/window/window_host.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "base/quote.h"
#include "host/common/config.h"
#include "host/common/screenshot.h"
#include "host/common/stop_signal.h"
#include "host/window/window_screenshot.h"

namespace isles {

namespace {

constexpr int LogicalWidth = 320, LogicalHeight = 240;  // 320x200 on a 4:3 screen
// Where SDL's events are waited for, it is still asked for them this often (frames),
// for what it does only when asked.
constexpr uint64_t PollFrames = 16;
// A demo being recorded reaches its file at least this often, so that little is lost if
// the process is killed.
constexpr uint64_t FlushFrames = 70;

constexpr const char* NoDisplayText = "isles: no display is available; run with --headless --input FILE (see --help).";
constexpr const char* SetUpGoneText =
    "isles: the display went away while the window was being set up; run with --headless --input FILE (see --help).";
constexpr const char* Title = "Isles";
constexpr const char* PausedTitle = "Isles (paused)";
constexpr const char* TitlePrefix = "Isles - ";
// The picked letter's line over the picture: one that changes as the letter does.
constexpr std::string_view PickerTag = "picker";
constexpr std::string_view RewindTag = "rewind";
// The rewind goes back a step a retrace (70.086 a second), not faster, however quickly a
// step is replayed.
constexpr std::chrono::nanoseconds RewindStepTime{14'268'000};
// The first time the window opens, how to find the controls.
constexpr const char* FirstRunHint = "F1: keys";
// The longest a wait for events lasts while the game stands still (paused, or the
// controls shown), so that the messages over the picture go when their time is up.
constexpr int StillWaitMs = 250;
constexpr KeyCode EscKey{0x01};
// However late the retraces fall, the picture is put at least this often.
constexpr std::chrono::milliseconds StarvedPresent{100};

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

// The largest scale, at most `wanted`, whose window fits the desktop's usable area.
int fittingScale(int wanted) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return wanted;
  int scale = wanted;
  while (scale > 1 && (LogicalWidth * scale > usable.w || LogicalHeight * scale > usable.h)) --scale;
  return scale;
}

// Whether a window of the remembered size fits on one of the displays there are now, and
// whether it does at the remembered place too. The numbers were range-checked as they were
// read: none of the sums overflows.
bool fits(const WindowPlace& place, bool atItsPlace) {
  if (place.width < LogicalWidth / 2 || place.height < LogicalHeight / 2) return false;
  const int displays = SDL_GetNumVideoDisplays();
  for (int d = 0; d < displays; ++d) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(d, &bounds) != 0) continue;
    if (place.width > bounds.w || place.height > bounds.h) continue;
    if (!atItsPlace || (place.x >= bounds.x && place.y >= bounds.y && place.x + place.width <= bounds.x + bounds.w &&
                        place.y + place.height <= bounds.y + bounds.h)) {
      return true;
    }
  }
  return false;
}
bool onADisplay(const WindowPlace& place) { return fits(place, true); }
bool fitsADisplay(const WindowPlace& place) { return fits(place, false); }

}  // namespace

WindowHost::WindowHost(Setup setup) : setup_(std::move(setup)), keeper_(setup_.window.place) {
  const bool x11 = named("DISPLAY");
  const bool wayland = named("WAYLAND_DISPLAY");
  if (!x11 && !wayland) throw NoDisplay(NoDisplayText);
  chooseVideoDriver(x11, wayland);
  // An X server that goes away while the window is being set up ends the run as one that
  // is not there does, in one line.
  if (x11) X11Watch::guardSetUp(SetUpGoneText);
  // The signals that end the program are the program's (stop_signal.h), whatever SDL would
  // make of them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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

  // The settings file's warnings and ours about its bindings, in line order.
  std::vector<SettingsWarning> warnings = setup_.window.settingsWarnings;
  keyboard_ = Keyboard(setup_.window.keyLayout, setup_.window.keyBindings, warnings);
  controller_ =
      std::make_unique<Controller>(setup_.window.controllerBindings, setup_.window.controllerMappings, warnings);
  if (!setup_.controllerScript.empty() && !controller_->attachVirtual()) {
    warnings.push_back({0, std::string("isles: no virtual controller can be made: ") + SDL_GetError()});
  }
  for (const std::string& w : warningLines(std::move(warnings))) warn(w);
  for (const std::string& w : setup_.startWarnings) messages_.post(withoutProgramName(w));
  if (setup_.firstRun) messages_.post(FirstRunHint);
  if (setup_.states != nullptr && setup_.stateOwner) {
    states_ = std::make_unique<WindowStates>(*setup_.states, *setup_.stateOwner, setup_.window.statesFolder);
  }

  // A remembered window opens where it was if it still fits a display; else what still
  // fits of it: its size, centred, and its fullscreen whatever the screen. Without one it
  // opens centred at the scale asked for, never larger than the desktop.
  const WindowOptions& options = setup_.window;
  const int scale = fittingScale(options.scale);
  SDL_Rect rect{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED),
                LogicalWidth * scale, LogicalHeight * scale};
  bool fullscreen = options.fullscreen;
  if (options.place) {
    const WindowPlace& place = *options.place;
    fullscreen = fullscreen || place.fullscreen;
    if (onADisplay(place)) {
      rect = {place.x, place.y, place.width, place.height};
    } else if (fitsADisplay(place)) {
      rect.w = place.width;
      rect.h = place.height;
    }
  }
  window_ = SDL_CreateWindow(Title, rect.x, rect.y, rect.w, rect.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  // Who draws the picture is chosen before the window is watched or shown: SDL makes the
  // window again, under another X window, for the GPU's renderer.
  if (window_ != nullptr && !choosePresenter()) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  if (window_ != nullptr) {
    x11_ = std::make_unique<X11Watch>(window_);
    x11_->placeExactly();
    SDL_ShowWindow(window_);
    if (fullscreen) setFullscreen(true);
    showPointer();
  }
  // The pacing is ours, at 70 frames a second whatever the monitor does: the picture is
  // put on the window when a retrace begins, never waiting for the monitor's.
  if (window_ == nullptr) {
    presenter_.reset();
    controller_.reset();
    x11_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
    throw NoDisplay("isles: no window can be opened on this display; run with --headless --input FILE (see --help).");
  }
  if (x11_) x11_->watch();
}

WindowHost::~WindowHost() {
  flushRecord();
  // The window's last place, if it has not been written since it changed.
  if (keeper_.waiting()) keepPlace();
  // A display that is gone cannot be told goodbye: closing it would wait on a connection
  // that no longer answers. The process is about to end and gives everything back. (The
  // picture's server resources and the GPU's context are let go of unasked, too.)
  if (x11_ && x11_->lost()) {
    static_cast<void>(presenter_.release());
    return;
  }
  presenter_.reset();
  controller_.reset();
  SDL_DestroyWindow(window_);
  x11_.reset();
  SDL_Quit();
}

// The GPU where there is one that is not the CPU in disguise (or where the player asks for
// it), else the CPU into the window's surface.
bool WindowHost::choosePresenter() {
  const Renderer wanted = setup_.window.renderer;
  if (wanted != Renderer::Software) {
    std::string why;
    presenter_ = makeGpuPresenter(window_, setup_.window, wanted == Renderer::Auto, why);
    if (!presenter_ && wanted == Renderer::Gpu) {
      warn("isles: no GPU renderer for the window (" + escaped(why, 120) + "); the CPU draws the picture");
    }
  }
  if (!presenter_) presenter_ = makeSurfacePresenter(window_, setup_.window);
  return presenter_ != nullptr;
}

WindowHost::Clock::time_point WindowHost::dueTime(uint64_t ns) const {
  return origin_ + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

// The PC asks to be paced before every timer tick and both edges of every retrace; only
// the start of a retrace is waited for. Letting virtual time run ahead to it changes
// nothing anyone can see or do: the picture is shown and key bytes are pushed only at
// retraces. While it waits, the window reads its events as they come.
void WindowHost::pace(Pc& pc, uint64_t ns) {
  const auto sinceStart = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
  if (!started_) {
    origin_ = Clock::now() - sinceStart;
    started_ = true;
  }
  if (ns != timing::retraceStart(pc.frame() ? *pc.frame() + 1 : 0)) return;
  const Clock::time_point now = Clock::now();
  const Clock::time_point due = dueTime(ns);
  if (now > due + MaxLag) {
    origin_ = now - sinceStart;
    return;
  }
  if (due > now) waitUntil(pc, due);
}

void WindowHost::waitUntil(const Pc& pc, Clock::time_point due) {
  while (x11_ && x11_->canWait()) {
    const bool spoke = std::exchange(spoke_, false);
    if (!x11_->waitForEvents(due, spoke)) return;
    pollEvents(pc);
  }
  // No display to wait on: the events are read at the retrace.
  std::this_thread::sleep_until(due);
}

// The window's events were read as they came while waiting for the retrace. SDL is asked
// again only where it may hold more: events it made itself, a controller's (read only when
// it is asked), all of them where it could not be waited on, and now and then for what it
// does only when asked (the quit a signal makes, a controller plugged in, keeping the
// screen saver off).
bool WindowHost::eventsToPoll(uint64_t frame) const {
  return !(x11_ && x11_->canWait()) || controller_->active() || frame % PollFrames == 0 ||
         SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

void WindowHost::retrace(Pc& pc, uint64_t frame) {
  const std::vector<ControllerScriptEvent>& moves = setup_.controllerScript;
  while (nextControllerMove_ < moves.size() && moves[nextControllerMove_].frame <= frame) {
    controller_->setVirtual(moves[nextControllerMove_].control, moves[nextControllerMove_].value);
    ++nextControllerMove_;
  }
  if (eventsToPoll(frame)) pollEvents(pc);
  controller_->poll(pc);
  hostActions(controller_->takeActions(), pc);
  if (stopSignalled()) closeRequested_ = true;
  showTitle(pc);
  if (setup_.window.pauseWhenUnfocused && !focused_ && !closeRequested_) waitWhileUnfocused(pc);
  if (helpShown_ && !closeRequested_) showHelp(pc);
  const Clock::time_point now = Clock::now();
  // Virtual time 0 is the first retrace, however long the window took to come up.
  if (!started_) {
    origin_ = now - std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(pc.now()));
    started_ = true;
  }
  if (!firstRetrace_) firstRetrace_ = now;
  lastRetrace_ = now;
  ++retraces_;
  if (keeper_.settled(retraces_)) keepPlace();
  if (retraces_ == PlaceKeeper::SettleFrames) keepFrameOnScreen();

  if (x11_ && x11_->lost() && !closeReported_) {
    closeReported_ = true;
    throw RunEnded{RunEnded::Why::DisplayLost};
  }
  if (closeRequested_ && !closeReported_) {
    closeReported_ = true;
    SDL_HideWindow(window_);
    throw RunEnded{RunEnded::Why::WindowClosed};
  }
  if (setup_.observer) setup_.observer(pc, frame);
  if (setup_.frameLimit && frame >= *setup_.frameLimit) throw RunEnded{RunEnded::Why::FrameLimit};
  doStateActions(pc);

  // A late retrace is not drawn, so that a run that lags catches up sooner; but one that
  // cannot keep up at all still shows its picture now and then.
  if (!closeReported_ && (now <= dueTime(pc.now()) + LatePresent || now - lastPresent_ >= StarvedPresent)) {
    lastPresent_ = now;
    present(pc, true);
  }

  // Bytes fall due at the start of the retrace, so a recorded demo replays exactly.
  const std::vector<ScriptEvent>& scripted = setup_.scripted;
  while (nextScripted_ < scripted.size() && scripted[nextScripted_].frame <= frame) {
    push(pc, frame, scripted[nextScripted_].byte);
    ++nextScripted_;
  }
  if (!pendingKeys_.empty()) pendingKeys_.deliver([&](uint8_t byte) { push(pc, frame, byte); });
  if (frame >= lastFlush_ + FlushFrames) {
    flushRecord();
    lastFlush_ = frame;
  }
}

void WindowHost::consoleText(std::string_view text) {
  if (setup_.console) setup_.console(text);
}

// A saved game and the demo that led to it reach the disk together.
void WindowHost::fileCommitted() { flushRecord(); }

void WindowHost::flushRecord() {
  if (setup_.record != nullptr) setup_.record->flush();
}

void WindowHost::report(std::string_view line, std::string_view shown) {
  if (setup_.report) setup_.report(line);
  messages_.post(shown.empty() ? withoutProgramName(line) : shown);
}

void WindowHost::warn(std::string_view line, std::string_view shown) {
  if (setup_.warn) setup_.warn(line);
  messages_.post(shown.empty() ? withoutProgramName(line) : shown);
}

void WindowHost::showSlot(SlotView slot) {
  slot_ = std::move(slot);
  slotUntil_.reset();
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

void WindowHost::pollEvents(const Pc& pc) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handleEvent(event, pc);
  spoke_ = true;  // and what the events led to may have talked to the server too
}

void WindowHost::handleEvent(const SDL_Event& event, const Pc& pc) {
  switch (event.type) {
    case SDL_QUIT: closeRequested_ = true; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: handleKey(event.key, pc); break;
    case SDL_WINDOWEVENT: handleWindowEvent(event.window); break;
    default:
      for (const KeyEvent& k : controller_->handle(event, pc)) {
        // While the controls show, the game takes no new press (and not its release); what
        // was held is let go. Esc (Back's tap) closes them.
        const auto dropped = std::find(droppedKeys_.begin(), droppedKeys_.end(), k.key);
        if (helpShown_ && !k.released) {
          if (dropped == droppedKeys_.end()) droppedKeys_.push_back(k.key);
          if (k.key == EscKey) helpShown_ = false;
        } else if (k.released && dropped != droppedKeys_.end()) {
          droppedKeys_.erase(dropped);
        } else {
          pendingKeys_.push(k);
        }
      }
      hostActions(controller_->takeActions(), pc);
      break;
  }
}

void WindowHost::handleKey(const SDL_KeyboardEvent& key, const Pc& pc) {
  const bool pressed = key.type == SDL_KEYDOWN;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  const std::optional<SDL_Keycode> label =
      key.keysym.sym != SDLK_UNKNOWN ? std::optional(key.keysym.sym) : std::nullopt;
  const KeyUse use =
      pressed ? keyboard_.press(key.keysym.scancode, label, alt) : keyboard_.release(key.keysym.scancode, label, alt);
  // While the controls show, Esc closes them, and the game takes no new press nor the
  // repeats of a key held from before: what is pressed then never reaches it, neither its
  // press nor its release; a key held from before is let go of as usual.
  const SDL_Scancode scancode = key.keysym.scancode;
  const bool known = scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES;
  if (helpShown_ && pressed && use.target.pcKey) {
    if (!use.repeat && known) {
      swallowed_[static_cast<size_t>(scancode)] = true;
      if (scancode == SDL_SCANCODE_ESCAPE) helpShown_ = false;
    }
    return;
  }
  if (known && swallowed_[static_cast<size_t>(scancode)]) {
    if (!pressed) swallowed_[static_cast<size_t>(scancode)] = false;
    return;
  }
  // A held key's repeat events give its make code again, as the keyboard's typematic does.
  if (use.target.pcKey) pendingKeys_.push({*use.target.pcKey, !pressed});
  // A key bound to the host's own action: neither its press, repeats nor release reach the
  // game; the action sees the press and the release.
  if (use.target.action && !use.repeat) hostAction({*use.target.action, pressed}, pc);
}

void WindowHost::hostActions(const std::vector<HostActionEvent>& events, const Pc& pc) {
  for (const HostActionEvent& e : events) hostAction(e, pc);
}

// What the host does for a key or a control bound to one of its actions. Most act on the
// press; one that lasts while held (the rewind) ends at the release.
void WindowHost::hostAction(const HostActionEvent& event, const Pc& pc) {
  switch (event.action) {
    case HostAction::Fullscreen:
      if (event.pressed) toggleFullscreen();
      break;
    case HostAction::Screenshot:
      if (event.pressed) takeScreenshot(pc);
      break;
    case HostAction::Help:
      if (event.pressed) helpShown_ = !helpShown_;
      break;
    case HostAction::SaveState:
    case HostAction::LoadState:
    case HostAction::PreviousSlot:
    case HostAction::NextSlot:
      if (event.pressed && states_) stateActions_.push_back(event.action);
      break;
    case HostAction::Rewind:
      rewinding_ = event.pressed && states_ != nullptr;
      if (!rewinding_) messages_.withdraw(RewindTag);
      break;
  }
}

// A state is taken, or asked for, only as a retrace begins: the keys may have been read
// while the window waited for it, when the game was between two.
void WindowHost::doStateActions(const Pc& pc) {
  if (!states_) return;
  for (WindowStates::Told& told : states_->finished()) tell(told);
  for (const HostAction action : std::exchange(stateActions_, {})) {
    switch (action) {
      case HostAction::SaveState: tell(states_->save(pc)); break;
      case HostAction::LoadState: tell(states_->load()); break;
      case HostAction::PreviousSlot: tell(states_->choose(-1)); break;
      case HostAction::NextSlot: tell(states_->choose(1)); break;
      default: break;
    }
  }
  if (!rewinding_) return;
  // A step a retrace, each shown as the run comes back to it; the window keeps reading its
  // events meanwhile, so that letting go stops it at once.
  const Clock::time_point due = lastRewind_ + std::chrono::duration_cast<Clock::duration>(RewindStepTime);
  if (Clock::now() < due) waitUntil(pc, due);
  if (!rewinding_) return;
  lastRewind_ = Clock::now();
  const uint64_t reach = setup_.states->rewindReach();
  if (setup_.states->rewindStep()) {
    messages_.post("<< rewinding: " + std::to_string(reach / 70) + " s further back kept", RewindTag);
  } else {
    messages_.post("<< rewound as far back as is kept", RewindTag);
  }
}

void WindowHost::tell(const WindowStates::Told& told) {
  if (!told.line.empty()) told.warning ? warn(told.line) : report(told.line);
  showSlot(told.slot);
}

void WindowHost::resumed(Pc& pc) {
  origin_ = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(pc.now()));
  started_ = true;
  exposed_ = true;
  const uint64_t frame = pc.frame().value_or(0);
  const std::vector<ScriptEvent>& scripted = setup_.scripted;
  nextScripted_ = static_cast<size_t>(std::lower_bound(scripted.begin(), scripted.end(), frame,
                                                       [](const ScriptEvent& e, uint64_t f) { return e.frame < f; }) -
                                      scripted.begin());
  const std::vector<ControllerScriptEvent>& moves = setup_.controllerScript;
  nextControllerMove_ =
      static_cast<size_t>(std::lower_bound(moves.begin(), moves.end(), frame,
                                           [](const ControllerScriptEvent& e, uint64_t f) { return e.frame < f; }) -
                          moves.begin());
  // A demo plays from power-on: one that went back and forth in time would not.
  if (setup_.record != nullptr) {
    flushRecord();
    setup_.record = nullptr;
    warn("isles: the run went on from a save state; the demo being recorded ends before it");
  }
}

void WindowHost::handleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // SDL drops the window's surface with the old size; the next present takes the new one.
      if (presenter_) presenter_->resized();
      keeper_.changed(retraces_);
      break;
    case SDL_WINDOWEVENT_MOVED: keeper_.changed(retraces_); break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED: exposed_ = true; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: focused_ = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: focused_ = false; break;
    default: break;
  }
}

void WindowHost::toggleFullscreen() {
  setFullscreen(!fullscreen_);
  keeper_.changed(retraces_);
}

void WindowHost::setFullscreen(bool on) {
  if (on == fullscreen_) return;
  // Without a window manager nobody would make the window fill the screen: SDL would lay
  // its surface out for the screen while the window kept its size. Then we do it
  // ourselves, with a borderless window over the whole display.
  const bool byHand = x11_ && !x11_->windowManager();
  if (on) {
    SDL_GetWindowPosition(window_, &windowedPlace_.x, &windowedPlace_.y);
    SDL_GetWindowSize(window_, &windowedPlace_.w, &windowedPlace_.h);
    if (byHand) {
      SDL_Rect bounds{};
      const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
      if (SDL_GetDisplayBounds(display, &bounds) == 0) {
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        ownFullscreen_ = true;
      }
    } else {
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
  } else if (ownFullscreen_) {
    SDL_SetWindowSize(window_, windowedPlace_.w, windowedPlace_.h);
    SDL_SetWindowPosition(window_, windowedPlace_.x, windowedPlace_.y);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    ownFullscreen_ = false;
  } else {
    SDL_SetWindowFullscreen(window_, 0);
  }
  fullscreen_ = on;
  if (presenter_) presenter_->resized();
  exposed_ = true;
  showPointer();
}

// While a controller picks the name's letters, the letter picked shows in the title and
// over the picture.
void WindowHost::showTitle(const Pc& pc) {
  const std::optional<std::string> picking = controller_->pickerText(pc);
  std::string title = picking ? TitlePrefix + *picking : Title;
  if (title != title_) {
    spoke_ = true;
    SDL_SetWindowTitle(window_, title.c_str());
    title_ = std::move(title);
    if (picking) {
      messages_.post(*picking, PickerTag);
    } else {
      messages_.withdraw(PickerTag);
    }
  }
}

// The pointer would only hide part of a fullscreen picture; in a window it stays.
void WindowHost::showPointer() { SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE); }

void WindowHost::takeScreenshot(const Pc& pc) {
  try {
    const std::filesystem::path file = writeWindowShot(pc, setup_.window.screenshotFolder);
    report("isles: screenshot " + file.string(), "Screenshot " + file.filename().string());
    title_ = TitlePrefix + ("screenshot " + file.filename().string());
    SDL_SetWindowTitle(window_, title_.c_str());
  } catch (const WindowShotError& e) {
    warn(std::string("isles: ") + e.what());
  }
}

// The window's own place (SDL's, inside any frame), which placeExactly() opens it at again.
// SDL keeps it as the server last told it: no request goes to the server, which may be
// gone by the end.
void WindowHost::keepPlace() {
  WindowPlace place;
  place.fullscreen = fullscreen_;
  // The place to remember is the window's own, not the fullscreen one over it.
  if (fullscreen_) {
    place.x = windowedPlace_.x, place.y = windowedPlace_.y;
    place.width = windowedPlace_.w, place.height = windowedPlace_.h;
  } else {
    SDL_GetWindowPosition(window_, &place.x, &place.y);
    SDL_GetWindowSize(window_, &place.width, &place.height);
  }
  if (keeper_.take(place) && setup_.remember) setup_.remember(place);
}

// A window opened at a place remembered without a window manager may have its frame's
// title above the screen, out of reach of the mouse. Once the window manager has said how
// large its frame is, a frame that does not fit the display is moved onto it.
void WindowHost::keepFrameOnScreen() {
  if (fullscreen_ || !x11_ || !x11_->windowManager() || x11_->lost()) return;
  const std::optional<X11Watch::Frame> frame = x11_->frame();
  if (!frame || frame->left + frame->right + frame->top + frame->bottom == 0) return;
  SDL_Rect bounds{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0) return;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &width, &height);
  const int frameWidth = width + frame->left + frame->right, frameHeight = height + frame->top + frame->bottom;
  if (frameWidth > bounds.w || frameHeight > bounds.h) return;
  const int frameX = std::clamp(x - frame->left, bounds.x, bounds.x + bounds.w - frameWidth);
  const int frameY = std::clamp(y - frame->top, bounds.y, bounds.y + bounds.h - frameHeight);
  if (frameX == x - frame->left && frameY == y - frame->top) return;
  spoke_ = true;
  x11_->moveTo(frameX + frame->left, frameY + frame->top);
}

// The PC's time stands still while another window has the focus: nothing of the game
// moves, and the pacing takes up again from the moment the focus comes back.
void WindowHost::waitWhileUnfocused(const Pc& pc) {
  const Clock::time_point stopped = Clock::now();
  SDL_SetWindowTitle(window_, PausedTitle);
  title_ = PausedTitle;
  while (!focused_ && !closeRequested_ && !(x11_ && x11_->lost())) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, StillWaitMs) != 0) handleEvent(event, pc);
    if (stopSignalled()) closeRequested_ = true;
    present(pc);
  }
  spoke_ = true;
  origin_ += Clock::now() - stopped;
}

// The controls over the picture, the game standing still (as while unfocused) until F1,
// Esc or the guide button closes them. The window goes on answering: fullscreen, a
// screenshot, a resize, a close.
void WindowHost::showHelp(const Pc& pc) {
  const Clock::time_point opened = Clock::now();
  while (helpShown_ && !closeRequested_ && !(x11_ && x11_->lost())) {
    present(pc);
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, StillWaitMs) != 0) {
      handleEvent(event, pc);
      while (SDL_PollEvent(&event) != 0) handleEvent(event, pc);
    }
    // The controller's button held to close them, as it was to open them.
    controller_->poll(pc);
    hostActions(controller_->takeActions(), pc);
    if (stopSignalled()) closeRequested_ = true;
  }
  helpShown_ = false;
  spoke_ = true;
  origin_ += Clock::now() - opened;
}

Overlay WindowHost::overlay(bool retrace) {
  const Clock::time_point now = Clock::now();
  if (slot_ && slotUntil_ && now >= *slotUntil_) slot_.reset();
  if (slot_ && !slotUntil_) slotUntil_ = now + HostMessages::ShownFor;
  Overlay o;
  o.messages = messages_.show(now, retrace);
  if (helpShown_) o.controls = controls();
  o.slot = slot_;
  return o;
}

void WindowHost::present(const Pc& pc, bool retrace) {
  // Nobody sees a minimised window; it is drawn whole when it comes back.
  if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) {
    exposed_ = true;
    return;
  }
  const Presented presented = presenter_->present(pc, overlay(retrace), exposed_);
  if (presented == Presented::Nothing) return;
  spoke_ = true;
  if (presented == Presented::Put) {
    exposed_ = false;
    ++presented_;
  }
}

std::unique_ptr<LiveHost> makeWindowHost(LiveHostSetup setup) { return std::make_unique<WindowHost>(std::move(setup)); }

}  // namespace isles
