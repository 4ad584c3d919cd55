// SPDX-License-Identifier: MIT
// A game controller through SDL's GameController (with SDL's database of mappings, and
// the player's own if there is a file of them): its buttons and sticks, by SDL's names,
// go through the controller bindings (host/common/controller_map.h).
#pragma once

#include <SDL.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/common/controller_map.h"
#include "pc/pc.h"

namespace isles {

class Controller {
 public:
  Controller(const std::vector<KeyBinding>& bindings, const std::filesystem::path& mappingsFile,
             std::vector<SettingsWarning>& warnings);
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // The key events an SDL event of a controller makes (none for other events); the host
  // actions it does wait in takeActions.
  std::vector<KeyEvent> handle(const SDL_Event& event, const Pc& pc);
  // At every retrace: a control bound held does its action once held long enough.
  void poll(const Pc& pc) { map_.poll(pc); }
  std::vector<HostActionEvent> takeActions() { return map_.takeActions(); }
  const ControllerMap& map() const { return map_; }

  // Whether a controller (or the virtual one) is open: its events come only when SDL is
  // asked for events.
  bool active() const { return !open_.empty() || virtual_ != nullptr; }

  // What the window shows while the name is picked with a controller (the letter picked
  // and how to pick), or nullopt.
  std::optional<std::string> pickerText(const Pc& pc) const;

  // For tests: a virtual controller, set control by control (a button 0 or 1, an axis by
  // its SDL name, -32768 to 32767). False when SDL cannot make one.
  bool attachVirtual();
  bool setVirtual(const std::string& control, int value);

 private:
  ControllerMap map_;
  std::vector<SDL_GameController*> open_;
  SDL_Joystick* virtual_ = nullptr;
  int virtualIndex_ = -1;
};

}  // namespace isles
