#pragma once
// Bitmap: a decoded picture in memory, as thumbnails, video frames and fitted
// previews hand it around. Always 8-bit sRGB with four bands (red, green, blue,
// alpha, not premultiplied), rows from the top with no padding, so a toolkit
// image can wrap the pixels without converting them. Copies share the pixels.

#include <cstdint>
#include <memory>
#include <vector>

namespace larkwell {

struct Bitmap {
  int width = 0;
  int height = 0;
  // width * height * 4 bytes; never changed once made.
  std::shared_ptr<const std::vector<uint8_t>> pixels;

  bool empty() const { return width < 1 || height < 1 || !pixels; }
};

}  // namespace larkwell
