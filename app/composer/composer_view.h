#pragma once
// ComposerView: the window in which a post is written, shown window-modal
// over the main window for one composer request. The editor column (title,
// text, "Post to", "When", the rate notice, the error line and TikTok's
// blockers, with the character budgets under the text and the media strip
// under them) scrolls above a pinned footer that says what the primary button
// will do and holds the buttons; beside it the preview column shows each
// chosen account's preview and its own text.
//
// The window holds one ComposerState. Every edit changes the state and runs
// Composer::derive() again, and the widgets show what it gives. The live rate
// check runs 0.4 s after its inputs last changed. Saving calls the core on the
// main thread; an approval that follows runs on the model, which outlives the
// window. Imported files go to the core one by one, as the user, on the main
// thread; the file dialog only names them. Built and used on the main thread.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/composer/composer_texts.h"
#include "app/inspector/publish_preview_card.h"
#include "app/model/app_model.h"
#include "core/foundation/clock.h"

class QButtonGroup;
class QFileDialog;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace larkwell {

class AccountChip;
class CharacterBudgets;
class FlowLayout;
class MediaLibraryPicker;
class MediaStrip;
class PinnedFooterScroll;
class PreviewColumn;
class PublishTimeEdit;
class UrlOpener;
class GlyphIcon;
class StatusLabel;

class ComposerView final : public QDialog {
  Q_OBJECT
 public:
  // Given the window, the layout of the options panel's place in the editor
  // and that of the consent line's place in the footer.
  using Extension = std::function<void(ComposerView&, QVBoxLayout*, QVBoxLayout*)>;
  struct Options {
    // Where "now" comes from; none: the system clock.
    std::shared_ptr<const AppClock> clock;
    // Opens the settings window ("Connect an Account…" with no accounts).
    std::function<void()> openSettings;
    // Asks the user for files to import, given the dialog's filters; none:
    // the desktop's file dialog.
    std::function<std::vector<std::string>(QWidget* parent, const QStringList& filters)> pickFiles;
    // Builds the previews; none: the core's.
    PreviewRunner::Loader previewLoader;
    // Opens the previews' links; none: a UrlOpener of the window's own.
    const UrlOpener* opener = nullptr;
    // Fills the per-account options panel and the footer's consent line; the
    // options editor builds on the composer, so main.cpp hands it in. None
    // leaves both empty.
    Extension extend;
  };

  ComposerView(AppModel& model, ComposerRequest request, Options options,
               QWidget* parent = nullptr);
  ~ComposerView() override;

  const ComposerState& state() const { return state_; }
  const ComposerDerived& derived() const { return derived_; }

  // The pause before the live rate check, restarted whenever its inputs
  // change; when it fires it runs refreshRateCheck().
  QTimer* rateTimer() const { return rateTimer_; }
  // Asks the core's rate preflight about the post as it stands.
  void refreshRateCheck();
  // Saves the post, then approves it when `approve`; does nothing without a
  // runtime.
  void save(bool approve);
  // The chips of the "Post to" section, in the model's order.
  const std::vector<AccountChip*>& chips() const { return chips_; }

  // Copies the files into the media library as the user and adds them to the
  // post, then reloads the model's lists; does nothing without a runtime.
  void importFiles(const std::vector<std::string>& paths);
  // The "Library" tile: the picker popup over the strip.
  void openLibrary();
  // The "Import" tile: the file dialog, then importFiles().
  void openImporter();
  // Qt's own file dialog hides the files its filters do not name and keeps
  // Open disabled for one typed by name, without a word. Shown greyed
  // instead, such a file (a .bmp, an .svg) can be typed and opened, and the
  // import says why it is not taken. A desktop's native dialog is left as it is.
  static void openTypedNames(QFileDialog& dialog);

  CharacterBudgets* budgets() const { return budgets_; }
  MediaStrip* mediaStrip() const { return strip_; }
  PreviewColumn* previewColumn() const { return previews_; }
  MediaLibraryPicker* picker() const;
  AppModel& model() const { return model_; }
  // What the state is evaluated against: the model's lists and the kept plans.
  ComposerWorld world() const;
  // Changes the state and evaluates it again, as the window's own controls do.
  void edit(const std::function<void(ComposerState&)>& change);

 Q_SIGNALS:
  // After every evaluation of the state.
  void evaluated();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildEditor();
  QWidget* buildTextArea();
  QWidget* buildWhen();
  QWidget* buildFooter();
  QWidget* messageLine(const QString& text, const char* glyph, const QColor& color);

  // Evaluates the state again and shows the result.
  void changed();
  void showChips();
  void showWhen();
  void showRateNotice();
  void showMessages();
  // Scrolls the editor until the message line is seen whole.
  void reveal(QWidget* line);
  void showFooter();
  void showColumn();
  void toggleConsequence();
  Timestamp now() const { return clock_->now(); }

  AppModel& model_;
  Options options_;
  std::shared_ptr<const AppClock> clock_;
  ComposerState state_;
  ComposerDerived derived_;
  // The engine's adapters, read afresh at each evaluation (never observed).
  std::vector<AdapterInfo> adapters_;
  AppModel::Subscription observer_;
  QTimer* rateTimer_ = nullptr;
  std::string rateKey_;
  bool shown_ = false;

  // Editor.
  PinnedFooterScroll* editorScroll_ = nullptr;
  QLabel* title_ = nullptr;
  StatusLabel* research_ = nullptr;
  QWidget* textFrame_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  CharacterBudgets* budgets_ = nullptr;
  MediaStrip* strip_ = nullptr;
  QPointer<MediaLibraryPicker> picker_;
  QWidget* accountsHost_ = nullptr;
  QVBoxLayout* accountsLayout_ = nullptr;
  // The accounts' plans and what they were made from; the chips are rebuilt
  // when they change.
  std::vector<Account> plannedAccounts_;
  std::vector<AdapterInfo> plannedAdapters_;
  std::map<std::string, TargetPlan> plans_;
  bool plansChanged_ = true;
  QWidget* chipsBox_ = nullptr;
  std::vector<AccountChip*> chips_;
  QPushButton* whenApproved_ = nullptr;
  QPushButton* later_ = nullptr;
  QButtonGroup* whenGroup_ = nullptr;
  PublishTimeEdit* date_ = nullptr;
  // What the date editor shows.
  std::optional<Timestamp> shownDate_;
  QVBoxLayout* noticeHost_ = nullptr;
  QPointer<QWidget> notice_;
  std::optional<PostRateCheck> noticeCheck_;
  QVBoxLayout* messagesHost_ = nullptr;
  QVBoxLayout* optionsHost_ = nullptr;
  QVBoxLayout* consentHost_ = nullptr;
  std::vector<QWidget*> messages_;
  std::vector<std::string> shownMessages_;

  // Footer.
  GlyphIcon* plane_ = nullptr;
  GlyphIcon* awake_ = nullptr;
  QLabel* summary_ = nullptr;
  QToolButton* info_ = nullptr;
  QPointer<QFrame> popover_;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* primary_ = nullptr;

  // Preview column.
  std::unique_ptr<UrlOpener> ownOpener_;
  const UrlOpener* opener_ = nullptr;
  std::unique_ptr<PreviewRunner> runner_;
  PreviewColumn* previews_ = nullptr;
};

}  // namespace larkwell
