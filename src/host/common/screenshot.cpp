// SPDX-License-Identifier: MIT
#include "host/common/screenshot.h"

#include <span>

namespace isles {

Screenshot captureScreen(const Pc& pc) {
  Screenshot shot;
  pc.displayedPicture(std::span<uint8_t, 64000>(shot.pixels));
  const std::array<uint8_t, 768>& dac = pc.dac();
  // The mask keeps the six bits of a VGA DAC component, 0 to 63, before it is widened to eight.
  for (size_t i = 0; i < dac.size(); ++i) shot.palette[i] = expandComponent(static_cast<uint8_t>(dac[i] & 0x3F));
  return shot;
}

}  // namespace isles
