// SPDX-License-Identifier: MIT
#include "host/window/x11_render.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace isles {

namespace {

// Shows the 320x200 picture in an X11 window by having the X server enlarge it, with Xlib, MIT-SHM
// and RENDER called through a table of functions looked up at run time. open() checks the display
// and makes the shared image and the server's pictures, or gives nullptr. layOut() must come next:
// it sets the scales and the rows that present() and compose() rely on. present() then turns
// changed rows into colours, puts them to the server, renews the overlay if asked and passes the
// range of window rows to compose(), which draws picture, dark lines and overlay in that order.
// Each present() ends by waiting for the server, since the shared image is used again.
constexpr unsigned short CrtShade = 0x8000;  // crt's lines: black over half of the picture

// RENDER's transform leads from the place drawn to the place sampled, so the factors are the
// inverse of the enlargement: three times as large is 1/3, held in 16.16 fixed point as 21845.
XTransform scaling(double across, double down) {
  XTransform t{};
  t.matrix[0][0] = XDoubleToFixed(across);
  t.matrix[1][1] = XDoubleToFixed(down);
  t.matrix[2][2] = XDoubleToFixed(1);
  return t;
}

// F is deduced from the member passed in, so the cast takes the type declared in the X headers. A
// library that did not open gives null and false, which lets load() chain the calls.
template <typename F>
bool take(void* library, const char* name, F& f) {
  f = library != nullptr ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
  return f != nullptr;
}

}  // namespace

// decltype names the functions' types without using the functions, so nothing here needs linking.
// The table must outlive the last X call of X11Render's destructor.
struct X11Render::Api {
  void* x11 = nullptr;
  void* xext = nullptr;
  void* xrender = nullptr;
  decltype(&XCreatePixmap) createPixmap = nullptr;
  decltype(&XFreePixmap) freePixmap = nullptr;
  decltype(&XCreateGC) createGC = nullptr;
  decltype(&XFreeGC) freeGC = nullptr;
  decltype(&XSync) sync = nullptr;
  decltype(&XGetWindowAttributes) windowAttributes = nullptr;
  decltype(&XCreateImage) createImage = nullptr;
  decltype(&XPutImage) putImage = nullptr;
  decltype(&XShmQueryExtension) shmQuery = nullptr;
  decltype(&XShmCreateImage) shmCreateImage = nullptr;
  decltype(&XShmAttach) shmAttach = nullptr;
  decltype(&XShmDetach) shmDetach = nullptr;
  decltype(&XShmPutImage) shmPutImage = nullptr;
  decltype(&XRenderQueryExtension) renderQuery = nullptr;
  decltype(&XRenderFindVisualFormat) findVisualFormat = nullptr;
  decltype(&XRenderFindStandardFormat) findStandardFormat = nullptr;
  decltype(&XRenderCreatePicture) createPicture = nullptr;
  decltype(&XRenderFreePicture) freePicture = nullptr;
  decltype(&XRenderSetPictureTransform) setTransform = nullptr;
  decltype(&XRenderSetPictureFilter) setFilter = nullptr;
  decltype(&XRenderComposite) composite = nullptr;
  decltype(&XRenderFillRectangle) fillRectangle = nullptr;
  decltype(&XRenderFillRectangles) fillRectangles = nullptr;

  bool load() {
    // Xlib is SDL's; the extensions' libraries are loaded if SDL has not loaded them.
    x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    xext = dlopen("libXext.so.6", RTLD_LAZY);
    xrender = dlopen("libXrender.so.1", RTLD_LAZY);
    // Stops at the first name not found, leaving the pointers after it null; open() then gives the
    // table up, so a partly filled one is not used.
    return take(x11, "XCreatePixmap", createPixmap) && take(x11, "XFreePixmap", freePixmap) &&
           take(x11, "XCreateGC", createGC) && take(x11, "XFreeGC", freeGC) && take(x11, "XSync", sync) &&
           take(x11, "XGetWindowAttributes", windowAttributes) && take(x11, "XCreateImage", createImage) &&
           take(x11, "XPutImage", putImage) && take(xext, "XShmQueryExtension", shmQuery) &&
           take(xext, "XShmCreateImage", shmCreateImage) && take(xext, "XShmAttach", shmAttach) &&
           take(xext, "XShmDetach", shmDetach) && take(xext, "XShmPutImage", shmPutImage) &&
           take(xrender, "XRenderQueryExtension", renderQuery) &&
           take(xrender, "XRenderFindVisualFormat", findVisualFormat) &&
           take(xrender, "XRenderFindStandardFormat", findStandardFormat) &&
           take(xrender, "XRenderCreatePicture", createPicture) && take(xrender, "XRenderFreePicture", freePicture) &&
           take(xrender, "XRenderSetPictureTransform", setTransform) &&
           take(xrender, "XRenderSetPictureFilter", setFilter) && take(xrender, "XRenderComposite", composite) &&
           take(xrender, "XRenderFillRectangle", fillRectangle) &&
           take(xrender, "XRenderFillRectangles", fillRectangles);
  }
  ~Api() {
    for (void* library : {x11, xext, xrender}) {
      // dlopen counts its users, so closing our handle does not take Xlib away from SDL.
      if (library != nullptr) dlclose(library);
    }
  }
};

// Plain values with no destructor of their own: zero or null means not made yet, and ~X11Render()
// frees by that, which is what lets open() give up halfway.
struct X11Render::Server {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  ::Picture windowPicture = 0;
  // The 320x200 picture: shared memory, and the server's pixmap it is put into.
  XShmSegmentInfo shm{};
  XImage* image = nullptr;
  // Whether the server was asked to attach the segment, and so must be told to detach it.
  bool attached = false;
  Pixmap source = 0;
  ::Picture sourcePicture = 0;
  GC gc = nullptr;
  // The picture enlarged by whole pixels, for sharp and crt.
  Pixmap enlarged = 0;
  ::Picture enlargedPicture = 0;
  // The overlay, premultiplied, over the rectangle it covers.
  Pixmap overlay = 0;
  ::Picture overlayPicture = 0;
  // A GC serves only drawables of the depth it was made for; the overlay is 32 deep and the
  // picture 24, hence two.
  GC overlayGc = nullptr;
};

X11Render::X11Render(std::unique_ptr<Api> api, std::unique_ptr<Server> server)
    : api_(std::move(api)), server_(std::move(server)) {}

std::unique_ptr<X11Render> X11Render::open(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL compares this version with its own before it fills the structure in, so it has to be set
  // before the call.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
  auto api = std::make_unique<Api>();
  if (!api->load()) return nullptr;
  auto s = std::make_unique<Server>();
  s->display = info.info.x11.display;
  s->window = info.info.x11.window;
  // Shared memory is for a server on this machine only (as SDL decides it).
  const std::string_view name = DisplayString(s->display);
  // ":0" and "unix:0" pass; "somehost:0" does not, as a server elsewhere cannot attach our
  // segment.
  if (!name.starts_with(':') && !name.starts_with("unix:")) return nullptr;
  int event = 0, error = 0;
  if (api->renderQuery(s->display, &event, &error) == False || api->shmQuery(s->display) == False) return nullptr;
  XWindowAttributes attributes{};
  if (api->windowAttributes(s->display, s->window, &attributes) == 0) return nullptr;
  s->visual = attributes.visual;
  s->depth = attributes.depth;
  // This layout is 0x00RRGGBB, the same as the colours present() writes, so pixels need no
  // reordering.
  if (s->depth != 24 || s->visual == nullptr || s->visual->red_mask != 0xFF0000 || s->visual->green_mask != 0xFF00 ||
      s->visual->blue_mask != 0xFF) {
    return nullptr;
  }
  XRenderPictFormat* const format = api->findVisualFormat(s->display, s->visual);
  // The ARGB32 format is for the overlay; asked for now so that paintOverlay() can rely on it.
  if (format == nullptr || api->findStandardFormat(s->display, PictStandardARGB32) == nullptr) return nullptr;

  // Made without data, since the segment's size depends on the row length that Xlib chooses here.
  s->image = api->shmCreateImage(s->display, s->visual, static_cast<unsigned>(s->depth), ZPixmap, nullptr, &s->shm,
                                 ScreenWidth, ScreenHeight);
  if (s->image == nullptr) return nullptr;
  // From here on the object owns what has been made, and a return of nullptr frees it through the
  // destructor.
  auto render = std::unique_ptr<X11Render>(new X11Render(std::move(api), std::move(s)));
  Server& sv = *render->server_;
  const Api& a = *render->api_;
  // present() writes a uint32_t per pixel. At 32 bits a row takes 320 x 4 = 1280 bytes, and the
  // segment 256000.
  if (sv.image->bits_per_pixel != 32) return nullptr;
  sv.shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(sv.image->bytes_per_line) * ScreenHeight, IPC_CREAT | 0600);
  if (sv.shm.shmid < 0) return nullptr;
  void* const memory = shmat(sv.shm.shmid, nullptr, 0);
  // Marked for removal before shmat's result is looked at, so no way out leaves the segment
  // behind. Linux still lets the server attach while our mapping holds it.
  shmctl(sv.shm.shmid, IPC_RMID, nullptr);  // gone once both sides let go of it
  // shmat tells of a failure with -1, not with null.
  if (memory == reinterpret_cast<void*>(-1)) return nullptr;
  // Set only after a successful shmat, as the destructor takes a non-null shmaddr for a mapping to
  // undo.
  sv.shm.shmaddr = sv.image->data = static_cast<char*>(memory);
  sv.shm.readOnly = True;
  if (a.shmAttach(sv.display, &sv.shm) == False) return nullptr;
  sv.attached = true;
  sv.source = a.createPixmap(sv.display, sv.window, ScreenWidth, ScreenHeight, static_cast<unsigned>(sv.depth));
  sv.gc = a.createGC(sv.display, sv.source, 0, nullptr);
  sv.sourcePicture = a.createPicture(sv.display, sv.source, format, 0, nullptr);
  sv.windowPicture = a.createPicture(sv.display, sv.window, format, 0, nullptr);
  // Waits until the server has handled the attach and the requests after it. False leaves the
  // events in the queue for SDL.
  a.sync(sv.display, False);
  return render;
}

// Pictures go before the pixmaps they were made on, and the server lets go of the segment before
// our own mapping ends. The Api is still there, because members are destroyed after this body.
X11Render::~X11Render() {
  if (!server_ || !api_) return;
  Server& s = *server_;
  const Api& a = *api_;
  freeLayout();
  if (s.overlayPicture != 0) a.freePicture(s.display, s.overlayPicture);
  if (s.overlay != 0) a.freePixmap(s.display, s.overlay);
  if (s.overlayGc != nullptr) a.freeGC(s.display, s.overlayGc);
  if (s.windowPicture != 0) a.freePicture(s.display, s.windowPicture);
  if (s.sourcePicture != 0) a.freePicture(s.display, s.sourcePicture);
  if (s.gc != nullptr) a.freeGC(s.display, s.gc);
  if (s.source != 0) a.freePixmap(s.display, s.source);
  if (s.attached) {
    a.shmDetach(s.display, &s.shm);
    a.sync(s.display, False);
  }
  if (s.shm.shmaddr != nullptr) shmdt(s.shm.shmaddr);
  if (s.image != nullptr) {
    s.image->data = nullptr;  // the shared memory's, let go of above
    // The image carries its own destroy function, so XDestroyImage needs no entry in Api. It would
    // also free data, had that not been cleared.
    s.image->f.destroy_image(s.image);
  }
}

// The two directions are judged apart: 960x600 (3 by 3) and 640x600 (2 by 3) suit; 800x600 does
// not, as 800 leaves 160 over, nor does 5440x3400, which is 17 times. The filter does not change
// the answer.
bool X11Render::suits(const PictureRect& rect, PictureFilter filter) {
  // Zero has to be caught here: 0 % 320 is 0 and would pass for a whole multiple.
  if (rect.width <= 0 || rect.height <= 0) return false;
  // A whole number of pixels a pixel, at most 16: the server's fixed-point scale is then
  // exact enough to sample every pixel where the CPU's nearest does. Elsewhere the linear
  // mix sharp and crt would need costs the server more than the CPU's way costs both
  // (measured on Xvfb: docs/performance.md).
  (void)filter;
  const bool whole = rect.width % ScreenWidth == 0 && rect.height % ScreenHeight == 0;
  return whole && rect.width / ScreenWidth <= 16 && rect.height / ScreenHeight <= 16;
}

// Zeroes the ids, so a second call does nothing. The source picture and the overlay do not depend
// on the layout and are kept.
void X11Render::freeLayout() {
  Server& s = *server_;
  if (s.enlargedPicture != 0) api_->freePicture(s.display, s.enlargedPicture);
  if (s.enlarged != 0) api_->freePixmap(s.display, s.enlarged);
  s.enlargedPicture = 0;
  s.enlarged = 0;
}

bool X11Render::layOut(int width, int height, const PictureRect& rect, PictureFilter filter) {
  Server& s = *server_;
  const Api& a = *api_;
  freeLayout();
  width_ = width;
  height_ = height;
  rect_ = rect;
  filter_ = filter;
  const bool whole = rect.width % ScreenWidth == 0 && rect.height % ScreenHeight == 0;
  enlarged_ = !whole;
  // Rounded up when not whole, so the last step shrinks rather than enlarges: 800 gives (800 +
  // 319) / 320 = 3, a picture 960 wide mixed down to 800.
  across_ = whole ? rect.width / ScreenWidth : (rect.width + ScreenWidth - 1) / ScreenWidth;
  down_ = whole ? rect.height / ScreenHeight : (rect.height + ScreenHeight - 1) / ScreenHeight;
  XTransform toSource = scaling(1.0 / across_, 1.0 / down_);
  a.setTransform(s.display, s.sourcePicture, &toSource);
  // Nearest in this step keeps the pixels hard-edged; any smoothing is left to the second step,
  // from the enlarged picture.
  a.setFilter(s.display, s.sourcePicture, FilterNearest, nullptr, 0);
  if (enlarged_) {
    XRenderPictFormat* const format = a.findVisualFormat(s.display, s.visual);
    s.enlarged = a.createPixmap(s.display, s.window, static_cast<unsigned>(ScreenWidth * across_),
                                static_cast<unsigned>(ScreenHeight * down_), static_cast<unsigned>(s.depth));
    s.enlargedPicture = a.createPicture(s.display, s.enlarged, format, 0, nullptr);
    XTransform toEnlarged =
        scaling(double(ScreenWidth * across_) / rect.width, double(ScreenHeight * down_) / rect.height);
    a.setTransform(s.display, s.enlargedPicture, &toEnlarged);
    a.setFilter(s.display, s.enlargedPicture, FilterBilinear, nullptr, 0);
  }
  // Only rows are asked of this scaler, so a width of 1 will do. With rect.y in it, its answers
  // are window rows.
  rows_.layOut({rect.x, rect.y, 1, rect.height}, PictureFilter::Nearest);
  darkLines_.clear();
  if (filter == PictureFilter::Crt) {
    for (int row = 0; row < ScreenHeight; ++row) {
      const RowSpan run = rows_.outputRows({row, row + 1});
      const int length = run.end - run.first;
      // A source row shown in a single window row gets no dark line; it would be darkened
      // entirely.
      if (length < 2) continue;
      // A quarter from 8 rows up, else one row: a length of 3 gives 1, 8 gives 2, 12 gives 3. The
      // line lies at the row's lower end, so rows 30 to 33 exclusive darken 32.
      const int dark = length >= 8 ? length / 4 : 1;
      darkLines_.emplace_back(run.end - dark, run.end);
    }
  }
  a.sync(s.display, False);
  return s.enlarged != 0 || !enlarged_;
}

// Makes the overlay's pixmap anew at the size of its bounds. overlayBounds_ is emptied first and
// set last, so if this stops early compose() finds nothing to draw.
void X11Render::paintOverlay(const OverlayLayout& overlay) {
  Server& s = *server_;
  const Api& a = *api_;
  const OverlayRect& b = overlay.bounds;
  if (s.overlayPicture != 0) a.freePicture(s.display, s.overlayPicture);
  if (s.overlay != 0) a.freePixmap(s.display, s.overlay);
  s.overlayPicture = 0;
  s.overlay = 0;
  overlayBounds_ = {};
  if (b.empty()) return;
  // Depth 32, unlike the window's 24, for the alpha that the blending needs.
  s.overlay = a.createPixmap(s.display, s.window, static_cast<unsigned>(b.width), static_cast<unsigned>(b.height), 32);
  // Made with the first overlay and kept: a GC is not tied to the pixmap it was made from and
  // serves later ones of the same depth.
  if (s.overlayGc == nullptr) s.overlayGc = a.createGC(s.display, s.overlay, 0, nullptr);
  s.overlayPicture =
      a.createPicture(s.display, s.overlay, a.findStandardFormat(s.display, PictStandardARGB32), 0, nullptr);
  // Starts from all zeroes, fully transparent, so what the painter leaves alone lets the picture
  // through.
  overlayPixels_.assign(static_cast<size_t>(b.width) * static_cast<size_t>(b.height), 0);
  // The namespace is needed: the plain name would find this member function. The buffer holds just
  // the bounds, so their corner goes along as its origin.
  isles::paintOverlay(overlay,
                      PixelImage{reinterpret_cast<uint8_t*>(overlayPixels_.data()), b.width, b.height,
                                 static_cast<size_t>(b.width) * 4, b.x, b.y},
                      PixelFormat{16, 8, 0}, b);
  XImage* const image =
      a.createImage(s.display, s.visual, 32, ZPixmap, 0, reinterpret_cast<char*>(overlayPixels_.data()),
                    static_cast<unsigned>(b.width), static_cast<unsigned>(b.height), 32, b.width * 4);
  if (image == nullptr) return;
  // Unlike the shared-memory put, this copies the pixels into the request, so the buffer is free
  // to be reused afterwards.
  a.putImage(s.display, s.overlay, s.overlayGc, image, 0, 0, 0, 0, static_cast<unsigned>(b.width),
             static_cast<unsigned>(b.height));
  image->data = nullptr;  // ours
  image->f.destroy_image(image);
  overlayBounds_ = b;
}

// Window rows [top, bottom) of the picture from the server's pictures, crt's lines and the
// overlay over them.
void X11Render::compose(int top, int bottom) {
  // Callers may ask for more than the picture, such as the extra row of the linear mix or an
  // overlay reaching outside it; without this the borders would be drawn over.
  top = std::max(top, rect_.y);
  bottom = std::min(bottom, rect_.y + rect_.height);
  if (top >= bottom) return;
  Server& s = *server_;
  const Api& a = *api_;
  const ::Picture from = enlarged_ ? s.enlargedPicture : s.sourcePicture;
  // The source offset is in window pixels, because the transform applies after it: with the
  // picture at y 60 and top 90 it is 30, which at three times is source row 10.
  a.composite(s.display, PictOpSrc, from, 0, s.windowPicture, 0, top - rect_.y, 0, 0, rect_.x, top,
              static_cast<unsigned>(rect_.width), static_cast<unsigned>(bottom - top));
  if (!darkLines_.empty()) {
    std::vector<XRectangle> lines;
    for (const auto& [first, end] : darkLines_) {
      // Cut to the rows just copied. Rows outside them still carry their shade from before, and a
      // second pass would make them darker.
      const int y0 = std::max(first, top), y1 = std::min(end, bottom);
      if (y0 < y1) {
        lines.push_back({static_cast<short>(rect_.x), static_cast<short>(y0), static_cast<unsigned short>(rect_.width),
                         static_cast<unsigned short>(y1 - y0)});
      }
    }
    const XRenderColor shade{0, 0, 0, CrtShade};
    if (!lines.empty()) {
      a.fillRectangles(s.display, PictOpOver, s.windowPicture, &shade, lines.data(), static_cast<int>(lines.size()));
    }
  }
  // The overlay is cut to the same rows for the same reason: blended twice, its translucent parts
  // would grow denser.
  const OverlayRect over = intersection(overlayBounds_, {rect_.x, top, rect_.width, bottom - top});
  if (s.overlayPicture != 0 && !over.empty()) {
    // The overlay's pixmap begins at its bounds, so the offset is taken from there: bounds at y 90
    // and a first row of 100 start at its row 10.
    a.composite(s.display, PictOpOver, s.overlayPicture, 0, s.windowPicture, over.x - overlayBounds_.x,
                over.y - overlayBounds_.y, 0, 0, over.x, over.y, static_cast<unsigned>(over.width),
                static_cast<unsigned>(over.height));
  }
}

bool X11Render::present(const Picture& picture, const Colours& colours, std::optional<RowSpan> rows,
                        const OverlayLayout& overlay, bool overlayChanged, const OverlayRect& overlayWas, bool whole) {
  Server& s = *server_;
  const Api& a = *api_;
  // An empty range turned inside out, which min and max below can widen. If nothing changed, it
  // stays so and compose() returns at once.
  int top = rect_.y + rect_.height, bottom = rect_.y;
  if (rows && rows->first < rows->end) {
    for (int y = rows->first; y < rows->end; ++y) {
      auto* const out = reinterpret_cast<uint32_t*>(s.image->data + static_cast<size_t>(y) * s.image->bytes_per_line);
      const uint8_t* const in = picture.data() + static_cast<size_t>(y) * ScreenWidth;
      // The palette turns each index into a colour; the mask clears the top byte, which the 24-bit
      // window has no use for.
      for (size_t x = 0; x < ScreenWidth; ++x) out[x] = colours[in[x]] & 0xFFFFFFu;
    }
    const auto n = static_cast<unsigned>(rows->end - rows->first);
    // False asks for no completion event; the XSync at the end does the waiting instead.
    a.shmPutImage(s.display, s.source, s.gc, s.image, 0, rows->first, 0, rows->first, ScreenWidth, n, False);
    if (enlarged_) {
      // Only the changed rows are enlarged again: with down_ 3, source rows 10 and 11 renew rows
      // 30 to 35.
      a.composite(s.display, PictOpSrc, s.sourcePicture, 0, s.enlargedPicture, 0, rows->first * down_, 0, 0, 0,
                  rows->first * down_, static_cast<unsigned>(ScreenWidth * across_), n * static_cast<unsigned>(down_));
    }
    const RowSpan band = rows_.outputRows(*rows);
    // The linear mix reaches a row beyond the band on either side.
    top = band.first - (enlarged_ ? 1 : 0);
    bottom = band.end + (enlarged_ ? 1 : 0);
  }
  if (overlayChanged) {
    paintOverlay(overlay);
    // Takes in where the overlay was as well as where it is, since the rows it has left must be
    // drawn from the picture to wipe it away.
    const OverlayRect covered = boundingRect(overlayWas, overlay.bounds);
    if (!covered.empty()) {
      top = std::min(top, covered.y);
      bottom = std::max(bottom, covered.y + covered.height);
    }
  }
  if (whole) {
    // The black around the picture, then all of it.
    const XRenderColor black{0, 0, 0, 0xFFFF};
    // Top and bottom strips span the window, the sides only the picture's height, so none overlap.
    // A 960x600 picture at (20, 50) in 1000x700 gives strips 50 high and sides 20 wide.
    const std::array<XRectangle, 4> borders{{
        {0, 0, static_cast<unsigned short>(width_), static_cast<unsigned short>(rect_.y)},
        {0, static_cast<short>(rect_.y + rect_.height), static_cast<unsigned short>(width_),
         static_cast<unsigned short>(std::max(0, height_ - rect_.y - rect_.height))},
        {0, static_cast<short>(rect_.y), static_cast<unsigned short>(rect_.x),
         static_cast<unsigned short>(rect_.height)},
        {static_cast<short>(rect_.x + rect_.width), static_cast<short>(rect_.y),
         static_cast<unsigned short>(std::max(0, width_ - rect_.x - rect_.width)),
         static_cast<unsigned short>(rect_.height)},
    }};
    a.fillRectangles(s.display, PictOpSrc, s.windowPicture, &black, borders.data(), static_cast<int>(borders.size()));
    // Replaces the range gathered so far. Rows not sent this time can be shown too, as the
    // server's pixmap still holds them.
    top = rect_.y;
    bottom = rect_.y + rect_.height;
  }
  compose(top, bottom);
  // The shared image is written again only once the server has read it.
  a.sync(s.display, False);
  return true;
}

}  // namespace isles
