// SPDX-License-Identifier: MIT
// How the window puts the picture on the screen, with the host's overlay over it: by the
// CPU into the window's surface (X shared memory), or by the GPU through SDL's renderer.
// Either way a retrace whose picture and overlay are as they were costs a comparison.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/common/live_host.h"
#include "host/common/overlay.h"
#include "host/common/overlay_painter.h"
#include "host/window/window_scaler.h"
#include "pc/pc.h"

namespace isles {

// What a present did.
enum class Presented : uint8_t {
  Nothing,  // all was as shown already
  Put,      // a new picture went to the window
  Failed,   // it could not be put (the window's surface went away); the next one puts all
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows what `pc` shows now with `overlay` over it. `whole`: the window lost what it
  // showed, so all of it is put again.
  virtual Presented present(const Pc& pc, const Overlay& overlay, bool whole) = 0;
  // The window's size changed: the picture is laid out again at the next present.
  virtual void resized() = 0;
  // "gpu" or "software", for the player's messages.
  virtual const char* name() const = 0;
};

// What was last put on the window, so that a retrace puts only what changed since.
class PictureTracker {
 public:
  // Whether the picture's colours must be worked out again: nothing was shown yet, or
  // the video mode or the DAC changed.
  bool recolour(const Pc& pc) const;
  // The source rows that show differently from the last picture shown: where it differs,
  // and where it has a colour the DAC changed; all rows when nothing was shown yet or
  // the mode changed. nullopt when nothing changed.
  std::optional<RowSpan> changes(const Pc& pc) const;
  // Copies what `pc` shows; from the next shown() on, it is what the window shows.
  void copy(const Pc& pc);
  void shown(const Pc& pc);
  // What the window shows is lost: all of it is drawn again.
  void forget() { valid_ = false; }
  const Picture& picture() const { return picture_; }

 private:
  bool valid_ = false;
  bool graphics_ = false;
  std::array<uint8_t, 768> dac_{};
  Picture picture_{};
};

// The colours the DAC gives the picture now, 0xAARRGGBB: black in text mode.
Colours shownColours(const Pc& pc);

// Where a surface's red, green and blue bytes sit, for the overlay's painter; nullopt for
// a format whose components are not whole bytes of 32-bit pixels.
std::optional<PixelFormat> overlayFormat(const SDL_PixelFormat& format);

// The CPU path: the picture scaled into the window's own surface.
std::unique_ptr<Presenter> makeSurfacePresenter(SDL_Window* window, const WindowOptions& options);

// The GPU path: SDL's renderer for the window; nullptr (and `why`) when there is none. With
// `hardwareOnly`, a renderer that the CPU draws behind (a software OpenGL such as Mesa's
// llvmpipe) counts as none.
std::unique_ptr<Presenter> makeGpuPresenter(SDL_Window* window, const WindowOptions& options, bool hardwareOnly,
                                            std::string& why);

}  // namespace isles
