// SPDX-License-Identifier: MIT
// The GPU path: the 320x200 picture goes to the GPU as it is, in a streaming texture, and
// the GPU enlarges it. Nearest straight to the window; sharp and crt by a texture of whole
// pixels (the picture enlarged by the whole numbers just above the window's), then
// linear to the window, which mixes two pixels only where a screen pixel lies across an
// edge; crt's dark lines drawn over it. The overlay is a texture of its own, painted by
// the CPU with premultiplied alpha and composited over the picture.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "host/window/window_presenter.h"

namespace isles {

namespace {

constexpr uint32_t TextureFormat = SDL_PIXELFORMAT_ARGB8888;  // 0xAARRGGBB pixels
constexpr PixelFormat OverlayTextureFormat{16, 8, 0};
constexpr uint8_t CrtShade = 128;  // of 255: the dark lines at half the brightness

// What the OpenGL driver says it is, where the renderer uses OpenGL.
std::string openGlRenderer() {
  if (SDL_GL_GetCurrentContext() == nullptr) return "";
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int GlRenderer = 0x1F01;
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return "";
  const unsigned char* const name = getString(GlRenderer);
  return name != nullptr ? std::string(reinterpret_cast<const char*>(name)) : "";
}

// Mesa's rasterisers on the CPU (llvmpipe, softpipe, swrast) and the like.
bool drawnByTheCpu(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const std::string_view word : {"llvmpipe", "softpipe", "swrast", "software"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

// Whether the window's X display can give a client the GPU at all: without the DRI
// extensions (Xvfb, a display over the network) every OpenGL on it draws on the CPU. Asked
// of the X server itself, so that no OpenGL is loaded to learn it. nullopt when the window
// is not on X11. SDL loads Xlib; its function is taken from there.
std::optional<bool> directRendering(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  void* const xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return std::nullopt;
  using QueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);
  const auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
  bool found = false;
  if (query != nullptr) {
    for (const char* name : {"DRI3", "DRI2"}) {
      int opcode = 0, event = 0, error = 0;
      found = found || query(info.info.x11.display, name, &opcode, &event, &error) == True;
    }
  }
  dlclose(xlib);
  return query != nullptr ? std::optional(found) : std::nullopt;
}

class GpuPresenter final : public Presenter {
 public:
  GpuPresenter(SDL_Renderer* renderer, const WindowOptions& options) : renderer_(renderer), options_(options) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
      maxTexture_ = std::min(info.max_texture_width > 0 ? info.max_texture_width : 4096,
                             info.max_texture_height > 0 ? info.max_texture_height : 4096);
      targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    }
    premultiplied_ =
        SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                   SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  }
  ~GpuPresenter() override {
    for (SDL_Texture* t : {picture_, enlarged_, overlay_}) {
      if (t != nullptr) SDL_DestroyTexture(t);
    }
    SDL_DestroyRenderer(renderer_);
  }
  GpuPresenter(const GpuPresenter&) = delete;
  GpuPresenter& operator=(const GpuPresenter&) = delete;

  bool start() {
    picture_ = SDL_CreateTexture(renderer_, TextureFormat, SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight);
    if (picture_ == nullptr) return false;
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    return true;
  }

  Presented present(const Pc& pc, const Overlay& overlay, bool whole) override;
  void resized() override { stale_ = true; }
  const char* name() const override { return "gpu"; }

 private:
  void layOut(int width, int height);
  void upload(RowSpan rows);
  void paintOverlay(const OverlayLayout& layout);

  SDL_Renderer* renderer_;
  const WindowOptions& options_;
  int maxTexture_ = 4096;
  bool targets_ = false;
  SDL_BlendMode premultiplied_{};
  SDL_Texture* picture_ = nullptr;   // the 320x200 picture, as the DAC colours it
  SDL_Texture* enlarged_ = nullptr;  // it enlarged by whole pixels, for sharp and crt
  SDL_Texture* overlay_ = nullptr;   // the overlay, over the rectangle it covers
  int overlayWidth_ = 0, overlayHeight_ = 0;
  bool stale_ = true;
  int width_ = 0, height_ = 0;
  PictureRect rect_;
  std::vector<SDL_Rect> darkLines_;  // crt's, in the window
  Colours colours_{};
  PictureTracker tracker_;
  Overlay shownOverlay_;
  OverlayRect overlayBounds_;
};

void GpuPresenter::layOut(int width, int height) {
  width_ = width;
  height_ = height;
  rect_ = pictureRect(width, height, options_.integerScaling);
  if (enlarged_ != nullptr) {
    SDL_DestroyTexture(enlarged_);
    enlarged_ = nullptr;
  }
  darkLines_.clear();
  const bool enlargedEnough = rect_.width >= ScreenWidth && rect_.height >= ScreenHeight;
  const bool whole = rect_.width % ScreenWidth == 0 && rect_.height % ScreenHeight == 0;
  if (options_.filter != PictureFilter::Nearest && enlargedEnough && !whole && targets_) {
    const int across = std::min((rect_.width + ScreenWidth - 1) / ScreenWidth, maxTexture_ / ScreenWidth);
    const int down = std::min((rect_.height + ScreenHeight - 1) / ScreenHeight, maxTexture_ / ScreenHeight);
    enlarged_ = SDL_CreateTexture(renderer_, TextureFormat, SDL_TEXTUREACCESS_TARGET, ScreenWidth * across,
                                  ScreenHeight * down);
    if (enlarged_ != nullptr) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
  }
  if (options_.filter == PictureFilter::Crt) {
    // The last rows of each game row's run, as the CPU's crt darkens them.
    PictureScaler rows;
    rows.layOut({0, 0, 1, rect_.height}, PictureFilter::Nearest);
    for (int s = 0; s < ScreenHeight; ++s) {
      const RowSpan run = rows.outputRows({s, s + 1});
      const int length = run.end - run.first;
      if (length < 2) continue;
      const int dark = length >= 8 ? length / 4 : 1;
      darkLines_.push_back({rect_.x, rect_.y + run.end - dark, rect_.width, dark});
    }
  }
  stale_ = false;
  tracker_.forget();
  shownOverlay_ = {};
}

void GpuPresenter::upload(RowSpan rows) {
  const SDL_Rect band{0, rows.first, ScreenWidth, rows.end - rows.first};
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(picture_, &band, &pixels, &pitch) != 0) return;
  const Picture& picture = tracker_.picture();
  for (int y = rows.first; y < rows.end; ++y) {
    auto* const out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) +
                                                  static_cast<size_t>(y - rows.first) * static_cast<size_t>(pitch));
    const uint8_t* const in = picture.data() + static_cast<size_t>(y) * ScreenWidth;
    for (size_t x = 0; x < ScreenWidth; ++x) out[x] = colours_[in[x]];
  }
  SDL_UnlockTexture(picture_);
}

void GpuPresenter::paintOverlay(const OverlayLayout& layout) {
  const OverlayRect& b = layout.bounds;
  if (b.empty()) return;
  if (overlay_ == nullptr || overlayWidth_ != b.width || overlayHeight_ != b.height) {
    if (overlay_ != nullptr) SDL_DestroyTexture(overlay_);
    overlay_ = SDL_CreateTexture(renderer_, TextureFormat, SDL_TEXTUREACCESS_STREAMING, b.width, b.height);
    overlayWidth_ = overlay_ != nullptr ? b.width : 0;
    overlayHeight_ = overlay_ != nullptr ? b.height : 0;
    if (overlay_ == nullptr) return;
    // A renderer without that blend mode blends by straight alpha: the boxes a little darker.
    if (SDL_SetTextureBlendMode(overlay_, premultiplied_) != 0) SDL_SetTextureBlendMode(overlay_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(overlay_, SDL_ScaleModeNearest);
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(overlay_, nullptr, &pixels, &pitch) != 0) return;
  auto* const bytes = static_cast<uint8_t*>(pixels);
  for (int y = 0; y < b.height; ++y) {
    std::fill_n(reinterpret_cast<uint32_t*>(bytes + static_cast<size_t>(y) * static_cast<size_t>(pitch)), b.width, 0u);
  }
  isles::paintOverlay(layout, PixelImage{bytes, b.width, b.height, static_cast<size_t>(pitch), b.x, b.y},
                      OverlayTextureFormat, b);
  SDL_UnlockTexture(overlay_);
}

Presented GpuPresenter::present(const Pc& pc, const Overlay& overlay, bool whole) {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return Presented::Nothing;
  if (stale_ || width != width_ || height != height_) {
    layOut(width, height);
    whole = true;
  }
  if (tracker_.recolour(pc)) colours_ = shownColours(pc);
  const std::optional<RowSpan> rows = tracker_.changes(pc);
  const bool overlayChanged = overlay != shownOverlay_;
  if (!rows && !overlayChanged && !whole) {
    tracker_.shown(pc);  // a colour that changed shows nowhere
    return Presented::Nothing;
  }

  if (rows) {
    tracker_.copy(pc);
    upload(*rows);
  }
  const OverlayRect area{rect_.x, rect_.y, rect_.width, rect_.height};
  if (overlayChanged) {
    const OverlayLayout layout = overlay.empty() ? OverlayLayout{} : layOutOverlay(overlay, area);
    paintOverlay(layout);
    overlayBounds_ = overlay_ != nullptr ? layout.bounds : OverlayRect{};
  }

  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect to{rect_.x, rect_.y, rect_.width, rect_.height};
  bool drawn = false;
  if (enlarged_ != nullptr && SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
    drawn = SDL_RenderCopy(renderer_, picture_, nullptr, nullptr) == 0 &&
            SDL_SetRenderTarget(renderer_, nullptr) == 0 && SDL_RenderCopy(renderer_, enlarged_, nullptr, &to) == 0;
  }
  if (!drawn) {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, picture_, nullptr, &to);
  }
  if (!darkLines_.empty()) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, CrtShade);
    SDL_RenderFillRects(renderer_, darkLines_.data(), static_cast<int>(darkLines_.size()));
  }
  if (overlay_ != nullptr && !overlayBounds_.empty()) {
    const SDL_Rect at{overlayBounds_.x, overlayBounds_.y, overlayBounds_.width, overlayBounds_.height};
    SDL_RenderCopy(renderer_, overlay_, nullptr, &at);
  }
  SDL_RenderPresent(renderer_);
  tracker_.shown(pc);
  shownOverlay_ = overlay;
  return Presented::Put;
}

}  // namespace

std::unique_ptr<Presenter> makeGpuPresenter(SDL_Window* window, const WindowOptions& options, bool hardwareOnly,
                                            std::string& why) {
  if (hardwareOnly && directRendering(window) == false) {
    why = "the X display gives no direct rendering, so its OpenGL draws on the CPU";
    return nullptr;
  }
  // SDL makes the window again for OpenGL if it was not made for it; the window it gives
  // back is the same SDL window.
  SDL_Renderer* const renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer == nullptr) {
    why = SDL_GetError();
    return nullptr;
  }
  const std::string gl = openGlRenderer();
  if (hardwareOnly && drawnByTheCpu(gl)) {
    why = "its OpenGL (" + gl + ") draws on the CPU";
    SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  auto presenter = std::make_unique<GpuPresenter>(renderer, options);
  if (!presenter->start()) {
    why = SDL_GetError();
    return nullptr;
  }
  return presenter;
}

}  // namespace isles
