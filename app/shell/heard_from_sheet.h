#pragma once
// The one question a new user sees before onboarding: how they heard about
// the product. Nine answers, a free text for "Other", Skip and Continue.
// Finishing either way sets the user-defaults flag "LWAskedHeardFrom" (the
// question is not asked again), stores a given answer in the preferences and
// sends one analytics event without the answer; closing it any other way
// leaves the flag unset, so it is asked at the next launch.

#include <QDialog>
#include <QString>

#include <optional>
#include <string>

#include "app/shell/shell_context.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace larkwell {

class UserDefaults;

class HeardFromSheet final : public QDialog {
  Q_OBJECT
 public:
  static const QStringList& options();

  HeardFromSheet(ShellContext& context, UserDefaults& defaults, QWidget* parent = nullptr);

  // The answer the sheet finished with: none for skip. Empty while open.
  const std::optional<std::optional<std::string>>& finishedWith() const { return finished_; }
  QPushButton* continueButton() const { return continue_; }
  QPushButton* skipButton() const { return skip_; }
  QLineEdit* otherField() const { return other_; }
  // The option buttons, in order.
  QPushButton* optionButton(const QString& option) const;

 private:
  void pick(const QString& option);
  void finish(std::optional<std::string> answer);

  ShellContext& context_;
  UserDefaults& defaults_;
  QString choice_;
  QButtonGroup* group_;
  QLineEdit* other_;
  QPushButton* skip_;
  QPushButton* continue_;
  std::optional<std::optional<std::string>> finished_;
};

}  // namespace larkwell
