/*
 * Draws one section for each agent in the model's status list and writes an agent's files once the
 * user has approved them. A press on an agent's button asks AgentSetup for a plan, the plan opens
 * in a sheet showing the new files in full, and only accepting that sheet applies it. After an
 * attempt the agents are detected again and the result goes to the model; the tab redraws when
 * agentStatusChanged arrives. A redraw patches nothing in place: it drops the old form and builds
 * a new one from the model and planError_.
 */
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "app/settings/settings_tabs.h"
#include "app/ui/clipboard.h"

namespace larkwell {

namespace {

QFont monoCaption() {
  QFont font = dsCaption();
  font.setFamily(QStringLiteral("monospace"));
  // The hint lets Qt pick another fixed-width font where no family called "monospace" is
  // installed.
  font.setStyleHint(QFont::Monospace);
  return font;
}

}  // namespace

// ---- InstallConfirmation ----

InstallConfirmation::InstallConfirmation(const AgentSetup::InstallPlan& plan, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("sheet.installConfirmation"));
  const QString title = AgentRules::confirmationTitle(plan);
  setWindowTitle(title);
  setFixedWidth(560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(12);
  QLabel* heading = plainLabel(title, this);
  heading->setFont(dsLead());
  layout->addWidget(heading);
  QLabel* summary = plainLabel(AgentRules::confirmationSummary(plan), this);
  summary->setFont(dsMeta());
  layout->addWidget(summary);
  for (const AgentSetup::FileChange& change : plan.changes) {
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    const QString path = QString::fromStdString(change.path.string());
    QLabel* pathLabel = secondaryLabel(path, monoCaption(), this);
    box->addWidget(pathLabel);
    // The whole new file, never a summary of it.
    auto* after = new QPlainTextEdit(this);
    after->setObjectName(QStringLiteral("fileContent"));
    after->setReadOnly(true);
    after->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    after->setFont(monoCaption());
    // Long lines scroll sideways instead of wrapping, so one block of text is one line on screen
    // and the block count below can stand for the height.
    after->setLineWrapMode(QPlainTextEdit::NoWrap);
    after->setPlainText(QString::fromStdString(change.after));
    // The viewport and the scroll bars are widgets of their own and do not take over the editor's
    // name. The path in it tells the boxes apart when a plan changes several files.
    after->setAccessibleName(QStringLiteral("New content of ") + path);
    after->viewport()->setAccessibleName(QStringLiteral("New content of ") + path);
    after->verticalScrollBar()->setAccessibleName(QStringLiteral("New content of ") + path);
    after->horizontalScrollBar()->setAccessibleName(QStringLiteral("New content of ") + path);
    after->setMaximumHeight(160);
    const int lines = after->document()->blockCount();
    // Short files get a box that fits and long ones stop at 160 and scroll. With a line spacing of
    // 15 and a frame width of 1, three lines give 45 + 16 + 2 + 4 = 67, while twenty lines give
    // 322 and are cut to 160.
    after->setFixedHeight(std::min(
        160, after->fontMetrics().lineSpacing() * lines + 8 * 2 + after->frameWidth() * 2 + 4));
    after->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: palette(alternate-base); border-radius: 6px; "
                       "padding: 4px; }"));
    box->addWidget(after);
    layout->addLayout(box);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  // Push buttons in a dialog are auto-default unless told otherwise and take over Enter when
  // focused. With that off, Write Files stays the default button even while Cancel has the focus.
  cancel->setAutoDefault(false);
  write_ = new QPushButton(QStringLiteral("Write Files"), this);
  write_->setObjectName(QStringLiteral("button.writeFiles"));
  write_->setDefault(true);
  // A plan that may not be written can still be read here and dismissed, but not accepted.
  write_->setEnabled(AgentRules::canWriteFiles(plan));
  buttons->addWidget(cancel);
  buttons->addWidget(write_);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(write_, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- AgentsTab ----

AgentsTab::AgentsTab(ShellContext& context, const SettingsHooks& hooks, QWidget* parent)
    : SettingsTab(parent),
      context_(context),
      clipboard_(hooks.clipboard ? *hooks.clipboard : Clipboard::system()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(&context_.signals, &AppModelSignals::agentStatusChanged, this, &AgentsTab::refresh);
  refresh();
}

// Detects afresh on each showing, so agents installed or removed in the meantime are noticed.
void AgentsTab::appear() {
  context_.model.setAgentStatus(context_.model.agentSetup().detect());
}

void AgentsTab::refresh() {
  // This can run inside the click of a button that belongs to the old form (button, setUp,
  // refresh), so the form must outlive the call and is deleted later. Hiding it at once keeps it
  // from showing beside its replacement until then.
  if (form_) {
    layout()->removeWidget(form_);
    form_->hide();
    form_->deleteLater();
  }
  form_ = new GroupedForm(this);
  form_->setObjectName(QStringLiteral("form.agents"));
  layout()->addWidget(form_);

  const AgentSetup& setup = context_.model.agentSetup();
  form_->addSection()->addRow(secondaryLabel(AgentRules::kIntro));
  if (setup.locationProblem()) {
    auto* warning = new QWidget(this);
    auto* row = new QHBoxLayout(warning);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new GlyphIcon("exclamationmark.triangle.fill", 14, Tone::approval, warning));
    QLabel* text = plainLabel(QString::fromStdString(*setup.locationProblem()), warning);
    colourLabel(text, Tone::approval);
    row->addWidget(text, 1);
    form_->addSection()->addRow(warning);
  }
  AppModel& model = context_.model;
  for (const AgentIntegration& integration : model.agentStatus()) {
    const AgentRules::Section s = AgentRules::section(integration, setup);
    FormSection* section = form_->addSection(s.header);
    auto* status = new QWidget(section);
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(s.detected ? new GlyphIcon("checkmark.circle.fill", 14, Tone::published, status)
                              : new GlyphIcon("xmark.circle", 14, Tone::neutral, status));
    QLabel* found = plainLabel(s.found, status);
    colourLabel(found, s.detected ? Tone::published : Tone::neutral);
    row->addWidget(found);
    row->addStretch();
    row->addWidget(new Tag(s.connected.text, s.connected.tone, nullptr, status));
    if (s.skills) row->addWidget(new Tag(s.skills->text, s.skills->tone, nullptr, status));
    section->addRow(status);
    // The callback is kept by the code boxes after this function returns. It refers to the model
    // object itself, which therefore has to outlive the form.
    auto copied = [&model] { model.showToast("Copied", false); };
    if (s.command) section->addRow(new CodeBox(*s.command, clipboard_, copied, section));
    if (s.snippet) section->addRow(new CodeBox(*s.snippet, clipboard_, copied, section));
    if (s.addTo) section->addRow(secondaryLabel(*s.addTo, dsCaption(), section));
    auto* button = new QPushButton(s.button, section);
    button->setObjectName(QStringLiteral("button.setUp.") +
                          QString::fromStdString(wireString(integration.agent)));
    button->setEnabled(s.buttonEnabled);
    // The click handler keeps its own copy of the kind, because integration refers to a list entry
    // that a later detection may replace.
    const AgentKind kind = integration.agent;
    connect(button, &QPushButton::clicked, this, [this, kind] { setUp(kind); });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(button);
    buttonRow->addStretch();
    section->addRow(buttonRow);
  }
  // The message stays through later redraws until the next setUp call clears it.
  if (planError_) {
    QLabel* error = plainLabel(*planError_, this);
    error->setObjectName(QStringLiteral("planError"));
    colourLabel(error, Tone::failed);
    form_->addSection()->addRow(error);
  }
}

// The redraw comes after planning, so it shows a new error or removes an old one. If planning
// throws, plan stays empty and no sheet opens.
void AgentsTab::setUp(AgentKind kind) {
  planError_.reset();
  std::optional<AgentSetup::InstallPlan> plan;
  try {
    plan = context_.model.agentSetup().plan(kind, true);
  } catch (const std::exception& e) {
    planError_ = QString::fromStdString(e.what());
  }
  refresh();
  if (plan) confirm(*plan);
}

void AgentsTab::confirm(const AgentSetup::InstallPlan& plan) {
  // Rejecting does not emit accepted, so a sheet still open from an earlier press goes away
  // without its plan being applied.
  if (confirmation_) confirmation_->reject();
  confirmation_ = new InstallConfirmation(plan, window());
  confirmation_->setAttribute(Qt::WA_DeleteOnClose);
  confirmation_->setWindowModality(Qt::WindowModal);
  // The plan is captured by value: open() returns at once, and the caller's plan is gone by the
  // time the user answers.
  connect(confirmation_, &QDialog::accepted, this, [this, plan] {
    AppModel& model = context_.model;
    try {
      model.agentSetup().apply(plan, context_.now());
      model.showToast(AgentRules::setUpToast(plan.agent).toStdString(), false);
    } catch (const std::exception& e) {
      toastError(model, e);
    }
    // Runs after success and failure alike, so the tab shows what is found now and not what the
    // plan intended.
    model.setAgentStatus(model.agentSetup().detect());
  });
  confirmation_->open();
}

}  // namespace larkwell
