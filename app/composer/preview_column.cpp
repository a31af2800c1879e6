/*
 * Draws the composer's state as one stacked item per chosen account and sends edits back out as
 * callbacks. PreviewColumn::present() is the entry point: it picks the chosen accounts, reuses or
 * creates their items, and hands each one the state and the account's plan. An item then updates
 * its card, switch and text field with signals blocked, so only user input travels the other way,
 * from item signal to the Actions callbacks with the account's id. laidOut_ and byAccount_ hold
 * the same ids and change together; the fast path in present() relies on that.
 */
#include "app/composer/preview_column.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "app/composer/composer_column.h"
#include "app/inspector/publish_preview_card.h"
#include "app/model/app_model.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/plain_text.h"
#include "app/ui/swipe_excerpt.h"
#include "app/ui/tokens.h"
#include "app/ui/typed_text.h"

namespace larkwell {

namespace {

// The length is passed because a string_view need not end in a zero byte; it counts UTF-8 bytes,
// not characters.
QString columnText(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Changes a copy of the label's palette, so its other colour roles stay as they were.
void tint(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

// The account's own text sits on the text background in a rounded frame with
// a hairline border.
class OverrideFrame final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(DS::Palette::hairline(palette()), 1));
    painter.setBrush(palette().color(QPalette::Base));
    // The half-pixel inset centres the 1-pixel pen inside the widget: at a width of 100 the
    // outline runs from 0.5 to 99.5 and its stroke fills the first and last pixel columns whole,
    // instead of being cut in half at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }
};

// A hairline across the column.
class ColumnDivider final : public QWidget {
 public:
  explicit ColumnDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    hideFromAccessibility(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), DS::Palette::hairline(palette()));
  }
};

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = PlainText::label(text, parent);
  label->setFont(dsSection());
  label->setAccessibleName(text);
  setAccessibleRole(label, QAccessible::Heading);
  return label;
}

}  // namespace

// ---- PreviewAccountItem ----

PreviewAccountItem::PreviewAccountItem(AppModel& model, PreviewRunner& runner,
                                       const UrlOpener& opener, const Account& account,
                                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("composer-preview-") + QString::fromStdString(account.id));
  stack_ = new QVBoxLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->setSpacing(6);
  // The card starts from a draft that holds only the account; present() supplies the real source.
  card_ =
      new PublishPreviewCard(model, runner, opener, PreviewSource::draft({account, "", {}, {}, {}}),
                             QString::fromStdString(account.handle), this);
  stack_->addWidget(card_);

  toggle_ = new QCheckBox(
      PlainText::title(QString::fromStdString(Composer::overrideToggleTitle(account.network))),
      this);
  toggle_->setObjectName(QStringLiteral("composer-override-toggle"));
  toggle_->setFont(dsCaption());
  connect(toggle_, &QCheckBox::toggled, this, &PreviewAccountItem::overrideToggled);
  stack_->addWidget(toggle_);

  editorFrame_ = new OverrideFrame(this);
  auto* inner = new QVBoxLayout(editorFrame_);
  inner->setContentsMargins(4, 4, 4, 4);
  editor_ = new QPlainTextEdit(editorFrame_);
  editor_->setObjectName(QStringLiteral("composer-override-text"));
  editor_->setAccessibleName(toggle_->text());
  editor_->viewport()->setAccessibleName(toggle_->text());
  editor_->setFont(dsMeta());
  editor_->setFrameShape(QFrame::NoFrame);
  editor_->setTabChangesFocus(true);
  // The editor paints no background of its own: with the viewport's fill off and Base transparent,
  // the rounded OverrideFrame behind it shows through.
  editor_->viewport()->setAutoFillBackground(false);
  QPalette clear = editor_->palette();
  clear.setColor(QPalette::Base, Qt::transparent);
  editor_->setPalette(clear);
  inner->addWidget(editor_);
  // Fixed, so long text scrolls inside instead of stretching the column; the 4-pixel margins leave
  // 82 of the 90 pixels to the editor.
  editorFrame_->setFixedHeight(90);
  editorFrame_->setVisible(false);
  connect(editor_, &QPlainTextEdit::textChanged, this,
          [this] { Q_EMIT overrideEdited(TypedText::text(*editor_)); });
  stack_->addWidget(editorFrame_);

  comingSoon_ = PlainText::label(columnText(Composer::kComingSoon), this);
  comingSoon_->setObjectName(QStringLiteral("composer-coming-soon"));
  comingSoon_->setFont(dsCaption());
  comingSoon_->setWordWrap(true);
  tint(comingSoon_, DS::Palette::approval.resolve(palette()));
  comingSoon_->setVisible(false);
  stack_->addWidget(comingSoon_);
}

void PreviewAccountItem::present(const ComposerState& state, const Account& account,
                                 const TargetPlan& plan) {
  // The source is set only when the card does not already show this state, so repeated calls with
  // nothing new leave the card alone.
  if (!Composer::showsSource(card_->source(), state, account))
    card_->setSource(Composer::previewSource(state, account));
  if (card_->handle() != QString::fromStdString(account.handle))
    card_->setHandle(QString::fromStdString(account.handle));
  const bool own = Composer::hasOverride(state, account.id);
  {
    // setChecked() emits toggled() when the value changes; unblocked, showing the state would come
    // back as a user's switch through overrideToggled.
    const QSignalBlocker quiet(toggle_);
    toggle_->setChecked(own);
  }
  // While hidden, the editor keeps its last text; the comparison below brings it up to date when
  // the account has its own text again.
  editorFrame_->setVisible(own);
  if (own) {
    const QString text = QString::fromStdString(Composer::overrideText(state, account.id));
    // Only a change from elsewhere is written back: typing keeps its cursor.
    if (TypedText::text(*editor_) != text) {
      // Without the blocker, writing the state's text would be reported as an edit through
      // overrideEdited.
      const QSignalBlocker quiet(editor_);
      TypedText::set(*editor_, text);
      editor_->moveCursor(QTextCursor::End);
    }
  }
  comingSoon_->setVisible(!plan.canPublish);
}

// ---- PreviewColumn ----

PreviewColumn::PreviewColumn(AppModel& model, PreviewRunner& runner, const UrlOpener& opener,
                             Actions actions, QWidget* parent)
    : QWidget(parent),
      model_(model),
      runner_(runner),
      opener_(opener),
      actions_(std::move(actions)) {
  // The model, runner and opener are held by reference and used whenever a newly chosen account
  // needs an item, so they must outlive the column.
  setObjectName(QStringLiteral("composer-preview-column"));
  setAccessibleName(columnText(Composer::kPreviewHeading));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);
  column->addWidget(heading(columnText(Composer::kPreviewHeading), this));

  empty_ = new QWidget(this);
  empty_->setObjectName(QStringLiteral("composer-no-account"));
  setAccessibleRole(empty_, QAccessible::StaticText);
  empty_->setAccessibleName(columnText(Composer::kNoAccountTitle));
  empty_->setAccessibleDescription(columnText(Composer::kNoAccountMessage));
  auto* emptyStack = new QVBoxLayout(empty_);
  emptyStack->setContentsMargins(0, 32, 0, 0);
  emptyStack->setSpacing(8);
  emptyStack->addWidget(new GlyphIcon("square.stack", 32, Tone::neutral, empty_), 0,
                        Qt::AlignHCenter);
  auto* emptyTitle = PlainText::label(columnText(Composer::kNoAccountTitle), empty_);
  emptyTitle->setFont(textStyle(TextStyle::title3));
  emptyTitle->setAlignment(Qt::AlignHCenter);
  emptyStack->addWidget(emptyTitle);
  auto* emptyText = PlainText::label(columnText(Composer::kNoAccountMessage), empty_);
  emptyText->setWordWrap(true);
  emptyText->setAlignment(Qt::AlignHCenter);
  tint(emptyText, DS::Palette::neutral(palette()));
  emptyStack->addWidget(emptyText);
  column->addWidget(empty_);

  // Items and saved post each get their own layout, so either can be refilled without disturbing
  // the order: empty notice, items, source, then the stretch that keeps everything at the top.
  items_ = new QVBoxLayout();
  items_->setContentsMargins(0, 0, 0, 0);
  items_->setSpacing(16);
  column->addLayout(items_);
  sourceHost_ = new QVBoxLayout();
  sourceHost_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(sourceHost_);
  column->addStretch();
}

// Null for an account that has no item. The pointer is good only until a present() that no longer
// includes the account.
PreviewAccountItem* PreviewColumn::item(const std::string& accountId) const {
  const auto found = byAccount_.find(accountId);
  return found == byAccount_.end() ? nullptr : found->second;
}

void PreviewColumn::present(const ComposerState& state, const std::vector<Account>& accounts,
                            const std::map<std::string, TargetPlan>& plans,
                            const std::optional<SwipeItem>& source) {
  // Pointers into `accounts`, used only during this call. The order is that of `accounts`: with A,
  // B, C there and C and A chosen, this gives A, C.
  std::vector<const Account*> selected;
  for (const Account& account : accounts)
    if (state.accountIds.contains(account.id)) selected.push_back(&account);
  empty_->setVisible(selected.empty());

  const auto presentItem = [&](PreviewAccountItem* item, const Account& account) {
    // An account without an entry in `plans` is shown with a default TargetPlan.
    const auto plan = plans.find(account.id);
    item->present(state, account, plan != plans.end() ? plan->second : TargetPlan{});
  };
  // The same accounts in the same order keep their items where they are:
  // most evaluations (a keystroke, the rate check) lay nothing out again.
  if (std::equal(selected.begin(), selected.end(), laidOut_.begin(), laidOut_.end(),
                 [](const Account* account, const std::string& id) { return account->id == id; })) {
    // at() finds every id here, since laidOut_ and byAccount_ were filled from the same accounts.
    // With none chosen and none laid out, the loop simply does nothing.
    for (const Account* account : selected) {
      PreviewAccountItem* item = byAccount_.at(account->id);
      presentItem(item, *account);
      item->setVisible(true);
    }
  } else {
    // Rebuilds the order. Going from A, B to B, C: B moves from byAccount_ to `kept`, C is
    // created, and A, left behind in byAccount_, is discarded below. Deleting the layout's entries
    // does not delete their widgets, so B survives with its text field and card.
    laidOut_.clear();
    std::map<std::string, PreviewAccountItem*> kept;
    while (auto* layoutItem = items_->takeAt(0)) delete layoutItem;
    for (const Account* account : selected) {
      PreviewAccountItem* item = nullptr;
      if (const auto found = byAccount_.find(account->id); found != byAccount_.end()) {
        item = found->second;
        // Taking reused items out leaves byAccount_ with just the deselected ones.
        byAccount_.erase(found);
      } else {
        item = new PreviewAccountItem(model_, runner_, opener_, *account, this);
        // The id is captured by value because the connection outlives `account`, which points into
        // the caller's vector.
        connect(item, &PreviewAccountItem::overrideToggled, this,
                [this, id = account->id](bool on) {
                  if (actions_.toggleOverride) actions_.toggleOverride(id, on);
                });
        connect(item, &PreviewAccountItem::overrideEdited, this,
                [this, id = account->id](const QString& text) {
                  if (actions_.editOverride) actions_.editOverride(id, text.toStdString());
                });
      }
      presentItem(item, *account);
      items_->addWidget(item);
      // At once, not when the layout gets round to it: the card is on screen
      // with the state that made it.
      item->setVisible(true);
      kept[account->id] = item;
      laidOut_.push_back(account->id);
    }
    // A deselected account's card loads nothing more and drops what is under
    // way.
    for (auto& [id, item] : byAccount_) {
      item->card()->stop();
      item->hide();
      // Detaching takes the item out of the column's children at once, while deleteLater() keeps
      // the object alive until the event loop runs again, so a present() reached from one of the
      // item's own signals does not destroy its sender. It is hidden first because a widget
      // without a parent is a window of its own.
      item->setParent(nullptr);
      item->deleteLater();
    }
    byAccount_ = std::move(kept);
  }

  // The section is rebuilt only when the saved post differs from the one shown; two empty values
  // also match, so a column without a source stops here.
  if (source == shownSource_ && (source_ != nullptr) == source.has_value()) return;
  shownSource_ = source;
  // Hidden at once because deletion is deferred, and cleared so that sourceSection() never returns
  // the outgoing widget.
  if (source_) {
    source_->hide();
    source_->deleteLater();
    source_ = nullptr;
  }
  if (!source) return;
  source_ = new QWidget(this);
  source_->setObjectName(QStringLiteral("composer-source"));
  auto* stack = new QVBoxLayout(source_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  stack->addWidget(new ColumnDivider(source_));
  stack->addWidget(heading(columnText(Composer::kSourceHeading), source_));
  auto* excerpt = new SwipeExcerpt(*source, source_);
  stack->addWidget(excerpt);
  sourceHost_->addWidget(source_);
}

}  // namespace larkwell
