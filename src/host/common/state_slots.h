// SPDX-License-Identifier: MIT
// What the hosts' nine save state slots share: their numbers, the thumbnail of a state,
// and what the player is told.
#pragma once

#include <cstdint>
#include <string>

#include "host/common/overlay.h"
#include "host/common/screenshot.h"

namespace isles {

inline constexpr int SlotCount = 9;
// The thumbnail is the picture at half its size.
inline constexpr int ThumbnailWidth = 160, ThumbnailHeight = 100;

// The slot `step` on from `slot`, round from 9 to 1 and back.
int stepSlot(int slot, int step);

// The picture at half its size, each pixel the mean of four, as the overlay draws it; and
// as red, green, blue bytes, row by row, as a PNG holds it.
OverlayImage thumbnailOf(const Screenshot& picture);
std::string thumbnailRgb(const OverlayImage& thumbnail);

// When a slot was saved, for the player: "2026-12-21 18:04" in local time.
std::string savedAtText(int64_t secondsSinceEpoch);

}  // namespace isles
