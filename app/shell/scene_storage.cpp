/*
 * Converts the window's three values between the model's types and the forms kept in QSettings.
 * Loading is split in two: read fetches the raw values with their defaults, and restore decides
 * which are usable without touching the settings or the model. apply chains them and calls a model
 * setter only for a value that came through.
 */
#include "app/shell/scene_storage.h"

#include "app/model/app_model.h"

namespace larkwell::SceneStorage {

namespace {

// The destructor ends the group, so the caller's settings object gets its former group back even
// when a read or write throws.
class GroupScope {
 public:
  explicit GroupScope(QSettings& settings) : settings_(settings) {
    settings_.beginGroup(QString::fromLatin1(kGroup));
  }
  ~GroupScope() { settings_.endGroup(); }

 private:
  QSettings& settings_;
};

}  // namespace

Restore restore(const Stored& stored, CalendarMode currentMode) {
  Restore out;
  try {
    out.selection = SidebarItem::fromJson(stored.selection.toStdString());
  } catch (const std::exception&) {
    // Empty or malformed: the model keeps its selection.
  }
  const auto mode = enumFromWire<CalendarMode>(stored.mode.toStdString());
  if (mode && *mode != currentMode) out.mode = mode;
  if (stored.anchor > 0) out.anchor = Timestamp::fromSeconds(stored.anchor);
  return out;
}

QString selectionText(const SidebarItem& item) {
  try {
    return QString::fromStdString(item.toJson());
  } catch (const std::exception&) {
    // An item that cannot be written as JSON is stored as empty text, replacing the earlier
    // selection instead of letting the exception reach the caller.
    return {};
  }
}

QString modeText(CalendarMode mode) {
  return QString::fromStdString(wireString(mode));
}

double anchorSeconds(Timestamp anchor) {
  return anchor.secondsSince1970();
}

Stored read(QSettings& settings) {
  GroupScope group(settings);
  Stored stored;
  stored.selection =
      settings.value(QString::fromLatin1(kSelectionKey), stored.selection).toString();
  stored.mode = settings.value(QString::fromLatin1(kModeKey), stored.mode).toString();
  bool ok = false;
  const double anchor = settings.value(QString::fromLatin1(kAnchorKey), 0.0).toDouble(&ok);
  // Text that is no number, such as "abc", leaves ok false and becomes 0, which restore takes as
  // no anchor.
  stored.anchor = ok ? anchor : 0;
  return stored;
}

void writeSelection(QSettings& settings, const SidebarItem& item) {
  GroupScope group(settings);
  settings.setValue(QString::fromLatin1(kSelectionKey), selectionText(item));
}

void writeMode(QSettings& settings, CalendarMode mode) {
  GroupScope group(settings);
  settings.setValue(QString::fromLatin1(kModeKey), modeText(mode));
}

void writeAnchor(QSettings& settings, Timestamp anchor) {
  GroupScope group(settings);
  settings.setValue(QString::fromLatin1(kAnchorKey), anchorSeconds(anchor));
}

void apply(QSettings& settings, AppModel& model) {
  const auto r = restore(read(settings), model.calendarMode());
  if (r.selection) model.setSidebarSelection(*r.selection);
  if (r.mode) model.setCalendarMode(*r.mode);
  if (r.anchor) model.setAnchorDate(*r.anchor);
}

}  // namespace larkwell::SceneStorage
