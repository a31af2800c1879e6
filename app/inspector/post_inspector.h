#pragma once
// PostInspector: the column beside the calendar that shows what is selected:
// nothing (a placeholder), one post (its PostDetail), or several (a summary
// with bulk approve and reject). It keeps no state of its own and follows the
// model's selection and post list: the detail is kept while the same single
// post stays selected and replaced when another is, so view state never
// carries over to another post. It owns the workers that build the preview
// cards; destroying it waits for the builds under way. Main thread only.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "app/inspector/publish_preview_card.h"
#include "app/model/post_list.h"
#include "core/contract/post.h"

class QPushButton;
class QVBoxLayout;

namespace larkwell {

class AppModel;
class AppModelSignals;
class PostDetail;
class UrlOpener;

// Two or more selected posts: how many, and approve or reject those still
// awaiting a decision (drafts and posts needing approval).
class MultiSelectionSummary final : public QWidget {
  Q_OBJECT
 public:
  MultiSelectionSummary(AppModel& model, const PostRefs& posts, QWidget* parent = nullptr);
  // The ids the buttons act on, in the posts' order.
  const std::vector<std::string>& actionable() const { return actionable_; }
  QPushButton* approveButton() const { return approve_; }
  QPushButton* rejectButton() const { return reject_; }

 private:
  std::vector<std::string> actionable_;
  QPushButton* approve_ = nullptr;
  QPushButton* reject_ = nullptr;
};

class PostInspector final : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    // Opens the links; none: the desktop's handler through a UrlOpener of its own.
    const UrlOpener* opener = nullptr;
    // Builds the cards' previews; none: the core's preview.
    PreviewRunner::Loader loader;
  };

  enum class Showing { nothing, detail, summary };

  explicit PostInspector(AppModel& model, QWidget* parent = nullptr);
  PostInspector(AppModel& model, Options options, QWidget* parent = nullptr);
  ~PostInspector() override;

  Showing showing() const { return showing_; }
  PostDetail* detail() const;
  MultiSelectionSummary* summary() const;
  AppModelSignals& signals() { return *signals_; }

  static inline const QString kEmptyTitle = QStringLiteral("No post selected");
  static inline const QString kEmptyMessage =
      QStringLiteral("Select a post to see how it will look on each network.");

 private:
  void refresh();
  void replace(QWidget* content, Showing showing);

  AppModel& model_;
  std::unique_ptr<UrlOpener> ownOpener_;
  const UrlOpener* opener_;
  std::unique_ptr<PreviewRunner> runner_;
  std::unique_ptr<AppModelSignals> signals_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  // Contents replaced but not deleted yet.
  std::vector<QPointer<QWidget>> retired_;
  Showing showing_ = Showing::nothing;
};

}  // namespace larkwell
