#pragma once
// The preview of one post target as its network will show it: who posts it, the
// text with its content check, the per-network options, the media as still
// pictures and an optional cover. Built by the service for a stored target or a
// composer draft, drawn by the preview frame (the renderer's PNG, the
// application's live card). It lives only in the process: no JSON form, never
// stored.
//
// This header is free of Qt so that the service can build previews without
// compiling against it; preview_image_qt.h gives the Qt side of PreviewImage.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/checks.h"
#include "core/contract/enums.h"
#include "core/contract/media.h"
#include "core/contract/target_options.h"

namespace larkwell {

// One decoded still picture (a photo, or a frame of a video), immutable and
// shared by reference: previews hold it through PreviewImageRef, so copies of a
// preview share the pixels and two references are equal only when they point to
// the same picture. Pixels are never compared.
class PreviewImage {
 public:
  struct Impl;

  // Decodes the file (any format QImage reads, orientation applied); null when it
  // cannot be opened or decoded.
  static std::shared_ptr<const PreviewImage> fromFile(const std::string& path);
  // Copies 8-bit RGBA pixels (not premultiplied), `stride` bytes a row, as
  // libvips and most decoders give them; null when the sizes do not match.
  static std::shared_ptr<const PreviewImage> fromRgba(int width, int height, const uint8_t* pixels,
                                                      std::size_t stride);

  int width() const;
  int height() const;
  const Impl& impl() const { return *impl_; }

  explicit PreviewImage(std::unique_ptr<Impl> impl);
  ~PreviewImage();
  PreviewImage(const PreviewImage&) = delete;
  PreviewImage& operator=(const PreviewImage&) = delete;

 private:
  std::unique_ptr<Impl> impl_;
};

// A picture by reference; empty means none. Compared by identity.
using PreviewImageRef = std::shared_ptr<const PreviewImage>;

// One media item of a preview, in posting order.
struct PreviewMedia {
  std::string id;
  MediaKind kind = MediaKind::image;
  // None draws the tile's placeholder gradient.
  PreviewImageRef image;
  // Width over height.
  double aspect = 1;
  std::optional<double> durationSeconds;
  std::optional<std::string> altText;
  bool operator==(const PreviewMedia&) const = default;
};

struct PublishPreview {
  // What is previewed (the target's id, or the draft's); not drawn.
  std::string id;
  // Accent colour, fold word and label; the frame itself comes from check.frame.
  Network network = Network::x;
  // Shown after "@"; "account" when the builder found no account.
  std::string handle;
  std::string displayName;
  // The text as written; the caption is drawn from check.segments.
  std::string text;
  std::optional<TargetOptions> options;
  TargetCheck check;
  std::vector<PreviewMedia> media;
  // The X article's header picture.
  PreviewImageRef cover;
  // Where the published post lives; not drawn, passed on with the image.
  std::optional<std::string> liveUrl;
  // Whether `check` came from the engine (true) or the local rules (false).
  bool checkedByEngine = false;
  bool operator==(const PublishPreview&) const = default;
};

}  // namespace larkwell
