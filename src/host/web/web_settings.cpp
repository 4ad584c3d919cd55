// SPDX-License-Identifier: MIT
#include "host/web/web_settings.h"

namespace isles {

// Supplies the page's default settings text and parses the player's; text over the limit skips the
// parser and gives empty settings with one warning.
std::string defaultWebSettingsText() { return settingsFileText(SettingHosts::Page); }

SettingsFile parseWebSettings(std::string_view text) {
  if (text.size() > SettingsFileLimit) {
    return {{},
            {{0, "isles: the settings are " + std::to_string(text.size()) + " bytes, more than the " +
                     std::to_string(SettingsFileLimit) + " they may have; the defaults stand"}}};
  }
  return parseSettings(text, "settings");
}

}  // namespace isles
