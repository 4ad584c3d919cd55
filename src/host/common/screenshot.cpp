#include "host/common/screenshot.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

namespace isles {

Screenshot captureScreen(const Pc& pc) {
  Screenshot shot;
  pc.displayedPicture(std::span<uint8_t, 64000>(shot.pixels));
  const std::array<uint8_t, 768>& dac = pc.dac();
  for (size_t i = 0; i < dac.size(); ++i) shot.palette[i] = expandComponent(static_cast<uint8_t>(dac[i] & 0x3F));
  return shot;
}

void writePng(const Screenshot& shot, const std::filesystem::path& file) {
  // The simplified API reports errors in the image instead of through longjmp.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = ScreenWidth;
  image.height = ScreenHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  const std::string name = file.string();
  const int ok = png_image_write_to_file(&image, name.c_str(), 0, shot.pixels.data(), ScreenWidth,
                                         shot.palette.data());
  if (!ok) {
    const std::string why = image.message[0] != '\0' ? image.message : "write failed";
    png_image_free(&image);
    throw ScreenshotError("cannot write the screenshot '" + name + "': " + why);
  }
}

}  // namespace isles
