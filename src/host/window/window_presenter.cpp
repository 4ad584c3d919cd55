// SPDX-License-Identifier: MIT
#include "host/window/window_presenter.h"

#include <cstring>

namespace isles {

// Decides how much of the window a retrace must redraw, by comparing the machine with the picture,
// mode and DAC last recorded. changes() and recolour() have to be asked before copy(), which
// overwrites the picture they compare with and voids the record. shown() then records mode and DAC
// and makes it valid again.
bool PictureTracker::recolour(const Pc& pc) const {
  const bool graphics = pc.videoMode() == GraphicsMode;
  return !valid_ || graphics != graphics_ || (graphics && pc.dac() != dac_);
}

std::optional<RowSpan> PictureTracker::changes(const Pc& pc) const {
  const bool graphics = pc.videoMode() == GraphicsMode;
  if (!valid_ || graphics != graphics_) return RowSpan{0, ScreenHeight};
  std::optional<RowSpan> rows = changedRows(picture_, pc);
  if (!graphics || pc.dac() == dac_) return rows;
  // The sea's colours turn several times a second: only the rows that show a colour the
  // DAC changed look different, not the whole picture.
  std::array<bool, 256> changed{};
  const std::array<uint8_t, 768>& dac = pc.dac();
  // Colour i is bytes 3i to 3i+2 of the DAC, so index 2 compares bytes 6 to 8.
  for (size_t i = 0; i < changed.size(); ++i) changed[i] = std::memcmp(&dac[3 * i], &dac_[3 * i], 3) != 0;
  return unite(rows, rowsWithColours(pc, changed));
}

void PictureTracker::copy(const Pc& pc) {
  pc.displayedPicture(picture_);
  // If no shown() follows, because the put failed, the next changes() returns all rows.
  valid_ = false;
}

void PictureTracker::shown(const Pc& pc) {
  graphics_ = pc.videoMode() == GraphicsMode;
  dac_ = pc.dac();
  valid_ = true;
}

Colours shownColours(const Pc& pc) {
  if (pc.videoMode() != GraphicsMode) return Colours{};
  return argbColours(pc.dac());
}

std::optional<PixelFormat> overlayFormat(const SDL_PixelFormat& format) {
  if (format.BytesPerPixel != 4) return std::nullopt;
  // Shift 16 passes with mask 0x00FF0000; a 10-bit component fails.
  const auto whole = [](uint32_t mask, int shift) { return mask == (uint32_t{0xFF} << shift) && shift % 8 == 0; };
  if (!whole(format.Rmask, format.Rshift) || !whole(format.Gmask, format.Gshift) ||
      !whole(format.Bmask, format.Bshift)) {
    return std::nullopt;
  }
  return PixelFormat{format.Rshift, format.Gshift, format.Bshift};
}

}  // namespace isles
