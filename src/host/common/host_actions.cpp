// SPDX-License-Identifier: MIT
#include "host/common/host_actions.h"

namespace isles {

namespace {

// Ties each host action to its settings name and its description through one table. Action to text
// indexes the table by the enum's value, while name to action searches it.
struct ActionText {
  HostAction action;
  std::string_view name;
  std::string_view description;
};

// Entries must stand in the enum's order: SaveState is 3, so Texts[3] has to be "save-state".
constexpr std::array<ActionText, HostActions.size()> Texts{{
    {HostAction::Help, "help", "show or hide the controls"},
    {HostAction::Fullscreen, "fullscreen", "fullscreen on or off"},
    {HostAction::Screenshot, "screenshot", "take a screenshot"},
    {HostAction::SaveState, "save-state", "save a state in the current slot"},
    {HostAction::LoadState, "load-state", "load the current slot's state"},
    {HostAction::PreviousSlot, "previous-slot", "the previous slot"},
    {HostAction::NextSlot, "next-slot", "the next slot"},
    {HostAction::Rewind, "rewind", "go back in time while held"},
}};

}  // namespace

std::string_view hostActionName(HostAction action) { return Texts[static_cast<size_t>(action)].name; }

std::string_view hostActionDescription(HostAction action) { return Texts[static_cast<size_t>(action)].description; }

// The match is exact, case included: "Help" finds nothing and gives nullopt.
std::optional<HostAction> hostActionByName(std::string_view name) {
  for (const ActionText& t : Texts) {
    if (t.name == name) return t.action;
  }
  return std::nullopt;
}

}  // namespace isles
