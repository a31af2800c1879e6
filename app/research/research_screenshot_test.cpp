// The main window on the research sections of the demo workspace, on a real
// window system (Xvfb): the swipe file with a post selected, and the brief.

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/research/research_view.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_test_support.h"
#include "app/ui/screenshot_test_support.h"
#include "app/ui/tokens.h"
#include "core/runtime/demo_seed.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"
#include "core/store/stored_research.h"

namespace larkwell {
namespace {

using testing::ShellHarness;

// The demo workspace with its research times moved as if seeded at the
// screenshot clock's now.
void seedDemo(ShellHarness& shell) {
  AppModel& model = shell.model();
  ASSERT_TRUE(model.runtime());
  // The zone is named here, so the seed's calendar does not depend on the zone of the machine that
  // runs the test.
  const CalendarContext newYork("America/New_York");
  ASSERT_TRUE(DemoSeed::seed(*model.runtime()->service(), false, newYork));
  // Read after the seed: every distance comes out a little longer, never shorter,
  // so a time seeded a whole number of days back keeps its day.
  const Timestamp seededAt = SystemClock().now();
  // One shift for every record keeps the distances between them. A post captured 3 days before the
  // seed, with the time read 1 second after it, lands 3 days and 1 second before kScreenshotNow.
  const auto shift = testing::kScreenshotNow - seededAt;
  // Brings the seeded records into the model. The three lists are then copied, and the loops below
  // change the copies, not the model's own records.
  model.reloadAll();
  std::vector<SwipeItem> swipes = model.swipes();
  std::vector<Brief> briefs = model.briefs();
  std::vector<TrackedAccount> tracked = model.trackedAccounts();
  model.runtime()->database().write([&](WriteTx& tx) {
    for (SwipeItem& s : swipes) {
      s.capturedAt += shift;
      if (s.postedAt) *s.postedAt += shift;
      Docs::save(tx, s);
    }
    for (Brief& b : briefs) {
      b.createdAt += shift;
      b.updatedAt += shift;
      Docs::save(tx, b);
    }
    for (TrackedAccount& t : tracked) {
      if (t.lastCheckedAt) *t.lastCheckedAt += shift;
      Docs::save(tx, t);
    }
  });
  // The shifted times are only in the store so far; the model still holds the unshifted ones.
  model.reloadAll();
}

// The order counts: environment and options are set before build, the seed needs the model that
// build makes, and the window opens only once the records are in place.
MainWindow* showSection(ShellHarness& shell, ResearchSection section) {
  shell.harness.environment["LW_SEED_DEMO"] = "1";
  shell.configure = [](AppShell::Options& options) {
    // The clock belongs to the test support, so the pointer gets a deleter that does nothing; the
    // default one would delete an object it does not own.
    options.clock =
        std::shared_ptr<const AppClock>(&testing::screenshotClock(), [](const AppClock*) {});
    // Captures the clock by value, because the factory can run after this lambda has returned.
    // Opener and clipboard stay null, and ResearchView fills them in.
    options.views.research = [clock = options.clock](AppModel& model, ResearchSection s,
                                                     QWidget* parent) {
      ResearchView::Services services;
      services.clock = clock;
      return new ResearchView(model, s, services, parent);
    };
  };
  shell.build();
  seedDemo(shell);
  auto* window = static_cast<MainWindow*>(shell.shell().windows().open(kMainWindowId));
  // The window restores its place from the settings when shown; the test's own follows.
  shell.model().setSidebarSelection(SidebarItem::research(section));
  return window;
}

TEST(ResearchScreenshot, SwipeFileOfTheDemoWorkspace) {
  ShellHarness shell;
  MainWindow* window = showSection(shell, ResearchSection::swipes);
  AppModel& model = shell.model();
  ASSERT_FALSE(model.swipes().empty());
  model.setSelectedSwipeId(model.swipes().front().id);
  // Checked, not set: the picture relies on the inspector being on without this test switching it
  // on.
  ASSERT_TRUE(model.showInspector());
  const QImage image = testing::captureWindow(*window, QSize(1280, 820));
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "research_swipes"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Swipe File"));
}

TEST(ResearchScreenshot, BriefOfTheDemoWorkspace) {
  ShellHarness shell;
  MainWindow* window = showSection(shell, ResearchSection::briefs);
  AppModel& model = shell.model();
  // With no unread brief the wait below would pass at once, before the view had marked anything.
  ASSERT_EQ(model.unreadBriefsCount(), 1);
  window->show();
  // Shown once, the brief is marked read; the picture is of the settled list.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // qWaitFor handles Qt's events but not the harness's own queue of main-thread tasks, so
        // each check runs that queue first.
        shell.harness.main->runPending();
        return model.unreadBriefsCount() == 0;
      },
      testing::kPatienceMs));
  const QImage image = testing::captureWindow(*window, QSize(1280, 820));
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "research_brief"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Briefs"));
}

TEST(ResearchScreenshot, APlanWithEveryStatus) {
  ShellHarness shell;
  MainWindow* window = showSection(shell, ResearchSection::plan);
  AppModel& model = shell.model();
  using std::chrono::days;
  const Timestamp start = testing::kScreenshotNow - days(2);
  MarketingPlan plan;
  plan.id = "plan_00000000000000000001";
  plan.title = "Launch month";
  plan.goal = "Get the first hundred users from the people who build alone";
  plan.startsOn = start;
  plan.weeks = 2;
  plan.themes = {"Launch", "Behind the scenes"};
  plan.cadence = {{Network::x, 3}, {Network::threads, 2.5}};
  plan.createdBy = Actor::agent;
  plan.createdAt = plan.updatedAt = start;
  // The order matters further down: rows[2] is the planned item, the one that gets a note, and the
  // text style check finds it by its idea.
  const struct {
    PlanItemStatus status;
    Network network;
    const char* idea;
  } rows[] = {
      {PlanItemStatus::done, Network::x, "Say what the product does in one sentence"},
      {PlanItemStatus::drafted, Network::threads, "Show the before and after of a week"},
      {PlanItemStatus::planned, Network::x, "Ask what people post when they have no time"},
      {PlanItemStatus::skipped, Network::threads, "A thread of the first ten customers"},
  };
  for (const auto& row : rows) {
    PlanItem item;
    item.id = "pli_0000000000000000000" + std::to_string(plan.items.size());
    // Items stand two days apart: 2 days before now, now, then 2 and 4 days after it, which keeps
    // all four inside the plan's two weeks.
    item.date = start + days(2 * plan.items.size());
    item.network = row.network;
    item.theme = "Launch";
    item.idea = row.idea;
    item.format = PostFormat::text;
    item.status = row.status;
    if (row.status == PlanItemStatus::planned)
      item.note = "Ask it in the evening, when people hold still";
    plan.items.push_back(item);
  }
  model.runtime()->database().write([&](WriteTx& tx) { Docs::setValue(tx, plan, KvKeys::plan); });
  model.reloadAll();
  ASSERT_TRUE(model.plan());
  // One picture serves the reference and the pixel checks. Those read it at window coordinates, so
  // one window unit has to be one image pixel.
  const QImage image = testing::captureWindow(*window, QSize(1280, 820));
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "research_plan"));

  // Each status word in its colour, as drawn on the screen: the strongest ink
  // within the word.
  const QPalette palette = window->palette();
  const QColor paper = palette.color(QPalette::Base);
  const QColor secondary = DS::Palette::neutral(palette);
  // Blends a translucent colour onto the paper, because the picture holds only the mixed result.
  // Black at alpha 0.5 over white gives 127 in each channel, as int() cuts off 127.5.
  const auto over = [&paper](const QColor& color, double opacity) {
    const double a = color.alphaF() * opacity;
    return QColor(int(color.red() * a + paper.red() * (1 - a)),
                  int(color.green() * a + paper.green() * (1 - a)),
                  int(color.blue() * a + paper.blue() * (1 - a)));
  };
  // The words differ from the enumerators: done reads "Published" and planned reads "Idea".
  // Skipped is the secondary colour again, at 0.6 of its own alpha.
  const std::pair<QString, QColor> words[] = {
      {QStringLiteral("Published"), QColor(52, 199, 89)},
      {QStringLiteral("Drafted"), QColor(255, 149, 0)},
      {QStringLiteral("Idea"), over(secondary, 1)},
      {QStringLiteral("Skipped"), over(secondary, 0.6)},
  };
  const auto strongestInk = [&](const QLabel& label) {
    const QRect area(label.mapTo(window, QPoint()), label.size());
    // Antialiased glyph edges mix with the paper, so the pixel farthest from the paper is nearest
    // to the true ink. On white, (255, 149, 0) scores 0 + 106 + 255 = 361 and its half blend about
    // 181. Starting at -1 lets the first pixel win, even one equal to the paper.
    QColor strongest = paper;
    int most = -1;
    // QRect's bottom() and right() are the last row and column inside the area, hence <= in both
    // loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        const int distance = std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) +
                             std::abs(c.blue() - paper.blue());
        if (distance > most) {
          most = distance;
          strongest = c;
        }
      }
    }
    return strongest;
  };
  // Thin strokes may not reach the full colour in any pixel, so each channel may be off by 24.
  const auto expectNear = [](const QColor& seen, const QColor& expected) {
    EXPECT_NEAR(seen.red(), expected.red(), 24) << seen.name().toStdString();
    EXPECT_NEAR(seen.green(), expected.green(), 24) << seen.name().toStdString();
    EXPECT_NEAR(seen.blue(), expected.blue(), 24) << seen.name().toStdString();
  };
  for (const auto& [word, expected] : words) {
    SCOPED_TRACE(word.toStdString());
    QLabel* label = nullptr;
    // Hidden labels are passed over: they have no pixels in the picture, and something else may be
    // drawn at their place.
    for (QLabel* l : window->findChildren<QLabel*>(QStringLiteral("plan.status")))
      if (l->text() == word && l->isVisible()) label = l;
    ASSERT_TRUE(label);
    expectNear(strongestInk(*label), expected);
  }

  // The three text styles in one row: the idea primary, its date secondary
  // and its note tertiary, each lighter than the one before.
  QWidget* planned = nullptr;
  for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("plan.item")))
    if (row->accessibleName() == QString::fromUtf8(rows[2].idea)) planned = row;
  ASSERT_TRUE(planned);
  const auto labelWith = [planned](const QString& text) -> QLabel* {
    for (QLabel* l : planned->findChildren<QLabel*>())
      if (l->text() == text && l->isVisible()) return l;
    return nullptr;
  };
  // The secondary level is read from the label with the theme, "Launch". The search stays inside
  // the planned row, as the other rows carry the same theme.
  const QLabel* levels[] = {
      labelWith(QString::fromUtf8(rows[2].idea)),
      labelWith(QStringLiteral("Launch")),
      labelWith(QStringLiteral("Ask it in the evening, when people hold still")),
  };
  const QColor expected[] = {over(DS::Text::primary(palette), 1),
                             over(DS::Text::secondary(palette), 1),
                             over(DS::Text::tertiary(palette), 1)};
  // Lightness runs from 0 to 255, so -1 lets the first level pass. On light paper a fainter text
  // is a lighter one, and equal neighbours fail.
  int lighter = -1;
  for (size_t i = 0; i < std::size(levels); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(levels[i]);
    const QColor seen = strongestInk(*levels[i]);
    expectNear(seen, expected[i]);
    EXPECT_GT(seen.lightness(), lighter);
    lighter = seen.lightness();
  }
}

}  // namespace
}  // namespace larkwell
