#pragma once
// The sidebar column of the main window: one list with a "Schedule" section
// (one row per post filter) and a "Research" section (one row per research
// section), whose selection is the model's sidebar selection, with count
// badges for the work waiting for the user; below it, pinned to the bottom,
// the agent activity row, the engine row and the footer.

#include <QListWidget>
#include <QWidget>

#include <optional>
#include <vector>

#include "app/shell/shell_context.h"
#include "app/ui/presentation.h"

namespace larkwell {

class AgentActivityRow;
class EngineStatusRow;
class SidebarFooter;

// One row of the list as values, display-free.
struct SidebarRow {
  SidebarItem item;
  QString title;
  const char* glyph = nullptr;
  std::optional<Tone> tone;  // none: the list's own colour
  int64_t badge = 0;         // 0 shows none
};
// The rows in their fixed order, with the model's counts.
std::vector<SidebarRow> sidebarRows(const AppModel& model);

class Sidebar final : public QWidget {
  Q_OBJECT
 public:
  explicit Sidebar(ShellContext& context, QWidget* parent = nullptr);

  QListWidget* list() const { return list_; }
  AgentActivityRow* activityRow() const { return activity_; }
  EngineStatusRow* engineRow() const { return engine_; }
  SidebarFooter* footer() const { return footer_; }
  // The list row showing `item`, or -1.
  int rowOf(const SidebarItem& item) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The first row past `row` in the direction of `step` (1 or -1) that is a
  // choice, not a header; -1 when there is none.
  int rowAfter(int row, int step) const;
  void rebuildBadges();
  void showSelection();
  void choose(int row);

  ShellContext& context_;
  QListWidget* list_;
  AgentActivityRow* activity_;
  EngineStatusRow* engine_;
  SidebarFooter* footer_;
  std::vector<std::optional<SidebarItem>> items_;  // per list row; none for headers
  bool syncing_ = false;
  // The last change of the row came from the arrows, and nothing since.
  bool arrowed_ = false;
};

}  // namespace larkwell
