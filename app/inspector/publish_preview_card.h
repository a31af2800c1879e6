#pragma once
// PublishPreviewCard: how one post will look on one account's network (or how
// it looked once published): a header with the network, the handle and the
// character figure, the post drawn by the core's PublishPreviewFrame (the same
// drawing as the PNGs agents get), and under it the check's problems, a note
// when the frame shows no caption, the media fitting's changes and a link to
// the live post.
//
// The card builds its preview itself through a PreviewRunner: 250 ms after
// it is made or its source changes (a burst of changes makes one call, for the
// last source), off the main thread, since the core blocks on media probes,
// thumbnails and the engine's check. Every start raises a generation count,
// and a result reaches the card only while it still has the generation it was
// started for: a card that changed its source, or was destroyed, ignores a
// late result. The last preview stays on screen while a new one loads; the
// placeholder shows only before the first. Without a runtime nothing loads.

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/inspector/inspector_rules.h"
#include "core/foundation/executors.h"
#include "core/preview/preview_model.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace larkwell {

class AppModel;
class CoreService;
class UrlOpener;

// A preview's frame drawn on a worker, at one width and appearance, so the
// main thread only copies its pixels; of no use at another width.
struct PreparedFrame {
  QImage image;  // carries its device pixel ratio
  int width = 0;
  int height = 0;  // at `width`, in device-independent pixels
  bool dark = false;
  bool fits(int w, bool d) const { return !image.isNull() && w == width && d == dark; }
};

// Builds previews on its own workers and hands each result to the main
// thread. Destroying it waits for the builds under way and drops the rest.
class PreviewRunner {
 public:
  using Loader = std::function<PublishPreview(CoreService&, const PreviewSource&)>;
  // The frame to draw along with the preview: its width, appearance and pixel ratio.
  struct FrameRequest {
    int width = 0;
    bool dark = false;
    double pixelRatio = 1;
  };
  // The core's preview of a saved target or of a draft (blank comments left out).
  static PublishPreview load(CoreService& service, const PreviewSource& source);

  explicit PreviewRunner(Loader loader = &PreviewRunner::load);
  ~PreviewRunner();
  PreviewRunner(const PreviewRunner&) = delete;
  PreviewRunner& operator=(const PreviewRunner&) = delete;

  // Builds the source's preview on a worker, and its frame when `frame` has a
  // width (the workers draw several frames at once while the main thread goes
  // on); `done` runs on the main thread unless `context` is gone by then.
  void run(std::shared_ptr<CoreService> service, PreviewSource source, QObject* context,
           FrameRequest frame, std::function<void(PublishPreview, PreparedFrame)> done);
  // Draws a frame on the calling thread (any thread: the tree is made, drawn
  // and dropped here); an empty image when the fonts are missing.
  static PreparedFrame prepare(const PublishPreview& preview, const FrameRequest& frame);

 private:
  Loader loader_;
  std::unique_ptr<WorkerPool> pool_;
};

// The preview drawn in its frame at the widget's width, or the placeholder.
class PreviewFrameView final : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewFrameView(QWidget* parent = nullptr);
  // A frame prepared for the current width and appearance is drawn as it is;
  // otherwise the frame is laid out here.
  void setPreview(const PublishPreview& preview, PreparedFrame prepared = {});
  // The request that fits this view as it is now.
  PreviewRunner::FrameRequest frameRequest() const;
  bool hasFrame() const { return preview_.has_value(); }
  // Whether the frame drawn on a worker is what shows (it fits width and appearance).
  bool drawsPreparedFrame() const { return prepared_.fits(width(), dark_); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  // Takes the height the drawing needs at the current width.
  void fitHeight();
  std::optional<PublishPreview> preview_;
  PreparedFrame prepared_;
  std::shared_ptr<const void> tree_;  // layout::NodePtr, kept opaque here
  bool dark_ = false;
};

class PublishPreviewCard final : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDelay{250};

  PublishPreviewCard(AppModel& model, PreviewRunner& runner, const UrlOpener& opener,
                     PreviewSource source, const QString& handle, QWidget* parent = nullptr);

  const PreviewSource& source() const { return source_; }
  // A source unequal to the current one waits 250 ms and loads again.
  void setSource(PreviewSource source);
  // Changes the header at once; loads nothing.
  void setHandle(const QString& handle);
  const QString& handle() const { return handle_; }
  const std::optional<PublishPreview>& preview() const { return preview_; }
  // Whether the pause before a load is running.
  bool isWaiting() const { return delay_.isActive(); }
  // Starts the load now, as the pause's end does.
  void loadNow();
  // Loads nothing more and ignores the load under way (a card on its way out).
  void stop();

  // Results that arrived after the card had moved on, and were dropped.
  int ignoredResults() const { return ignored_; }

  PreviewFrameView* frameView() const { return frame_; }
  QLabel* figureLabel() const { return figure_; }
  QToolButton* localCheckMark() const { return localCheck_; }

 Q_SIGNALS:
  // A result was taken and is drawn.
  void previewShown();

 private:
  void schedule();
  void applyPreview(PublishPreview preview, PreparedFrame prepared);
  void rebuildDetails();

  AppModel& model_;
  PreviewRunner& runner_;
  const UrlOpener& opener_;
  PreviewSource source_;
  QString handle_;
  std::optional<PublishPreview> preview_;
  uint64_t generation_ = 0;
  int ignored_ = 0;
  QTimer delay_;

  QLabel* handleLabel_;
  QToolButton* localCheck_;
  QLabel* figure_;
  PreviewFrameView* frame_;
  QWidget* details_;
  QVBoxLayout* detailsLayout_;
};

}  // namespace larkwell
