// SPDX-License-Identifier: MIT
// The player's settings on the page: the same TOML as the window's settings file, kept in
// the browser's local storage and edited in the page's settings panel.
#pragma once

#include <string>
#include <string_view>

#include "host/common/config.h"

namespace isles {

// The text the panel shows before the player has saved any: every setting the page uses,
// commented, at its default.
std::string defaultWebSettingsText();

// The settings in the panel's text; the warnings name it "settings" and the line.
SettingsFile parseWebSettings(std::string_view text);

}  // namespace isles
