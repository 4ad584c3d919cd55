// SPDX-License-Identifier: MIT
// The CPU path: the picture scaled by us straight into the window's surface, which SDL
// puts on an X display through shared memory, the overlay painted over it. A surface
// that is not of 32-bit pixels with byte-sized components (rare) gets the picture
// through a 32-bit canvas of the same size. Where the X server can scale the picture
// itself (x11_render.h), it does: the picture goes to it at 320x200.
#include <span>

#include "host/window/window_presenter.h"
#include "host/window/x11_render.h"

namespace isles {

namespace {

class SurfacePresenter final : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, const WindowOptions& options)
      : window_(window), options_(options), server_(X11Render::open(window)) {}
  ~SurfacePresenter() override {
    if (canvas_ != nullptr) SDL_FreeSurface(canvas_);
  }
  SurfacePresenter(const SurfacePresenter&) = delete;
  SurfacePresenter& operator=(const SurfacePresenter&) = delete;

  // The first layout, on the surface the window has now; false if it has none.
  bool start() {
    SDL_Surface* const surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || !layOut(surface)) return false;
    SDL_UpdateWindowSurface(window_);
    return true;
  }

  Presented present(const Pc& pc, const Overlay& overlay, bool whole) override;
  void resized() override { layoutStale_ = true; }
  const char* name() const override { return "software"; }
  bool serverScales() const { return serverScales_; }

 private:
  bool layOut(SDL_Surface* surface);
  Presented presentByServer(const Pc& pc, const Overlay& overlay, bool whole);

  SDL_Window* window_;
  const WindowOptions& options_;
  PictureScaler scaler_;
  SDL_Surface* canvas_ = nullptr;
  int surfaceWidth_ = 0;
  int surfaceHeight_ = 0;
  uint32_t surfaceFormat_ = 0;
  PixelFormat pixelFormat_;
  Colours colours_{};        // the shown DAC in the surface's pixel format
  bool layoutStale_ = true;  // the window's size changed: lay out and clear again
  PictureTracker tracker_;
  std::unique_ptr<X11Render> server_;  // the X server's scaling, where there is one
  bool serverScales_ = false;          // and it does, at this size and filter
  // The overlay over what the window shows, and the rectangle it covers there.
  Overlay shownOverlay_;
  OverlayRect shownOverlayBounds_;
};

// Lays the picture out on the surface the window has now and clears it, borders and all.
bool SurfacePresenter::layOut(SDL_Surface* surface) {
  if (canvas_ != nullptr) {
    SDL_FreeSurface(canvas_);
    canvas_ = nullptr;
  }
  std::optional<PixelFormat> format = overlayFormat(*surface->format);
  if (!format) {
    canvas_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
    if (canvas_ == nullptr) return false;
    SDL_FillRect(canvas_, nullptr, SDL_MapRGB(canvas_->format, 0, 0, 0));
    format = overlayFormat(*canvas_->format);
  }
  pixelFormat_ = format.value_or(PixelFormat{});
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  surfaceWidth_ = surface->w;
  surfaceHeight_ = surface->h;
  surfaceFormat_ = surface->format->format;
  const PictureRect rect = pictureRect(surface->w, surface->h, options_.integerScaling);
  scaler_.layOut(rect, options_.filter);
  serverScales_ = server_ && X11Render::suits(rect, options_.filter) &&
                  server_->layOut(surface->w, surface->h, rect, options_.filter);
  layoutStale_ = false;
  tracker_.forget();  // the colours follow the surface's format: convert everything again
  shownOverlay_ = {};
  shownOverlayBounds_ = {};
  return true;
}

Presented SurfacePresenter::present(const Pc& pc, const Overlay& overlay, bool whole) {
  SDL_Surface* const surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return Presented::Nothing;
  if (layoutStale_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_ ||
      surface->format->format != surfaceFormat_) {
    if (!layOut(surface)) return Presented::Nothing;
    whole = true;
  }
  if (serverScales_) return presentByServer(pc, overlay, whole);
  SDL_Surface* const target = canvas_ != nullptr ? canvas_ : surface;

  if (tracker_.recolour(pc)) {
    const Colours argb = shownColours(pc);
    for (size_t i = 0; i < colours_.size(); ++i) {
      const uint32_t c = argb[i];
      colours_[i] = SDL_MapRGB(target->format, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c));
    }
  }
  std::optional<RowSpan> rows = tracker_.changes(pc);

  // Where the overlay changes, the picture under what it covered and what it covers now
  // is drawn again and the overlay painted over it; where the picture changes under an
  // overlay that stays, that part of the overlay is painted again.
  const PictureRect& rect = scaler_.rect();
  const OverlayRect area{rect.x, rect.y, rect.width, rect.height};
  const OverlayLayout layout = overlay.empty() ? OverlayLayout{} : layOutOverlay(overlay, area);
  const bool overlayChanged = overlay != shownOverlay_;
  if (overlayChanged) {
    const OverlayRect covered = boundingRect(shownOverlayBounds_, layout.bounds);
    if (!covered.empty()) rows = unite(rows, scaler_.sourceRows({covered.y, covered.y + covered.height}));
  }
  // The same picture as last time: nothing to convert, nothing to put (a colour that
  // changed shows nowhere, and is taken as shown).
  if (!rows && !whole) {
    tracker_.shown(pc);
    return Presented::Nothing;
  }
  // What is put is what is shown from now on; should putting it fail, all is drawn again.
  if (rows) tracker_.copy(pc);

  const RowSpan band = rows ? scaler_.outputRows(*rows) : RowSpan{};
  if (rows) {
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return Presented::Nothing;
    const std::span<uint8_t> image(static_cast<uint8_t*>(target->pixels),
                                   static_cast<size_t>(target->pitch) * static_cast<size_t>(target->h));
    scaler_.draw(tracker_.picture(), colours_, image, static_cast<size_t>(target->pitch), *rows);
    if (!layout.parts.empty()) {
      paintOverlay(
          layout,
          PixelImage{static_cast<uint8_t*>(target->pixels), target->w, target->h, static_cast<size_t>(target->pitch)},
          pixelFormat_, {rect.x, band.first, rect.width, band.end - band.first});
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  }
  SDL_Rect changed{rect.x, band.first, rect.width, band.end - band.first};
  if (canvas_ != nullptr && (whole || changed.h > 0)) {
    SDL_Rect all{0, 0, surface->w, surface->h};
    SDL_Rect& from = whole ? all : changed;
    SDL_Rect to = from;
    SDL_BlitSurface(canvas_, &from, surface, &to);
  }
  int result = 0;
  if (whole) {
    result = SDL_UpdateWindowSurface(window_);
  } else if (changed.h > 0) {
    result = SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
  }
  if (result != 0) {
    // The surface went away under us (a resize on its way): start again from scratch.
    layoutStale_ = true;
    return Presented::Failed;
  }
  tracker_.shown(pc);
  shownOverlay_ = overlay;
  shownOverlayBounds_ = layout.bounds;
  return Presented::Put;
}

// The X server scales: the changed rows go to it at 320x200, and it draws the window's.
Presented SurfacePresenter::presentByServer(const Pc& pc, const Overlay& overlay, bool whole) {
  if (tracker_.recolour(pc)) colours_ = shownColours(pc);
  const std::optional<RowSpan> rows = tracker_.changes(pc);
  const PictureRect& rect = scaler_.rect();
  const OverlayLayout layout =
      overlay.empty() ? OverlayLayout{} : layOutOverlay(overlay, {rect.x, rect.y, rect.width, rect.height});
  const bool overlayChanged = overlay != shownOverlay_;
  if (!rows && !whole && !overlayChanged) {
    tracker_.shown(pc);
    return Presented::Nothing;
  }
  if (rows) tracker_.copy(pc);
  if (!server_->present(tracker_.picture(), colours_, rows, layout, overlayChanged, shownOverlayBounds_, whole)) {
    layoutStale_ = true;
    return Presented::Failed;
  }
  tracker_.shown(pc);
  shownOverlay_ = overlay;
  shownOverlayBounds_ = layout.bounds;
  return Presented::Put;
}

}  // namespace

std::unique_ptr<Presenter> makeSurfacePresenter(SDL_Window* window, const WindowOptions& options) {
  auto presenter = std::make_unique<SurfacePresenter>(window, options);
  if (!presenter->start()) return nullptr;
  return presenter;
}

}  // namespace isles
