#pragma once
// PreviewColumn: beside the composer's editor, for every chosen account, the
// post as the account's network will show it (the inspector's preview card
// fed with the account's draft), a "Different text for <network>" switch with
// the account's own text under it while on, and a note when the network
// cannot be published yet. Without a chosen account it says so; a post
// started from a saved post ends with that post for reference.
//
// Each card builds its preview off the main thread and drops a result that
// arrives after its source changed; a deselected account's card stops and
// goes, so its late result is dropped too. Main thread only.

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/composer/composer_state.h"
#include "core/contract/research_swipes.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace larkwell {

class AppModel;
class PreviewRunner;
class PublishPreviewCard;
class UrlOpener;

// One chosen account's place in the column: its card, its switch, its own
// text and its route note, in a vertical stack that later rows may extend.
class PreviewAccountItem final : public QWidget {
  Q_OBJECT
 public:
  PreviewAccountItem(AppModel& model, PreviewRunner& runner, const UrlOpener& opener,
                     const Account& account, QWidget* parent = nullptr);

  PublishPreviewCard* card() const { return card_; }
  QCheckBox* overrideToggle() const { return toggle_; }
  // Present only while the account has its own text.
  QPlainTextEdit* overrideEditor() const { return editor_; }
  QLabel* comingSoon() const { return comingSoon_; }
  QVBoxLayout* stack() const { return stack_; }

  void present(const ComposerState& state, const Account& account, const TargetPlan& plan);

 Q_SIGNALS:
  void overrideToggled(bool on);
  void overrideEdited(const QString& text);

 private:
  QVBoxLayout* stack_;
  PublishPreviewCard* card_;
  QCheckBox* toggle_;
  QWidget* editorFrame_;
  QPlainTextEdit* editor_ = nullptr;
  QLabel* comingSoon_;
};

class PreviewColumn final : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(const std::string& accountId, bool on)> toggleOverride;
    std::function<void(const std::string& accountId, std::string text)> editOverride;
  };

  PreviewColumn(AppModel& model, PreviewRunner& runner, const UrlOpener& opener, Actions actions,
                QWidget* parent = nullptr);

  // Shows the accounts the state chooses, in the order of `accounts` (the
  // model's), keeping the items of those still chosen; `source` is the saved
  // post the request started from, when found.
  void present(const ComposerState& state, const std::vector<Account>& accounts,
               const std::map<std::string, TargetPlan>& plans,
               const std::optional<SwipeItem>& source);

  PreviewAccountItem* item(const std::string& accountId) const;
  QWidget* emptyState() const { return empty_; }
  QWidget* sourceSection() const { return source_; }

 private:
  AppModel& model_;
  PreviewRunner& runner_;
  const UrlOpener& opener_;
  Actions actions_;
  QVBoxLayout* items_;
  QWidget* empty_;
  QWidget* source_ = nullptr;
  std::optional<SwipeItem> shownSource_;
  QVBoxLayout* sourceHost_;
  std::map<std::string, PreviewAccountItem*> byAccount_;
  // The accounts whose items the layout holds, in its order.
  std::vector<std::string> laidOut_;
};

}  // namespace larkwell
