/*
 * Builds the sample posts, media items and pictures that tests vary one field at a time, using
 * fixed values so that repeated calls describe the same content.
 */
#pragma once
// Posts and pictures shared by the preview tests.

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "core/preview/preview_image_qt.h"
#include "core/preview/preview_model.h"

namespace larkwell::testing {

// A picture with structure (gradient, bands, a disc), so cropping and fitting
// show.
inline PreviewImageRef photo(int width, int height, QColor tint = QColor(40, 120, 200)) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, width, height);
  g.setColorAt(0, tint);
  g.setColorAt(1, tint.darker(250));
  p.fillRect(image.rect(), g);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(250, 210, 60));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(width * 0.3, height * 0.35), width * 0.15, width * 0.15);
  p.fillRect(QRectF(0, height * 0.8, width, height * 0.05), QColor(255, 255, 255, 160));
  // Ends painting before the image is handed on, so the drawing is complete and no painter is
  // still active on it.
  p.end();
  return previewImageFromQImage(image);
}

inline std::vector<TextSegment> segmentsOf(const std::string& text) {
  // Plain words, with hashtags, mentions and links split out as their own runs.
  std::vector<TextSegment> out;
  std::string plain;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool startsToken = (c == '#' || c == '@') || text.compare(i, 8, "https://") == 0;
    // A token starts only at the beginning or after a space, so "a@b" stays plain. It runs to the
    // next space, which then opens the following plain run: "a #b c" gives "a ", "#b" and " c".
    // Joined together, the segments always equal the input.
    if (startsToken && (i == 0 || text[i - 1] == ' ')) {
      if (!plain.empty()) out.push_back({plain, TextSegmentKind::text});
      plain.clear();
      const std::size_t end = std::min(text.find(' ', i), text.size());
      const auto kind = c == '#'   ? TextSegmentKind::hashtag
                        : c == '@' ? TextSegmentKind::mention
                                   : TextSegmentKind::link;
      out.push_back({text.substr(i, end - i), kind});
      i = end;
      continue;
    }
    plain += c;
    ++i;
  }
  if (!plain.empty()) out.push_back({plain, TextSegmentKind::text});
  return out;
}

// The segments are worked out from the text once, so changing the text afterwards leaves them as
// they were.
inline PublishPreview post(PreviewFrame frame, Network network, const std::string& text) {
  PublishPreview p;
  p.id = "t1";
  p.network = network;
  p.handle = "ada";
  p.displayName = "Ada Lovelace";
  p.text = text;
  p.check.network = network;
  p.check.frame = frame;
  p.check.segments = segmentsOf(text);
  p.checkedByEngine = true;
  return p;
}

// The aspect is taken as given and not measured from the picture, which may be null.
inline PreviewMedia mediaItem(int index, MediaKind kind, double aspect, PreviewImageRef image) {
  PreviewMedia m;
  m.id = "m-" + std::to_string(index);
  m.kind = kind;
  m.aspect = aspect;
  m.image = std::move(image);
  return m;
}

}  // namespace larkwell::testing
