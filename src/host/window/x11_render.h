// SPDX-License-Identifier: MIT
// The X server's own scaling, for the CPU's path on an X display with the RENDER and
// shared-memory extensions: the 320x200 picture goes to the server as it is (a quarter of
// a megabyte through shared memory), and the server enlarges it into the window, as the
// GPU's path does: nearest where the picture is a whole number of pixels a pixel (exactly
// what the CPU's nearest gives there), else by a picture of whole pixels the server makes
// and then mixes linearly into the window (sharp; crt with its dark lines over it). The
// overlay is a picture of its own, composited over it. Where the picture cannot be shown
// so, the CPU scales it (surface_presenter.cpp).
//
// SDL loads Xlib and its extensions; their functions are taken from the libraries it
// loaded, so that the module links against none of them and runs on Wayland without them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "host/common/live_host.h"
#include "host/common/overlay_painter.h"
#include "host/window/window_scaler.h"

namespace isles {

class X11Render {
 public:
  // nullptr where the window is not on a local X display with RENDER and MIT-SHM.
  static std::unique_ptr<X11Render> open(SDL_Window* window);
  ~X11Render();
  X11Render(const X11Render&) = delete;
  X11Render& operator=(const X11Render&) = delete;

  // Whether the server can show the picture at `rect` as `filter` asks: nearest only at a
  // whole number of screen pixels a pixel in both directions (it is then exact); sharp and
  // crt where the picture is shown at least 320x200.
  static bool suits(const PictureRect& rect, PictureFilter filter);

  // Lays out for a window of `width` x `height` with the picture at `rect`; false if the
  // server's pictures could not be made.
  bool layOut(int width, int height, const PictureRect& rect, PictureFilter filter);

  // Puts source rows [rows.first, rows.end) of `picture` through `colours` (0x00RRGGBB) to
  // the server, and shows the window rows they cover, with `overlay` over them (painted
  // afresh when `overlayChanged`); `whole`: the whole window, its black borders too.
  // `rows` may be empty to show only the overlay's change. False when the server could not
  // be told (the connection is gone).
  bool present(const Picture& picture, const Colours& colours, std::optional<RowSpan> rows,
               const OverlayLayout& overlay, bool overlayChanged, const OverlayRect& overlayWas, bool whole);

 private:
  struct Api;
  struct Server;
  X11Render(std::unique_ptr<Api> api, std::unique_ptr<Server> server);
  void freeLayout();
  void paintOverlay(const OverlayLayout& overlay);
  void compose(int top, int bottom);

  std::unique_ptr<Api> api_;
  std::unique_ptr<Server> server_;
  PictureRect rect_;
  PictureFilter filter_ = PictureFilter::Nearest;
  int width_ = 0, height_ = 0;
  int across_ = 1, down_ = 1;                   // the whole pixels of the enlarged picture, 1 x 1 for none
  bool enlarged_ = false;                       // mixed linearly from an enlarged picture
  PictureScaler rows_;                          // the rows each source row shows in (crt's lines, the bands)
  std::vector<std::pair<int, int>> darkLines_;  // crt's: window rows [first, end)
  OverlayRect overlayBounds_;
  std::vector<uint32_t> overlayPixels_;
};

}  // namespace isles
