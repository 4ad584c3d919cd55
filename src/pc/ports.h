// SPDX-License-Identifier: MIT
// The ports and values that more than one part of the PC model works with: the
// interrupt controller, the keyboard controller's data port and the CRT controller's start
// address registers.
#pragma once

#include <cstdint>

namespace isles::ports {

inline constexpr uint16_t InterruptController = 0x20;
inline constexpr uint16_t KeyboardData = 0x60;
inline constexpr uint8_t EndOfInterrupt = 0x20;
inline constexpr uint8_t CrtcStartHigh = 0x0C;
inline constexpr uint8_t CrtcStartLow = 0x0D;

}  // namespace isles::ports
