#pragma once
// Photos whose data ends early, for tests that must see them refused: the
// header is whole, the pixels stop part-way.

#include <vips/vips8>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace larkwell::testing {

struct CutPhoto {
  std::filesystem::path file;
  std::string extension;        // as the file is named, lower case
  std::filesystem::path whole;  // the same photo uncut
};

// PNG, JPEG (one of them stored a quarter turn from upright) and WebP files of
// noise, so that their data spreads over every row, each cut to a half, four
// fifths and nineteen twentieths of its bytes: the later the cut, the later
// the decoder meets it.
inline std::vector<CutPhoto> writeCutPhotos(const std::filesystem::path& dir) {
  struct Format {
    std::string name;
    std::string extension;
    int orientation;
  };
  std::vector<CutPhoto> photos;
  for (const Format& format : std::vector<Format>{
           {"png", "png", 1}, {"jpeg", "jpg", 1}, {"turned", "jpg", 6}, {"webp", "webp", 1}}) {
    vips::VImage noise = vips::VImage::gaussnoise(200, 150).cast(VIPS_FORMAT_UCHAR);
    if (format.orientation != 1) noise.set(VIPS_META_ORIENTATION, format.orientation);
    const std::filesystem::path whole = dir / ("whole-" + format.name + "." + format.extension);
    noise.write_to_file(whole.c_str());
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (int twentieths : {10, 16, 19}) {
      const std::filesystem::path cut =
          dir / ("cut" + std::to_string(twentieths) + "-" + format.name + "." + format.extension);
      std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * twentieths / 20);
      photos.push_back({cut, format.extension, whole});
    }
  }
  return photos;
}

// Sets libvips' number of worker threads for a scope.
class VipsConcurrency {
 public:
  explicit VipsConcurrency(int threads) : before_(vips_concurrency_get()) {
    vips_concurrency_set(threads);
  }
  ~VipsConcurrency() { vips_concurrency_set(before_); }
  VipsConcurrency(const VipsConcurrency&) = delete;
  VipsConcurrency& operator=(const VipsConcurrency&) = delete;

 private:
  int before_;
};

}  // namespace larkwell::testing
