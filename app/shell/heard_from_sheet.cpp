/*
 * Asks one optional question in a fixed-width dialog and hands the answer on. A choice arrives
 * either as a toggle from the button group or as a direct call of pick(), and both leave the same
 * state: the choice stored, its button checked, Continue enabled. Skip and Continue both end in
 * finish(), which records that the question was asked, saves an answer if there is one and closes
 * the dialog as accepted.
 */
#include "app/shell/heard_from_sheet.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/model/user_defaults.h"
#include "app/ui/components.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"

namespace larkwell {

const QStringList& HeardFromSheet::options() {
  // The position here is also the button's id in the group, so the order sets the grid and the
  // lookups by id. "Other" is matched by its exact text elsewhere.
  static const QStringList list = {
      QStringLiteral("X"),           QStringLiteral("YouTube"),      QStringLiteral("Reddit"),
      QStringLiteral("Hacker News"), QStringLiteral("Product Hunt"), QStringLiteral("GitHub"),
      QStringLiteral("A friend"),    QStringLiteral("My AI agent"),  QStringLiteral("Other"),
  };
  return list;
}

HeardFromSheet::HeardFromSheet(ShellContext& context, UserDefaults& defaults, QWidget* parent)
    : QDialog(parent), context_(context), defaults_(defaults) {
  setObjectName(QStringLiteral("sheet.heardFrom"));
  setWindowTitle(QStringLiteral("Welcome to Larkwell"));
  setFixedWidth(460);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* header = new QHBoxLayout();
  header->setSpacing(12);
  header->addWidget(new BrandMark(36, this));
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  auto* title = PlainText::label(QStringLiteral("Welcome to Larkwell"), this);
  QFont titleFont = textStyle(TextStyle::title3);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  auto* subtitle =
      PlainText::label(QStringLiteral("One optional question, then you are in."), this);
  QPalette secondary = subtitle->palette();
  secondary.setColor(QPalette::WindowText, DS::Palette::neutral(secondary));
  subtitle->setPalette(secondary);
  titles->addWidget(title);
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  column->addLayout(header);

  auto* question = PlainText::label(QStringLiteral("How did you hear about us?"), this);
  question->setFont(textStyle(TextStyle::headline));
  column->addWidget(question);

  // Columns at least 120 points wide across the sheet's 412.
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  // Two gaps of 8 leave (412 - 16) / 3 = 132 points a column. Index 7 lands in row 2, column 1.
  constexpr int kColumns = 3;
  for (int i = 0; i < options().size(); ++i) {
    auto* button = new QPushButton(options()[i], this);
    button->setCheckable(true);
    // In a dialog a focused auto-default button takes Enter, which is meant for Continue.
    button->setAutoDefault(false);
    group_->addButton(button, i);
    grid->addWidget(button, i / kColumns, i % kColumns);
  }
  // The state change, not the click: assistive technology toggles without one.
  connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    // An exclusive group also reports the button that goes off, hence `on`. The comparison ends
    // the loop when pick() itself checks the button.
    if (on && choice_ != options()[id]) pick(options()[id]);
  });
  column->addLayout(grid);

  other_ = new QLineEdit(this);
  other_->setPlaceholderText(QStringLiteral("Where?"));
  other_->setAccessibleName(QStringLiteral("Where?"));
  other_->hide();
  column->addWidget(other_);

  auto* buttons = new QHBoxLayout();
  skip_ = new QPushButton(QStringLiteral("Skip"), this);
  skip_->setAutoDefault(false);
  continue_ = new QPushButton(QStringLiteral("Continue"), this);
  continue_->setDefault(true);
  continue_->setEnabled(false);
  buttons->addWidget(skip_);
  buttons->addStretch();
  buttons->addWidget(continue_);
  column->addLayout(buttons);

  connect(skip_, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
  connect(continue_, &QPushButton::clicked, this, [this] {
    if (choice_ != QStringLiteral("Other")) {
      finish(choice_.toStdString());
    } else if (!other_->text().isEmpty()) {
      finish(other_->text().toStdString());
    } else {
      finish("Other");
    }
  });
}

// `option` must be one of options(): for any other text indexOf() gives -1, an id no button has,
// and pick() uses the result unchecked.
QPushButton* HeardFromSheet::optionButton(const QString& option) const {
  return static_cast<QPushButton*>(group_->button(int(options().indexOf(option))));
}

void HeardFromSheet::pick(const QString& option) {
  // Stored before setChecked(), whose toggle signal runs at once and compares against it.
  choice_ = option;
  optionButton(option)->setChecked(true);
  continue_->setEnabled(true);
  other_->setVisible(option == QStringLiteral("Other"));
  // False until the sheet itself is on screen, so an earlier pick takes no focus.
  if (other_->isVisible()) other_->setFocus();
  adjustSize();
}

void HeardFromSheet::finish(std::optional<std::string> answer) {
  // Set first, so a skip, a failed save or a missing runtime still counts as asked.
  defaults_.setFlag(std::string(AppModel::kAskedHeardFromKey), true);
  AppModel& model = context_.model;
  if (auto* runtime = model.runtime()) {
    if (answer) {
      try {
        PreferencesUpdateParams params;
        params.heardFrom = *answer;
        // If the update throws, the model and runtime keep their preferences; the person sees a
        // toast and the sheet still closes.
        model.setPreferences(runtime->service()->preferencesUpdate(params, Actor::user));
        runtime->applyPreferences();
      } catch (const std::exception& e) {
        model.showToast(e.what(), true);
      }
    }
    runtime->analytics()->capture(AnalyticsEvent::onboardingStep,
                                  {{"step", AnalyticsValue("heard_from")},
                                   {"action", AnalyticsValue(answer ? "completed" : "skipped")}});
  }
  // Set before accept(), which runs directly connected slots before it returns.
  finished_ = std::move(answer);
  accept();
}

}  // namespace larkwell
