#pragma once
// PostDetail: the inspector's view of one selected post. At the top its state,
// time and author (and whether this computer must be awake for it); below, a
// live preview card per target, the accounts with their state and route, and,
// folded under "Details", its media, the research it came from and its
// history; pinned under the scroll area, the action bar with the actions that
// fit its state, the rate notice of a post awaiting approval, and the
// confirmations of the two network actions.
//
// The inspector makes one detail per post id: another post starts afresh,
// while a reload of the same post hands the new value in (setPost) and keeps
// the loaded history, the rate check, the open confirmation and the folded
// state; the preview cards are kept per target and are handed their new
// source. The history and the rate check are read from the core when the
// detail is made and again whenever the post's updatedAt changes; a failed
// read shows nothing. Every action goes through the model. Main thread only.

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/inspector/inspector_rules.h"

#include <QMessageBox>
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace larkwell {

class AppModel;
class AppModelSignals;
class PreviewRunner;
class PublishPreviewCard;
class RateNotice;
class UrlOpener;

class PostDetail final : public QWidget {
  Q_OBJECT
 public:
  PostDetail(AppModel& model, AppModelSignals& signals, const UrlOpener& opener,
             PreviewRunner& runner, Post post, QWidget* parent = nullptr);
  ~PostDetail() override;

  const Post& post() const { return post_; }
  // A newer value of the same post.
  void setPost(Post post);

  const std::vector<Operation>& activity() const { return activity_; }
  const std::optional<PostRateCheck>& rateCheck() const { return rateCheck_; }
  bool showDetails() const { return showDetails_; }
  void setShowDetails(bool shown);

  // The cards, in target order.
  std::vector<PublishPreviewCard*> cards() const;
  QWidget* actionBar() const { return bar_; }
  RateNotice* rateNotice() const { return rateNotice_; }
  QToolButton* moreButton() const { return more_; }
  // The open confirmation, if any.
  QMessageBox* confirmation() const { return confirmation_; }
  // Stops every card's loading (a detail on its way out).
  void stop();
  void confirmNativeCancel();
  void confirmNetworkDelete();

 private:
  void load();
  void rebuild();
  void buildHeader();
  void syncCards();
  void buildTargets();
  void buildDetails();
  void buildBar();
  void refreshPending();
  void confirm(const QString& title, const QString& message, const QString& action,
               std::function<void()> run);

  AppModel& model_;
  const UrlOpener& opener_;
  PreviewRunner& runner_;
  Post post_;
  std::vector<Operation> activity_;
  std::optional<PostRateCheck> rateCheck_;
  bool showDetails_ = false;

  QVBoxLayout* headerLayout_;
  QVBoxLayout* cardsLayout_;
  QWidget* previewsSection_;
  QVBoxLayout* targetsLayout_;
  QToolButton* disclosure_;
  QWidget* detailsContent_;
  QVBoxLayout* detailsLayout_;
  QWidget* bar_;
  QVBoxLayout* barLayout_;
  RateNotice* rateNotice_ = nullptr;
  QToolButton* more_ = nullptr;
  std::map<std::string, PublishPreviewCard*> cards_;
  QPointer<QMessageBox> confirmation_;
};

}  // namespace larkwell
