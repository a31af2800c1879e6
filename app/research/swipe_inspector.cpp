/*
 * Shows one saved post with two editable fields and the actions on it. The parts that follow the
 * stored post are thrown away and built again by rebuildSnapshot, while the fields are filled
 * once, in the constructor, so a reload never overwrites typing. Each edit or reload runs
 * refreshButtons, which compares the fields with swipe_. Saving hands the field texts to
 * ResearchActions and leaves swipe_ alone; a changed post comes back through setSwipe.
 */
#include "app/research/swipe_inspector.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/research/research_actions.h"
#include "app/research/research_rules.h"
#include "app/shell/activity_rows.h"
#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/painting.h"
#include "app/ui/tokens.h"
#include "app/ui/typed_text.h"

namespace larkwell {

using ResearchUi::label;
using ResearchUi::q;

// ---- Field ----

ReturnTextEdit::ReturnTextEdit(int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent) {
  // Tab moves on to the next control instead of typing a tab character.
  setTabChangesFocus(true);
  const int line = fontMetrics().lineSpacing();
  // The height limits count lines of text, so the frame and the document margin are added on both
  // sides. With 16 pixel lines, a frame of 1 and a margin of 4, a field of 2 to 4 lines is 42 to
  // 74 pixels high.
  const int frame = 2 * (frameWidth() + int(document()->documentMargin()));
  setMinimumHeight(minLines * line + frame);
  setMaximumHeight(maxLines * line + frame);
}

// Return and the keypad's Enter emit returnPressed and insert nothing. Shift is the only modifier
// that lets the line break through, so Ctrl+Return saves too.
void ReturnTextEdit::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !(event->modifiers() & Qt::ShiftModifier)) {
    Q_EMIT returnPressed();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// ---- Inspector ----

SwipeInspector::SwipeInspector(ResearchContext& context, SwipeItem swipe, QWidget* parent)
    : QScrollArea(parent), context_(context), swipe_(std::move(swipe)) {
  setObjectName(QStringLiteral("swipe.inspector"));
  setAccessibleName(QStringLiteral("Saved post"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  // An empty holder: rebuildSnapshot fills it, and can empty it again without touching the fields
  // below.
  snapshot_ = new QWidget(page);
  column->addWidget(snapshot_);

  auto* edits = new QVBoxLayout;
  edits->setSpacing(6);
  edits->addWidget(label(QStringLiteral("Hook"), dsSection(), TextLevel::primary, page));
  hookField_ = new ReturnTextEdit(2, 4, page);
  hookField_->setObjectName(QStringLiteral("swipe.hook"));
  hookField_->setAccessibleName(QStringLiteral("Hook"));
  hookField_->setPlaceholderText(QStringLiteral("Extracted hook, with [placeholders]"));
  DS::Text::setTertiaryPlaceholder(*hookField_);
  // Both fields are filled before textChanged is connected, because refreshButtons uses saveHook_,
  // which is not created until further down.
  TypedText::set(*hookField_, swipe_.hookText.value_or(""));
  edits->addWidget(hookField_);
  edits->addWidget(label(QStringLiteral("Note"), dsSection(), TextLevel::primary, page));
  noteField_ = new ReturnTextEdit(2, 6, page);
  noteField_->setObjectName(QStringLiteral("swipe.note"));
  noteField_->setAccessibleName(QStringLiteral("Note"));
  noteField_->setPlaceholderText(QStringLiteral("Why it worked"));
  DS::Text::setTertiaryPlaceholder(*noteField_);
  TypedText::set(*noteField_, swipe_.note.value_or(""));
  edits->addWidget(noteField_);
  saveChanges_ = new QPushButton(QStringLiteral("Save Changes"), page);
  edits->addWidget(saveChanges_, 0, Qt::AlignLeft);
  column->addLayout(edits);
  connect(hookField_, &ReturnTextEdit::returnPressed, this, &SwipeInspector::saveEdits);
  connect(noteField_, &ReturnTextEdit::returnPressed, this, &SwipeInspector::saveEdits);
  connect(saveChanges_, &QPushButton::clicked, this, &SwipeInspector::saveEdits);
  connect(hookField_, &QPlainTextEdit::textChanged, this, &SwipeInspector::refreshButtons);
  connect(noteField_, &QPlainTextEdit::textChanged, this, &SwipeInspector::refreshButtons);

  tags_ = new QWidget(page);
  column->addWidget(tags_);

  auto* actions = new QVBoxLayout;
  actions->setSpacing(8);
  auto* draft = new ProminentButton(QStringLiteral("Draft from This"), "square.and.pencil", page);
  draft->setObjectName(QStringLiteral("swipe.draft"));
  draft->setDefault(true);
  connect(draft, &QPushButton::clicked, this, [this] {
    // Drafts from the stored post as it is at the click; text typed in the fields but not saved is
    // not part of it.
    context_.model.setComposer(swipeDraftRequest(swipe_, context_.model.accounts()));
  });
  actions->addWidget(draft, 0, Qt::AlignLeft);
  saveHook_ = new QPushButton(QStringLiteral("Save Hook"), page);
  saveHook_->setIcon(ResearchUi::icon("text.quote", palette().color(QPalette::ButtonText)));
  connect(saveHook_, &QPushButton::clicked, this, &SwipeInspector::saveHook);
  actions->addWidget(saveHook_, 0, Qt::AlignLeft);
  openOriginal_ = new QPushButton(QStringLiteral("Open Original"), page);
  openOriginal_->setFlat(true);
  openOriginal_->setCursor(Qt::PointingHandCursor);
  openOriginal_->setIcon(
      ResearchUi::icon("arrow.up.right.square", palette().color(QPalette::Link)));
  connect(openOriginal_, &QPushButton::clicked, this, [this] {
    // Checked again at the click, and before the address is dereferenced, since a post may have
    // none.
    if (isWebAddress(swipe_.url)) context_.opener.open(q(*swipe_.url));
  });
  actions->addWidget(openOriginal_, 0, Qt::AlignLeft);
  column->addLayout(actions);
  savedBy_ = label(QString(), dsCaption(), TextLevel::tertiary, page);
  savedBy_->setWordWrap(true);
  column->addWidget(savedBy_);
  column->addStretch(1);
  setWidget(page);
  // These come last because they set the tags, the saved-by line and the buttons, which must all
  // exist.
  rebuildSnapshot();
  refreshButtons();
}

// Takes a newer copy of the post already shown. The fields keep their text, but are now compared
// with the new values, so Save Changes can appear or go without a keystroke.
void SwipeInspector::setSwipe(SwipeItem swipe) {
  swipe_ = std::move(swipe);
  rebuildSnapshot();
  refreshButtons();
}

// Reads the text back from the labels on screen. The casts hold because rebuildSnapshot puts
// nothing but labels in columns 0 and 1.
QStringList SwipeInspector::figures() const {
  QStringList out;
  if (!figures_) return out;
  for (int row = 0; row < figures_->rowCount(); ++row) {
    auto* name = figures_->itemAtPosition(row, 0);
    auto* value = figures_->itemAtPosition(row, 1);
    // A grid layout reports at least one row even when it is empty, so a cell may have no item.
    if (!name || !value) continue;
    out << static_cast<QLabel*>(name->widget())->text() + QStringLiteral(": ") +
               static_cast<QLabel*>(value->widget())->text();
  }
  return out;
}

// Rebuilds everything that depends on the stored post: header, text, figures, tags, saved-by line
// and the link button.
void SwipeInspector::rebuildSnapshot() {
  // A widget holds one layout at a time, so the old one goes before a new one is made. The figures
  // grid is nested in it and goes too, so figures_ must be assigned again before figures() is
  // called.
  delete snapshot_->layout();
  // Deleting a layout leaves its widgets in place. Every label and badge is a direct child of
  // snapshot_, so this finds them all; hiding them keeps the old ones from showing until they are
  // deleted.
  for (QWidget* child : snapshot_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
  auto* column = new QVBoxLayout(snapshot_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  // Read once, so both ages below are measured from the same moment.
  const Timestamp now = context_.now();
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new NetworkBadge(swipe_.network, 22, snapshot_));
  auto* who = new QVBoxLayout;
  who->setSpacing(0);
  who->addWidget(
      label(ResearchUi::handle(swipe_.handle), dsSection(), TextLevel::primary, snapshot_));
  who->addWidget(label(formatLabel(swipe_.format) + QStringLiteral(" \u00b7 posted ") +
                           ActivityRows::relativeTime(sortDate(swipe_), now),
                       dsCaption(), TextLevel::secondary, snapshot_));
  header->addLayout(who);
  header->addStretch(1);
  header->addWidget(new OutlierBadge(swipe_.outlierScore, snapshot_));
  column->addLayout(header);
  QLabel* text = label(q(swipe_.text), QFont(), TextLevel::primary, snapshot_);
  text->setObjectName(QStringLiteral("swipe.text"));
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(text);

  figures_ = new QGridLayout;
  figures_->setHorizontalSpacing(16);
  figures_->setVerticalSpacing(6);
  std::vector<std::pair<QString, QString>> rows = {
      {QStringLiteral("Views"), Format::compact(swipe_.metrics.views)},
      {QStringLiteral("Likes"), Format::compact(swipe_.metrics.likes)},
      {QStringLiteral("Replies"), Format::compact(swipe_.metrics.replies)},
      {QStringLiteral("Reposts"), Format::compact(swipe_.metrics.reposts)},
  };
  // The usual figure appears only if the tracked account is still in the model and has a baseline.
  // The grid then has six rows, with Captured in row 5; otherwise it has five, with Captured in
  // row 4.
  if (swipe_.trackedAccountId) {
    for (const TrackedAccount& account : context_.model.trackedAccounts()) {
      if (account.id != *swipe_.trackedAccountId) continue;
      if (account.baseline)
        rows.emplace_back(QStringLiteral("Account's usual"), usualText(account));
      break;
    }
  }
  rows.emplace_back(QStringLiteral("Captured"), Format::dayTime(swipe_.capturedAt));
  int row = 0;
  for (const auto& [name, value] : rows) {
    figures_->addWidget(label(name, dsMeta(), TextLevel::secondary, snapshot_), row, 0);
    figures_->addWidget(label(value, dsMeta(), TextLevel::primary, snapshot_), row, 1);
    ++row;
  }
  // An empty third column takes the spare width, which keeps the values close to their names.
  figures_->setColumnStretch(2, 1);
  column->addLayout(figures_);
  QLabel* snapshot =
      label(QStringLiteral("Snapshot taken ") + ActivityRows::relativeTime(swipe_.capturedAt, now) +
                QStringLiteral(". Numbers are what the network showed at that time."),
            dsCaption(), TextLevel::tertiary, snapshot_);
  snapshot->setWordWrap(true);
  column->addWidget(snapshot);

  // Same steps as for the snapshot: layout first, then the widgets it leaves behind.
  delete tags_->layout();
  for (QWidget* child : tags_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
  auto* tagRow = new QHBoxLayout(tags_);
  tagRow->setContentsMargins(0, 0, 0, 0);
  for (const std::string& tag : swipe_.tags)
    tagRow->addWidget(new Tag(q(tag), Tone::neutral, nullptr, tags_));
  tagRow->addStretch(1);
  // Hidden when there are no tags, so the page shows no empty gap between the fields and the
  // actions.
  tags_->setVisible(!swipe_.tags.empty());
  savedBy_->setText(savedByText(swipe_.savedBy));
  // The order matters: the address is dereferenced only after isWebAddress has accepted it.
  openOriginal_->setVisible(isWebAddress(swipe_.url) && context_.opener.canOpen(q(*swipe_.url)));
}

// Runs on every change of text. Save Changes is shown only while the fields differ from the stored
// post; Save Hook stays in place and is greyed out instead.
void SwipeInspector::refreshButtons() {
  const std::string hook = TypedText::utf8(*hookField_);
  const std::string note = TypedText::utf8(*noteField_);
  saveChanges_->setVisible(swipeEditsDirty(swipe_, hook, note));
  saveHook_->setEnabled(canSaveHook(swipe_, hook));
}

// Sends both fields, even if one is unchanged. Return calls this as well, so it can run while Save
// Changes is hidden. The note goes before the hook in the call.
void SwipeInspector::saveEdits() {
  ResearchActions::saveSwipeEdits(context_.model, swipe_.id, TypedText::utf8(*noteField_),
                                  TypedText::utf8(*hookField_));
}

void SwipeInspector::saveHook() {
  // Starts from the text now in the field, so a hook can be saved without saving the edits first.
  ResearchActions::saveHook(context_.model, swipe_.id,
                            hookToSave(swipe_, TypedText::utf8(*hookField_)));
}

}  // namespace larkwell
