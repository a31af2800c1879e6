/*
 * Lays out a fixed frame of sections once, in the constructor, and refills it from post_ on each
 * rebuild. Control arrives in two ways: setPost brings a newer value and may call load for the
 * history and the rate check, while model signals about accounts, media, swipes and hooks go
 * straight to rebuild, which draws with whatever load last stored. The header, accounts, details
 * and action bar are thrown away and made again; preview cards are matched by target id and
 * carried over. The action buttons call into the model and leave post_ alone, so a changed post
 * shows here once setPost hands it in.
 */
#include "app/inspector/post_detail.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/inspector/inspector_style.h"
#include "app/inspector/media_thumb.h"
#include "app/inspector/publish_preview_card.h"
#include "app/inspector/rate_notice.h"
#include "app/inspector/target_row.h"
#include "app/model/app_model.h"
#include "app/model/app_model_signals.h"
#include "app/shell/network_delete.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"

namespace larkwell {

namespace {

// Widgets leave at once but are deleted later: the button whose press led here
// may still be delivering its signal.
void retire(QWidget* widget) {
  // Without a parent the widget is no longer destroyed along with the section it came from, so
  // deleteLater is what frees it. Hiding comes first because a visible widget without a parent
  // would be a window of its own.
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

// Empties a layout to its last item. A widget item does not own its widget, so the widget is
// retired separately and the delete frees just the item. A nested layout is itself the item: it
// has to be emptied before the delete, or its widgets would stay on screen as children of the
// section, under the newly built ones.
void clearLayout(QLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (auto* widget = item->widget()) retire(widget);
    if (auto* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

// A Plain frame draws its line in the WindowText colour, so that one role is recoloured on the
// line's own palette. The hairline colour is worked out from the parent's palette when the divider
// is made.
QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(1);
  hideFromAccessibility(line);
  QPalette palette = line->palette();
  palette.setColor(QPalette::WindowText, DS::Palette::hairline(parent->palette()));
  line->setPalette(palette);
  return line;
}

QLabel* caption(const QString& text, QWidget* parent) {
  return InspectorStyle::label(text, InspectorStyle::weighted(dsMeta(), QFont::DemiBold),
                               TextRole::primary, parent);
}

// Falls back to the word "account" when the model has no account for the target, so cards still
// get a name to show.
QString handleOf(const AppModel& model, const PostTarget& target) {
  const auto account = model.account(target.accountId);
  return account ? QString::fromStdString(account->handle) : QStringLiteral("account");
}

}  // namespace

// Makes the lasting widgets and layouts first, then connects the signals, then loads and rebuilds.
// The order of the last two matters: buildDetails reads activity_ and buildBar reads rateCheck_,
// both of which load fills in. The build methods also count on the layout pointers set here, which
// have no initial value in the class.
PostDetail::PostDetail(AppModel& model, AppModelSignals& signals, const UrlOpener& opener,
                       PreviewRunner& runner, Post post, QWidget* parent)
    : QWidget(parent), model_(model), opener_(opener), runner_(runner), post_(std::move(post)) {
  setObjectName(QStringLiteral("inspector-detail"));
  setAccessibleRole(this, QAccessible::Pane);
  setAccessibleName(QStringLiteral("Post"));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("inspector-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->verticalScrollBar()->setAccessibleName(QStringLiteral("Post"));
  auto* content = new QWidget(scroll);
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(20);
  // Never squeezed below what the sections need: the area scrolls instead.
  column->setSizeConstraint(QLayout::SetMinimumSize);

  auto* header = new QWidget(content);
  headerLayout_ = new QVBoxLayout(header);
  headerLayout_->setContentsMargins(0, 0, 0, 0);
  headerLayout_->setSpacing(8);
  column->addWidget(header);

  auto* cards = new QWidget(content);
  cardsLayout_ = new QVBoxLayout(cards);
  cardsLayout_->setContentsMargins(0, 0, 0, 0);
  cardsLayout_->setSpacing(16);
  previewsSection_ = new PanelSection(PostHeader::previewsTitle(post_), nullptr, cards, content);
  column->addWidget(previewsSection_);

  auto* targets = new QWidget(content);
  targetsLayout_ = new QVBoxLayout(targets);
  targetsLayout_->setContentsMargins(0, 0, 0, 0);
  targetsLayout_->setSpacing(0);
  column->addWidget(new PanelSection(QStringLiteral("Accounts"), nullptr, targets, content));

  auto* details = new QWidget(content);
  auto* detailsColumn = new QVBoxLayout(details);
  detailsColumn->setContentsMargins(0, 0, 0, 0);
  detailsColumn->setSpacing(8);
  disclosure_ = new QToolButton(details);
  disclosure_->setObjectName(QStringLiteral("inspector-details"));
  disclosure_->setText(QStringLiteral("Details"));
  disclosure_->setFont(dsSection());
  disclosure_->setCheckable(true);
  disclosure_->setAutoRaise(true);
  disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  disclosure_->setArrowType(Qt::RightArrow);
  // The slot uses detailsContent_, which is created just below; nothing may toggle the button
  // before that pointer is set.
  connect(disclosure_, &QToolButton::toggled, this, &PostDetail::setShowDetails);
  detailsColumn->addWidget(disclosure_, 0, Qt::AlignLeft);
  detailsContent_ = new QWidget(details);
  detailsLayout_ = new QVBoxLayout(detailsContent_);
  detailsLayout_->setContentsMargins(0, 0, 0, 0);
  detailsLayout_->setSpacing(16);
  // Matches the unchecked button, its right arrow and the initial false of showDetails_.
  detailsContent_->setVisible(false);
  detailsColumn->addWidget(detailsContent_);
  column->addWidget(details);
  // The stretch takes up spare height, so a short post keeps its sections together at the top.
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  outer->addWidget(divider(this));
  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("inspector-bar"));
  bar_->setAutoFillBackground(true);
  bar_->setBackgroundRole(QPalette::Window);
  setAccessibleRole(bar_, QAccessible::ToolBar);
  bar_->setAccessibleName(QStringLiteral("Post actions"));
  barLayout_ = new QVBoxLayout(bar_);
  barLayout_->setContentsMargins(16, 12, 16, 12);
  barLayout_->setSpacing(8);
  outer->addWidget(bar_);

  // These four feed what is drawn beside the post itself: account handles and rows, thumbnails,
  // the source swipe and its hook. They lead to rebuild and not to load, so a changed account does
  // not read the history from the core again.
  for (auto signal : {&AppModelSignals::accountsChanged, &AppModelSignals::mediaChanged,
                      &AppModelSignals::swipesChanged, &AppModelSignals::hooksChanged}) {
    connect(&signals, signal, this, &PostDetail::rebuild);
  }
  // A change in the pending ids alters just whether the bar is enabled, so nothing is rebuilt for
  // it.
  connect(&signals, &AppModelSignals::pendingIdsChanged, this, &PostDetail::refreshPending);

  load();
  rebuild();
}

PostDetail::~PostDetail() = default;

// An equal value is dropped, which spares a rebuild when a refresh brings nothing new. The
// timestamps are compared before the move overwrites post_. A value that differs but carries the
// same updatedAt is redrawn with the history and rate check already held; a different updatedAt
// loads both again first. Ids are not compared, so the caller must pass the same post.
void PostDetail::setPost(Post post) {
  if (post == post_) return;
  const bool changed = post.updatedAt != post_.updatedAt;
  post_ = std::move(post);
  if (changed) load();
  rebuild();
}

// Both results are cleared before anything can return or throw, so without a runtime or after a
// failed read the detail shows no history and no rate check, never those of the earlier value. The
// two reads have separate try blocks: if the history fails, the limits are still checked.
void PostDetail::load() {
  AppRuntime* runtime = model_.runtime();
  activity_.clear();
  rateCheck_.reset();
  if (!runtime) return;
  CoreService& service = *runtime->service();
  try {
    ActivityListParams params;
    params.limit = PostHistory::kLoaded;
    params.postId = post_.id;
    activity_ = service.activityList(params).items;
  } catch (const std::exception&) {
    activity_.clear();
  }
  // For a status that needs no check, rateCheck_ stays empty from the reset above.
  if (PostHeader::checksRate(post_.status)) {
    try {
      PostsCheckLimitsParams params;
      params.postId = post_.id;
      rateCheck_ = service.postsCheckLimits(params, Actor::user);
    } catch (const std::exception&) {
      rateCheck_.reset();
    }
  }
}

// Stops the loading but keeps the cards in place; they are freed with the detail.
void PostDetail::stop() {
  for (auto& [id, card] : cards_) card->stop();
}

// Works for both a click and a call from code. Called with true while folded, it finds the button
// unchecked and checks it; that emits toggled and enters this method again, where the button
// already agrees, so the recursion ends after one level. After a click the button has changed
// already and setChecked is skipped.
void PostDetail::setShowDetails(bool shown) {
  showDetails_ = shown;
  if (disclosure_->isChecked() != shown) disclosure_->setChecked(shown);
  disclosure_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
  detailsContent_->setVisible(shown);
}

// The map is sorted by target id, so the order is taken from post_.targets instead. A target
// without a card is left out.
std::vector<PublishPreviewCard*> PostDetail::cards() const {
  std::vector<PublishPreviewCard*> out;
  for (const auto& target : post_.targets) {
    if (const auto found = cards_.find(target.id); found != cards_.end()) {
      out.push_back(found->second);
    }
  }
  return out;
}

// Redraws from the members as they stand and reads nothing from the core. Syncing the cards
// instead of rebuilding them keeps their widgets alive across a reload.
void PostDetail::rebuild() {
  buildHeader();
  syncCards();
  buildTargets();
  buildDetails();
  buildBar();
}

// The status labels sit in a nested row, which is why clearLayout has to descend into layouts. All
// labels are made with the header widget as parent, so they belong to it even before the row is
// added to the column.
void PostDetail::buildHeader() {
  clearLayout(headerLayout_);
  auto* parent = headerLayout_->parentWidget();
  auto* labels = new QHBoxLayout();
  labels->setSpacing(12);
  labels->addWidget(new StatusLabel(post_.status, parent));
  if (PostHeader::fromResearch(post_)) {
    labels->addWidget(
        new StatusLabel(QStringLiteral("From research"), Tone::research, "sparkles", parent));
  }
  labels->addStretch(1);
  headerLayout_->addLayout(labels);
  auto* time =
      InspectorStyle::label(PostHeader::timeLine(post_), dsLead(), TextRole::primary, parent, true);
  time->setObjectName(QStringLiteral("inspector-time"));
  headerLayout_->addWidget(time);
  auto* byline =
      InspectorStyle::label(PostHeader::byline(post_), dsMeta(), TextRole::secondary, parent, true);
  byline->setObjectName(QStringLiteral("inspector-byline"));
  headerLayout_->addWidget(byline);
  if (PostHeader::showsKeepAwake(post_)) {
    headerLayout_->addWidget(InspectorStyle::note("desktopcomputer", PostHeader::kKeepAwake,
                                                  dsMeta(), TextRole::approval, parent));
  }
}

// Brings the cards in line with the post's targets. Say cards exist for A and B and the post now
// has B and C: B moves from cards_ to kept and gets its new source, C is created, and A, the one
// left in cards_, is stopped and retired. The kept map then becomes cards_.
void PostDetail::syncCards() {
  // The cast holds because the constructor makes previewsSection_ as a PanelSection; storing
  // another widget type there would break it.
  if (auto* title = static_cast<PanelSection*>(previewsSection_)->titleLabel()) {
    PlainText::setText(*title, PostHeader::previewsTitle(post_));
  }
  // The layout is emptied of its items alone, not with clearLayout, which would retire the very
  // cards that are to be kept. Adding them again below puts them in the current target order.
  std::map<std::string, PublishPreviewCard*> kept;
  while (auto* item = cardsLayout_->takeAt(0)) delete item;
  for (const auto& target : post_.targets) {
    PublishPreviewCard* card = nullptr;
    if (const auto found = cards_.find(target.id); found != cards_.end()) {
      card = found->second;
      // Erasing the entry marks the card as still wanted, since whatever remains in cards_ after
      // the loop is retired.
      cards_.erase(found);
      card->setSource(PreviewSource::saved(post_, target));
      card->setHandle(handleOf(model_, target));
    } else {
      card = new PublishPreviewCard(model_, runner_, opener_, PreviewSource::saved(post_, target),
                                    handleOf(model_, target), cardsLayout_->parentWidget());
    }
    kept[target.id] = card;
    cardsLayout_->addWidget(card);
  }
  // Loading is stopped now because the card itself lives on until the event loop deletes it.
  for (auto& [id, card] : cards_) {
    card->stop();
    retire(card);
  }
  cards_ = std::move(kept);
}

// Rows are made anew each time. A divider goes before each row except the first, so three targets
// get two lines.
void PostDetail::buildTargets() {
  clearLayout(targetsLayout_);
  auto* parent = targetsLayout_->parentWidget();
  bool first = true;
  for (const auto& target : post_.targets) {
    if (!first) targetsLayout_->addWidget(divider(parent));
    first = false;
    targetsLayout_->addWidget(
        new TargetRow(model_, opener_, target, model_.account(target.accountId), post_, parent));
  }
}

// Fills the folded area even while it is hidden, so opening it needs no work beyond showing it.
// Media and research appear when the post has them; the history group is always made.
void PostDetail::buildDetails() {
  clearLayout(detailsLayout_);
  auto* parent = detailsContent_;
  // Adds a titled box to the details at once and returns its column for the caller to fill.
  // Widgets created with the details area as parent move to the box when they are added to that
  // column.
  auto group = [this, parent](const QString& title) {
    auto* box = new QWidget(parent);
    setAccessibleRole(box, QAccessible::Grouping);
    box->setAccessibleName(title);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(caption(title, box));
    detailsLayout_->addWidget(box);
    return column;
  };

  if (!post_.mediaIds.empty()) {
    auto* column = group(QStringLiteral("Media"));
    auto* strip = new QScrollArea(parent);
    strip->setObjectName(QStringLiteral("inspector-media"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->horizontalScrollBar()->setAccessibleName(QStringLiteral("Media"));
    auto* row = new QWidget(strip);
    auto* thumbs = new QHBoxLayout(row);
    thumbs->setContentsMargins(0, 0, 0, 0);
    // Ids are looked up in the model's current media and kept in the post's order. An id no longer
    // in the library is passed over without a gap.
    for (const auto& id : post_.mediaIds) {
      const auto& media = model_.media();
      const auto item = std::find_if(media.begin(), media.end(),
                                     [&id](const MediaItem& m) { return m.id == id; });
      if (item != media.end()) thumbs->addWidget(new MediaThumb(model_, *item, 64, row));
    }
    thumbs->addStretch(1);
    strip->setWidget(row);
    // 64 is the edge of a thumbnail; the other 16 leave room below it for the scroll bar, which is
    // always shown.
    strip->setFixedHeight(64 + 16);
    column->addWidget(strip);
  }

  if (post_.sourceSwipeId) {
    // The swipe may be gone from the model although the post still names it. The whole group is
    // then left out, the hook included.
    if (const auto swipe = model_.swipe(*post_.sourceSwipeId)) {
      auto* column = group(QStringLiteral("From research"));
      QString excerpt = QStringLiteral("@") + QString::fromStdString(swipe->handle) +
                        QStringLiteral(" · ") + QString::fromStdString(swipe->text).simplified();
      // The limit counts the handle and the separator too. An excerpt of 150 characters becomes
      // its first 119 plus the ellipsis, 120 in all, while one of exactly 120 stays whole. Line
      // breaks were already folded into spaces by simplified.
      if (excerpt.size() > 120) excerpt = excerpt.left(119) + QStringLiteral("…");
      auto* button = new QPushButton(PlainText::title(excerpt), parent);
      button->setObjectName(QStringLiteral("inspector-source"));
      button->setFlat(true);
      button->setAccessibleName(excerpt);
      // The click comes long after the local swipe has gone out of scope, so the handler keeps its
      // own copy of the id.
      const std::string swipeId = swipe->id;
      connect(button, &QPushButton::clicked, this, [this, swipeId] {
        // The swipe is selected before the sidebar switches, so the selection is already set when
        // the research section is asked for.
        model_.setSelectedSwipeId(swipeId);
        model_.setSidebarSelection(SidebarItem::research(ResearchSection::swipes));
      });
      column->addWidget(button, 0, Qt::AlignLeft);
      if (post_.hookId) {
        if (const auto hook = model_.hook(*post_.hookId)) {
          column->addWidget(
              InspectorStyle::note("text.quote", QString::fromStdString(hook->templateText),
                                   textStyle(TextStyle::callout), TextRole::secondary, parent));
        }
      }
    }
  }

  auto* history = group(QStringLiteral("History"));
  if (activity_.empty()) {
    history->addWidget(InspectorStyle::label(QStringLiteral("No activity yet."),
                                             textStyle(TextStyle::callout), TextRole::secondary,
                                             parent));
  }
  for (const auto& entry : PostHistory::shown(activity_)) {
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    row->addWidget(
        InspectorStyle::label(Format::dayTime(entry.at), dsCaption(), TextRole::secondary, parent),
        0, Qt::AlignTop);
    row->addWidget(InspectorStyle::label(PostHistory::actorWord(entry.actor),
                                         InspectorStyle::weighted(dsCaption(), QFont::Medium),
                                         TextRole::primary, parent),
                   0, Qt::AlignTop);
    auto* detail = InspectorStyle::label(QString::fromStdString(entry.detail), dsCaption(),
                                         TextRole::secondary, parent, true);
    // Caps a long detail at two lines of text plus 2 pixels: a line spacing of 15 gives 32.
    detail->setMaximumHeight(2 * detail->fontMetrics().lineSpacing() + 2);
    row->addWidget(detail, 1);
    history->addLayout(row);
  }
}

// Rebuilds the bar from what ActionBar::look decides for the post and its rate check; this method
// only turns that answer into widgets, in the order given.
void PostDetail::buildBar() {
  using C = ActionBar::Control;
  clearLayout(barLayout_);
  // clearLayout has just retired both widgets. The pointers are reset at once so that rateNotice()
  // and moreButton() return null, not a widget about to be deleted, when the new look has neither.
  rateNotice_ = nullptr;
  more_ = nullptr;
  const auto look = ActionBar::look(post_, rateCheck_);
  // The handlers carry a copy of the id, so they do not depend on what post_ holds when they run.
  const std::string id = post_.id;

  // The check is dereferenced here, so look must ask for the notice only when rateCheck_ has a
  // value. The blocked level is captured by value: the click acts on the level the notice was
  // built with, even though load may reset rateCheck_.
  if (look.rateNotice) {
    rateNotice_ = new RateNotice(
        *rateCheck_, ActionBar::kMoveVerb, ActionBar::kAnywayTitle,
        // When a limit blocks the time, the core moves the post to the time it
        // finds itself. A warning does not move it there: the post moves to the
        // time the button names, then is approved.
        [this, id, blocked = rateCheck_->level == RateCheckLevel::blocked](Timestamp suggested) {
          if (blocked) {
            model_.approve({id}, true, false);
          } else {
            model_.approve({id}, false, false, suggested);
          }
        },
        [this, id] { model_.approve({id}, false, true); }, bar_);
    barLayout_->addWidget(rateNotice_);
  }

  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  auto button = [this](const QString& title, const char* name) {
    auto* b = new QPushButton(PlainText::title(title), bar_);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  // The list sets the order from left to right, and space is a stretch that pushes what follows to
  // the far edge. A new Control value needs a case here, or it is passed over.
  for (const C control : look.controls) {
    switch (control) {
      case C::reject: {
        auto* b = button(QStringLiteral("Reject"), "inspector-reject");
        connect(b, &QPushButton::clicked, this, [this, id] { model_.reject({id}); });
        row->addWidget(b);
        break;
      }
      case C::edit: {
        auto* b = button(QStringLiteral("Edit…"), "inspector-edit");
        // Unlike its neighbours this handler reads post_ at the click, so the composer opens on
        // the value held at that moment.
        connect(b, &QPushButton::clicked, this,
                [this] { model_.setComposer(ComposerRequest::editingPost(post_)); });
        row->addWidget(b);
        break;
      }
      case C::space:
        row->addStretch(1);
        break;
      case C::approve: {
        auto* b = button(look.approveTitle, "inspector-approve");
        b->setDefault(true);
        b->setToolTip(ActionBar::kApproveHelp);
        connect(b, &QPushButton::clicked, this, [this, id] { model_.approve({id}, false, false); });
        row->addWidget(b);
        break;
      }
      case C::retry: {
        auto* b = button(QStringLiteral("Retry"), "inspector-retry");
        b->setDefault(true);
        b->setIcon(InspectorStyle::glyphIcon("arrow.clockwise", 14,
                                             palette().color(QPalette::ButtonText)));
        connect(b, &QPushButton::clicked, this, [this, id] { model_.retry(id); });
        row->addWidget(b);
        break;
      }
      case C::more: {
        more_ = new QToolButton(bar_);
        more_->setObjectName(QStringLiteral("inspector-more"));
        more_->setText(ActionBar::kMenuTitle);
        more_->setToolTip(ActionBar::kMenuHelp);
        more_->setAccessibleName(ActionBar::kMenuTitle);
        more_->setIcon(
            InspectorStyle::glyphIcon("ellipsis", 14, palette().color(QPalette::ButtonText)));
        more_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The button has no action of its own: a press opens the menu straight away.
        more_->setPopupMode(QToolButton::InstantPopup);
        more_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        // setMenu does not take ownership, so the menu is made a child of the button and goes when
        // the button is retired.
        auto* menu = new QMenu(more_);
        const QColor destructive = DS::Palette::failed.resolve(palette());
        for (const auto item : look.more) {
          auto* action =
              menu->addAction(InspectorStyle::glyphIcon(ActionBar::glyph(item), 14, destructive),
                              ActionBar::title(item));
          // The two network actions open a confirmation first; deletePost goes directly to the
          // model.
          switch (item) {
            case ActionBar::MoreItem::cancelInScheduler:
              action->setObjectName(QStringLiteral("inspector-cancel-native"));
              connect(action, &QAction::triggered, this, &PostDetail::confirmNativeCancel);
              break;
            case ActionBar::MoreItem::deleteFromNetwork:
              action->setObjectName(QStringLiteral("inspector-delete-network"));
              connect(action, &QAction::triggered, this, &PostDetail::confirmNetworkDelete);
              break;
            case ActionBar::MoreItem::deletePost:
              action->setObjectName(QStringLiteral("inspector-delete"));
              connect(action, &QAction::triggered, this, [this, id] { model_.deletePosts({id}); });
              break;
          }
        }
        more_->setMenu(menu);
        row->addWidget(more_);
        break;
      }
    }
  }
  barLayout_->addLayout(row);
  // The signal reports just later changes, so the state for the current post is set here once the
  // bar is filled.
  refreshPending();
}

// Disabling the bar disables its children with it, the rate notice and the menu button included,
// so no second action can be started from it while one on this post is pending.
void PostDetail::refreshPending() {
  bar_->setEnabled(!model_.pendingIds().contains(post_.id));
}

// Shows the question without blocking and returns at once; run is called later, from the finished
// signal. Callers must therefore capture by value whatever run needs.
void PostDetail::confirm(const QString& title, const QString& message, const QString& action,
                         std::function<void()> run) {
  // One question at a time. The guarded pointer turns null when the closed box is deleted, which
  // lets the next one open.
  if (confirmation_) return;
  auto* box = PlainText::messageBox(QMessageBox::Warning, title, title, message, this).release();
  auto* destroy = box->addButton(PlainText::title(action), QMessageBox::DestructiveRole);
  box->addButton(QMessageBox::Cancel);
  // Pressing Enter on the freshly opened box cancels.
  box->setDefaultButton(QMessageBox::Cancel);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  connect(box, &QMessageBox::finished, this, [box, destroy, run = std::move(run)](int) {
    // The pressed button is compared because the result number of a box with custom buttons is no
    // plain yes or no. Cancel, Escape or closing the window end here without running anything.
    if (box->clickedButton() == destroy) run();
  });
  confirmation_ = box;
  box->show();
}

void PostDetail::confirmNativeCancel() {
  auto lookup = [this](const std::string& id) { return model_.account(id); };
  const std::string id = post_.id;
  // The target ids are collected before the box opens, so the action covers the targets the
  // question was asked about, even if setPost brings a different list while it is open.
  std::vector<std::string> targetIds;
  for (const auto& target : ActionBar::nativeTargets(post_)) targetIds.push_back(target.id);
  confirm(NativeCancel::title(post_), NativeCancel::message(post_, lookup),
          NativeCancel::kActionTitle,
          [this, id, targetIds] { model_.cancelInNetworkScheduler(id, targetIds); });
}

// Title, message and button text are taken from the post as it is now; of the post itself, just
// the id is kept for the later call.
void PostDetail::confirmNetworkDelete() {
  auto lookup = [this](const std::string& id) { return model_.account(id); };
  const std::string id = post_.id;
  // No target ids: the core removes every copy on a network that has a network id.
  confirm(NetworkDelete::title(post_), NetworkDelete::message(post_, lookup),
          NetworkDelete::actionTitle(post_), [this, id] { model_.deleteFromNetwork(id); });
}

}  // namespace larkwell
