// SPDX-License-Identifier: MIT
#include "host/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>
#include <utility>

#include "host/web/page.h"
#include "host/web/web_controls.h"
#include "host/web/web_settings.h"

namespace isles {

namespace {

constexpr double MaxLagMs = std::chrono::duration<double, std::milli>(MaxLag).count();
constexpr double LatePresentMs = std::chrono::duration<double, std::milli>(LatePresent).count();
constexpr unsigned PausedPollMs = 100;
constexpr int PageHidden = 1, PageFocused = 2, PageCovered = 4;
constexpr int MaxPads = 4;
constexpr size_t PadRecord = 1 + GamepadButtons + 2 + GamepadAxes;
constexpr int NameSize = 64;

struct Freed {
  void operator()(void* p) const { std::free(p); }
};

void report(const LiveHostSetup& setup, std::string_view line) {
  if (setup.report) setup.report(line);
}
void warn(const LiveHostSetup& setup, std::string_view line) {
  if (setup.warn) setup.warn(line);
}

}  // namespace

WebHost::WebHost(LiveHostSetup setup) : setup_(std::move(setup)) {
  web_offer_default_settings(defaultWebSettingsText().c_str());
  const std::unique_ptr<char, Freed> stored(web_take_settings());
  applySettings(stored ? stored.get() : "");
}

void WebHost::applySettings(const std::string& text) {
  const SettingsFile file = parseWebSettings(text);
  for (const std::string& w : file.warnings) warn(setup_, w);
  const Settings& s = file.settings;
  // What the old bindings hold is let go of before the new ones take over.
  for (const KeyCode k : keyboard_.releaseAll()) pendingKeys_.push({k, true});
  if (gamepads_) release(gamepads_->releaseAll());
  if (touch_) release(touch_->releaseAll());

  std::vector<std::string> warnings;
  const KeyLayout layout = s.keyLayout.value_or(WindowOptions{}.keyLayout);
  keyboard_ = WebKeyboard(layout, s.keyBindings, warnings);
  gamepads_.emplace(s.controllerBindings, warnings);
  touch_.emplace(std::vector<KeyBinding>{}, warnings);
  for (const std::string& w : warnings) warn(setup_, w);
  pauseWhenUnfocused_ = s.pauseWhenUnfocused.value_or(false);
  web_set_integer_scaling(s.integerScaling.value_or(false) ? 1 : 0);
  web_set_filter(static_cast<int>(WindowOptions{}.filter));
  web_set_controls(webControlsJson(webControls(layout, s.keyBindings, s.controllerBindings)).c_str());
}

void WebHost::release(std::vector<KeyEvent> events) {
  for (const KeyEvent& e : events) pendingKeys_.push(e);
}

// Events are read at retraces only, where their key bytes are pushed.
void WebHost::pace(Pc&, uint64_t ns) {
  const double now = emscripten_get_now();
  const double sinceStart = static_cast<double>(ns) / 1e6;
  if (!started_) {
    originMs_ = now - sinceStart;
    started_ = true;
  }
  const double due = dueMs(ns);
  if (now > due + MaxLagMs) {
    originMs_ = now - sinceStart;
    return;
  }
  // The page's timers count whole milliseconds and tend to fire late: sleeping the whole
  // milliseconds there are keeps the passes on the schedule, and as every deadline is
  // counted from the origin, what one sleep is off is not carried to the next.
  if (due - now >= 1.0) emscripten_sleep(static_cast<unsigned>(due - now));
}

void WebHost::retrace(Pc& pc, uint64_t frame) {
  readPage(pc);
  if (paused()) waitWhilePaused();
  const double now = emscripten_get_now();
  if (!firstRetraceMs_) firstRetraceMs_ = now;
  lastRetraceMs_ = now;
  ++retraces_;

  if (setup_.observer) setup_.observer(pc, frame);
  if (setup_.frameLimit && frame >= *setup_.frameLimit) throw RunEnded{RunEnded::Why::FrameLimit};

  present(pc, frame, !started_ || now <= dueMs(pc.now()) + LatePresentMs);
  pendingKeys_.deliver([&](uint8_t byte) { pc.pushKeyByte(byte); });
}

void WebHost::readPage(Pc& pc) {
  if (std::unique_ptr<char, Freed> settings{web_take_settings()}) {
    applySettings(settings.get());
    report(setup_, "isles: the new settings are in use");
  }
  takeKeys();
  takeTouches(pc);
  readGamepads(pc);
  takeSaveUpload(pc);
  showPicker(pc);
}

void WebHost::takeKeys() {
  std::array<char, NameSize> code{};
  std::array<char, NameSize> label{};
  for (int bits; (bits = web_take_key(code.data(), label.data(), NameSize)) >= 0;) {
    const bool pressed = (bits & 1) != 0;
    const std::string_view c(code.data()), l(label.data());
    // A held key's repeats give its make code again, as the keyboard's typematic does.
    const std::optional<KeyCode> pcKey = pressed ? keyboard_.press(c, l) : keyboard_.release(c, l);
    if (pcKey) pendingKeys_.push({*pcKey, !pressed});
  }
}

void WebHost::takeTouches(const Pc& pc) {
  std::array<char, NameSize> control{};
  for (int down; (down = web_take_touch(control.data(), NameSize)) >= 0;) {
    release(touch_->change(control.data(), down == 1, pc));
  }
}

void WebHost::readGamepads(const Pc& pc) {
  std::array<double, MaxPads * PadRecord> numbers{};
  const int count = web_read_gamepads(numbers.data(), MaxPads);
  std::vector<GamepadState> pads;
  for (int p = 0; p < count && p < MaxPads; ++p) {
    const double* n = numbers.data() + static_cast<size_t>(p) * PadRecord;
    GamepadState pad;
    pad.index = static_cast<int>(*n++);
    for (bool& b : pad.pressed) b = *n++ != 0;
    for (double& t : pad.triggers) t = *n++;
    for (double& a : pad.axes) a = *n++;
    pads.push_back(pad);
  }
  release(gamepads_->update(pads, pc));
}

// A saved game the player gave the page replaces the one in the PC's current directory,
// as a file the game wrote would: whole, under a new name first, then renamed.
void WebHost::takeSaveUpload(const Pc& pc) {
  int size = 0;
  const std::unique_ptr<uint8_t, Freed> bytes(web_take_save_upload(&size));
  if (!bytes) return;
  if (static_cast<size_t>(size) != SaveFileSize) {
    warn(setup_, "isles: that file is not a saved game of Isles (" + std::to_string(size) + " bytes; a " +
                     SaveFileName + " has " + std::to_string(SaveFileSize) + "); the saved game is as it was");
    return;
  }
  const std::filesystem::path target = pc.currentDirectory() / SaveFileName;
  const std::filesystem::path temporary = pc.currentDirectory() / (std::string(SaveFileName) + ".new");
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.get()), static_cast<std::streamsize>(size));
    out.close();
    written = static_cast<bool>(out);
  }
  std::error_code ec;
  if (written) std::filesystem::rename(temporary, target, ec);
  if (!written || ec) {
    std::filesystem::remove(temporary, ec);
    warn(setup_, "isles: the saved game could not be put in place; it is as it was");
    return;
  }
  if (web_sync_save() != 0) {
    warn(setup_, "isles: the saved game is in place for now, but the browser did not keep it");
    return;
  }
  report(setup_, "isles: your saved game is in place: press L in the game to load it");
}

void WebHost::showPicker(const Pc& pc) {
  const std::string pad = gamepads_->pickerText(pc).value_or("");
  const std::string touch = touch_->pickerText(pc).value_or("");
  std::string shown = pad + '\n' + touch;
  if (shown == pickerShown_) return;
  web_set_picker(pad.c_str(), touch.c_str());
  pickerShown_ = std::move(shown);
}

bool WebHost::paused() const {
  const int state = web_page_state();
  return (state & (PageHidden | PageCovered)) != 0 || (pauseWhenUnfocused_ && (state & PageFocused) == 0);
}

// The PC's time stands still while nobody can see the page or the page's own covers the
// picture (or, if the settings say so, while it does not have the focus): nothing of the game moves, and the pacing
// takes up again from the moment it is back.
void WebHost::waitWhilePaused() {
  const double stopped = emscripten_get_now();
  web_set_paused(1);
  while (paused()) emscripten_sleep(PausedPollMs);
  web_set_paused(0);
  originMs_ += emscripten_get_now() - stopped;
}

void WebHost::present(const Pc& pc, uint64_t pass, bool draw) {
  const bool graphics = pc.videoMode() == GraphicsMode;
  bool changed = false;
  if (draw) {
    pc.displayedPicture(current_);
    changed = !shownValid_ || graphics != shownGraphics_ || (graphics && (pc.dac() != shownDac_ || current_ != shown_));
  }
  if (!changed) {
    web_present(nullptr, static_cast<uint32_t>(pass));
    return;
  }
  // Text mode shows as black, as in the window: the game's text goes to the page instead.
  std::array<uint8_t, 768> palette{};
  if (graphics) {
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = expandComponent(static_cast<uint8_t>(pc.dac()[i] & 0x3F));
  }
  toRgba(current_, palette, rgba_);
  web_present(rgba_.data(), static_cast<uint32_t>(pass));
  shown_ = current_;
  shownDac_ = pc.dac();
  shownGraphics_ = graphics;
  shownValid_ = true;
  ++presented_;
}

void WebHost::presentNow(const Pc& pc) {
  shownValid_ = false;
  present(pc, pc.frame().value_or(0), true);
}

void WebHost::consoleText(std::string_view text) {
  if (setup_.console) setup_.console(text);
}

void WebHost::fileCommitted() {
  if (web_sync_save() != 0)
    warn(setup_, "isles: the browser did not keep the saved game; it lasts until the page is closed");
}

WindowStats WebHost::stats() const {
  WindowStats s;
  s.retraces = retraces_;
  s.framesPresented = presented_;
  if (firstRetraceMs_) s.seconds = (lastRetraceMs_ - *firstRetraceMs_) / 1000.0;
  return s;
}

}  // namespace isles
