/*
 * Chooses what the inspector shows for the current selection: the detail of one post, a summary
 * with bulk actions for several, or an empty panel. A change of the posts or of the selection
 * leads to refresh, which either updates the detail already there or hands a new widget to
 * replace. The members content_ and showing_ describe the same widget and change together in
 * replace. Old widgets are deleted later, but are tracked in retired_ so that the destructor can
 * remove any still waiting before the preview runner they refer to.
 */
#include "app/inspector/post_inspector.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/inspector/inspector_style.h"
#include "app/inspector/post_detail.h"
#include "app/model/app_model.h"
#include "app/model/app_model_signals.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/tokens.h"
#include "app/ui/url_opener.h"
#include "core/foundation/counted.h"

namespace larkwell {

namespace {

// Equal stretches above and below centre the glyph and the two texts vertically.
QWidget* nothingSelected(QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QStringLiteral("inspector-empty"));
  setAccessibleRole(panel, QAccessible::Pane);
  panel->setAccessibleName(PostInspector::kEmptyTitle);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(8);
  column->addStretch(1);
  column->addWidget(new GlyphIcon("sidebar.trailing", 40, Tone::neutral, panel), 0,
                    Qt::AlignHCenter);
  auto* title =
      InspectorStyle::label(PostInspector::kEmptyTitle, dsLead(), TextRole::primary, panel);
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  auto* message = InspectorStyle::label(PostInspector::kEmptyMessage, dsMeta(), TextRole::secondary,
                                        panel, true);
  message->setAlignment(Qt::AlignHCenter);
  column->addWidget(message);
  column->addStretch(1);
  return panel;
}

}  // namespace

// ---- MultiSelectionSummary ----

MultiSelectionSummary::MultiSelectionSummary(AppModel& model, const PostRefs& posts,
                                             QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("inspector-summary"));
  setAccessibleRole(this, QAccessible::Pane);
  // Drafts and posts awaiting approval are the ones that can be approved or rejected. With five
  // posts selected, two drafts, one awaiting approval and two in other states, the heading counts
  // 5 while the buttons read "Approve 3" and "Reject 3".
  for (const auto& post : posts) {
    if (post.status == PostStatus::draft || post.status == PostStatus::needsApproval) {
      actionable_.push_back(post.id);
    }
  }
  const QString heading =
      QString::fromStdString(counted(int64_t(posts.size()), "post")) + QStringLiteral(" selected");
  setAccessibleName(heading);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  column->addStretch(1);
  column->addWidget(new GlyphIcon("square.stack", 34, Tone::neutral, this), 0, Qt::AlignHCenter);
  auto* title = InspectorStyle::label(heading, dsSection(), TextRole::primary, this);
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  if (!actionable_.empty()) {
    const QString n = QString::number(actionable_.size());
    approve_ = new QPushButton(QStringLiteral("Approve ") + n, this);
    approve_->setObjectName(QStringLiteral("inspector-approve-all"));
    approve_->setDefault(true);
    approve_->setMinimumHeight(32);
    reject_ = new QPushButton(QStringLiteral("Reject ") + n, this);
    reject_->setObjectName(QStringLiteral("inspector-reject-all"));
    // The handlers act on the ids the buttons were labelled with. They do not go stale, since
    // refresh makes a new summary whenever the posts or the selection change. The model is held by
    // reference and must outlive this widget.
    const auto ids = actionable_;
    connect(approve_, &QPushButton::clicked, this,
            [&model, ids] { model.approve(ids, false, false); });
    connect(reject_, &QPushButton::clicked, this, [&model, ids] { model.reject(ids); });
    column->addWidget(approve_, 0, Qt::AlignHCenter);
    column->addWidget(reject_, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
}

// ---- PostInspector ----

PostInspector::PostInspector(AppModel& model, QWidget* parent)
    : PostInspector(model, Options{}, parent) {}

// An opener passed in stays the caller's and must outlive the inspector; otherwise one is made and
// owned here. Members are initialised in the order they are declared, so ownOpener_ has to be
// declared before opener_, which takes its pointer.
PostInspector::PostInspector(AppModel& model, Options options, QWidget* parent)
    : QWidget(parent),
      model_(model),
      ownOpener_(options.opener ? nullptr : std::make_unique<UrlOpener>()),
      opener_(options.opener ? options.opener : ownOpener_.get()),
      runner_(options.loader ? std::make_unique<PreviewRunner>(std::move(options.loader))
                             : std::make_unique<PreviewRunner>()),
      signals_(std::make_unique<AppModelSignals>(model)) {
  setObjectName(QStringLiteral("inspector"));
  setAccessibleRole(this, QAccessible::Pane);
  setAccessibleName(QStringLiteral("Inspector"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  for (auto signal : {&AppModelSignals::postsChanged, &AppModelSignals::selectedPostIdsChanged}) {
    connect(signals_.get(), signal, this, &PostInspector::refresh);
  }
  // Nothing has been signalled yet, so the first content is put in by hand.
  refresh();
}

PostInspector::~PostInspector() {
  // The content goes first: its cards must not outlive the workers' owner.
  delete content_;
  content_ = nullptr;
  // Retired widgets have no parent and would not be destroyed with the inspector. Those the event
  // loop has already deleted read as null, and deleting null does nothing.
  for (auto& old : retired_) delete old.data();
  runner_.reset();
}

// showing_ is the tag that makes the cast valid, here and in summary(): it must always name the
// real type of content_.
PostDetail* PostInspector::detail() const {
  return showing_ == Showing::detail ? static_cast<PostDetail*>(content_) : nullptr;
}

MultiSelectionSummary* PostInspector::summary() const {
  return showing_ == Showing::summary ? static_cast<MultiSelectionSummary*>(content_) : nullptr;
}

void PostInspector::replace(QWidget* content, Showing showing) {
  // Drops the entries whose widgets are already deleted, so the list does not grow with each
  // change of selection.
  std::erase_if(retired_, [](const QPointer<QWidget>& old) { return old.isNull(); });
  if (content_) {
    // detail() still answers for the old widget here because showing_ has not been changed yet.
    // Its cards stop loading now and not at the later deletion.
    if (auto* old = detail()) old->stop();
    // Deleted later: the press that changed the selection may still be under way.
    retired_.emplace_back(content_);
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  content_ = content;
  showing_ = showing;
  layout_->addWidget(content_);
}

// Runs on each change of the posts or the selection, so it avoids replacing content that can stay.
void PostInspector::refresh() {
  const auto posts = model_.selectedPosts();
  // One post shows whole, as the store has it; a read that fails leaves what shows.
  const std::optional<Post> whole =
      posts.size() == 1 ? model_.post(posts.front().id) : std::nullopt;
  if (whole) {
    // The same post gets its new value in place, which keeps the unfolded details and an open
    // confirmation.
    if (auto* current = detail(); current && current->post().id == whole->id) {
      current->setPost(*whole);
      return;
    }
    replace(new PostDetail(model_, *signals_, *opener_, *runner_, *whole, this), Showing::detail);
  } else if (posts.size() == 1) {
    auto* current = detail();
    // The one selected post could not be read. If its detail is already up, it stays; if another
    // post's detail or a summary is up, the empty panel takes its place, so the inspector never
    // shows a post that is not selected.
    const bool shown = current && current->post().id == posts.front().id;
    if (!shown && (showing_ != Showing::nothing || !content_))
      replace(nothingSelected(this), Showing::nothing);
  } else if (posts.size() > 1) {
    replace(new MultiSelectionSummary(model_, posts, this), Showing::summary);
  } else if (showing_ != Showing::nothing || !content_) {
    // Without content_, on the first call, the panel is made whatever showing_ says; later an
    // empty panel already in place is left alone.
    replace(nothingSelected(this), Showing::nothing);
  }
}

}  // namespace larkwell
