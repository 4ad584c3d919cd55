// The window's keyboard: SDL scancodes (the key's position, whatever the layout prints on
// it) as the set-1 keys of a PC keyboard.
#pragma once

#include <SDL.h>

#include <optional>

#include "host/common/key_codes.h"

namespace isles {

// The set-1 key at an SDL scancode; nullopt for the keys a PC keyboard of the time did
// not send in one simple event.
std::optional<KeyCode> keyForScancode(SDL_Scancode scancode);
// The bytes the keyboard controller sends for a press or release of that key; none for an
// unknown scancode.
KeyBytes scancodeBytes(SDL_Scancode scancode, bool released);

}  // namespace isles
