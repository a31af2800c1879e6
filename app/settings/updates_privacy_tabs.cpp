/*
 * Builds the Updates and Privacy pages from the state the app model holds. UpdatesTab throws its
 * form away and builds a new one at each refresh, since its rows depend on the status; PrivacyTab
 * builds its controls once and only rewrites their values. In both, appear() asks for newer data,
 * model signals lead back to refresh(), and a clicked checkbox writes the preference first and
 * then redraws from the model.
 */
#include <QCheckBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include "app/settings/settings_tabs.h"

namespace larkwell {

namespace {

// Lays out one component as a column: two name and value lines, then the detail and the blocking
// reason, each only when present. The block is a child of the section, and the labels are children
// of the block, so they go when the form goes.
QWidget* componentBlock(const UpdateComponentStatus& component, FormSection* section) {
  auto* block = new QWidget(section);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // Captures by reference, which is fine only while it is called inside this function. The value
  // label is made by the caller, so the status line can colour its label first. The accessible
  // description carries the name, because a screen reader would otherwise meet the value as a
  // separate label.
  auto labelled = [&](const QString& name, QLabel* value) {
    auto* row = new QHBoxLayout;
    QLabel* label = plainLabel(name, block);
    label->setWordWrap(false);
    row->addWidget(label);
    row->addStretch();
    value->setWordWrap(false);
    value->setAccessibleDescription(name);
    row->addWidget(value);
    column->addLayout(row);
  };
  labelled(QStringLiteral("Installed"),
           secondaryLabel(QString::fromStdString(component.current), std::nullopt, block));
  QLabel* status = plainLabel(UpdateRules::statusWord(component), block);
  colourLabel(status, component.state == UpdateState::failed ? Tone::failed : Tone::neutral);
  labelled(QStringLiteral("Status"), status);
  if (component.detail) {
    column->addWidget(
        secondaryLabel(QString::fromStdString(*component.detail), dsCaption(), block));
  }
  if (component.blockedBy) {
    QLabel* blocked = plainLabel(QString::fromStdString(*component.blockedBy), block);
    blocked->setFont(dsCaption());
    colourLabel(blocked, Tone::approval);
    column->addWidget(blocked);
  }
  return block;
}

}  // namespace

// ---- UpdatesTab ----

UpdatesTab::UpdatesTab(ShellContext& context, QWidget* parent)
    : SettingsTab(parent), context_(context) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The loading page goes in first and is never removed, so the stack shows it until a form is
  // added and falls back to it when the form is taken out.
  stack_ = new QStackedWidget(this);
  auto* loading = new QWidget(stack_);
  auto* centre = new QVBoxLayout(loading);
  centre->addStretch();
  centre->addWidget(spinner(loading), 0, Qt::AlignCenter);
  centre->addStretch();
  stack_->addWidget(loading);
  layout->addWidget(stack_);
  connect(&context_.signals, &AppModelSignals::updateStatusChanged, this, &UpdatesTab::refresh);
  connect(&context_.signals, &AppModelSignals::preferencesChanged, this, &UpdatesTab::refresh);
  // Draws at once if the model already has a status; otherwise the spinner stays until
  // updateStatusChanged fires.
  refresh();
}

void UpdatesTab::appear() {
  context_.model.refreshUpdates(false);
}

// Counts checks instead of setting a flag. Two clicks before the first reply take checking_ to 2,
// and the replies take it to 1 and then 0, where a flag would be cleared by the first. This relies
// on the callback running once per call. The count goes up before refresh() so that the new form
// already reflects the check.
void UpdatesTab::checkNow() {
  ++checking_;
  refresh();
  // The reply can come after the page is destroyed. QPointer turns null then, while a captured
  // this would dangle.
  QPointer<UpdatesTab> self(this);
  context_.model.refreshUpdates(true, [self] {
    if (!self) return;
    --self->checking_;
    self->refresh();
  });
}

void UpdatesTab::refresh() {
  const auto& status = context_.model.updateStatus();
  // Deletion has to wait for the event loop: refresh() also runs from clicks on the form's own
  // checkbox and Check Now button, and deleting the form directly would destroy the sender while
  // its signal is still being delivered.
  if (form_) {
    stack_->removeWidget(form_);
    form_->deleteLater();
    form_ = nullptr;
  }
  // Without a status there is nothing to list, and with the old form gone the stack is back on the
  // loading page.
  if (!status) return;
  form_ = new GroupedForm(stack_);
  form_->setObjectName(QStringLiteral("form.updates"));
  FormSection* app = form_->addSection(QStringLiteral("Larkwell"));
  app->addRow(componentBlock(status->app, app));
  FormSection* adapters = form_->addSection(QStringLiteral("Network adapters"));
  adapters->addRow(componentBlock(status->adapters, adapters));
  adapters->setFooter(
      QStringLiteral("Networks change their pages every few weeks. Adapter updates arrive between "
                     "app releases, signed and checked before use."));

  FormSection* actions = form_->addSection();
  auto* automatic = new QCheckBox(QStringLiteral("Check for updates automatically"), actions);
  automatic->setObjectName(QStringLiteral("toggle.automaticChecks"));
  automatic->setChecked(UpdateRules::automaticChecksOn(context_.model.preferences()));
  connect(automatic, &QCheckBox::clicked, this, [this](bool on) {
    writePreference(context_.model, PrivacyRules::automaticChecks(on));
    // Rebuilds the box from the preferences the model now holds, so it shows the stored choice and
    // not merely the click.
    refresh();
  });
  actions->addRow(automatic);
  auto* row = new QHBoxLayout;
  if (status->lastCheckedAt) {
    row->addWidget(secondaryLabel(
        QStringLiteral("Last checked ") + relativeTimeText(*status->lastCheckedAt, context_.now()),
        std::nullopt, form_));
  }
  // The stretch keeps the buttons at the right edge even when there is no last check to mention.
  row->addStretch();
  if (checking()) row->addWidget(spinner(form_));
  auto* check = new QPushButton(QStringLiteral("Check Now"), form_);
  check->setObjectName(QStringLiteral("button.checkNow"));
  connect(check, &QPushButton::clicked, this, &UpdatesTab::checkNow);
  row->addWidget(check);
  if (UpdateRules::installShown(*status)) {
    auto* install = new QPushButton(QStringLiteral("Install"), form_);
    install->setObjectName(QStringLiteral("button.install"));
    install->setDefault(true);
    connect(install, &QPushButton::clicked, this, [this] { context_.model.installUpdates(); });
    row->addWidget(install);
  }
  actions->addRow(row);
  actions->addRow(secondaryLabel(
      QStringLiteral("Updates never install while a post is being published."), dsCaption()));
  stack_->addWidget(form_);
  // Adding a page does not select it while another is current, so without this call the spinner
  // would stay in front.
  stack_->setCurrentWidget(form_);
}

// ---- PrivacyTab ----

PrivacyTab::PrivacyTab(ShellContext& context, QWidget* parent)
    : SettingsTab(parent), context_(context) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new GroupedForm(this);
  form->setObjectName(QStringLiteral("form.privacy"));
  layout->addWidget(form);

  FormSection* usage = form->addSection(QStringLiteral("Usage data"));
  usage_ = new QCheckBox(QStringLiteral("Share anonymous usage data"), usage);
  usage_->setObjectName(QStringLiteral("toggle.shareUsage"));
  usage->addRow(usage_);
  // Icon and text share a wrapper widget because refresh() hides the row as a whole, and a bare
  // layout has no visibility of its own.
  internal_ = new QWidget(usage);
  auto* internalRow = new QHBoxLayout(internal_);
  internalRow->setContentsMargins(0, 0, 0, 0);
  internalRow->addWidget(new GlyphIcon("hand.raised", 14, Tone::neutral, internal_));
  internalRow->addWidget(secondaryLabel(PrivacyRules::kInternalInstall, dsMeta(), internal_), 1);
  usage->addRow(internal_);
  usage->setFooter(PrivacyRules::kUsageFooter);

  FormSection* feedback = form->addSection(QStringLiteral("Feedback from your agent"));
  ask_ = new QCheckBox(QStringLiteral("Ask me before my agent sends a report"), feedback);
  ask_->setObjectName(QStringLiteral("toggle.askBefore"));
  feedback->addRow(ask_);
  waiting_ = secondaryLabel({}, std::nullopt, feedback);
  waiting_->setObjectName(QStringLiteral("count.waiting"));
  feedback->addLabelled(QStringLiteral("Waiting for your Send"), waiting_);
  queued_ = secondaryLabel({}, std::nullopt, feedback);
  queued_->setObjectName(QStringLiteral("count.queued"));
  feedback->addLabelled(QStringLiteral("Queued until online"), queued_);
  auto* sendRow = new QHBoxLayout;
  sendRow->addStretch();
  auto* send = new QPushButton(QStringLiteral("Send Feedback\u2026"), feedback);
  send->setObjectName(QStringLiteral("button.sendFeedback"));
  sendRow->addWidget(send);
  feedback->addRow(sendRow);
  feedback->setFooter(PrivacyRules::kFeedbackFooter);

  // Uses clicked and not toggled: clicked comes from user action, while setChecked() in refresh()
  // emits only toggled. With toggled, drawing a changed preference would write it back.
  connect(usage_, &QCheckBox::clicked, this, [this](bool on) {
    writePreference(context_.model, PrivacyRules::shareUsage(on));
    refresh();
  });
  connect(ask_, &QCheckBox::clicked, this, [this](bool on) {
    writePreference(context_.model, PrivacyRules::askBefore(on));
    refresh();
  });
  connect(send, &QPushButton::clicked, this,
          [this] { context_.model.requestFeedbackWindow(std::nullopt); });
  connect(&context_.signals, &AppModelSignals::preferencesChanged, this, &PrivacyTab::refresh);
  connect(&context_.signals, &AppModelSignals::feedbackQueueChanged, this, &PrivacyTab::refresh);
  // Has to come last, since refresh() uses the checkboxes, the internal row and both count labels
  // without checking them.
  refresh();
}

// Without a runtime there is no service to ask, and the page keeps the values the model already
// has. Otherwise the queue and the preferences go into the model, not straight into the controls,
// so other listeners to the model work from the same state.
void PrivacyTab::appear() {
  AppRuntime* runtime = context_.model.runtime();
  if (!runtime) return;
  context_.model.setFeedbackQueue(runtime->service()->feedbackQueue());
  context_.model.setPreferences(runtime->service()->preferencesGet());
}

void PrivacyTab::refresh() {
  const auto& prefs = context_.model.preferences();
  usage_->setChecked(PrivacyRules::shareUsageOn(prefs));
  internal_->setVisible(PrivacyRules::internalShown(prefs));
  ask_->setChecked(PrivacyRules::askBeforeOn(prefs));
  const FeedbackQueueState& queue = context_.model.feedbackQueue();
  // The two counts differ in kind: awaitingUser is a collection and its size is shown, so three
  // entries read "3", while queuedOffline is already a number.
  waiting_->setText(QString::number(queue.awaitingUser.size()));
  queued_->setText(QString::number(queue.queuedOffline));
}

}  // namespace larkwell
