/*
 * Edits the marketing profile and shows the state of the browser engine. The profile is read when
 * the tab is shown, from the model or else from the running service, and kept in loaded_ as the
 * baseline for saving. A save reads the widgets back, hands baseline and edits to
 * GeneralRules::saveRequest, sends the resulting parameters to the service and moves the baseline
 * forward only when that succeeds. The engine section does not depend on any of this and is
 * rebuilt when engineHealthChanged arrives.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>

#include "app/settings/settings_tabs.h"
#include "app/ui/plain_text.h"
#include "core/rules/network_catalog.h"

namespace larkwell {

// ---- GrowingText ----

GrowingText::GrowingText(const QString& name, int minLines, int maxLines, QWidget* parent)
    : QWidget(parent), minLines_(minLines), maxLines_(maxLines) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  edit_ = new QPlainTextEdit(this);
  edit_->setAccessibleName(name);
  edit_->viewport()->setAccessibleName(name);
  edit_->verticalScrollBar()->setAccessibleName(name);
  // Tab moves on to the next field instead of typing a tab character, so the form can be walked
  // through by keyboard.
  edit_->setTabChangesFocus(true);
  layout->addWidget(edit_);
  connect(edit_, &QPlainTextEdit::textChanged, this, &GrowingText::fit);
  // No text has changed yet, so the starting height has to be set by hand.
  fit();
}

std::string GrowingText::text() const {
  return edit_->toPlainText().toStdString();
}

void GrowingText::setText(const std::string& text) {
  // Replacing the text emits textChanged, so the height follows without a call to fit() here.
  edit_->setPlainText(QString::fromStdString(text));
}

// Counts blocks, that is, stretches of text between line breaks, and holds the count within the
// limits. With limits of 3 and 8, an empty field has one block and is 3 lines high, five blocks
// give 5 lines, and twelve give 8 with the rest reached by scrolling. At a line spacing of 16, a
// document margin of 4 and a frame width of 1, 3 lines come to 48 + 8 + 2 + 2 = 60.
void GrowingText::fit() {
  const int lines = std::clamp(edit_->document()->blockCount(), minLines_, maxLines_);
  const int height = edit_->fontMetrics().lineSpacing() * lines +
                     static_cast<int>(edit_->document()->documentMargin() * 2) +
                     edit_->frameWidth() * 2 + 2;
  edit_->setFixedHeight(height);
}

// ---- GeneralTab ----

GeneralTab::GeneralTab(ShellContext& context, QWidget* parent)
    : SettingsTab(parent), context_(context) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new GroupedForm(this);
  form->setObjectName(QStringLiteral("form.general"));
  layout->addWidget(form);

  FormSection* profile = form->addSection(QStringLiteral("Marketing profile"));
  profile->setFooter(QStringLiteral(
      "Your agent reads this before it plans or writes anything, and can fill it in for you. "
      "Every agent you use stays on the same page."));
  auto line = [&](const QString& name) {
    auto* edit = new QLineEdit(this);
    edit->setAccessibleName(name);
    // Return calls save() even while the Save button is disabled, so the loaded_ check in save()
    // is what holds it back before a profile is there.
    connect(edit, &QLineEdit::returnPressed, this, &GeneralTab::save);
    profile->addField(name, edit);
    return edit;
  };
  productName_ = line(QStringLiteral("Product name"));
  productUrl_ = line(QStringLiteral("Product URL"));
  pitch_ = new GrowingText(QStringLiteral("One-line pitch"), 1, 2, this);
  profile->addField(pitch_->edit()->accessibleName(), pitch_);
  audience_ = new GrowingText(QStringLiteral("Who it is for"), 1, 3, this);
  profile->addField(audience_->edit()->accessibleName(), audience_);

  goal_ = new QComboBox(this);
  goal_->setAccessibleName(QStringLiteral("Goal"));
  // Only the labels go into the box. The position is the link back to the value, in fill() and in
  // form(), so goalChoices() must give the same order on each call. The stages work the same way.
  for (const auto& [label, value] : GeneralRules::goalChoices()) goal_->addItem(label);
  profile->addField(QStringLiteral("Goal"), goal_);
  stage_ = new QComboBox(this);
  stage_->setAccessibleName(QStringLiteral("Stage"));
  for (const auto& [label, value] : GeneralRules::stageChoices()) stage_->addItem(label);
  profile->addField(QStringLiteral("Stage"), stage_);

  auto* boxes = new QWidget(this);
  auto* boxRow = new QHBoxLayout(boxes);
  boxRow->setContentsMargins(0, 0, 0, 0);
  boxRow->setSpacing(8);
  for (PublicNetwork network : GeneralRules::checkboxNetworks()) {
    auto* box = new QCheckBox(
        PlainText::title(QString::fromStdString(NetworkCatalog::displayName(networkFor(network)))),
        boxes);
    boxRow->addWidget(box);
    // Pairs each box with its network, so filling and reading need no lookup by the label shown.
    networks_.emplace_back(network, box);
  }
  boxRow->addStretch();
  profile->addField(QStringLiteral("Networks"), boxes);

  hours_ = line(QStringLiteral("Hours per week for marketing"));
  voice_ = new GrowingText(QStringLiteral("Brand voice"), 2, 5, this);
  profile->addField(voice_->edit()->accessibleName(), voice_);
  rules_ = new GrowingText(QStringLiteral("Posting rules, one per line"), 3, 8, this);
  profile->addField(rules_->edit()->accessibleName(), rules_);

  FormSection* actions = form->addSection();
  auto* saveRow = new QHBoxLayout;
  saveRow->addStretch();
  save_ = new QPushButton(QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("button.save"));
  save_->setDefault(true);
  // Stays off until appear() has loaded a profile.
  save_->setEnabled(false);
  saveRow->addWidget(save_);
  actions->addRow(saveRow);
  connect(save_, &QPushButton::clicked, this, &GeneralTab::save);

  engine_ = form->addSection(QStringLiteral("Browser engine"));
  connect(&context_.signals, &AppModelSignals::engineHealthChanged, this,
          &GeneralTab::refreshEngine);
  refreshEngine();
}

// Loads once: after a successful load, later showings return at the first line, so edits not yet
// saved survive switching tabs. Without a profile in the model or a runtime to ask, loaded_ stays
// empty, Save stays off and the next showing tries again.
void GeneralTab::appear() {
  if (loaded_) return;
  std::optional<BrandContext> profile = context_.model.context();
  if (!profile) {
    if (AppRuntime* runtime = context_.model.runtime()) {
      try {
        profile = runtime->service()->contextGet();
      } catch (const std::exception&) {
        // A failed read leaves the form unloaded; the next showing tries again.
      }
    }
  }
  if (!profile) return;
  const ProfileForm form = GeneralRules::formFor(*profile);
  // Set from the stored profile before the user can edit anything, because save() needs the
  // unedited values to set against the widgets.
  loaded_ = form;
  fill(form);
  save_->setEnabled(true);
}

void GeneralTab::fill(const ProfileForm& form) {
  productName_->setText(QString::fromStdString(form.productName));
  productUrl_->setText(QString::fromStdString(form.productUrl));
  pitch_->setText(form.pitch);
  audience_->setText(form.audience);
  const auto goals = GeneralRules::goalChoices();
  // Finds the position of the stored value; a match at position 2 selects entry 2. A value that is
  // not in the list leaves the selection as it is.
  for (size_t i = 0; i < goals.size(); ++i) {
    if (goals[i].second == form.goal) goal_->setCurrentIndex(static_cast<int>(i));
  }
  const auto stages = GeneralRules::stageChoices();
  for (size_t i = 0; i < stages.size(); ++i) {
    if (stages[i].second == form.stage) stage_->setCurrentIndex(static_cast<int>(i));
  }
  voice_->setText(form.brandVoice);
  for (auto& [network, box] : networks_) box->setChecked(form.networks.contains(network));
  hours_->setText(QString::fromStdString(form.hoursPerWeek));
  rules_->setText(form.rules);
}

ProfileForm GeneralTab::form() const {
  ProfileForm form;
  form.productName = productName_->text().toStdString();
  form.productUrl = productUrl_->text().toStdString();
  form.pitch = pitch_->text();
  form.audience = audience_->text();
  // A combo box with nothing selected reports -1, which is raised to 0 and so reads as the first
  // choice. The list must not be empty.
  form.goal = GeneralRules::goalChoices()[std::max(0, goal_->currentIndex())].second;
  form.stage = GeneralRules::stageChoices()[std::max(0, stage_->currentIndex())].second;
  form.brandVoice = voice_->text();
  for (const auto& [network, box] : networks_) {
    if (box->isChecked()) form.networks.insert(network);
  }
  form.hoursPerWeek = hours_->text().toStdString();
  form.rules = rules_->text();
  return form;
}

void GeneralTab::save() {
  AppRuntime* runtime = context_.model.runtime();
  // Nothing loaded: saving would write empty fields over the stored profile.
  if (!runtime || !loaded_) return;
  const ProfileForm edited = form();
  const GeneralRules::SaveRequest request = GeneralRules::saveRequest(*loaded_, edited);
  // The form is left as typed when the request is refused, so the user can correct it and save
  // again.
  if (request.error) {
    context_.model.showToast(request.error->toStdString(), true);
    return;
  }
  try {
    // The profile the service returns goes into the model, so the model holds the service's answer
    // and not the text typed here.
    context_.model.setContext(runtime->service()->contextUpdate(request.params, Actor::user));
  } catch (const std::exception& e) {
    toastError(context_.model, e);
    return;
  }
  // Reached only after the service took the update. A failed save keeps the old baseline, so the
  // next attempt is again measured against the last values known to be stored.
  loaded_ = edited;
  context_.model.showToast(GeneralRules::kSaved.toStdString(), false);
}

// Rebuilds all the rows, because which of them exist depends on the health record: a missing
// browser is spelled out as "None found", while a missing engine version, adapters version or
// error gets no row.
void GeneralTab::refreshEngine() {
  const EngineHealth& health = context_.model.engineHealth();
  engine_->clearRows();
  auto value = [&](const QString& text) {
    QLabel* label = secondaryLabel(text, std::nullopt, this);
    // plainLabel wraps by default; these short values are kept on one line at the trailing edge of
    // their row.
    label->setWordWrap(false);
    return label;
  };
  engine_->addLabelled(QStringLiteral("Status"),
                       value(GeneralRules::engineStatusWord(health.state)));
  engine_->addLabelled(QStringLiteral("Browser"),
                       value(health.browser ? QString::fromStdString(*health.browser)
                                            : QStringLiteral("None found")));
  if (health.version)
    engine_->addLabelled(QStringLiteral("Engine"), value(QString::fromStdString(*health.version)));
  if (health.adaptersVersion) {
    engine_->addLabelled(QStringLiteral("Network adapters"),
                         value(QString::fromStdString(*health.adaptersVersion)));
  }
  if (health.lastError)
    engine_->addRow(secondaryLabel(QString::fromStdString(*health.lastError), dsMeta(), this));
  engine_->addRow(secondaryLabel(
      QStringLiteral("Larkwell drives Chrome, Brave, Edge, Arc or Chromium with a separate profile "
                     "per account. It never reads your everyday browser's data."),
      dsCaption(), this));
}

}  // namespace larkwell
