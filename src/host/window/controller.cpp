// SPDX-License-Identifier: MIT
#include "host/window/controller.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/quote.h"
#include "host/common/small_file.h"

namespace isles {

namespace {

// SDL's community file of every known controller is about half a megabyte.
constexpr size_t ControllerMappingsLimit = 8 * 1024 * 1024;

struct Button {
  SDL_GameControllerButton button;
  std::string_view name;
};
// The names are what the controller map receives in handle() and what setVirtual() matches; a
// button without a row here is ignored by both.
constexpr auto Buttons = std::to_array<Button>({
    {SDL_CONTROLLER_BUTTON_A, "a"},
    {SDL_CONTROLLER_BUTTON_B, "b"},
    {SDL_CONTROLLER_BUTTON_X, "x"},
    {SDL_CONTROLLER_BUTTON_Y, "y"},
    {SDL_CONTROLLER_BUTTON_BACK, "back"},
    {SDL_CONTROLLER_BUTTON_GUIDE, "guide"},
    {SDL_CONTROLLER_BUTTON_START, "start"},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, "leftstick"},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "rightstick"},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "leftshoulder"},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "rightshoulder"},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, "dpup"},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "dpdown"},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "dpleft"},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "dpright"},
});

// An axis and the controls of its two directions (a trigger has only the positive one).
struct Axis {
  SDL_GameControllerAxis axis;
  // Only setVirtual() looks an axis up by this name; handle() passes on the two direction names
  // instead, so a stick is "leftx" there and "leftstickleft" here.
  std::string_view name;
  std::string_view negative, positive;
};
constexpr auto Axes = std::to_array<Axis>({
    {SDL_CONTROLLER_AXIS_LEFTX, "leftx", "leftstickleft", "leftstickright"},
    {SDL_CONTROLLER_AXIS_LEFTY, "lefty", "leftstickup", "leftstickdown"},
    {SDL_CONTROLLER_AXIS_RIGHTX, "rightx", "rightstickleft", "rightstickright"},
    {SDL_CONTROLLER_AXIS_RIGHTY, "righty", "rightstickup", "rightstickdown"},
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, "lefttrigger", "", "lefttrigger"},
    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, "righttrigger", "", "righttrigger"},
});

}  // namespace

Controller::Controller(const std::vector<KeyBinding>& bindings, const std::filesystem::path& mappingsFile,
                       std::vector<SettingsWarning>& warnings)
    : map_(bindings, warnings) {
  // A failed start is no error: no controller gets opened, the mappings are not read and no
  // warning is given.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  if (mappingsFile.empty()) return;
  // Read within a limit like every file from outside; one that is not there is none.
  std::error_code ec;
  // symlink_status does not follow links, so a link to a missing file counts as present and goes
  // on to the read, whose failure is reported.
  if (std::filesystem::symlink_status(mappingsFile, ec).type() == std::filesystem::file_type::not_found) return;
  std::string why;
  const std::optional<std::string> text =
      readSmallFile(mappingsFile, ControllerMappingsLimit, "a file of controller mappings", why);
  if (!text) {
    warnings.push_back({0, "isles: the controller mappings " + quotedPath(mappingsFile) + " are left out: " + why});
    return;
  }
  // The stream reads straight from the string without copying it, so the text must outlive the
  // call below. The size limit keeps the length well within an int.
  SDL_RWops* const in = SDL_RWFromConstMem(text->data(), static_cast<int>(text->size()));
  // The 1 has SDL close the stream itself, whether or not the load succeeds. The result is the
  // number of mappings added, so 0 is no failure.
  if (in == nullptr || SDL_GameControllerAddMappingsFromRW(in, 1) < 0) {
    warnings.push_back({0, "isles: the controller mappings in " + quotedPath(mappingsFile) +
                               " could not be read: " + escaped(SDL_GetError(), 120)});
  }
}

// Open controllers are closed before the subsystem that serves them is shut down; the last check
// skips the shutdown if that subsystem is not running.
Controller::~Controller() {
  for (SDL_GameController* c : open_) SDL_GameControllerClose(c);
  if (virtualIndex_ >= 0) SDL_JoystickDetachVirtual(virtualIndex_);
  if (virtual_ != nullptr) SDL_JoystickClose(virtual_);
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Turns one SDL event into the key events the bindings make of it. Device events also keep open_
// up to date; an event that is not handled gives an empty list.
std::vector<KeyEvent> Controller::handle(const SDL_Event& event, const Pc& pc) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // Here `which` is a device index, but in the removal event it is an instance id, which is
      // why removal searches by id.
      if (SDL_GameController* const c = SDL_GameControllerOpen(event.cdevice.which)) {
        open_.push_back(c);
      }
      return {};
    case SDL_CONTROLLERDEVICEREMOVED: {
      const auto gone = std::find_if(open_.begin(), open_.end(), [&](SDL_GameController* c) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == event.cdevice.which;
      });
      // A controller that was never opened is not in the list, yet its removal still releases
      // keys. The map is shared by all open controllers, so keys held through another one are let
      // go of too.
      if (gone != open_.end()) {
        SDL_GameControllerClose(*gone);
        open_.erase(gone);
      }
      // Whatever the controller held is let go of, or the hero would walk on alone.
      return map_.releaseAll();
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      for (const Button& b : Buttons) {
        if (b.button == event.cbutton.button) {
          return map_.change(std::string(b.name), event.type == SDL_CONTROLLERBUTTONDOWN, pc);
        }
      }
      return {};
    }
    case SDL_CONTROLLERAXISMOTION: {
      for (const Axis& a : Axes) {
        if (a.axis != event.caxis.axis) continue;
        // The raw position goes along with both direction names, so what counts as pushed is left
        // to the map: leftx at -20000 arrives as "leftstickleft", "leftstickright", -20000.
        return map_.axis(std::string(a.negative), std::string(a.positive), event.caxis.value, pc);
      }
      return {};
    }
    default: return {};
  }
}

std::optional<std::string> Controller::pickerText(const Pc& pc) const {
  // Without an open controller there is no picker, whatever the game is showing.
  if (open_.empty()) return std::nullopt;
  return map_.pickerText(pc);
}

bool Controller::attachVirtual() {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return false;
  // The virtual device gets as many axes and buttons as SDL's controller enums have, so
  // setVirtual() can use the enum values directly as indices.
  virtualIndex_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                            SDL_CONTROLLER_BUTTON_MAX, 0);
  if (virtualIndex_ < 0) return false;
  virtual_ = SDL_JoystickOpen(virtualIndex_);
  return virtual_ != nullptr;
}

// Buttons take any nonzero value as pressed, axes take a position. False means no virtual
// controller is open, the name is unknown or SDL refused the change.
bool Controller::setVirtual(const std::string& control, int value) {
  if (virtual_ == nullptr) return false;
  for (const Button& b : Buttons) {
    if (b.name == control) return SDL_JoystickSetVirtualButton(virtual_, b.button, value != 0 ? 1 : 0) == 0;
  }
  for (const Axis& a : Axes) {
    if (a.name == control) {
      // Clamping comes before the narrowing cast: 40000 becomes 32767, where the cast alone would
      // wrap it to -25536 and push the stick the other way.
      return SDL_JoystickSetVirtualAxis(virtual_, a.axis, static_cast<Sint16>(std::clamp(value, -32768, 32767))) == 0;
    }
  }
  return false;
}

}  // namespace isles
