// SPDX-License-Identifier: MIT
// Paints what a host shows over the game's picture (host/common/overlay.h) onto a 32-bit
// image: the messages at the bottom, newest last, the controls in a panel in the middle,
// the save state slot at the top right, each in the host's own font (overlay_font.h),
// enlarged by whole pixels to suit the size of the picture. The layout is worked out
// first, so that a host knows which rows the overlay covers before it paints: it draws
// the picture there afresh, then the overlay over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host/common/overlay.h"

namespace isles {

struct OverlayRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const OverlayRect&, const OverlayRect&) = default;
};

// The overlap of two rectangles (empty if none) and the smallest that holds both.
OverlayRect intersection(const OverlayRect& a, const OverlayRect& b);
OverlayRect boundingRect(const OverlayRect& a, const OverlayRect& b);

// An image of 32-bit pixels, rows `pitch` bytes apart (a multiple of 4), whose top left
// pixel lies at (x, y) in the layout's coordinates (an image of only the part the overlay
// covers).
struct PixelImage {
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  size_t pitch = 0;
  int x = 0, y = 0;
};

// Where red, green and blue sit in a pixel (bit shifts of whole bytes); the fourth byte
// is alpha or unused. The overlay blends every byte toward its own colour, the fourth
// toward 255, so that on a transparent image (all zero) it leaves premultiplied alpha,
// ready to be composited over the picture with "one, one minus source alpha".
struct PixelFormat {
  int redShift = 16, greenShift = 8, blueShift = 0;
  friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// One thing to paint: a rectangle of colour (alpha 0 to 255), a line of text (its top
// left corner; each glyph pixel a block of scale x scale), or an image shown in a
// rectangle, each of its pixels the nearest one of the image.
struct OverlayFill {
  OverlayRect rect;
  uint32_t rgb = 0;
  uint8_t alpha = 255;
};
struct OverlayText {
  int x = 0, y = 0, scale = 1;
  std::string text;
  uint32_t rgb = 0;
};
struct OverlayPicture {
  OverlayRect rect;
  const OverlayImage* image = nullptr;  // the overlay's own: the layout refers to it
};
using OverlayPart = std::variant<OverlayFill, OverlayText, OverlayPicture>;

struct OverlayLayout {
  std::vector<OverlayPart> parts;  // in the order they are painted
  OverlayRect bounds;              // all of them lie inside it (empty when there is nothing)
};

// Lays `overlay` out over a picture shown at `area`; nothing of it lies outside `area`.
// A text too long for the area is cut and ends in "...". The layout shows the overlay's
// own thumbnail: it is not to outlive the overlay (nor made from a temporary one).
OverlayLayout layOutOverlay(const Overlay& overlay, const OverlayRect& area);
OverlayLayout layOutOverlay(const Overlay&& overlay, const OverlayRect& area) = delete;

// Paints the layout onto `image`, touching only the pixels inside `clip` (and the image):
// painting the rows of a band, for a band of the picture drawn again, gives those rows
// exactly what painting all of it would.
void paintOverlay(const OverlayLayout& layout, const PixelImage& image, const PixelFormat& format,
                  const OverlayRect& clip);

// The scale of the overlay's text at an area of this height: one pixel of the font to a
// few of the picture's, so that a line stays as readable at 320x240 as at 4K.
int messageScale(int areaHeight);

}  // namespace isles
