// SPDX-License-Identifier: MIT
// The window module's entry: the one symbol the program looks up in it.
#include "game/build_config.h"
#include "host/window/window_host.h"
#include "host/window/window_module.h"

extern "C" const isles::WindowModule isles_window_module{isles::ProgramVersion, &isles::makeWindowHost};
