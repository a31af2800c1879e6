// Photos: probing, loading, the fit geometry and encoding, on libvips.
//
// libvips is started once per process and is safe to use from many threads at
// once as long as each call works on its own images, which is how everything
// here is written. VImage holds a reference to its vips object and drops it
// when it goes; encoded buffers are held by BlobRef for the same reason.

#include <vips/vips8>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/contract/core_error.h"
#include "core/foundation/errno_error.h"
#include "core/foundation/unicode.h"
#include "core/foundation/unique_fd.h"
#include "core/media/codecs/codecs.h"
#include "core/media/media_fitter.h"
#include "core/media/media_internal.h"

#include <fcntl.h>
#include <unistd.h>

namespace larkwell::MediaFitter::codecs {

namespace {

using internal::roundHalfAway;

using vips::VError;
using vips::VImage;
using vips::VOption;

void ensureVips() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("larkwell") != 0)
      throw CoreError(RpcErrorCode::internalError, "The image library could not start.");
    // The operation cache would keep decoded files by name; a file replaced
    // under the same name must never come back from memory.
    vips_cache_set_max(0);
  });
}

struct BlobUnref {
  void operator()(VipsBlob* blob) const { vips_area_unref(reinterpret_cast<VipsArea*>(blob)); }
};
using BlobRef = std::unique_ptr<VipsBlob, BlobUnref>;

struct GFree {
  void operator()(void* p) const { g_free(p); }
};

std::string blobBytes(VipsBlob* raw) {
  BlobRef blob(raw);
  size_t length = 0;
  auto* data = static_cast<const char*>(vips_blob_get(blob.get(), &length));
  return std::string(data, length);
}

// Scales to exactly `width` x `height`; libvips may round a size one pixel
// away from the wanted one, which is trimmed or extended here.
VImage resizeTo(VImage image, int width, int height) {
  if (image.width() == width && image.height() == height) return image;
  VImage out = image.resize(double(width) / image.width(),
                            VImage::option()->set("vscale", double(height) / image.height()));
  if (out.width() > width || out.height() > height)
    out = out.extract_area(0, 0, std::min(out.width(), width), std::min(out.height(), height));
  if (out.width() < width || out.height() < height)
    out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  return out;
}

// The colour bands of a picture get `value`; an alpha band stays opaque.
std::vector<double> fill(const VImage& like, double value) {
  std::vector<double> pixel(like.bands(), value);
  if (like.has_alpha()) pixel.back() = 255;
  return pixel;
}

// The picture scaled to fill the canvas, centred, blurred and darkened. A blur
// this wide keeps no detail, so the work is done on a picture a few times
// smaller than the canvas and scaled up afterwards: the same look at a small
// fraction of the cost.
VImage blurredBackground(const VImage& source, int canvasWidth, int canvasHeight) {
  double sigma = kBlurSigmaShare * std::max(canvasWidth, canvasHeight);
  double reduce = std::max(1.0, sigma / 6.0);
  int smallWidth = std::max(1, int(std::ceil(canvasWidth / reduce)));
  int smallHeight = std::max(1, int(std::ceil(canvasHeight / reduce)));
  double fillScale =
      std::max(double(smallWidth) / source.width(), double(smallHeight) / source.height());
  int filledWidth = std::max(smallWidth, roundHalfAway(source.width() * fillScale));
  int filledHeight = std::max(smallHeight, roundHalfAway(source.height() * fillScale));
  VImage filled = resizeTo(source, filledWidth, filledHeight)
                      .extract_area((filledWidth - smallWidth) / 2,
                                    (filledHeight - smallHeight) / 2, smallWidth, smallHeight);
  double smallSigma = sigma / reduce;
  int margin = int(std::ceil(3 * smallSigma)) + 1;
  VImage blurred = filled
                       .embed(margin, margin, smallWidth + 2 * margin, smallHeight + 2 * margin,
                              VImage::option()->set("extend", VIPS_EXTEND_COPY))
                       .gaussblur(smallSigma)
                       .extract_area(margin, margin, smallWidth, smallHeight);
  std::vector<double> gain(blurred.bands(), 1.0);
  std::vector<double> offset(blurred.bands(), kBlurBrightness * 255);
  if (blurred.has_alpha()) offset.back() = 0;
  VImage darkened = blurred.linear(gain, offset).cast(VIPS_FORMAT_UCHAR);
  return resizeTo(darkened, canvasWidth, canvasHeight);
}

// The fit geometry, shared by fitted files and previews.
VImage applyGeometry(VImage image, const FitItem& item, std::optional<PixelSize> planSource,
                     double scale) {
  const int width = image.width();
  const int height = image.height();
  if (item.action == FitAction::crop && item.crop && item.output) {
    double sx = 1, sy = 1;
    if (planSource && planSource->width > 0 && planSource->height > 0) {
      sx = width / planSource->width;
      sy = height / planSource->height;
    }
    // A rectangle that reaches past the picture (a plan made for another
    // size) is cut to the picture rather than refused.
    int left = std::clamp(roundHalfAway(item.crop->x * sx), 0, width - 1);
    int top = std::clamp(roundHalfAway(item.crop->y * sy), 0, height - 1);
    int cutWidth = std::clamp(roundHalfAway(item.crop->width * sx), 1, width - left);
    int cutHeight = std::clamp(roundHalfAway(item.crop->height * sy), 1, height - top);
    int outWidth = std::max(1, roundHalfAway(scale * item.output->width));
    int outHeight = std::max(1, roundHalfAway(scale * item.output->height));
    return resizeTo(image.extract_area(left, top, cutWidth, cutHeight), outWidth, outHeight);
  }
  if (item.action == FitAction::pad && item.canvas && item.placed) {
    int canvasWidth = std::max(1, roundHalfAway(scale * item.canvas->width));
    int canvasHeight = std::max(1, roundHalfAway(scale * item.canvas->height));
    int placedWidth = std::max(1, roundHalfAway(scale * item.placed->width));
    int placedHeight = std::max(1, roundHalfAway(scale * item.placed->height));
    VImage background;
    PadBackground kind = item.background.value_or(PadBackground::blur);
    if (kind == PadBackground::blur) {
      background = blurredBackground(image, canvasWidth, canvasHeight);
    } else {
      double value = kind == PadBackground::white ? 255 : 0;
      background =
          VImage::black(canvasWidth, canvasHeight, VImage::option()->set("bands", image.bands()))
              .new_from_image(fill(image, value))
              .copy(VImage::option()->set("interpretation", image.interpretation()));
    }
    VImage placed = resizeTo(image, placedWidth, placedHeight);
    return background.insert(placed, roundHalfAway(scale * item.placed->x),
                             roundHalfAway(scale * item.placed->y));
  }
  return image;
}

// 8-bit sRGB; with or without alpha as the picture has it.
VImage toSrgb(VImage image) {
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.bands() < 3)
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  if (image.bands() > 4) image = image.extract_band(0, VImage::option()->set("n", 4));
  return image;
}

// Opaque 8-bit sRGB, ready for JPEG; transparent parts become black.
VImage toOpaqueSrgb(VImage image) {
  image = toSrgb(std::move(image));
  if (image.has_alpha()) image = image.flatten().cast(VIPS_FORMAT_UCHAR);
  return image;
}

Bitmap toBitmap(VImage image) {
  image = toSrgb(std::move(image));
  if (image.bands() == 3) image = image.bandjoin_const({255});
  size_t size = 0;
  std::unique_ptr<void, GFree> memory(image.write_to_memory(&size));
  auto* bytes = static_cast<const uint8_t*>(memory.get());
  auto pixels = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
  return Bitmap{image.width(), image.height(), std::move(pixels)};
}

// Wraps the bitmap's pixels without copying; the bitmap must outlive the image.
VImage fromBitmap(const Bitmap& bitmap) {
  return VImage::new_from_memory(const_cast<uint8_t*>(bitmap.pixels->data()), bitmap.pixels->size(),
                                 bitmap.width, bitmap.height, 4, VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

CoreError cannotRead(const std::filesystem::path& file) {
  return CoreError(
      RpcErrorCode::invalidParams,
      fmt::format("Cannot read the image {}.", Unicode::clip(file.filename().string())));
}

std::string encodeJpeg(const VImage& image, double quality) {
  try {
    int q = std::clamp(int(std::lround(quality * 100)), 1, 100);
    return blobBytes(image.jpegsave_buffer(VImage::option()->set("Q", q)->set("strip", true)));
  } catch (const VError&) {
    throw CoreError(RpcErrorCode::internalError, "Could not write a JPEG.");
  }
}

void writeFile(const std::filesystem::path& to, const std::string& data) {
  UniqueFd fd = openFd(to, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwLastErrno("write " + to.string());
    }
    done += size_t(n);
  }
  if (::fsync(fd.get()) != 0) throwLastErrno("fsync " + to.string());
}

// A photo's size from its header; libvips opens files lazily, so no pixels
// are decoded.
struct PhotoHeader {
  PixelSize upright;    // with the orientation applied
  bool turned = false;  // stored a quarter turn from upright (orientation 5 to 8)
};

std::optional<PhotoHeader> readHeader(const std::filesystem::path& file) {
  VImage header =
      VImage::new_from_file(file.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
  double width = header.width();
  double height = header.height();
  if (width < 1 || height < 1) return std::nullopt;
  const bool turned = header.get_typeof(VIPS_META_ORIENTATION) == G_TYPE_INT &&
                      header.get_int(VIPS_META_ORIENTATION) >= 5;
  if (turned) std::swap(width, height);
  return PhotoHeader{PixelSize{width, height}, turned};
}

std::optional<PixelSize> uprightSize(const std::filesystem::path& file) {
  auto header = readHeader(file);
  if (!header) return std::nullopt;
  return header->upright;
}

struct RegionUnref {
  void operator()(VipsRegion* region) const { g_object_unref(region); }
};

// libvips computes an image on its worker threads, and a decoder's error
// raised on one of them can be lost: the computation then ends as if it had
// succeeded, with the rows that could not be decoded left black. Pixels asked
// for on the calling thread come straight from the decoder, so its error is
// this call's error every time. Every pixel of `image` is asked for, top to
// bottom as sequential decoders need, in strips of a few megabytes; each
// strip is written into `into` when given. Throws VError.
void readEveryPixelHere(const VImage& image, VipsImage* into = nullptr) {
  constexpr size_t kStripBytes = size_t(4) << 20;
  VipsImage* in = image.get_image();
  std::unique_ptr<VipsRegion, RegionUnref> region(vips_region_new(in));
  if (!region) throw VError();
  const size_t line = std::max<size_t>(1, VIPS_IMAGE_SIZEOF_LINE(in));
  const int strip = int(std::clamp<size_t>(kStripBytes / line, 1, size_t(in->Ysize)));
  for (int top = 0; top < in->Ysize; top += strip) {
    VipsRect rect{0, top, in->Xsize, std::min(strip, in->Ysize - top)};
    if (vips_region_prepare(region.get(), &rect) != 0) throw VError();
    if (!into) continue;
    for (int y = rect.top; y < VIPS_RECT_BOTTOM(&rect); ++y)
      if (vips_image_write_line(into, y, VIPS_REGION_ADDR(region.get(), 0, y)) != 0) throw VError();
  }
}

// The image decoded whole into memory on the calling thread (see above), with
// its metadata.
VImage decodeHere(const VImage& image) {
  VImage memory(vips_image_new_memory());
  if (vips_image_pipelinev(memory.get_image(), VIPS_DEMAND_STYLE_ANY, image.get_image(), nullptr) !=
          0 ||
      vips_image_write_prepare(memory.get_image()) != 0)
    throw VError();
  readEveryPixelHere(image, memory.get_image());
  return memory;
}

// Loads the photo upright at the smallest size that still holds every pixel
// the item needs. It is decoded whole here, so a file whose pixels cannot all
// be decoded fails here rather than being fitted with the missing part black;
// the scaling then runs on libvips' threads from memory, where nothing can
// fail for want of data. A JPEG decoder shrinks by 2, 4 or 8 as it decodes:
// as libvips' own thumbnails do, a factor of two or more is left to the
// scaling, which keeps its quality. The picture is turned upright last, and
// kept in memory at its new size: a pad reads it twice, for the background and
// for the picture placed on it.
VImage loadForFit(const std::filesystem::path& file, const FitItem& item,
                  const PhotoHeader& header) {
  const PixelSize upright = header.upright;
  double needed = 1;
  if (item.action == FitAction::crop && item.crop && item.output && item.crop->width > 0 &&
      item.crop->height > 0)
    needed =
        std::max(item.output->width / item.crop->width, item.output->height / item.crop->height);
  else if (item.action == FitAction::pad && item.placed)
    needed = std::max(item.placed->width / upright.width, item.placed->height / upright.height);
  needed = std::min(1.0, needed);
  // The slack keeps an exact product such as 4000 x 0.48 from rounding up to
  // one pixel more than planned, which would cost a second resampling.
  const double storedWidth = header.turned ? upright.height : upright.width;
  const int width = std::max(1, int(std::ceil(storedWidth * needed - 1e-6)));
  VOption* options =
      VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
  const char* loader = vips_foreign_find_load(file.c_str());
  if (!loader) vips_error_clear();
  if (loader && std::string_view(loader).starts_with("VipsForeignLoadJpeg")) {
    const double factor = storedWidth / width;
    const int shrink = factor >= 16 ? 8 : factor >= 8 ? 4 : factor >= 4 ? 2 : 1;
    if (shrink > 1) options->set("shrink", shrink);
  }
  VImage stored = decodeHere(VImage::new_from_file(file.c_str(), options));
  return stored
      .thumbnail_image(width, VImage::option()
                                  ->set("height", VIPS_MAX_COORD)
                                  ->set("size", VIPS_SIZE_DOWN)
                                  ->set("no_rotate", true))
      .autorot()
      .copy_memory();
}

}  // namespace

Probe probeImage(const std::filesystem::path& file) {
  try {
    ensureVips();
    auto size = uprightSize(file);
    if (!size) return {};
    return Probe{int64_t(size->width), int64_t(size->height), std::nullopt};
  } catch (const std::exception&) {
    return {};
  }
}

Bitmap apply(const Bitmap& image, const FitItem& item, std::optional<PixelSize> planSource,
             double scale) {
  ensureVips();
  if (image.empty()) return image;
  bool changes = (item.action == FitAction::crop && item.crop && item.output) ||
                 (item.action == FitAction::pad && item.canvas && item.placed);
  if (!changes) return image;
  try {
    return toBitmap(applyGeometry(fromBitmap(image), item, planSource, scale));
  } catch (const VError&) {
    throw CoreError(RpcErrorCode::internalError, "Could not render the fitted image.");
  }
}

void fitImage(const std::filesystem::path& source, const FitItem& item,
              const std::filesystem::path& to, int64_t maxBytes) {
  ensureVips();
  VImage loaded;
  std::optional<PhotoHeader> header;
  try {
    header = readHeader(source);
    if (!header) throw cannotRead(source);
    loaded = loadForFit(source, item, *header);
  } catch (const VError&) {
    throw cannotRead(source);
  }
  // The photo is in memory, so from here on only rendering or encoding can
  // fail. Most photos fit at the first quality and are rendered as they are
  // encoded; one that must be encoded again is rendered once into memory.
  VImage fitted;
  try {
    fitted = toOpaqueSrgb(applyGeometry(loaded, item, header->upright, 1.0));
  } catch (const VError&) {
    throw CoreError(RpcErrorCode::internalError, "Could not render the fitted image.");
  }
  double quality = kJpegStartQuality;
  std::string data = encodeJpeg(fitted, quality);
  bool rendered = false;
  while (int64_t(data.size()) > maxBytes && quality > 0.4) {
    if (!rendered) {
      try {
        fitted = fitted.copy_memory();
      } catch (const VError&) {
        throw CoreError(RpcErrorCode::internalError, "Could not render the fitted image.");
      }
      rendered = true;
    }
    quality -= 0.1;
    data = encodeJpeg(fitted, quality);
  }
  writeFile(to, data);
}

Bitmap loadImage(const std::filesystem::path& file) {
  ensureVips();
  try {
    return toBitmap(VImage::new_from_file(file.c_str()).autorot());
  } catch (const VError&) {
    throw cannotRead(file);
  }
}

std::string jpeg(const Bitmap& image, double quality) {
  ensureVips();
  if (image.empty()) throw CoreError(RpcErrorCode::internalError, "Could not write a JPEG.");
  try {
    return encodeJpeg(toOpaqueSrgb(fromBitmap(image)), quality);
  } catch (const VError&) {
    throw CoreError(RpcErrorCode::internalError, "Could not write a JPEG.");
  }
}

std::optional<std::string> png(const Bitmap& image) {
  try {
    ensureVips();
    if (image.empty()) return std::nullopt;
    return blobBytes(fromBitmap(image).pngsave_buffer());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<Bitmap> imageThumbnail(const std::filesystem::path& file, double maxPixel) {
  try {
    ensureVips();
    int bound = std::max(1, int(std::floor(maxPixel)));
    return toBitmap(VImage::thumbnail(
        file.c_str(), bound, VImage::option()->set("height", bound)->set("size", VIPS_SIZE_DOWN)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> photoExtension(const std::filesystem::path& file,
                                          std::string_view named) {
  // libvips picks its loader by the file's first bytes. Some of its loaders
  // take what is not a photo at all (a matrix or table of numbers in text, a
  // PDF, a drawing), and its catch-all (ImageMagick) takes nearly anything, so
  // only the photo formats the library stores count, each by its own loader.
  struct PhotoFormat {
    std::string_view loader;              // the loader's type name, less "File"
    std::array<std::string_view, 3> ext;  // the first is the usual one; "" for none
  };
  static const PhotoFormat kPhotoFormats[] = {
      {"VipsForeignLoadJpeg", {"jpg", "jpeg"}},
      {"VipsForeignLoadPng", {"png"}},
      {"VipsForeignLoadSpng", {"png"}},
      {"VipsForeignLoadNsgif", {"gif"}},
      {"VipsForeignLoadGif", {"gif"}},
      {"VipsForeignLoadWebp", {"webp"}},
      {"VipsForeignLoadHeif", {"heic", "heif", "avif"}},
      {"VipsForeignLoadTiff", {"tiff", "tif"}},
  };
  try {
    ensureVips();
    const char* found = vips_foreign_find_load(file.c_str());
    if (!found) {
      vips_error_clear();
      return std::nullopt;
    }
    // For instance "VipsForeignLoadPngFile".
    const std::string_view loader(found);
    const PhotoFormat* format = nullptr;
    for (const PhotoFormat& known : kPhotoFormats) {
      if (!loader.starts_with(known.loader)) continue;
      const std::string_view rest = loader.substr(known.loader.size());
      if (rest == "File" || rest == "7File") format = &known;
    }
    if (!format || !uprightSize(file)) return std::nullopt;
    // Every pixel is decoded once, on this thread: a file cut short or
    // damaged part-way would otherwise be taken and later fitted with what is
    // missing painted black.
    VImage whole = VImage::new_from_file(file.c_str(), VImage::option()
                                                           ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                                           ->set("fail_on", VIPS_FAIL_ON_ERROR));
    readEveryPixelHere(whole);
    if (!named.empty() &&
        std::find(format->ext.begin(), format->ext.end(), named) != format->ext.end())
      return std::string(named);
    // A HEIF file holds HEVC (.heic) or AV1 (.avif) pictures.
    if (format->loader == "VipsForeignLoadHeif" &&
        whole.get_typeof("heif-compression") == G_TYPE_STRING &&
        std::string_view(whole.get_string("heif-compression")) == "av1")
      return std::string("avif");
    return std::string(format->ext.front());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace larkwell::MediaFitter::codecs
