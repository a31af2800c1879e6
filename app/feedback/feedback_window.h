#pragma once
// The Send Feedback window: a report to the people who build the product
// (kind, message, an address for a reply, diagnostics, attached files), the
// exact upload it makes, the reports an agent filed that wait for the user's
// Send, and the switch that makes them wait. It takes over a requested draft
// when it is shown and whenever a new request comes.
//
// Sending and previewing run on the window's own worker threads (a send may
// wait on the network) and come back to the main thread; the window never
// blocks on them. The window attaches files by path and size only: the core
// reads each one when it builds the upload, and refuses what is not a
// regular file within the size limit.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/shell/shell_context.h"
#include "core/contract/feedback.h"
#include "core/contract/feedback_review.h"

class QButtonGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace larkwell {

class FormSection;
class WorkerPool;

class FeedbackWindow final : public QDialog {
  Q_OBJECT
 public:
  struct Options {
    // Asks the user for files; none: the desktop's file dialog.
    std::function<QStringList(QWidget* parent)> pickFiles;
  };

  FeedbackWindow(ShellContext& context, Options options, QWidget* parent = nullptr);
  ~FeedbackWindow() override;

  const FeedbackDraft& draft() const { return draft_; }
  const std::optional<FeedbackResult>& result() const { return result_; }
  const std::optional<FeedbackPreview>& preview() const { return preview_; }
  bool sending() const { return sending_; }
  bool previewShown() const { return showPreview_; }

  // Attaches the files at these paths, in order.
  void add(const QStringList& paths);
  // Takes a requested draft, or a waiting report into an empty form.
  void takeRequest();
  void send();
  void setPreviewShown(bool shown);
  // Loads a waiting report into the form, or drops it.
  void load(const FeedbackDraft& waiting);
  void discard(const std::string& id);
  QPushButton* sendButton() const { return send_; }
  QPlainTextEdit* messageEdit() const { return message_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void setDraft(FeedbackDraft draft);
  void draftEdited();
  void showDraft();
  void refreshFiles();
  void refreshWaiting();
  void refreshFooter();
  void refreshPreview();
  void loadPreview();
  void refreshModelFeedback();

  ShellContext& context_;
  Options options_;
  FeedbackDraft draft_;
  std::optional<FeedbackPreview> preview_;
  bool showPreview_ = false;
  bool sending_ = false;
  std::optional<FeedbackResult> result_;
  bool syncing_ = false;
  uint64_t previewGeneration_ = 0;

  QWidget* waiting_;
  QVBoxLayout* waitingRows_;
  QButtonGroup* kinds_;
  QPlainTextEdit* message_;
  QLineEdit* email_;
  FormSection* files_;
  QCheckBox* diagnostics_;
  QVBoxLayout* fileRows_;
  QPushButton* previewButton_;
  FormSection* previewSection_;
  QPlainTextEdit* payload_;
  QLabel* total_;
  QWidget* previewSpinner_;
  QHBoxLayout* footer_;
  QWidget* resultGlyph_ = nullptr;
  QLabel* resultLabel_;
  QCheckBox* review_;
  QWidget* sendingSpinner_;
  QPushButton* send_;
  // Declared last: destroyed (and joined) first, while the rest still exists.
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace larkwell
