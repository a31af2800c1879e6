#pragma once
// MediaFitter: reads the pixel size and length of photos and videos, and
// carries out one item of a fit plan on a real file: crops to the wanted
// aspect or places the whole picture on a blurred, black or white canvas,
// scales to the planned output size and encodes the result (JPEG for photos,
// MPEG-4 with the index at the front for videos). Fitted files are kept in a
// cache folder under a name made from the media identifier and the plan key,
// so the same fit is done once. It also makes the bounded thumbnails and video
// frames that previews draw, and encodes pictures as PNG.
//
// Photos are handled with libvips and videos with FFmpeg's libraries, in
// process, through a module loaded on the first call that needs them (see
// codecs/codecs.h); nothing here starts a program. Should the module be
// missing, the calls that throw report it as CoreError internalError and the
// others read nothing. Every function may be called from
// any thread at the same time; the ones that read or write files block while
// they work, so callers run them on a worker, not on the main thread. Two fits
// of the same item at once each write their own temporary file, and the final
// name is taken by a rename, so the cached file only ever exists complete.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/contract/enums.h"
#include "core/contract/fit_plan.h"
#include "core/contract/media.h"
#include "core/foundation/json.h"
#include "core/media/bitmap.h"

namespace larkwell::MediaFitter {

// The file to publish: a fitted copy (`changed`) or the source file itself.
struct Fitted {
  std::string path;
  bool changed = false;
  LW_RECORD(Fitted, path, changed);
};

// What a probe could read; each field is absent when it could not be read.
struct Probe {
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<double> duration;  // seconds; videos only
  bool operator==(const Probe&) const = default;
};

// A pixel size that a fit item's geometry refers to.
struct PixelSize {
  double width = 0;
  double height = 0;
};

// Largest JPEG quality tried for a fitted photo; lowered in steps of 0.1 while
// the file is too large, and no longer once it is at 0.4 or below.
inline constexpr double kJpegStartQuality = 0.9;
// Blurred backgrounds: sigma is this share of the canvas's longer edge, and
// the blurred picture is darkened by this brightness step.
inline constexpr double kBlurSigmaShare = 0.035;
inline constexpr double kBlurBrightness = -0.08;

// Pixel size and length of a file. Photos are read from the header alone (no
// full decode), with the EXIF orientation applied (5 to 8 swap width and
// height); videos report their length and the size of their first video
// track after its display rotation. Never fails.
Probe probe(const std::filesystem::path& file, MediaKind kind);

// Whether the file's content reads as `kind`: for a photo, as photoExtension
// finds one; for a video, from its header alone, a container of the fitter's
// with a video track of a size. Throws CoreError internalError when the
// codecs cannot be loaded, so that no file passes unchecked.
bool readsAs(const std::filesystem::path& file, MediaKind kind);

// For a photo in a format the library takes (JPEG, PNG, GIF, WebP, HEIF, TIFF),
// read by that format's own decoder with every pixel there: the extension
// (lower case, no dot) that names its format, which is `named` when that is
// one of the format's own ("jpeg", "tif", "heic"), else the format's usual one
// ("png" for a PNG named .jpg). None for anything else: another format, a
// file cut short or damaged, not a picture at all. Throws CoreError
// internalError when the codecs cannot be loaded.
std::optional<std::string> photoExtension(const std::filesystem::path& file,
                                          std::string_view named);

// Fits `source` to `item` for publishing on `network`. Items that are kept or
// unknown return the source path unchanged without touching the disk. Crop
// and pad items are written to `cacheDir` (created when missing) as
// "<cacheId>-<planKey>.jpg" or ".mp4", or found there from an earlier fit.
// `cacheId` names the source media (letters, digits, "_" and "-" only).
// Throws CoreError when the file cannot be read, fitted or encoded, and
// std::filesystem::filesystem_error or std::system_error, unchanged, when the
// folder cannot be made or the file cannot be written or moved into place.
Fitted fit(const std::filesystem::path& source, MediaKind kind, const FitItem& item,
           Network network, const std::filesystem::path& cacheDir, std::string_view cacheId);

// 12 lower-case hexadecimal characters: the first 6 bytes of the SHA-256 of
// the item's JSON with `change` left out, so plans that differ only in their
// wording share one fitted file.
std::string planKey(const FitItem& item);

// The largest fitted photo a network takes: 5 MiB on X, 8 MiB elsewhere.
int64_t maxImageBytes(Network network);

// Applies a fit item to a picture in memory. `planSource` is the size the
// item's crop rectangle refers to when the picture is smaller or larger than
// the file the plan was made for (a thumbnail); `scale` multiplies the output,
// canvas and placement sizes (previews use it to stay small). Keep and unknown
// items, and items without their rectangles, return the picture as it is.
// Throws CoreError internalError when the picture cannot be rendered.
Bitmap apply(const Bitmap& image, const FitItem& item, std::optional<PixelSize> planSource,
             double scale);

// Writes the fitted JPEG of `source` to `to`, at most `maxBytes` where the
// quality steps allow (the last quality tried is written whatever its size).
void fitImage(const std::filesystem::path& source, const FitItem& item,
              const std::filesystem::path& to, int64_t maxBytes);

// Writes the fitted video of `source` to `to` as MPEG-4 (H.264, audio kept),
// with the index at the front so playback can start while it downloads.
void fitVideo(const std::filesystem::path& source, const FitItem& item,
              const std::filesystem::path& to);

// The whole photo, upright. Throws CoreError invalidParams "Cannot read the
// image <file name>." when it cannot be read.
Bitmap loadImage(const std::filesystem::path& file);

// JPEG bytes at `quality` (0 to 1). Throws CoreError internalError "Could not
// write a JPEG." when encoding fails.
std::string jpeg(const Bitmap& image, double quality);

// PNG bytes, or nothing when encoding fails.
std::optional<std::string> png(const Bitmap& image);

// A photo decoded from its full image (never an embedded thumbnail), upright,
// its longer side at most `maxPixel`. Nothing when the file cannot be read.
std::optional<Bitmap> imageThumbnail(const std::filesystem::path& file, double maxPixel);

// One frame of a video at `atMs` milliseconds (0 when absent; the last frame
// when past the end), with the display rotation applied and both sides at most
// `maxPixel`. Nothing when the frame cannot be made.
std::optional<Bitmap> videoFrame(const std::filesystem::path& file, std::optional<int64_t> atMs,
                                 double maxPixel);

}  // namespace larkwell::MediaFitter
