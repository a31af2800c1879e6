#pragma once
// The settings window's tabs. Each loads what it shows when it is shown
// (appear()), reads the one model and follows its changes, and changes
// things only through the core service, the model's actions and the agent
// setup. All of them live on the main thread.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "app/settings/settings_form.h"
#include "app/settings/settings_rules.h"
#include "app/shell/shell_context.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace larkwell {

class Clipboard;

// What the settings window takes from the areas that own those pieces.
struct SettingsHooks {
  // The Developer Apps tab, given the action that shows the Accounts tab;
  // none: a note that leads to the Accounts tab.
  std::function<QWidget*(AppModel&, std::function<void()> openAccounts, QWidget* parent)>
      developerApps;
  // An account's developer-app section in its detail; none: no section.
  std::function<QWidget*(AppModel&, const Account&, QWidget* parent)> developerAppSection;
  // Opens the add-account sheet over `parent` with no network chosen;
  // `added` gets the new account's identifier. None: the shell's stand-in
  // sheet.
  std::function<void(AppModel&, QWidget* parent, std::function<void(const std::string&)> added)>
      addAccount;
  // Where Copy puts its text; none: the desktop's clipboard.
  Clipboard* clipboard = nullptr;
};

class SettingsTab : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // The tab was shown.
  virtual void appear() {}
};

// Shows an error toast for the exception in flight.
void toastError(AppModel& model, const std::exception& error);

// ---- General ----

// A plain-text field that grows from `minLines` to `maxLines` lines.
class GrowingText final : public QWidget {
  Q_OBJECT
 public:
  GrowingText(const QString& name, int minLines, int maxLines, QWidget* parent = nullptr);
  QPlainTextEdit* edit() const { return edit_; }
  std::string text() const;
  void setText(const std::string& text);

 private:
  void fit();
  QPlainTextEdit* edit_;
  int minLines_, maxLines_;
};

class GeneralTab final : public SettingsTab {
  Q_OBJECT
 public:
  explicit GeneralTab(ShellContext& context, QWidget* parent = nullptr);
  void appear() override;
  // The Save button: sends the fields changed since the form was loaded.
  void save();
  ProfileForm form() const;
  bool loaded() const { return loaded_.has_value(); }

 private:
  void fill(const ProfileForm& form);
  void refreshEngine();

  ShellContext& context_;
  std::optional<ProfileForm> loaded_;
  QLineEdit* productName_;
  QLineEdit* productUrl_;
  GrowingText* pitch_;
  GrowingText* audience_;
  QComboBox* goal_;
  QComboBox* stage_;
  std::vector<std::pair<PublicNetwork, QCheckBox*>> networks_;
  QLineEdit* hours_;
  GrowingText* voice_;
  GrowingText* rules_;
  QPushButton* save_;
  FormSection* engine_;
};

// ---- Accounts ----

class AccountDetail final : public QWidget {
  Q_OBJECT
 public:
  AccountDetail(ShellContext& context, const SettingsHooks& hooks, Account account,
                QWidget* parent = nullptr);
  const std::string& accountId() const { return account_.id; }
  // A reload of the same account: new labels, the edited caps kept.
  void setAccount(Account account);
  const std::optional<RateCaps>& caps() const { return caps_; }
  // Runs the removal as the dialog's "Remove" does.
  void remove();

 private:
  void build();
  void refresh();
  void reloadAccounts();

  ShellContext& context_;
  const SettingsHooks& hooks_;
  Account account_;
  std::optional<RateCaps> caps_;
  GroupedForm* form_;
  FormSection* identity_;
  FormSection* methods_ = nullptr;
  QWidget* methodsBody_ = nullptr;
  QWidget* capsBody_ = nullptr;
  WholeStepper* posts_ = nullptr;
  WholeStepper* reads_ = nullptr;
  WholeStepper* minutes_ = nullptr;
  QPushButton* saveCaps_ = nullptr;
};

class AccountsTab final : public SettingsTab {
  Q_OBJECT
 public:
  AccountsTab(ShellContext& context, const SettingsHooks& hooks, QWidget* parent = nullptr);
  void appear() override;
  const std::optional<std::string>& selection() const { return selection_; }
  void select(const std::optional<std::string>& id);
  QListWidget* list() const { return list_; }
  AccountDetail* detail() const { return detail_; }
  // "Add Account": the add-account sheet, selecting what it adds.
  void addAccount();

 private:
  void refresh();

  ShellContext& context_;
  const SettingsHooks& hooks_;
  std::optional<std::string> selection_;
  QListWidget* list_;
  QStackedWidget* side_;
  QWidget* empty_;
  QPointer<AccountDetail> detail_;
  bool refreshing_ = false;
};

// ---- Agents ----

// The sheet that shows a set-up plan, every new file whole, before anything
// is written; "Write Files" (Return) accepts, "Cancel" (Escape) rejects.
class InstallConfirmation final : public QDialog {
  Q_OBJECT
 public:
  InstallConfirmation(const AgentSetup::InstallPlan& plan, QWidget* parent = nullptr);
  QPushButton* writeFiles() const { return write_; }

 private:
  QPushButton* write_;
};

class AgentsTab final : public SettingsTab {
  Q_OBJECT
 public:
  AgentsTab(ShellContext& context, const SettingsHooks& hooks, QWidget* parent = nullptr);
  void appear() override;
  // The set-up button of an agent: plan, then ask before writing.
  void setUp(AgentKind kind);
  const std::optional<QString>& planError() const { return planError_; }
  // The open confirmation, if any.
  InstallConfirmation* confirmation() const { return confirmation_; }

 private:
  void refresh();
  void confirm(const AgentSetup::InstallPlan& plan);

  ShellContext& context_;
  Clipboard& clipboard_;
  std::optional<QString> planError_;
  GroupedForm* form_ = nullptr;
  QPointer<InstallConfirmation> confirmation_;
};

// ---- Updates ----

class UpdatesTab final : public SettingsTab {
  Q_OBJECT
 public:
  explicit UpdatesTab(ShellContext& context, QWidget* parent = nullptr);
  void appear() override;
  void checkNow();
  bool checking() const { return checking_ > 0; }

 private:
  void refresh();

  ShellContext& context_;
  int checking_ = 0;
  QStackedWidget* stack_;
  GroupedForm* form_ = nullptr;
};

// ---- Privacy ----

class PrivacyTab final : public SettingsTab {
  Q_OBJECT
 public:
  explicit PrivacyTab(ShellContext& context, QWidget* parent = nullptr);
  void appear() override;

 private:
  void refresh();

  ShellContext& context_;
  QCheckBox* usage_;
  QWidget* internal_;
  QCheckBox* ask_;
  QLabel* waiting_;
  QLabel* queued_;
};

// Writes one preference through the service and applies it; a refusal is
// an error toast and changes nothing. Without a runtime it does nothing.
void writePreference(AppModel& model, const PreferencesUpdateParams& params);

}  // namespace larkwell
