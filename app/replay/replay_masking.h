#pragma once
// Which parts of a window session replay covers before a frame leaves the
// process. A walk over the widget tree returns rectangles (in the root's
// coordinates, top-left origin, logical pixels) that the recorder paints
// black:
// - always: credential fields (password and no-echo line edits, inputs with
//   hidden-text hints) and widgets marked "telvarReplayMask", with all they
//   hold;
// - with maskAllTextInputs: line edits, spin boxes, combo boxes, labels
//   showing text, text editors, item views, buttons with a text, tab bars,
//   the menu bar, group boxes' titles and our own widgets that paint text
//   ("telvarReplayDrawsText");
// - with maskAllImages: labels showing pictures, item views and our own
//   widgets that paint pictures ("telvarReplayDrawsImages").
// A widget marked "telvarReplayUnmask" keeps only the first kind inside it; a
// TelvarReplayMarker so marked exempts broad-rule rectangles lying wholly in
// its area. Hidden and nearly transparent widgets are skipped with all they
// hold. Main thread only.

#include <QRectF>
#include <QWidget>

#include <vector>

#include "telemetry/telvar_config.h"

namespace larkwell {

// An invisible overlay whose flags mark an area of its parent: it takes no
// clicks and is hidden from assistive technology. It follows its parent's
// size unless it is given a geometry of its own.
class TelvarReplayMarker final : public QWidget {
  Q_OBJECT
 public:
  explicit TelvarReplayMarker(QWidget* parent = nullptr);
  // Keeps the marker over the whole of its parent as that resizes.
  void followParent();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

namespace ReplayMasking {
// The rectangles to cover in `root` under `config`: broad-rule rectangles not
// lying wholly inside an exempt marker grown by 1, then every credential and
// marked rectangle.
std::vector<QRectF> rects(QWidget& root, const telvar::ReplayConfig& config);
// A credential field: a password or no-echo line edit, or a widget whose
// input hints ask for hidden text.
bool isSensitive(const QWidget& widget);
}  // namespace ReplayMasking

// The two marks, stored as properties of the widget ("telvarReplayMask",
// "telvarReplayUnmask"); both read false on an untouched widget. Writing false
// clears a mark.
void telvarReplayMask(QWidget& widget, bool on = true);
void telvarReplayUnmask(QWidget& widget, bool on = true);
bool replayMaskFlag(const QWidget& widget);
bool replayUnmaskFlag(const QWidget& widget);

}  // namespace larkwell
