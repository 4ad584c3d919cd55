// SPDX-License-Identifier: MIT
#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "base/quote.h"
#include "game/shell/save_load.h"
#include "host/common/screenshot.h"
#include "host/common/state_slots.h"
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
constexpr int FileNameSize = 256;
constexpr int ReasonSize = 256;
constexpr size_t ReasonShown = 120;

struct Freed {
  void operator()(void* p) const { std::free(p); }
};

void report(const LiveHostSetup& setup, std::string_view line) {
  if (setup.report) setup.report(line);
}
void warn(const LiveHostSetup& setup, std::string_view line) {
  if (setup.warn) setup.warn(line);
}

// Why a file is not a saved game, for the line that refuses it.
std::string faultText(SaveFileFault fault, size_t size) {
  switch (fault) {
    case SaveFileFault::WrongSize:
      return std::to_string(size) + " bytes; a " + SaveFileName + " has " + std::to_string(SaveFileSize);
    case SaveFileFault::ViewOutsideWorld: return "its place lies outside the world map";
    case SaveFileFault::ForeignItem: return "an item slot holds another item";
    case SaveFileFault::None: break;
  }
  return "";
}

// The browser's reason for not keeping the save, on one short line.
std::string keptNot(const std::array<char, ReasonSize>& reason) {
  const std::string_view text(reason.data());
  return text.empty() ? "" : " (" + escaped(text, ReasonShown) + ")";
}

// Puts `bytes` in place of the saved game in `folder`, as a file the game wrote would be:
// whole, under a name of its own first, then renamed.
bool putInPlace(const std::filesystem::path& folder, const uint8_t* bytes, size_t size) {
  const std::filesystem::path target = folder / SaveFileName;
  const std::filesystem::path temporary = folder / (std::string(".") + SaveFileName + ".new");
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    out.close();
    written = static_cast<bool>(out);
  }
  std::error_code ec;
  if (written) std::filesystem::rename(temporary, target, ec);
  if (written && !ec) return true;
  std::filesystem::remove(temporary, ec);
  return false;
}

}  // namespace

WebHost::WebHost(LiveHostSetup setup) : setup_(std::move(setup)) {
  web_offer_default_settings(defaultWebSettingsText().c_str());
  const std::unique_ptr<char, Freed> stored(web_take_settings());
  applySettings(stored ? stored.get() : "");
}

void WebHost::applySettings(const std::string& text) {
  SettingsFile file = parseWebSettings(text);
  const Settings& s = file.settings;
  // What the old bindings hold is let go of before the new ones take over.
  for (const KeyTarget& t : keyboard_.releaseAll()) {
    if (t.pcKey) pendingKeys_.push({*t.pcKey, true});
    if (t.action) hostAction({*t.action, false});
  }
  if (gamepads_) release(gamepads_->releaseAll());
  if (touch_) release(touch_->releaseAll());

  // The file's warnings and those about its bindings, in line order.
  std::vector<SettingsWarning> warnings = std::move(file.warnings);
  const KeyLayout layout = s.keyLayout.value_or(WindowOptions{}.keyLayout);
  keyboard_ = WebKeyboard(layout, s.keyBindings, warnings);
  gamepads_.emplace(s.controllerBindings, warnings);
  touch_.emplace(std::vector<KeyBinding>{}, warnings);
  for (const std::string& w : warningLines(std::move(warnings))) warn(setup_, w);
  // What the page does of the host's actions (hostAction): the save states too where the
  // run's game is kept.
  static constexpr std::array PageActions{HostAction::Help, HostAction::Fullscreen};
  static constexpr std::array StateActions{HostAction::Help,      HostAction::Fullscreen,   HostAction::SaveState,
                                           HostAction::LoadState, HostAction::PreviousSlot, HostAction::NextSlot,
                                           HostAction::Rewind};
  const std::span<const HostAction> actions =
      setup_.states != nullptr ? std::span<const HostAction>(StateActions) : std::span<const HostAction>(PageActions);
  controls_ = controlsLegend(keyboard_.keysInForce(), gamepads_->map().bindingsInForce(), actions);
  web_set_controls(webControlsJson(controls_, layout, actions).c_str());
  pauseWhenUnfocused_ = s.pauseWhenUnfocused.value_or(false);
  web_set_integer_scaling(s.integerScaling.value_or(false) ? 1 : 0);
  web_set_filter(static_cast<int>(s.filter.value_or(WindowOptions{}.filter)));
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
  doStateRequests(pc);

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
  takeSaveFile(pc);
  showPicker(pc);
}

void WebHost::takeKeys() {
  std::array<char, NameSize> code{};
  std::array<char, NameSize> label{};
  for (int bits; (bits = web_take_key(code.data(), label.data(), NameSize)) >= 0;) {
    const bool pressed = (bits & 1) != 0;
    const std::string c(code.data());
    if (c.empty()) continue;
    const std::optional<char> l = DomKeys::labelOf(label.data());
    // Alt+Enter is the page's own (it goes fullscreen there, before the program sees it).
    const KeyUse use = pressed ? keyboard_.press(c, l, false) : keyboard_.release(c, l, false);
    // A held key's repeats give its make code again, as the keyboard's typematic does.
    if (use.target.pcKey) pendingKeys_.push({*use.target.pcKey, !pressed});
    // A key bound to the host's own action reaches the game neither pressed nor released.
    if (use.target.action && !use.repeat) hostAction({*use.target.action, pressed});
  }
}

void WebHost::takeTouches(const Pc& pc) {
  std::array<char, NameSize> control{};
  for (int down; (down = web_take_touch(control.data(), NameSize)) >= 0;) {
    release(touch_->change(control.data(), down == 1, pc));
  }
  touch_->poll(pc);
  for (const HostActionEvent& e : touch_->takeActions()) hostAction(e);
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
  for (const HostActionEvent& e : gamepads_->takeActions()) hostAction(e);
}

// What the page does for a key or a control bound to one of the host's actions: at the
// press, and at the release for what lasts while held (the rewind). The page shows the
// controls and goes fullscreen itself (and takes F1 and Alt+Enter before the program sees
// them); it takes no screenshot of its own, the browser's are there.
void WebHost::hostAction(const HostActionEvent& event) {
  switch (event.action) {
    case HostAction::Help:
    case HostAction::Fullscreen: web_host_action(static_cast<int>(event.action), event.pressed ? 1 : 0); break;
    case HostAction::SaveState:
    case HostAction::LoadState:
    case HostAction::PreviousSlot:
    case HostAction::NextSlot:
      if (event.pressed && setup_.states != nullptr) web_state_action(static_cast<int>(event.action));
      break;
    case HostAction::Rewind: rewinding_ = event.pressed && setup_.states != nullptr; break;
    case HostAction::Screenshot: break;
  }
}

// A state is taken, or asked for, only as a retrace begins (StateControl): the page
// queues what the player asked for, a key or its panel, and it is done here.
void WebHost::doStateRequests(const Pc& pc) {
  StateControl* const states = setup_.states;
  if (states == nullptr || !setup_.stateOwner) return;
  if (uploaded_) {
    // Back at the state the player gave: its picture is the slot's thumbnail.
    keepState(uploaded_->first, uploaded_->second, pc);
    uploaded_.reset();
  }
  int slot = 0, size = 0;
  uint8_t* given = nullptr;
  std::array<char, FileNameSize> name{};
  for (int kind; (kind = web_take_state_request(&slot, &given, &size, name.data(), FileNameSize)) >= 0;) {
    const std::unique_ptr<uint8_t, Freed> file(given);
    const std::string slotName = "slot " + std::to_string(slot);
    if (kind == 0) {
      keepState(slot, encodeState(states->capture(), *setup_.stateOwner), pc);
      report(setup_, "isles: state saved in " + slotName);
      continue;
    }
    std::unique_ptr<uint8_t, Freed> held;
    std::span<const uint8_t> bytes;
    std::string what = slotName;
    if (kind == 2) {
      bytes = std::span<const uint8_t>(file.get(), static_cast<size_t>(std::max(size, 0)));
      what = quotedValue(name.data());
    } else {
      int stored = 0;
      held.reset(web_slot_state(slot, &stored));
      if (!held) {
        report(setup_, "isles: " + slotName + " is empty");
        web_show_slot(slot, "empty");
        continue;
      }
      bytes = std::span<const uint8_t>(held.get(), static_cast<size_t>(stored));
    }
    try {
      SavedState state = decodeState(bytes, *setup_.stateOwner);
      const uint64_t at = state.frame;
      states->resume(std::move(state));
      if (kind == 2) uploaded_.emplace(slot, std::vector<uint8_t>(bytes.begin(), bytes.end()));
      report(setup_, "isles: " + what + " loaded" + (kind == 2 ? " into " + slotName : std::string()) + " (frame " +
                         std::to_string(at) + ")");
      web_show_slot(slot, "loaded");
    } catch (const StateRefused& e) {
      warn(setup_, "isles: " + what + " cannot be loaded: " + e.what() +
                       (kind == 2 ? "; " + slotName + " is as it was" : "; the game goes on as it was"));
      web_show_slot(slot, "not loaded");
    }
  }
  if (!rewinding_) return;
  // A step back a retrace (the page's own pace), each shown as the run comes back to it.
  const double due = lastRewindMs_ + 1000.0 / 70.086;
  const double now = emscripten_get_now();
  if (due - now >= 1.0) emscripten_sleep(static_cast<unsigned>(due - now));
  lastRewindMs_ = emscripten_get_now();
  states->rewindStep();
}

void WebHost::keepState(int slot, const std::vector<uint8_t>& bytes, const Pc& pc) {
  const OverlayImage thumbnail = thumbnailOf(captureScreen(pc));
  std::vector<uint8_t> rgba;
  rgba.reserve(thumbnail.argb.size() * 4);
  for (const uint32_t p : thumbnail.argb) {
    rgba.insert(rgba.end(),
                {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p), 255});
  }
  web_keep_state(slot, bytes.data(), static_cast<int>(bytes.size()), rgba.data(),
                 static_cast<uint32_t>(pc.frame().value_or(0)));
}

void WebHost::resumed(Pc& pc) {
  originMs_ = emscripten_get_now() - static_cast<double>(pc.now()) / 1e6;
  started_ = true;
  shownValid_ = false;
}

// A saved game from outside the PC (a file, the previous save, the browser's storage)
// replaces the one in its current directory only if the game could have written it; what
// is there stays otherwise. Files the player gives go to the browser's storage too; what
// came from there is not written back.
void WebHost::takeSaveFile(const Pc& pc) {
  if (game_ == nullptr) return;
  int size = 0;
  int origin = 0;
  std::array<char, FileNameSize> name{};
  const std::unique_ptr<uint8_t, Freed> bytes(web_take_save_file(&size, &origin, name.data(), FileNameSize));
  if (!bytes) return;
  const std::span<const uint8_t> file(bytes.get(), static_cast<size_t>(std::max(size, 0)));
  const auto from = static_cast<SaveOrigin>(origin);
  const SaveFileFault fault = checkSaveFile(*game_, file);
  if (fault != SaveFileFault::None) {
    const std::string why = " (" + faultText(fault, file.size()) + ")";
    switch (from) {
      case SaveOrigin::File:
        warn(setup_, "isles: " + quotedValue(name.data(), QuotedPathLimit) + " is not a saved game of Isles" + why +
                         "; the saved game is as it was");
        break;
      case SaveOrigin::Previous:
        warn(setup_, "isles: the previous saved game is not one Isles could have written" + why +
                         "; the saved game is as it was");
        break;
      case SaveOrigin::Stored:
        warn(setup_, "isles: the saved game this browser kept is not one Isles could have written" + why +
                         "; it stays there until the next save replaces it");
        break;
      case SaveOrigin::OtherTab:
        warn(setup_, "isles: the game saved in another tab is not one Isles could have written" + why +
                         "; the saved game here is as it was");
        break;
    }
    web_save_file_taken(0);
    return;
  }
  if (!putInPlace(pc.currentDirectory(), file.data(), file.size())) {
    warn(setup_, "isles: the saved game could not be put in place; it is as it was");
    web_save_file_taken(0);
    return;
  }
  const bool fromStorage = from == SaveOrigin::Stored || from == SaveOrigin::OtherTab;
  std::array<char, ReasonSize> reason{};
  if (!fromStorage && web_sync_save(reason.data(), ReasonSize) != 0) {
    warn(setup_, "isles: the saved game is in place for now, but the browser did not keep it" + keptNot(reason));
  } else if (from == SaveOrigin::File) {
    report(setup_, "isles: your saved game is in place: press L in the game to load it");
  } else if (from == SaveOrigin::Previous) {
    report(setup_, "isles: the previous saved game is back in place: press L in the game to load it");
  } else if (from == SaveOrigin::OtherTab) {
    report(setup_, "isles: the game saved in another tab is in place here too: press L in the game to load it");
  }
  web_save_file_taken(1);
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
  std::array<char, ReasonSize> reason{};
  if (web_sync_save(reason.data(), ReasonSize) != 0) {
    warn(setup_,
         "isles: the browser did not keep the saved game" + keptNot(reason) + "; it lasts until the page is closed");
  }
}

WindowStats WebHost::stats() const {
  WindowStats s;
  s.retraces = retraces_;
  s.framesPresented = presented_;
  if (firstRetraceMs_) s.seconds = (lastRetraceMs_ - *firstRetraceMs_) / 1000.0;
  return s;
}

}  // namespace isles
