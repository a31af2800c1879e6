// A photo fit next to libvips' own thumbnail call to the same size, both from
// a 12-megapixel JPEG to a JPEG file. The fit reads the file, crops it to the
// planned rectangle and scales it; the thumbnail call crops around the centre
// in the same way, so the two do the same work. Goal: the fit within 1.5x.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <vips/vips8>

#include <filesystem>
#include <string>

#include "core/media/media_fitter.h"
#include "core/rules/media_frames.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A 4000x3000 photo-like JPEG (a ramp with noise, so it compresses like a
// photo rather than like a flat picture), made once per run in a folder that
// is removed when the run ends.
struct Workspace {
  fs::path dir;
  fs::path photo;
  Workspace() {
    // Starts libvips the way the fitter does.
    MediaFitter::png(Bitmap{1, 1, std::make_shared<std::vector<uint8_t>>(4, 0)});
    dir = fs::temp_directory_path() / ("lw_media_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    VImage xyz = VImage::xyz(kWidth, kHeight);
    VImage noise = VImage::gaussnoise(kWidth, kHeight, VImage::option()->set("sigma", 20.0));
    VImage rgb = (xyz[0] * (255.0 / kWidth) + noise)
                     .bandjoin(xyz[1] * (255.0 / kHeight) + noise)
                     .bandjoin(noise + 128)
                     .cast(VIPS_FORMAT_UCHAR)
                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    photo = dir / "photo.jpg";
    rgb.jpegsave(photo.c_str(), VImage::option()->set("Q", 90));
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

const fs::path& photo() {
  static const Workspace workspace;
  return workspace.photo;
}

// An Instagram feed crop of the photo to 4:5: 2400x3000 cut, 1152x1440 out.
FitItem cropItem() {
  return PublishRules::fitOne(0, FitSourceKind::image, kWidth, kHeight, 0.8, FitMode::crop,
                              PadBackground::blur, 1440);
}

void BM_FitImageCrop(benchmark::State& state) {
  FitItem item = cropItem();
  fs::path out = photo().parent_path() / "fitted.jpg";
  for (auto _ : state) MediaFitter::fitImage(photo(), item, out, 8 * 1024 * 1024);
  state.SetLabel("fit 4000x3000 to 1152x1440");
}
BENCHMARK(BM_FitImageCrop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsThumbnailCrop(benchmark::State& state) {
  FitItem item = cropItem();
  fs::path out = photo().parent_path() / "thumbnail.jpg";
  for (auto _ : state) {
    VImage thumb = VImage::thumbnail(photo().c_str(), int(item.output->width),
                                     VImage::option()
                                         ->set("height", int(item.output->height))
                                         ->set("crop", VIPS_INTERESTING_CENTRE));
    thumb.jpegsave(out.c_str(), VImage::option()->set("Q", 90)->set("strip", true));
  }
  state.SetLabel("vips thumbnail 4000x3000 to 1152x1440");
}
BENCHMARK(BM_VipsThumbnailCrop)->Unit(benchmark::kMillisecond)->UseRealTime();

// For scale: a pad on a blurred background of the same photo (9:16 story).
void BM_FitImagePadBlur(benchmark::State& state) {
  FitItem item = PublishRules::fitOne(0, FitSourceKind::image, kWidth, kHeight, 0.5625,
                                      FitMode::pad, PadBackground::blur, 1920);
  fs::path out = photo().parent_path() / "padded.jpg";
  for (auto _ : state) MediaFitter::fitImage(photo(), item, out, 8 * 1024 * 1024);
  state.SetLabel("pad 4000x3000 on blur to 1080x1920");
}
BENCHMARK(BM_FitImagePadBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace larkwell
