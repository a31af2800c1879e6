#pragma once
// The inspector of one saved post: the snapshot (who, format, age, score,
// text and the counts the network showed, beside the tracked account's usual
// figure), the hook text and note the user edits and saves (Return saves),
// and the actions: draft from it, save its hook, open the original.

#include <QPlainTextEdit>
#include <QScrollArea>

#include "app/research/research_context.h"

class QGridLayout;
class QLabel;
class QPushButton;

namespace larkwell {

// A multi-line field where Return saves (Shift+Return still breaks the line).
class ReturnTextEdit final : public QPlainTextEdit {
  Q_OBJECT
 public:
  ReturnTextEdit(int minLines, int maxLines, QWidget* parent = nullptr);

 Q_SIGNALS:
  void returnPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class SwipeInspector final : public QScrollArea {
  Q_OBJECT
 public:
  SwipeInspector(ResearchContext& context, SwipeItem swipe, QWidget* parent = nullptr);
  const SwipeItem& swipe() const { return swipe_; }
  // A reload's copy of the same swipe: the snapshot follows, the fields stay.
  void setSwipe(SwipeItem swipe);

  ReturnTextEdit* hookField() const { return hookField_; }
  ReturnTextEdit* noteField() const { return noteField_; }
  QPushButton* saveChanges() const { return saveChanges_; }
  QPushButton* saveHookButton() const { return saveHook_; }
  QPushButton* openOriginal() const { return openOriginal_; }
  // The figures grid as "label: value" lines.
  QStringList figures() const;

  void saveEdits();
  void saveHook();

 private:
  void rebuildSnapshot();
  void refreshButtons();

  ResearchContext& context_;
  SwipeItem swipe_;
  QWidget* snapshot_;
  QGridLayout* figures_ = nullptr;
  ReturnTextEdit* hookField_;
  ReturnTextEdit* noteField_;
  QPushButton* saveChanges_;
  QPushButton* saveHook_;
  QPushButton* openOriginal_;
  QWidget* tags_;
  QLabel* savedBy_;
};

}  // namespace larkwell
