#pragma once
// An account's developer-app section: the choice between the product's own
// TikTok app and the user's own developer app, the app's identifiers and
// secret, the callback address to register, the Page to post to, who
// authorised the app and what each post costs, and the rows that authorise,
// check and end the connection (with the pasted-address fallback). It reads
// the account from the model on every change, so it follows reloads; the
// settings' account detail hosts it.

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "app/accounts/account_actions.h"
#include "app/model/app_model.h"
#include "core/contract/account_remote.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace larkwell {

class AppModel;
class Clipboard;
class CopyableCode;
class UrlOpener;

// A TikTok account's latest videos, read only when asked.
class RecentVideosRow final : public QWidget {
  Q_OBJECT
 public:
  RecentVideosRow(AppModel& model, std::string accountId, QWidget* parent = nullptr);
  void load();
  QPushButton* button() const { return button_; }
  bool loading() const { return loading_; }
  // The lines shown under the header (error, empty text or one per video).
  QStringList lines() const;

 private:
  void loaded(std::optional<std::vector<RemotePost>> posts, std::optional<std::string> error);
  void refresh();

  AppModel& model_;
  std::string accountId_;
  std::optional<std::vector<RemotePost>> posts_;
  bool loading_ = false;
  std::optional<std::string> error_;
  QPushButton* button_;
  QProgressBar* progress_;
  QWidget* body_;
};

class DeveloperAppSection final : public QWidget {
  Q_OBJECT
 public:
  DeveloperAppSection(AppModel& model, std::string accountId, Clipboard& clipboard,
                      const UrlOpener& opener, QWidget* parent = nullptr);
  ~DeveloperAppSection() override;

  DeveloperAppActions& actions() { return actions_; }
  const std::shared_ptr<ConnectionState>& connection() const { return connection_; }
  // Asks the core again whether the product's TikTok app is available.
  void checkLarkwellApp();
  void setLarkwellAppAvailable(bool available);

 private:
  void refresh();
  std::optional<Account> account() const;
  bool tiktokApp(const Account& account) const;
  void save();
  void confirmPrice();

  AppModel& model_;
  std::string accountId_;
  const UrlOpener& opener_;
  std::shared_ptr<ConnectionState> connection_;
  DeveloperAppActions actions_;
  AppModel::Subscription observer_;
  bool larkwellAppAvailable_ = false;
  // "My own TikTok developer app" was picked here and no identifier is stored yet.
  bool ownAppChosen_ = false;

  QLabel* title_;
  QWidget* modeRow_;
  QComboBox* mode_;
  QLabel* productCaption_;
  QCheckBox* enabled_;
  QWidget* oauthRow_;
  QComboBox* oauth_;
  QLabel* oauthCaption_;
  QWidget* loginRow_;
  QComboBox* login_;
  QLabel* loginCaption_;
  QLabel* verification_;
  QWidget* idRow_;
  QLabel* idLabel_;
  QLineEdit* clientId_;
  QWidget* secretRow_;
  QLabel* secretLabel_;
  QLineEdit* secret_;
  QPushButton* save_;
  QWidget* callbackRow_;
  CopyableCode* callback_;
  QLabel* authorized_;
  QLabel* failure_;
  QLabel* price_;
  QLabel* postsMade_;
  QPushButton* confirmPrice_;
  QWidget* pageRow_;
  QLabel* pageLabel_;
  QComboBox* page_;
  QPushButton* connect_;
  QPushButton* check_;
  QPushButton* disconnect_;
  QProgressBar* busy_;
  QWidget* pasteRows_;
  QLineEdit* pasted_;
  QPushButton* finish_;
  RecentVideosRow* videos_ = nullptr;
  QVBoxLayout* videosHost_;
  QLabel* footer_;
};

}  // namespace larkwell
