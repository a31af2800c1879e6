/*
 * Tests the pure decision first and the storage second. The table hands stored values straight to
 * restore, with no settings file involved. The round trip writes through one QSettings object,
 * reads through another and checks raw keys as well as restored values, which pins down the stored
 * format.
 */
#include "app/shell/scene_storage.h"

#include <gtest/gtest.h>

#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

// A value can be well formed and still not read: "nope" sits in valid JSON but names no section,
// "Week" differs from "week" in case, and -5 is not above 0.
TEST(SceneStorage, RestoreTakesWhatReadsAndIgnoresTheRest) {
  const auto ideas = SidebarItem::research(ResearchSection::ideas);
  const struct {
    const char* name;
    SceneStorage::Stored stored;
    // The current mode affects the result. The default "month" in the first row reads, but equals
    // the current mode and so gives nothing. The last row pairs empty mode text with day, so there
    // the missing mode comes from text that does not read.
    CalendarMode current;
    std::optional<SidebarItem> selection;
    std::optional<CalendarMode> mode;
    std::optional<Timestamp> anchor;
  } cases[] = {
      {"defaults restore nothing",
       {},
       CalendarMode::month,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"research ideas, week, an anchor",
       {QStringLiteral(R"({"research":{"_0":"ideas"}})"), QStringLiteral("week"), 1'772'568'300},
       CalendarMode::month,
       ideas,
       CalendarMode::week,
       Timestamp::fromMillis(1'772'568'300'000)},
      {"a schedule filter, the current mode",
       {QStringLiteral(R"({"schedule":{"_0":"needs_approval"}})"), QStringLiteral("list"), 0},
       CalendarMode::list,
       SidebarItem::schedule(PostFilter::needsApproval),
       std::nullopt,
       std::nullopt},
      {"malformed texts and a negative anchor",
       {QStringLiteral(R"({"research":{"_0":"nope"}})"), QStringLiteral("Week"), -5},
       CalendarMode::month,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"not JSON",
       {QStringLiteral("{"), QStringLiteral(""), 0},
       CalendarMode::day,
       std::nullopt,
       std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = SceneStorage::restore(c.stored, c.current);
    EXPECT_EQ(r.selection, c.selection);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.anchor, c.anchor);
  }
}

TEST(SceneStorage, ValuesRoundTripThroughTheSettingsGroup) {
  testing::TempDir dir;
  QSettings settings(QString::fromStdString((dir / "s.ini").string()), QSettings::IniFormat);
  // Nothing has been written yet, so read returns the defaults of Stored.
  const auto fresh = SceneStorage::read(settings);
  EXPECT_EQ(fresh.selection, QString());
  EXPECT_EQ(fresh.mode, QStringLiteral("month"));
  EXPECT_EQ(fresh.anchor, 0);

  SceneStorage::writeSelection(settings, SidebarItem::schedule(PostFilter::failed));
  SceneStorage::writeMode(settings, CalendarMode::day);
  SceneStorage::writeAnchor(settings, Timestamp::fromMillis(1'772'568'300'500));
  settings.sync();
  QSettings reread(settings.fileName(), QSettings::IniFormat);
  EXPECT_EQ(reread.value(QStringLiteral("MainWindow/sidebarSelection")).toString(),
            QStringLiteral(R"({"schedule":{"_0":"failed"}})"));
  EXPECT_EQ(reread.value(QStringLiteral("MainWindow/calendarMode")).toString(),
            QStringLiteral("day"));
  const auto stored = SceneStorage::read(reread);
  // The anchor keeps its fraction: 1,772,568,300,500 milliseconds are stored as 1772568300.5
  // seconds, and the restored timestamp matches to the millisecond.
  EXPECT_DOUBLE_EQ(stored.anchor, 1'772'568'300.5);
  // Month is passed because it differs from the stored day; with day as the current mode the
  // restored mode would be empty.
  const auto r = SceneStorage::restore(stored, CalendarMode::month);
  EXPECT_EQ(r.selection, SidebarItem::schedule(PostFilter::failed));
  EXPECT_EQ(r.mode, CalendarMode::day);
  EXPECT_EQ(r.anchor, Timestamp::fromMillis(1'772'568'300'500));
}

}  // namespace
}  // namespace larkwell
