#pragma once
// The ideas inbox: a status filter, the ideas of that status as cards with
// the actions their status allows, and keyboard triage on the list: "j" and
// "k" move, "a" accepts (and opens the composer), "d" dismisses, Return opens
// the selected idea as a draft. Shifted letters and other keys are not
// triage keys. An idea's draft text is edited in a popup.

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include "app/research/research_context.h"

class QButtonGroup;
class QPlainTextEdit;
class QStackedLayout;

namespace larkwell {

// One idea: network, angle, draft text, format, hook and sources, and the
// buttons of its status.
class IdeaCard final : public QWidget {
  Q_OBJECT
 public:
  IdeaCard(ResearchContext& context, const Idea& idea, bool selected, QWidget* parent = nullptr);
  const Idea& idea() const { return idea_; }
  void setSelected(bool selected);
  // The button titled `text`, or null.
  QPushButton* button(const QString& text) const;
  // Opens the edit popup on the draft text (else the angle).
  QDialog* edit();
  void openDraft();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setStatus(IdeaStatus status);
  void showPost();

  ResearchContext& context_;
  Idea idea_;
  bool selected_;
};

// The popup that edits an idea's draft text; Save stores it as typed.
class IdeaEditPopup final : public QDialog {
  Q_OBJECT
 public:
  IdeaEditPopup(ResearchContext& context, const Idea& idea, QWidget* parent);
  QPlainTextEdit* editor() const { return editor_; }
  QPushButton* saveButton() const { return save_; }

 private:
  QPlainTextEdit* editor_;
  QPushButton* save_;
};

// The list that reads the triage keys.
class TriageList final : public QListWidget {
  Q_OBJECT
 public:
  using QListWidget::QListWidget;
  std::function<bool(const QString& key)> onKey;
  std::function<bool()> onReturn;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class IdeasView final : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kSubtitle =
      QStringLiteral("J/K move \u00b7 A accept \u00b7 D dismiss \u00b7 Return open as draft");

  IdeasView(ResearchContext& context, ResearchChrome& chrome, QWidget* parent = nullptr);
  IdeaStatus status() const { return status_; }
  void setStatus(IdeaStatus status);
  TriageList* list() const { return list_; }
  // The empty state shown, or null.
  QWidget* emptyState() const { return empty_; }
  std::vector<IdeaCard*> cards() const;
  const std::vector<Idea>& items() const { return items_; }
  // A triage key ("j", "k", "a", "d"); false when it is none.
  bool handle(const QString& key);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void restyle();

  ResearchContext& context_;
  IdeaStatus status_ = IdeaStatus::proposed;
  std::vector<Idea> items_;
  QButtonGroup* segments_;
  QStackedLayout* stack_;
  TriageList* list_;
  QWidget* empty_ = nullptr;
  bool syncing_ = false;
};

}  // namespace larkwell
