#pragma once
// The rows pinned to the bottom of the sidebar: the agent's research run
// (with its log in a popup), the engine's state while it is not running, and
// the footer's send-feedback button. Each hides itself, taking no space,
// when it has nothing to show.

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>

#include "app/shell/shell_context.h"
#include "core/contract/research_runs.h"

class QLabel;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

namespace larkwell {

class ElidedLabel;

// A small spinning arc: work under way for an unknown time.
class Spinner final : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(int size, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  int size_;
  int angle_ = 0;
};

// The run's log: its goal and status, summary, steps, and while it runs the
// button that stops it.
class RunLogView final : public QWidget {
  Q_OBJECT
 public:
  RunLogView(ShellContext& context, Run run, QWidget* parent = nullptr);
  void setRun(Run run);
  const Run& run() const { return run_; }

 private:
  void rebuild();

  ShellContext& context_;
  Run run_;
  QVBoxLayout* layout_;
};

// A flat button whose label is a row of widgets; sized by that row.
class RowButton : public QPushButton {
  Q_OBJECT
 public:
  explicit RowButton(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The row the label's widgets go in.
  QHBoxLayout* row() const { return row_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Fills the row's background before the label's widgets draw; nothing by default.
  virtual void paintBackground(QPainter&) {}

 private:
  QHBoxLayout* row_;
};

class AgentActivityRow final : public RowButton {
  Q_OBJECT
 public:
  explicit AgentActivityRow(ShellContext& context, QWidget* parent = nullptr);
  // Re-reads the model and the clock.
  void refresh();
  const std::optional<Run>& shownRun() const { return run_; }
  // The run log's popup while it is open.
  QWidget* logPopup() const { return popup_; }
  void openLog();

 protected:
  void paintBackground(QPainter& painter) override;

 private:
  ShellContext& context_;
  std::optional<Run> run_;
  QWidget* icon_ = nullptr;
  QLabel* title_;
  ElidedLabel* detail_;
  QPointer<QWidget> popup_;
  QPointer<RunLogView> log_;
};

class EngineStatusRow final : public RowButton {
  Q_OBJECT
 public:
  explicit EngineStatusRow(ShellContext& context, QWidget* parent = nullptr);
  void refresh();
  QString stateText() const;

 private:
  ShellContext& context_;
  QWidget* dot_;
  QLabel* label_;
};

// A borderless button with one glyph and a count badge (none at 0).
class GlyphButton final : public QAbstractButton {
  Q_OBJECT
 public:
  // `name` is the button's accessible name (it shows no text).
  GlyphButton(const char* glyph, const QString& name, QWidget* parent = nullptr);
  void setBadge(int64_t count);
  int64_t badge() const { return badge_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const char* glyph_;
  int64_t badge_ = 0;
};

class SidebarFooter final : public QWidget {
  Q_OBJECT
 public:
  explicit SidebarFooter(ShellContext& context, QWidget* parent = nullptr);
  void refresh();
  GlyphButton* feedbackButton() const { return button_; }

 private:
  ShellContext& context_;
  GlyphButton* button_;
};

}  // namespace larkwell
