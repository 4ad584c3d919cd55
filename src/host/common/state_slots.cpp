// SPDX-License-Identifier: MIT
#include "host/common/state_slots.h"

#include <array>
#include <ctime>

namespace isles {

// The remainder of a negative number is negative in C++, hence the second round. From slot 1 by
// -1: -1 % 9 is -1, plus 9 is 8, and plus 1 gives slot 9.
int stepSlot(int slot, int step) { return ((slot - 1 + step) % SlotCount + SlotCount) % SlotCount + 1; }

OverlayImage thumbnailOf(const Screenshot& picture) {
  OverlayImage t{ThumbnailWidth, ThumbnailHeight, std::vector<uint32_t>(size_t{ThumbnailWidth} * ThumbnailHeight)};
  for (int y = 0; y < ThumbnailHeight; ++y) {
    for (int x = 0; x < ThumbnailWidth; ++x) {
      std::array<uint32_t, 3> sum{};
      for (const int dy : {0, 1}) {
        for (const int dx : {0, 1}) {
          const uint8_t index = picture.pixels[static_cast<size_t>(2 * y + dy) * ScreenWidth + 2 * x + dx];
          // Colours are summed, not indices: the mean of two palette indices can be an unrelated
          // colour.
          for (size_t c = 0; c < 3; ++c) sum[c] += picture.palette[size_t{index} * 3 + c];
        }
      }
      // Opaque, with fractions dropped: a sum of 43 gives 10.
      t.argb[static_cast<size_t>(y) * ThumbnailWidth + x] =
          0xFF000000u | ((sum[0] / 4) << 16) | ((sum[1] / 4) << 8) | (sum[2] / 4);
    }
  }
  return t;
}

std::string thumbnailRgb(const OverlayImage& thumbnail) {
  std::string rgb;
  rgb.reserve(thumbnail.argb.size() * 3);
  for (const uint32_t p : thumbnail.argb) {
    rgb += static_cast<char>((p >> 16) & 0xFF);
    rgb += static_cast<char>((p >> 8) & 0xFF);
    rgb += static_cast<char>(p & 0xFF);
  }
  return rgb;
}

std::string savedAtText(int64_t secondsSinceEpoch) {
  const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  // Fails when the year does not fit a tm; the text is then empty. Any year that does fit leaves
  // room in the 32 characters below.
  if (localtime_r(&t, &local) == nullptr) return "";
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", &local);
  return text.data();
}

}  // namespace isles
