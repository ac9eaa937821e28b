#ifndef SPROUT_TESTS_SUPPORT_PNG_H
#define SPROUT_TESTS_SUPPORT_PNG_H

#include <png.h>

#include <cstddef>
#include <string>
#include <vector>

namespace sprout::testing {

// A PNG file as libpng reads it back: its size, how many palette entries it
// has (0 without a palette) and its pixels widened to 8-bit RGB.
struct PngImage {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  unsigned paletteEntries = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel, row after row

  const unsigned char* pixel(int x, int y) const {
    return rgb.data() +
           3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x));
  }
  bool is(int x, int y, const unsigned char (&colour)[3]) const {
    const unsigned char* p = pixel(x, y);
    return p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2];
  }
};

inline PngImage readPng(const std::string& path) {
  PngImage out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    out.error = image.message;
    return out;
  }
  out.paletteEntries = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0
                           ? image.colormap_entries
                           : 0;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
    out.error = image.message;
    png_image_free(&image);
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_PNG_H
