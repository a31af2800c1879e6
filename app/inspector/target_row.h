#pragma once
// TargetRow: one target of the selected post (one account on one network) in
// plain words: where it goes and in which state, by which route, what went
// wrong and what the user must do, and where to see it once it is out. Its
// lines come from TargetRowLines; the report button opens the feedback window
// on a prepared report, and the published link opens only web addresses.

#include <QWidget>

#include <optional>

#include "app/inspector/inspector_rules.h"

class QPushButton;

namespace larkwell {

class AppModel;
class UrlOpener;

class TargetRow final : public QWidget {
  Q_OBJECT
 public:
  TargetRow(AppModel& model, const UrlOpener& opener, PostTarget target,
            std::optional<Account> account, std::optional<Post> post, QWidget* parent = nullptr);

  const std::vector<TargetRowLine>& lines() const { return lines_; }
  QPushButton* reportButton() const { return report_; }
  QPushButton* linkButton() const { return link_; }

 private:
  std::vector<TargetRowLine> lines_;
  QPushButton* report_ = nullptr;
  QPushButton* link_ = nullptr;
};

}  // namespace larkwell
