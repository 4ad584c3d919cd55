// SPDX-License-Identifier: MIT
// A controller script: what a virtual game controller does, by frame, for testing the
// controller in the window without one. One change per line, "#" starts a comment:
//   <frame> <control> <value>
// where the control is a button (a, b, x, y, back, guide, start, leftstick, rightstick,
// leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright) set to 1 (down) or 0 (up),
// or an axis (leftx, lefty, rightx, righty, lefttrigger, righttrigger) set to -32768 to
// 32767. Lines may not go back in frames.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "host/common/input_script.h"
#include "host/common/live_host.h"

namespace isles {

// Throws ScriptError naming the line.
std::vector<ControllerScriptEvent> parseControllerScript(std::string_view text, std::string_view sourceName);
std::vector<ControllerScriptEvent> readControllerScript(const std::filesystem::path& file);

}  // namespace isles
