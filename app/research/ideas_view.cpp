/*
 * Shows the ideas of one status as cards in a list and turns clicks and key presses into changes
 * of the model. The view copies the matching ideas into items_, builds a card for each, and starts
 * over when ideas, hooks or pending ids change; a change of selection only restyles the cards. The
 * selected idea lives in the model, so arrow keys and triage keys meet there, and restyle answers
 * selectedIdeaIdChanged. While the view itself moves the list's current item, syncing_ keeps that
 * from being written back as the user's choice.
 */
#include "app/research/ideas_view.h"

#include <QAccessibleActionInterface>
#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/research/research_actions.h"
#include "app/research/research_rules.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/elided_label.h"
#include "app/ui/screen_placement.h"
#include "app/ui/tokens.h"
#include "app/ui/typed_text.h"

namespace larkwell {

using ResearchUi::label;
using ResearchUi::q;

namespace {

// Each list item carries its idea's id under this role, which links the list's current item to the
// model's selection.
constexpr int kIdeaIdRole = Qt::UserRole + 1;

// The cards draw the rows, their selection included.
class BareRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Only the painting is dropped; the inherited sizeHint still reads the hint that rebuild stores
  // on the item, which gives the row its height.
  void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
};

}  // namespace

// ---- Card ----

IdeaCard::IdeaCard(ResearchContext& context, const Idea& idea, bool selected, QWidget* parent)
    : QWidget(parent), context_(context), idea_(idea), selected_(selected) {
  setObjectName(QStringLiteral("idea.card"));
  // Choosing the card chooses its idea, which the triage keys then act on.
  setAccessibleActions(this, QAccessible::ListItem,
                       {{QAccessibleActionInterface::toggleAction(),
                         [this] { context_.model.setSelectedIdeaId(idea_.id); }}});
  setAccessibleSelected(this, selected_);
  setAccessibleName(q(idea.angle));
  setAccessibleDescription(ideaStatusLabel(idea.status));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(10);
  row->addWidget(new NetworkBadge(idea.network, 18, this), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  QFont medium;
  medium.setWeight(QFont::Medium);
  QLabel* angle = label(q(idea.angle), medium, TextLevel::primary, this);
  angle->setWordWrap(true);
  texts->addWidget(angle);
  if (idea.draftText) {
    QString draft = q(*idea.draftText);
    // At most three lines of the draft are shown. A draft of five lines a, b, c, d, e is cut to a,
    // b and c with an ellipsis right after c; one of exactly three lines stays whole. Only
    // newlines count, so a long line can still wrap over several rows.
    const QStringList lines = draft.split(QLatin1Char('\n'));
    if (lines.size() > 3)
      draft = lines.mid(0, 3).join(QLatin1Char('\n')) + QStringLiteral("\u2026");
    QLabel* text = label(draft, dsMeta(), TextLevel::secondary, this);
    text->setObjectName(QStringLiteral("idea.draft"));
    text->setWordWrap(true);
    texts->addWidget(text);
  }
  auto* meta = new QHBoxLayout;
  meta->setSpacing(6);
  meta->addWidget(new Tag(formatLabel(idea.format), Tone::neutral, nullptr, this));
  if (idea.hookId) {
    // The idea holds only the hook's id, so the text is looked up now, and the line is left out
    // when the model has no such hook. This is why the view also rebuilds on hooksChanged.
    if (const auto hook = context.model.hook(*idea.hookId)) {
      // Cut to the room the card has (at most 320 px), so a narrow column
      // shortens the hook rather than widening the card.
      auto* hookLine = new ElidedLabel(this);
      hookLine->setFont(dsCaption());
      ResearchUi::setTextLevel(hookLine, TextLevel::tertiary);
      hookLine->setMaximumWidth(320);
      hookLine->setFullText(q(hook->templateText));
      meta->addWidget(hookLine);
    }
  }
  if (!idea.sourceSwipeIds.empty())
    meta->addWidget(
        label(sourcePostsText(idea.sourceSwipeIds.size()), dsCaption(), TextLevel::tertiary, this));
  meta->addStretch(1);
  texts->addLayout(meta);
  row->addLayout(texts, 1);
  row->addSpacing(8);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(6);
  const auto add = [&](const QString& text, auto run) {
    auto* button = new QPushButton(text, this);
    connect(button, &QPushButton::clicked, this, run);
    actions->addWidget(button);
    return button;
  };
  switch (idea.status) {
    case IdeaStatus::proposed: {
      // While the model lists the idea's id as pending, all three buttons are disabled. They are
      // set just once here; a change of the pending ids makes the view build new cards.
      const bool pending = context.model.pendingIds().count(idea.id) > 0;
      add(QStringLiteral("Dismiss"), [this] {
        setStatus(IdeaStatus::dismissed);
      })->setEnabled(!pending);
      add(QStringLiteral("Edit"), [this] { edit(); })->setEnabled(!pending);
      QPushButton* accept = add(QStringLiteral("Accept"), [this] {
        setStatus(IdeaStatus::accepted);
        openDraft();
      });
      accept->setDefault(true);
      accept->setEnabled(!pending);
      break;
    }
    case IdeaStatus::accepted:
      add(QStringLiteral("Open as Draft"), [this] { openDraft(); });
      break;
    case IdeaStatus::dismissed:
      add(QStringLiteral("Restore"), [this] { setStatus(IdeaStatus::proposed); });
      break;
    case IdeaStatus::drafted:
      // Without a post id there is no button, which is what lets showPost dereference draftPostId
      // unchecked.
      if (idea.draftPostId) add(QStringLiteral("Show Post"), [this] { showPost(); });
      break;
  }
  row->addLayout(actions);
  if (idea.status == IdeaStatus::dismissed) {
    auto* faded = new QGraphicsOpacityEffect(this);
    faded->setOpacity(0.55);
    setGraphicsEffect(faded);
  }
}

void IdeaCard::setSelected(bool selected) {
  // Lets restyle call this on every card while only those whose state flips are repainted.
  if (selected_ == selected) return;
  selected_ = selected;
  setAccessibleSelected(this, selected);
  update();
}

QPushButton* IdeaCard::button(const QString& text) const {
  for (auto* button : findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

void IdeaCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  QColor fill = selected_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::Text);
  fill.setAlphaF(selected_ ? 0.08f : 0.03f);
  painter.fillPath(path, fill);
}

void IdeaCard::setStatus(IdeaStatus status) {
  // Only the model is changed; the card keeps its old idea_ and buttons until the view rebuilds.
  ResearchActions::setIdeaStatus(context_.model, idea_.id, status);
}

void IdeaCard::openDraft() {
  context_.model.setComposer(ideaDraftRequest(idea_, context_.model.accounts()));
}

void IdeaCard::showPost() {
  AppModel& model = context_.model;
  model.setSelectedPostIds({*idea_.draftPostId});
  model.setSidebarSelection(SidebarItem::schedule(PostFilter::all));
  if (model.calendarMode() != CalendarMode::list) model.setCalendarMode(CalendarMode::list);
}

QDialog* IdeaCard::edit() {
  // The popup's parent is the window, not the card, so a rebuild that removes the card leaves the
  // popup open. It deletes itself on close, so the returned pointer is valid only until then.
  auto* popup = new IdeaEditPopup(context_, idea_, window());
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->adjustSize();
  showOnScreen(popup, mapToGlobal(QPoint(0, height())));
  return popup;
}

// ---- Edit popup ----

IdeaEditPopup::IdeaEditPopup(ResearchContext& context, const Idea& idea, QWidget* parent)
    : QDialog(parent) {
  makePopupWindow(this);
  setWindowTitle(QStringLiteral("Edit idea"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  QFont headline = dsSection();
  column->addWidget(label(QStringLiteral("Edit idea"), headline, TextLevel::primary, this));
  editor_ = new QPlainTextEdit(this);
  editor_->setAccessibleName(QStringLiteral("Draft text"));
  editor_->setFixedSize(340, 120);
  editor_->setFont(dsMeta());
  // Only a missing draft falls back to the angle; one that is present but empty stays empty.
  // Saving the untouched fallback stores the angle as the draft.
  TypedText::set(*editor_, idea.draftText ? *idea.draftText : idea.angle);
  column->addWidget(editor_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  save_ = new QPushButton(QStringLiteral("Save"), this);
  save_->setDefault(true);
  // The idea is a reference that may not outlive the constructor, so the handler keeps a copy of
  // the id. The context is held by reference and must outlive the popup.
  const std::string id = idea.id;
  connect(save_, &QPushButton::clicked, this, [this, &context, id] {
    ResearchActions::saveIdeaDraft(context.model, id, TypedText::utf8(*editor_));
    accept();
  });
  buttons->addWidget(save_);
  column->addLayout(buttons);
}

// ---- List ----

void TriageList::keyPressEvent(QKeyEvent* event) {
  // Return is read first, since its text is a control character and would miss the printable test
  // below. When onReturn finds no selected idea in the list, the key is ignored here and so passed
  // on to the parent widget.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    if (onReturn && onReturn()) return;
    event->ignore();
    return;
  }
  const QString text = event->text();
  // Keys without printable text, such as the arrows, skip this block; QListWidget then moves the
  // current item, and the view passes that on to the model.
  if (!text.isEmpty() && text.at(0).isPrint()) {
    if (onKey && onKey(text)) return;
    // Not a triage key: no type-ahead search either; the window may want it.
    event->ignore();
    return;
  }
  QListWidget::keyPressEvent(event);
}

// ---- View ----

IdeasView::IdeasView(ResearchContext& context, ResearchChrome& chrome, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("ideas"));
  setAccessibleName(QStringLiteral("Ideas"));
  chrome.setSubtitle(kSubtitle);
  auto* picker = new QWidget;
  picker->setObjectName(QStringLiteral("ideas.status"));
  setAccessibleRole(picker, QAccessible::PageTabList);
  picker->setAccessibleName(QStringLiteral("Status"));
  auto* segmentsRow = new QHBoxLayout(picker);
  segmentsRow->setContentsMargins(0, 0, 0, 0);
  segmentsRow->setSpacing(0);
  segments_ = new QButtonGroup(picker);
  segments_->setExclusive(true);
  for (IdeaStatus status : ideaStatusOrder()) {
    auto* segment = new QToolButton(picker);
    segment->setText(ideaStatusLabel(status));
    segment->setAccessibleName(ideaStatusLabel(status));
    segment->setCheckable(true);
    segment->setChecked(status == status_);
    segmentsRow->addWidget(segment);
    segments_->addButton(segment, int(status));
  }
  // The state change, not the click: assistive technology toggles without one.
  connect(segments_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    // An exclusive group reports two toggles for one switch, off for the old segment and on for
    // the new; only the second counts. The comparison stops a loop when setStatus itself checks a
    // segment.
    if (on && static_cast<IdeaStatus>(id) != status_) setStatus(static_cast<IdeaStatus>(id));
  });
  chrome.tools()->addWidget(picker);

  stack_ = new QStackedLayout(this);
  list_ = new TriageList(this);
  list_->setObjectName(QStringLiteral("ideas.list"));
  list_->setAccessibleName(QStringLiteral("Ideas"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSpacing(4);
  list_->setItemDelegate(new BareRowDelegate(list_));
  // The cards are the rows: their buttons reach assistive technology.
  exposeItemWidgets(list_);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->onKey = [this](const QString& key) { return handle(key); };
  list_->onReturn = [this] {
    const auto& selected = context_.model.selectedIdeaId();
    for (const Idea& idea : items_) {
      if (selected && idea.id == *selected) {
        context_.model.setComposer(ideaDraftRequest(idea, context_.model.accounts()));
        return true;
      }
    }
    return false;
  };
  stack_->addWidget(list_);
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    // A null item means the list has no current row; the model's selection is kept in that case.
    if (syncing_ || !item) return;
    context_.model.setSelectedIdeaId(item->data(kIdeaIdRole).toString().toStdString());
  });
  AppModelSignals& s = context.signals;
  for (auto signal : {&AppModelSignals::ideasChanged, &AppModelSignals::hooksChanged,
                      &AppModelSignals::pendingIdsChanged})
    connect(&s, signal, this, &IdeasView::rebuild);
  connect(&s, &AppModelSignals::selectedIdeaIdChanged, this, &IdeasView::restyle);
  rebuild();
}

std::vector<IdeaCard*> IdeasView::cards() const {
  std::vector<IdeaCard*> out;
  for (int i = 0; i < list_->count(); ++i)
    if (auto* card = qobject_cast<IdeaCard*>(list_->itemWidget(list_->item(i))))
      out.push_back(card);
  return out;
}

void IdeasView::setStatus(IdeaStatus status) {
  // status_ must be set before the segment is checked: checking emits idToggled at once, and its
  // handler would otherwise call setStatus again.
  status_ = status;
  if (auto* segment = segments_->button(int(status))) segment->setChecked(true);
  rebuild();
}

bool IdeasView::handle(const QString& key) {
  AppModel& model = context_.model;
  // triage() only decides, from the ideas on show and the model's selection; the changes are made
  // here. The new selection is set first, because a status change takes the idea out of the list
  // shown.
  const TriageOutcome out = triage(key, items_, model.selectedIdeaId());
  if (!out.handled) return false;
  model.setSelectedIdeaId(out.selection);
  if (out.change) ResearchActions::setIdeaStatus(model, out.change->id, out.change->status);
  if (out.openDraft) model.setComposer(ideaDraftRequest(*out.openDraft, model.accounts()));
  return true;
}

void IdeasView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Focus goes to the list so the triage keys work at once. The first idea is selected only when
  // the model has no selection at all; one that points to an idea of another status is left alone.
  list_->setFocus();
  if (!context_.model.selectedIdeaId() && !items_.empty())
    context_.model.setSelectedIdeaId(items_.front().id);
}

void IdeasView::rebuild() {
  items_ = ideasWithStatus(context_.model.ideas(), status_);
  // Clearing and filling the list can change its current item. The flag keeps such changes from
  // the model, so the selection survives the rebuild and restyle can show it again.
  syncing_ = true;
  list_->clear();
  for (const Idea& idea : items_) {
    auto* item = new QListWidgetItem(list_);
    item->setData(kIdeaIdRole, q(idea.id));
    item->setData(Qt::AccessibleTextRole, q(idea.angle));
    // Built unselected; restyle marks the right card at the end. The size hint is copied to the
    // item because the list lays out rows by the item, not by the widget on it.
    auto* card = new IdeaCard(context_, idea, false, list_);
    item->setSizeHint(card->sizeHint());
    list_->setItemWidget(item, card);
  }
  syncing_ = false;
  if (empty_) {
    stack_->removeWidget(empty_);
    // Deleted later, not at once, because the rebuild can be running from a click on this very
    // empty state, as with Show New Ideas.
    empty_->deleteLater();
    empty_ = nullptr;
  }
  if (items_.empty()) {
    if (status_ == IdeaStatus::proposed) {
      empty_ = new EmptyState(
          QStringLiteral("Inbox zero"), "lightbulb",
          QStringLiteral("New ideas from your agent land here. J/K to move, A to accept, D to "
                         "dismiss, Return to open as a draft."),
          QStringLiteral("Copy an Ideas Prompt"),
          [this] { context_.copyPrompt(ResearchPrompts::ideas, ResearchPrompts::copiedToast); },
          this);
    } else {
      empty_ = new EmptyState(
          QStringLiteral("Nothing here"), "lightbulb",
          QStringLiteral("Ideas you triage show up here."), QStringLiteral("Show New Ideas"),
          [this] { setStatus(IdeaStatus::proposed); }, this);
    }
    stack_->addWidget(empty_);
    stack_->setCurrentWidget(empty_);
  } else {
    stack_->setCurrentWidget(list_);
  }
  restyle();
}

void IdeasView::restyle() {
  const auto& selected = context_.model.selectedIdeaId();
  syncing_ = true;
  // Cleared first, so that a selection that isn't among these ideas leaves no row current. The
  // loop then visits all the cards, to unmark the old one as well as mark the new.
  list_->setCurrentItem(nullptr);
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    const bool on = selected && item->data(kIdeaIdRole).toString().toStdString() == *selected;
    if (auto* card = qobject_cast<IdeaCard*>(list_->itemWidget(item))) card->setSelected(on);
    if (on) list_->setCurrentItem(item);
  }
  syncing_ = false;
}

}  // namespace larkwell
