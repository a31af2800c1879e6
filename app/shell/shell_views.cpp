/*
 * Fills the gaps in the set of view makers that the application hands to the shell. withStandIns
 * takes the set by value, puts a lambda into each std::function that is empty and returns the set,
 * so its user can call a maker without testing it first. Pane and window makers build a bare named
 * widget through blank; sheet makers build a titled dialog through blankSheet.
 */
#include "app/shell/shell_views.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace larkwell {

namespace {

QWidget* blank(const QString& name, QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setAccessibleName(name);
  return widget;
}

QDialog* blankSheet(const QString& title, QWidget* parent) {
  auto* dialog = new QDialog(parent);
  dialog->setWindowTitle(title);
  auto* layout = new QVBoxLayout(dialog);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  // The Close button has the reject role, so its click arrives as rejected; without this
  // connection it would leave the sheet open.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addStretch();
  layout->addWidget(buttons);
  dialog->resize(480, 320);
  return dialog;
}

}  // namespace

ShellViews withStandIns(ShellViews views) {
  if (!views.schedule) {
    views.schedule = [](ShellContext&, QWidget* parent) {
      return blank(QStringLiteral("Schedule"), parent);
    };
  }
  if (!views.research) {
    views.research = [](AppModel&, ResearchSection, QWidget* parent) {
      return blank(QStringLiteral("Research"), parent);
    };
  }
  if (!views.inspector) {
    views.inspector = [](AppModel&, QWidget* parent) {
      return blank(QStringLiteral("Inspector"), parent);
    };
  }
  if (!views.composer) {
    views.composer = [](AppModel&, const ComposerRequest&, QWidget* parent) {
      return blankSheet(QStringLiteral("New Post"), parent);
    };
  }
  if (!views.onboarding) {
    views.onboarding = [](AppModel&, QWidget* parent) {
      return blankSheet(QStringLiteral("Getting Started"), parent);
    };
  }
  if (!views.addAccount) {
    views.addAccount = [](AppModel&, std::optional<Network>, QWidget* parent) {
      return blankSheet(QStringLiteral("Add Account"), parent);
    };
  }
  if (!views.settings) {
    // The settings and feedback makers get no parent, so the widget comes back unowned and the
    // caller must see to its deletion.
    views.settings = [](AppModel&) { return blank(QStringLiteral("Settings"), nullptr); };
  }
  if (!views.feedback) {
    views.feedback = [](AppModel&) { return blank(QStringLiteral("Send Feedback"), nullptr); };
  }
  return views;
}

}  // namespace larkwell
