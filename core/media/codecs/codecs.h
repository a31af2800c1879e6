#pragma once
// The fitter's codecs: everything that decodes or encodes pixels, on libvips
// and FFmpeg's libraries. They are built as a module of their own
// (larkwell-media.so) that the fitter loads the first time a picture or a clip
// is touched, so a program that never handles media never maps those libraries
// and the many they pull in (a few dozen megabytes of an idle application).
//
// The module hands over one table of functions. Both sides are built from the
// same sources by the same compiler, so the table passes C++ types as they
// are; its version guards against a stale module left in a build folder. The
// functions throw what the fitter's documentation says (CoreError, or the
// standard library's errors unchanged).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/media/media_fitter.h"

namespace larkwell::MediaFitter::codecs {

// Photos (image_fit.cpp).
Probe probeImage(const std::filesystem::path& file);
Bitmap apply(const Bitmap& image, const FitItem& item, std::optional<PixelSize> planSource,
             double scale);
void fitImage(const std::filesystem::path& source, const FitItem& item,
              const std::filesystem::path& to, int64_t maxBytes);
Bitmap loadImage(const std::filesystem::path& file);
std::string jpeg(const Bitmap& image, double quality);
std::optional<std::string> png(const Bitmap& image);
std::optional<Bitmap> imageThumbnail(const std::filesystem::path& file, double maxPixel);
std::optional<std::string> photoExtension(const std::filesystem::path& file,
                                          std::string_view named);

// Videos (video_fit.cpp).
Probe probeVideo(const std::filesystem::path& file);
void fitVideo(const std::filesystem::path& source, const FitItem& item,
              const std::filesystem::path& to);
std::optional<Bitmap> videoFrame(const std::filesystem::path& file, std::optional<int64_t> atMs,
                                 double maxPixel);
bool readsAsVideo(const std::filesystem::path& file);

// Raised whenever a function's signature or the table's layout changes.
inline constexpr int kTableVersion = 3;

// The functions' types, named outside the table so that its members can
// carry the functions' own names.
using ProbeFn = decltype(&probeImage);
using ApplyFn = decltype(&apply);
using FitImageFn = decltype(&fitImage);
using LoadImageFn = decltype(&loadImage);
using JpegFn = decltype(&jpeg);
using PngFn = decltype(&png);
using ImageThumbnailFn = decltype(&imageThumbnail);
using FitVideoFn = decltype(&fitVideo);
using VideoFrameFn = decltype(&videoFrame);
using PhotoExtensionFn = decltype(&photoExtension);
using ReadsAsFn = decltype(&readsAsVideo);

struct Table {
  int version = kTableVersion;
  ProbeFn probeImage;
  ApplyFn apply;
  FitImageFn fitImage;
  LoadImageFn loadImage;
  JpegFn jpeg;
  PngFn png;
  ImageThumbnailFn imageThumbnail;
  ProbeFn probeVideo;
  FitVideoFn fitVideo;
  VideoFrameFn videoFrame;
  PhotoExtensionFn photoExtension;
  ReadsAsFn readsAsVideo;
};

// The name of the module's one exported symbol: a function taking no
// arguments and returning `const Table*`.
inline constexpr const char* kEntrySymbol = "larkwell_media_codecs";

// The table, loading the module on the first call (once per process; the
// module stays loaded). Throws CoreError internalError naming the module and
// the loader's reason when it cannot be loaded or is of another version.
const Table& table();

}  // namespace larkwell::MediaFitter::codecs
