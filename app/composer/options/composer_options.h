#pragma once
// What the options editor adds to a composer window: the "Options" panel
// with one TargetSettingsEditor per selected account (each reading and
// writing the composer's per-account maps), the reads of TikTok's creator
// information for the selected accounts that post through their own
// developer app, and the footer's TikTok consent line with its policy links.
//
// Creator information is read one account at a time, in ascending order of
// the accounts' identifiers, each read on a worker; a result is applied on the
// main thread only while the composer and the account's review state still
// exist. A new pass starts whenever the set of such accounts changes; "Try
// Again" forces a read of one account. Built and used on the main thread.

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/composer/composer_view.h"
#include "app/composer/options/target_settings_editor.h"
#include "app/ui/url_opener.h"
#include "core/foundation/executors.h"

class QLabel;
class QVBoxLayout;

namespace larkwell {

// The footer's consent line: "By posting, you agree to TikTok's" and the
// policy pages as links, opened through the opener.
class ConsentLineView final : public QWidget {
  Q_OBJECT
 public:
  ConsentLineView(std::shared_ptr<const UrlOpener> opener, QWidget* parent = nullptr);
  // None hides the line.
  void setConsent(const std::optional<std::string>& consent);
  const std::optional<TargetEditing::ConsentLine>& consent() const { return line_; }

 private:
  std::shared_ptr<const UrlOpener> opener_;
  std::optional<TargetEditing::ConsentLine> line_;
  QWidget* branded_ = nullptr;
};

class ComposerOptions final : public QObject {
  Q_OBJECT
 public:
  struct Options {
    // Opens the policy links; none: the desktop's handler.
    std::shared_ptr<const UrlOpener> opener;
    // Runs the creator-information reads; none: a pool of its own. A pool
    // that outlives the window lets it close without waiting for a read.
    std::shared_ptr<WorkerPool> workers;
  };

  // Fills the composer's two slots; owned by the view.
  ComposerOptions(ComposerView& view, QVBoxLayout* optionsSlot, QVBoxLayout* consentSlot,
                  Options options);
  ~ComposerOptions() override;

  // The seam the composer's options take: installs the options editor on
  // every composer window.
  static ComposerView::Extension extension(Options options);

  // The editors, in the order of the selected accounts.
  std::vector<TargetSettingsEditor*> editors() const;
  TargetSettingsEditor* editor(const std::string& accountId) const;
  QWidget* panel() const { return panel_; }
  ConsentLineView* consentLine() const { return consent_; }

  // Reads the creator information of the accounts that need it; with an
  // identifier, of that account alone, whatever its sheet holds.
  void loadCreatorInfo(const std::optional<std::string>& force);
  // "Try Again": clears the account's information and error, then forces a read.
  void retry(std::string accountId);
  // Reads started and not yet applied or dropped.
  int readsInFlight() const { return inFlight_; }

 private:
  struct Pass {
    std::vector<std::string> ids;
    std::optional<std::string> force;
    size_t next = 0;
  };
  void evaluated();
  void showEditors();
  void step(std::shared_ptr<Pass> pass);
  TargetSettingsEditor::Inputs inputsFor(const Account& account);

  QPointer<ComposerView> view_;
  Options options_;
  std::shared_ptr<WorkerPool> workers_;
  QWidget* panel_ = nullptr;
  QWidget* well_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  std::vector<std::pair<std::string, TargetSettingsEditor*>> editors_;
  std::vector<QWidget*> dividers_;
  ConsentLineView* consent_ = nullptr;
  std::string tiktokKey_;
  bool refreshing_ = false;
  int inFlight_ = 0;
};

}  // namespace larkwell
