#pragma once
// The main window's place between launches: the sidebar selection, the
// calendar mode and the calendar's anchor, kept in the settings group
// "MainWindow" under "sidebarSelection" (the selection's JSON text, empty for
// none), "calendarMode" (the mode's raw value, "month" by default) and
// "anchorDate" (seconds since 1970, 0 or less for none). A stored value that
// does not read is ignored without a message.

#include <QSettings>
#include <QString>

#include <optional>

#include "app/model/model_types.h"
#include "core/foundation/timestamp.h"

namespace larkwell {

class AppModel;

namespace SceneStorage {

inline constexpr const char* kGroup = "MainWindow";
inline constexpr const char* kSelectionKey = "sidebarSelection";
inline constexpr const char* kModeKey = "calendarMode";
inline constexpr const char* kAnchorKey = "anchorDate";

// The three values as stored, with their defaults.
struct Stored {
  QString selection;
  QString mode = QStringLiteral("month");
  double anchor = 0;
};

// What a restore writes to the model: each only when the stored value reads.
// The selection is written even when it equals the current one (the model
// narrows the selected posts on every assignment); the mode only when it
// differs from `currentMode`.
struct Restore {
  std::optional<SidebarItem> selection;
  std::optional<CalendarMode> mode;
  std::optional<Timestamp> anchor;
};
Restore restore(const Stored& stored, CalendarMode currentMode);

// The stored forms of each value.
QString selectionText(const SidebarItem& item);
QString modeText(CalendarMode mode);
double anchorSeconds(Timestamp anchor);

Stored read(QSettings& settings);
void writeSelection(QSettings& settings, const SidebarItem& item);
void writeMode(QSettings& settings, CalendarMode mode);
void writeAnchor(QSettings& settings, Timestamp anchor);

// Reads the settings and applies the restore to the model.
void apply(QSettings& settings, AppModel& model);

}  // namespace SceneStorage
}  // namespace larkwell
