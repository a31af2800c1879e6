/*
 * Builds the dialog in which the user writes a report, and keeps its widgets, draft_ and the app
 * model in step. Edits reach draft_ through signal handlers and then call draftEdited, which
 * redraws what depends on the draft and reloads an open preview. Whole drafts come in through
 * setDraft, which fills the widgets while syncing_ keeps those handlers quiet. Preview and submit
 * calls run on pool_ with a copy of the draft; their answers return to the GUI thread through
 * qApp, where a QPointer tells whether the window still exists.
 */
#include "app/feedback/feedback_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include "app/feedback/feedback_rules.h"
#include "app/settings/settings_form.h"
#include "app/settings/settings_tabs.h"
#include "app/ui/tokens.h"
#include "app/ui/typed_text.h"
#include "core/foundation/executors.h"

namespace larkwell {

namespace {

// Empties a layout so that its rows can be built anew. It is called from handlers of the very
// widgets it removes: a click on Remove or a tap on a waiting row ends up here while that widget's
// event is still running.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The widget lives on until control is back in the event loop, so it is hidden now to keep
      // it from showing beside the new rows. Deleting it at once would destroy the sender, and the
      // captures of its running handler, in the middle of a click.
      w->hide();
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      clearLayout(inner);
    }
    // Frees the layout's item, not the widget it stood for. For a nested layout the item is that
    // layout itself, which is why its contents are cleared first.
    delete item;
  }
}

// A waiting report's row: a tap loads it.
class WaitingRow final : public QWidget {
 public:
  // Both callbacks are called unchecked and may rebuild the list this row is in, so neither the
  // row nor its captures may be needed by the caller afterwards.
  WaitingRow(const FeedbackDraft& draft, bool loaded, std::function<void()> tap,
             std::function<void()> discard, QWidget* parent)
      : QWidget(parent), tap_(std::move(tap)) {
    setObjectName(QStringLiteral("waiting.") + qs(draft.id));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(
        loaded ? new GlyphIcon("checkmark.circle.fill", 14,
                               ComponentColor::fixed(palette().color(QPalette::Highlight)), this)
               : new GlyphIcon("checkmark.circle", 14, Tone::neutral, this));
    QLabel* message = plainLabel({}, this);
    message->setWordWrap(false);
    // Line breaks and runs of spaces become single spaces, so a message of several lines fits the
    // one-line row.
    const QString text = qs(draft.message).simplified();
    message->setText(message->fontMetrics().elidedText(text, Qt::ElideRight, 380));
    // The label shows at most 380 pixels of the text; assistive technology gets all of it.
    message->setAccessibleName(text);
    row->addWidget(message, 1);
    auto* button = new QPushButton(QStringLiteral("Discard"), this);
    button->setFlat(true);
    button->setAccessibleName(QStringLiteral("Discard"));
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, std::move(discard));
    setAccessibleName(QStringLiteral("Waiting report: ") + text);
  }

 protected:
  // Runs for a release anywhere on the row that no child takes. The Discard button handles its own
  // left click, so discarding does not load the report first.
  void mouseReleaseEvent(QMouseEvent*) override { tap_(); }

 private:
  std::function<void()> tap_;
};

}  // namespace

// Creates the widgets, then connects them, then fills them from a fresh draft. Requests and
// waiting reports are not looked at here but when the window is shown.
FeedbackWindow::FeedbackWindow(ShellContext& context, Options options, QWidget* parent)
    : QDialog(parent),
      context_(context),
      options_(std::move(options)),
      draft_(FeedbackRules::freshDraft(context.now())),
      // Previews and sends do not wait on each other; two threads at most.
      pool_(std::make_unique<WorkerPool>(1, std::chrono::seconds(30), 2)) {
  setObjectName(QStringLiteral("window.feedback"));
  setWindowTitle(FeedbackRules::kTitle);
  setFixedWidth(560);
  setMinimumHeight(520);
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Header.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(20, 18, 20, 6);
  header->setSpacing(12);
  header->addWidget(new BrandMark(32, this));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  QLabel* title = plainLabel(FeedbackRules::kTitle, this);
  title->setFont(dsLead());
  titles->addWidget(title);
  titles->addWidget(secondaryLabel(FeedbackRules::kSubtitle, dsMeta(), this));
  header->addLayout(titles, 1);
  layout->addLayout(header);

  // Waiting reports.
  waiting_ = new QFrame(this);
  waiting_->setObjectName(QStringLiteral("waitingList"));
  styleWell(static_cast<QFrame*>(waiting_), 10);
  auto* waitingColumn = new QVBoxLayout(waiting_);
  waitingColumn->setContentsMargins(12, 12, 12, 12);
  waitingColumn->setSpacing(6);
  QLabel* caption = secondaryLabel(FeedbackRules::kWaitingCaption, dsCaptionStrong(), waiting_);
  waitingColumn->addWidget(caption);
  waitingRows_ = new QVBoxLayout;
  waitingRows_->setSpacing(6);
  waitingColumn->addLayout(waitingRows_);
  auto* waitingOuter = new QHBoxLayout;
  waitingOuter->setContentsMargins(20, 0, 20, 0);
  waitingOuter->addWidget(waiting_);
  layout->addLayout(waitingOuter);

  // The form.
  auto* form = new GroupedForm(this);
  form->setObjectName(QStringLiteral("form.feedback"));
  layout->addWidget(form, 1);
  FormSection* main = form->addSection();
  auto* kindRow = new QHBoxLayout;
  kindRow->setSpacing(0);
  QLabel* kindLabel = plainLabel(QStringLiteral("Kind"), this);
  kindLabel->setWordWrap(false);
  kindRow->addWidget(kindLabel);
  kindRow->addSpacing(12);
  kinds_ = new QButtonGroup(this);
  kinds_->setExclusive(true);
  for (FeedbackKind kind : allCases<FeedbackKind>()) {
    auto* button = new QToolButton(this);
    button->setText(FeedbackRules::kindLabel(kind));
    button->setAccessibleName(FeedbackRules::kindLabel(kind));
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button's id is the enum's value: idToggled casts it back to a kind, and showDraft finds
    // the button by it.
    kinds_->addButton(button, static_cast<int>(kind));
    kindRow->addWidget(button, 1);
  }
  main->addRow(kindRow);
  message_ = new QPlainTextEdit(this);
  message_->setObjectName(QStringLiteral("field.message"));
  message_->setAccessibleName(QStringLiteral("Message"));
  // The viewport and the scroll bars are widgets of their own, which assistive technology would
  // otherwise meet without a name.
  message_->viewport()->setAccessibleName(QStringLiteral("Message"));
  message_->verticalScrollBar()->setAccessibleName(QStringLiteral("Message"));
  message_->setPlaceholderText(FeedbackRules::kPlaceholder);
  DS::Text::setTertiaryPlaceholder(*message_);
  message_->setMinimumHeight(120);
  // Tab moves on to the email field instead of typing a tab character into the message.
  message_->setTabChangesFocus(true);
  main->addRow(message_);
  email_ = new QLineEdit(this);
  email_->setObjectName(QStringLiteral("field.email"));
  email_->setAccessibleName(FeedbackRules::kEmailPrompt);
  email_->setPlaceholderText(FeedbackRules::kEmailPrompt);
  DS::Text::setTertiaryPlaceholder(*email_);
  main->addRow(email_);

  files_ = form->addSection();
  diagnostics_ = new QCheckBox(QStringLiteral("Include diagnostics"), this);
  files_->addRow(diagnostics_);
  fileRows_ = new QVBoxLayout;
  fileRows_->setSpacing(4);
  files_->addRow(fileRows_);
  auto* fileActions = new QHBoxLayout;
  auto* addFile = new QPushButton(QStringLiteral("Add File or Screenshot\u2026"), this);
  addFile->setObjectName(QStringLiteral("button.addFile"));
  // Push buttons in a dialog are auto-default, so one with the focus would take over Enter.
  // Turning that off here and on the other actions leaves Send as the default button.
  addFile->setAutoDefault(false);
  fileActions->addWidget(addFile);
  fileActions->addStretch();
  previewButton_ = new QPushButton(QStringLiteral("Show What Is Sent"), this);
  previewButton_->setObjectName(QStringLiteral("button.preview"));
  previewButton_->setAutoDefault(false);
  fileActions->addWidget(previewButton_);
  files_->addRow(fileActions);

  previewSection_ = form->addSection(FeedbackRules::kPreviewHeader);
  payload_ = new QPlainTextEdit(this);
  payload_->setObjectName(QStringLiteral("preview.payload"));
  payload_->setAccessibleName(FeedbackRules::kPreviewHeader);
  payload_->viewport()->setAccessibleName(FeedbackRules::kPreviewHeader);
  payload_->verticalScrollBar()->setAccessibleName(FeedbackRules::kPreviewHeader);
  payload_->horizontalScrollBar()->setAccessibleName(FeedbackRules::kPreviewHeader);
  payload_->setReadOnly(true);
  payload_->setFixedHeight(200);
  QFont mono = dsCaption();
  mono.setFamily(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  payload_->setFont(mono);
  previewSection_->addRow(payload_);
  total_ = secondaryLabel({}, dsCaption(), this);
  previewSection_->addRow(total_);
  previewSpinner_ = spinner(this);
  previewSection_->addRow(previewSpinner_);

  // Footer.
  auto* footer = new QHBoxLayout;
  footer_ = footer;
  footer->setContentsMargins(16, 16, 16, 16);
  resultLabel_ = secondaryLabel({}, dsMeta(), this);
  resultLabel_->setObjectName(QStringLiteral("result"));
  // Room for two lines of text and 4 pixels more, so a long result message cannot push the footer
  // up.
  resultLabel_->setMaximumHeight(resultLabel_->fontMetrics().lineSpacing() * 2 + 4);
  footer->addWidget(resultLabel_, 1);
  review_ = new QCheckBox(FeedbackRules::kReviewSwitch, this);
  review_->setObjectName(QStringLiteral("toggle.review"));
  review_->setFont(dsMeta());
  footer->addWidget(review_, 1);
  sendingSpinner_ = spinner(this);
  footer->addWidget(sendingSpinner_);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setAutoDefault(false);
  footer->addWidget(cancel);
  send_ = new QPushButton(QStringLiteral("Send"), this);
  send_->setObjectName(QStringLiteral("button.send"));
  send_->setDefault(true);
  footer->addWidget(send_);
  layout->addLayout(footer);

  // Edits change the draft.
  // State changes, not clicks: assistive technology toggles without one.
  connect(kinds_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    // Changing the kind in an exclusive group toggles two buttons, the old one off and the new one
    // on. Only the second carries the new kind; without the test on the state, the draft would
    // also be given the old one.
    if (syncing_ || !on) return;
    draft_.kind = static_cast<FeedbackKind>(id);
    draftEdited();
  });
  connect(message_, &QPlainTextEdit::textChanged, this, [this] {
    // textChanged also fires when showDraft sets the text, and without this test loading a draft
    // would count as typing.
    if (syncing_) return;
    draft_.message = TypedText::utf8(*message_);
    draftEdited();
  });
  // textEdited fires for the user's typing only, not for setText, so this handler needs no test of
  // syncing_.
  connect(email_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // A cleared field means no address at all, rather than an address that is an empty string.
    if (text.isEmpty())
      draft_.contactEmail.reset();
    else
      draft_.contactEmail = text.toStdString();
    draftEdited();
  });
  connect(diagnostics_, &QCheckBox::toggled, this, [this](bool on) {
    if (syncing_) return;
    draft_.includeDiagnostics = on;
    draftEdited();
  });
  connect(addFile, &QPushButton::clicked, this, [this] {
    // A pickFiles option takes the place of the system's file dialog. An empty list, as after a
    // cancelled dialog, changes nothing.
    const QStringList paths =
        options_.pickFiles ? options_.pickFiles(this) : QFileDialog::getOpenFileNames(this);
    if (!paths.isEmpty()) add(paths);
  });
  connect(previewButton_, &QPushButton::clicked, this, [this] { setPreviewShown(!showPreview_); });
  connect(review_, &QCheckBox::toggled, this, [this](bool on) {
    if (context_.model.runtime()) {
      PreferencesUpdateParams params;
      params.askBeforeFeedback = on;
      writePreference(context_.model, params);
    }
    // Sets the box again from the model's preferences. Without a runtime nothing was written, so
    // the tick goes back to what they say.
    refreshFooter();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(send_, &QPushButton::clicked, this, &FeedbackWindow::send);
  connect(&context_.signals, &AppModelSignals::feedbackQueueChanged, this,
          &FeedbackWindow::refreshWaiting);
  connect(&context_.signals, &AppModelSignals::preferencesChanged, this,
          &FeedbackWindow::refreshFooter);
  connect(&context_.signals, &AppModelSignals::feedbackRequestCountChanged, this,
          &FeedbackWindow::takeRequest);

  // The handlers are connected by now; syncing_ keeps this first fill from being taken for edits.
  showDraft();
  refreshWaiting();
  refreshPreview();
  refreshFooter();
}

FeedbackWindow::~FeedbackWindow() {
  // The pool goes first, while the other members still exist. Jobs use their own copy of the
  // draft, and an answer delivered after the window is gone finds its QPointer null and does
  // nothing.
  pool_.reset();
}

void FeedbackWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs each time the window is shown, so a hidden window picks up what has come in meanwhile. A
  // draft with text in it gives way only to a request.
  takeRequest();
}

// Also runs when the model's request count changes, so a request reaches a window that is already
// open.
void FeedbackWindow::takeRequest() {
  AppModel& model = context_.model;
  switch (FeedbackRules::take(model.feedbackRequest(), model.feedbackQueue(), draft_)) {
    case FeedbackRules::Take::request: {
      // Copied before the model's request is cleared on the next line. Clearing it makes sure that
      // one request is taken once and does not overwrite later typing.
      FeedbackDraft requested = *model.feedbackRequest();
      model.setFeedbackRequest(std::nullopt);
      // The result shown belongs to an earlier send, not to the requested draft. Dropping it also
      // brings the review switch back into the footer.
      result_.reset();
      setDraft(std::move(requested));
      refreshFooter();
      break;
    }
    case FeedbackRules::Take::waiting:
      setDraft(model.feedbackQueue().awaitingUser.front());
      break;
    case FeedbackRules::Take::none:
      break;
  }
}

// Replaces the whole draft, identifier included. The widgets are filled first, then everything
// that depends on the draft is redrawn as after an edit.
void FeedbackWindow::setDraft(FeedbackDraft draft) {
  draft_ = std::move(draft);
  showDraft();
  draftEdited();
}

void FeedbackWindow::draftEdited() {
  refreshFooter();
  // The row of the report in the form has a filled check mark, chosen by comparing identifiers, so
  // the list is redrawn when the draft may have changed.
  refreshWaiting();
  // A hidden preview costs no call to the service; setPreviewShown loads it when it is opened.
  if (showPreview_) loadPreview();
}

// Copies draft_ into the widgets and never the other way. While syncing_ is set, the kind, message
// and diagnostics handlers return at once; otherwise setting the first widget would start edits
// from a half-filled form.
void FeedbackWindow::showDraft() {
  syncing_ = true;
  if (QAbstractButton* b = kinds_->button(static_cast<int>(draft_.kind))) b->setChecked(true);
  const QString message = qs(draft_.message);
  // Text that is already the same is left alone instead of being set again.
  if (TypedText::text(*message_) != message) TypedText::set(*message_, message);
  email_->setText(qs(draft_.contactEmail.value_or("")));
  diagnostics_->setChecked(draft_.includeDiagnostics);
  files_->setFooter(FeedbackRules::filesFooter(draft_.wantsScreenshot));
  syncing_ = false;
  refreshFiles();
}

// Rebuilds the file rows from draft_.files. It does not call draftEdited, so whoever changes the
// list has to do both.
void FeedbackWindow::refreshFiles() {
  clearLayout(fileRows_);
  const std::optional<std::filesystem::path> home = context_.model.agentSetup().home();
  for (const FeedbackFile& file : draft_.files) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    const bool image = file.mime.starts_with("image/");
    line->addWidget(new GlyphIcon(image ? "photo" : "doc", 14, Tone::neutral, row));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* first = new QHBoxLayout;
    // Its own spacing: a nested layout would take the column's none.
    first->setSpacing(8);
    QLabel* name = plainLabel(qs(file.name), row);
    name->setObjectName(QStringLiteral("file.name"));
    name->setWordWrap(false);
    first->addWidget(name);
    QLabel* size = secondaryLabel(FeedbackRules::sizeText(file.bytes), std::nullopt, row);
    size->setObjectName(QStringLiteral("file.size"));
    size->setWordWrap(false);
    first->addWidget(size);
    first->addStretch();
    names->addLayout(first);
    // Where the file is read from, so the user sees what an agent's report uploads.
    QLabel* folder = secondaryLabel(FeedbackRules::folderShown(file, home), dsCaption(), row);
    folder->setObjectName(QStringLiteral("file.folder"));
    names->addWidget(folder);
    line->addLayout(names, 1);
    auto* remove = new QToolButton(row);
    remove->setText(QStringLiteral("\u2715"));
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAutoRaise(true);
    // A copy, because file refers to an entry of draft_.files. Removing by a reference to that
    // entry's own name would erase the string while it is still being compared.
    const std::string fileName = file.name;
    connect(remove, &QToolButton::clicked, this, [this, fileName] {
      FeedbackRules::remove(draft_.files, fileName);
      refreshFiles();
      draftEdited();
    });
    line->addWidget(remove);
    row->setAccessibleName(qs(file.name) + QStringLiteral(", ") +
                           FeedbackRules::sizeText(file.bytes));
    fileRows_->addWidget(row);
  }
}

// Attaches the paths one by one. A file over the limit shows a toast and the loop goes on, so of
// three files with one too large the other two are attached.
void FeedbackWindow::add(const QStringList& paths) {
  for (const QString& path : paths) {
    const std::filesystem::path file = path.toStdString();
    const auto error = FeedbackRules::attach(draft_.files, file, FeedbackRules::fileSize(file),
                                             FeedbackRules::mimeType(file.filename().string()));
    if (error) context_.model.showToast(error->toStdString(), true);
  }
  refreshFiles();
  draftEdited();
}

void FeedbackWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Accepts any drag with URLs, since the cursor must give an answer before the drop; which of
  // them are local files is sorted out in dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void FeedbackWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Links to web pages are URLs too but name no file on disk, so they are passed over. A drop of
    // nothing else leaves the draft untouched.
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  event->acceptProposedAction();
  if (!paths.isEmpty()) add(paths);
}

void FeedbackWindow::refreshWaiting() {
  clearLayout(waitingRows_);
  const auto& waiting = context_.model.feedbackQueue().awaitingUser;
  waiting_->setVisible(!waiting.empty());
  for (const FeedbackDraft& report : waiting) {
    const std::string id = report.id;
    // The callbacks hold copies of the report and its identifier, not references into the model's
    // queue, which may be replaced before the user clicks.
    waitingRows_->addWidget(new WaitingRow(
        report, report.id == draft_.id, [this, report] { load(report); },
        [this, id] { discard(id); }, waiting_));
  }
}

// A tap is an explicit choice, so unlike takeRequest this replaces a message already typed.
void FeedbackWindow::load(const FeedbackDraft& waiting) {
  setDraft(waiting);
}

// Dismisses the report with the service and reads the queue back. If that report is in the form,
// the form starts afresh, so a discarded report cannot be sent from it; another draft stays as it
// is.
void FeedbackWindow::discard(const std::string& id) {
  if (AppRuntime* runtime = context_.model.runtime()) {
    runtime->service()->feedbackDismiss(FeedbackDismissParams{id});
    refreshModelFeedback();
  }
  if (draft_.id == id) setDraft(FeedbackRules::freshDraft(context_.now()));
}

// Reads the queue and the preferences back from the service into the model. Nothing is redrawn
// here: the window listens to feedbackQueueChanged and preferencesChanged for that.
void FeedbackWindow::refreshModelFeedback() {
  AppRuntime* runtime = context_.model.runtime();
  if (!runtime) return;
  context_.model.setFeedbackQueue(runtime->service()->feedbackQueue());
  context_.model.setPreferences(runtime->service()->preferencesGet());
}

void FeedbackWindow::setPreviewShown(bool shown) {
  showPreview_ = shown;
  // Loaded on each opening, as edits made while it was hidden did not reload it. Until the answer
  // arrives, refreshPreview shows the previous preview, or the spinner if there is none.
  if (shown) loadPreview();
  refreshPreview();
}

void FeedbackWindow::loadPreview() {
  AppRuntime* runtime = context_.model.runtime();
  if (!runtime) return;
  // Numbers the request. Two jobs may run at once and finish in either order: if edits start
  // requests 5, 6 and 7, the answers to 5 and 6 are dropped whenever they come, and only 7 is
  // shown.
  const uint64_t generation = ++previewGeneration_;
  QPointer<FeedbackWindow> self(this);
  pool_->post([service = runtime->service(), draft = draft_, generation, self] {
    std::optional<FeedbackPreview> answer;
    try {
      answer = service->feedbackPreview(FeedbackPreviewParams{draft});
    } catch (const std::exception&) {
      // A failed preview shows the progress indicator until a later one succeeds.
    }
    // Widgets may be touched only on the GUI thread, so the answer is queued there. The receiver
    // is qApp and not the window, which may be gone by now; self is tested only once the call
    // runs.
    QMetaObject::invokeMethod(
        qApp,
        [self, generation, answer = std::move(answer)] {
          // Only the answer for the latest draft is shown.
          if (!self || generation != self->previewGeneration_) return;
          self->preview_ = answer;
          self->refreshPreview();
        },
        Qt::QueuedConnection);
  });
}

void FeedbackWindow::refreshPreview() {
  previewButton_->setText(showPreview_ ? QStringLiteral("Hide What Is Sent")
                                       : QStringLiteral("Show What Is Sent"));
  previewSection_->setVisible(showPreview_);
  payload_->setVisible(preview_.has_value());
  total_->setVisible(preview_.has_value());
  previewSpinner_->setVisible(!preview_);
  if (preview_) {
    const QString text = FeedbackRules::payloadShown(preview_->payloadJson);
    // Setting the same text again would lose the reader's selection and place in the document.
    if (payload_->toPlainText() != text) payload_->setPlainText(text);
    total_->setText(FeedbackRules::sizeText(preview_->totalBytes) +
                    QStringLiteral(" in total, attachments included."));
  }
}

// Draws the footer from result_, sending_, the preferences and the message. The result and the
// review switch share one place: while there is a result, the switch is hidden.
void FeedbackWindow::refreshFooter() {
  if (result_) {
    // The glyph cannot change once made: a new one for each result.
    delete resultGlyph_;
    // Only a report that was really sent gets the check mark. Queued, duplicate and the remaining
    // outcomes have the info glyph, and the message explains them.
    const bool sent = result_->outcome == FeedbackOutcome::sent;
    resultGlyph_ =
        new GlyphIcon(sent ? "checkmark.circle.fill" : "info.circle", 14, Tone::neutral, this);
    resultGlyph_->setObjectName(sent ? QStringLiteral("glyph.sent") : QStringLiteral("glyph.info"));
    footer_->insertWidget(0, resultGlyph_);
    resultLabel_->setText(qs(result_->message));
  } else if (resultGlyph_) {
    delete resultGlyph_;
    resultGlyph_ = nullptr;
  }
  resultLabel_->setVisible(result_.has_value());
  review_->setVisible(!result_);
  const auto& prefs = context_.model.preferences();
  {
    // setChecked would emit toggled, whose handler writes the preference and calls this method
    // again. Blocked, a change that comes from the model is shown without being written back.
    const QSignalBlocker quiet(review_);
    // Preferences that are not there yet show as unchecked.
    review_->setChecked(prefs && prefs->askBeforeFeedback);
  }
  sendingSpinner_->setVisible(sending_);
  send_->setEnabled(FeedbackRules::canSend(draft_.message, sending_));
}

// Submits a copy of the draft on the pool. It checks canSend itself and does not rely on the
// button being disabled, so a second call during a send does nothing.
void FeedbackWindow::send() {
  AppRuntime* runtime = context_.model.runtime();
  if (!runtime || !FeedbackRules::canSend(draft_.message, sending_)) return;
  // Set on the GUI thread before the job is posted, and cleared there when the answer arrives, so
  // it needs no lock.
  sending_ = true;
  refreshFooter();
  QPointer<FeedbackWindow> self(this);
  pool_->post([service = runtime->service(), draft = draft_, self] {
    std::optional<FeedbackResult> answer;
    std::string error;
    try {
      answer = service->feedbackSubmit(FeedbackSubmitParams{draft}, Actor::user);
    } catch (const std::exception& e) {
      // Kept as text, because the exception cannot leave the worker thread. An empty answer then
      // tells the GUI side to show this text as a toast and keep the draft for another try.
      error = e.what();
    }
    QMetaObject::invokeMethod(
        qApp,
        [self, answer = std::move(answer), error = std::move(error)] {
          if (!self) return;
          FeedbackWindow& w = *self;
          if (answer) {
            w.result_ = answer;
            if (FeedbackRules::resetsForm(answer->outcome)) {
              // Must come before setDraft, which calls draftEdited: with the preview still open,
              // that would ask the service to preview the new, empty draft.
              w.showPreview_ = false;
              // Brings a new identifier, so the next report is not taken for the one just sent.
              // result_ stays, and its message remains visible above an empty form.
              w.setDraft(FeedbackRules::freshDraft(w.context_.now()));
              w.refreshPreview();
            }
          } else {
            w.context_.model.showToast(error, true);
          }
          // Cleared on success and on failure alike; otherwise Send would stay disabled. The
          // footer drawn by setDraft still counted as sending, so it is drawn once more.
          w.sending_ = false;
          w.refreshFooter();
          // Submitting can change the queue, for instance when a waiting report has now been sent,
          // so the model is read anew.
          w.refreshModelFeedback();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace larkwell
