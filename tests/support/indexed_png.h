// SPDX-License-Identifier: MIT
// Reads back the indexed PNGs the program writes (the screenshot), for the tests that check
// what they hold.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/vga.h"

namespace isles::test {

// Reads an 8-bit palette PNG; false when it is anything else.
inline bool readIndexedPng(const std::string& file, std::vector<uint8_t>& pixels, std::vector<uint8_t>& palette) {
  FILE* fp = std::fopen(file.c_str(), "rb");
  if (fp == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  volatile bool ok = false;
  std::vector<png_bytep> rows(ScreenHeight);
  pixels.assign(64000, 0);
  for (size_t y = 0; y < ScreenHeight; ++y) rows[y] = pixels.data() + y * ScreenWidth;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, fp);
    png_read_info(png, info);
    png_colorp plte = nullptr;
    int entries = 0;
    if (png_get_image_width(png, info) == ScreenWidth && png_get_image_height(png, info) == ScreenHeight &&
        png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8 &&
        png_get_PLTE(png, info, &plte, &entries) != 0 && entries == 256) {
      palette.clear();
      for (int i = 0; i < entries; ++i) {
        palette.push_back(plte[i].red);
        palette.push_back(plte[i].green);
        palette.push_back(plte[i].blue);
      }
      png_read_image(png, rows.data());
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(fp);
  return ok;
}

}  // namespace isles::test
