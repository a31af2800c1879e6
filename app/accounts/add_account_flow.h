#pragma once
// The add-account dialog: a window-modal dialog of 600 by 520 points that
// shows the network picker, or, once a network is chosen (or given), that
// network's connection guide. It closes itself in every ending; only the
// guide's Done reports the added account, through `onAdded`.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "app/accounts/account_actions.h"

class QStackedLayout;

namespace larkwell {

class AppModel;
class NetworkOnboardingView;

// The picker: one tile per network with tags that tell how far it is
// supported, and a Cancel button.
class NetworkPicker final : public QWidget {
  Q_OBJECT
 public:
  NetworkPicker(AppModel& model, std::function<void(Network)> pick, std::function<void()> cancel,
                QWidget* parent = nullptr);
  // Redraws the tiles for the answer about the product's TikTok app.
  void setTiktokLarkwellApp(bool available);
  QWidget* tile(Network network) const;

 private:
  void rebuild();
  AppModel& model_;
  std::function<void(Network)> pick_;
  QWidget* grid_;
  bool tiktokLarkwellApp_ = false;
};

class AddAccountFlow final : public QDialog {
  Q_OBJECT
 public:
  struct Options {
    std::optional<Network> initial;
    std::function<void(const std::string& accountId)> onAdded;
    StepRecorder steps;  // none: the runtime's analytics
  };
  AddAccountFlow(AppModel& model, Options options, QWidget* parent = nullptr);

  NetworkPicker* picker() const { return picker_; }
  NetworkOnboardingView* guide() const { return guide_; }

 private:
  void showGuide(Network network);
  void showPicker();

  AppModel& model_;
  Options options_;
  QStackedLayout* stack_;
  NetworkPicker* picker_ = nullptr;
  NetworkOnboardingView* guide_ = nullptr;
};

// Opens the add-account dialog window-modal over `parent` (deleted when it
// closes); `onAdded` hears of the account added, if any.
AddAccountFlow* openAddAccount(AppModel& model, QWidget* parent, std::optional<Network> initial,
                               std::function<void(const std::string& accountId)> onAdded = {});

}  // namespace larkwell
