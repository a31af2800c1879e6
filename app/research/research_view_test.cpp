// The research views over a model with a real service on its own folders.

#include "app/research/research_view.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/model/model_test_support.h"
#include "app/research/briefs_view.h"
#include "app/research/hooks_view.h"
#include "app/research/ideas_view.h"
#include "app/research/plan_view.h"
#include "app/research/research_actions.h"
#include "app/research/research_rules.h"
#include "app/research/swipe_file_view.h"
#include "app/research/swipe_inspector.h"
#include "app/research/tracked_accounts_view.h"
#include "app/ui/components.h"
#include "app/ui/tokens.h"
#include "app/ui/ui_test_support.h"
#include "core/store/docs.h"
#include "core/store/stored_research.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;

// Each test gets its own model, store and recorders. Tests write through service() as an agent
// would, reload the model to see the result, then open a section and act on its widgets.
class ResearchViewTest : public ::testing::Test {
 protected:
  ResearchViewTest() {
    model = std::make_unique<AppModel>(harness.setup());
    // EXPECT, because the ASSERT macros return from the function and so can't be used in a
    // constructor.
    EXPECT_TRUE(model->runtime()) << model->startupError().value_or("");
  }
  ~ResearchViewTest() override {
    // The view goes before the model it refers to. Clipboard and opener are still alive here,
    // since members are destroyed after the destructor's body.
    view.reset();
    model.reset();
  }

  // Writes made here go past the model: its lists stay as they were until a reload. Some tests
  // rely on that gap.
  CoreService& service() { return *model->runtime()->service(); }
  ResearchView& open(ResearchSection section) {
    // The old view is destroyed before the new one is built, so pointers to its content, cards or
    // inspector end with the next open().
    view.reset();
    ResearchView::Services services;
    services.clipboard = &clipboard;
    services.opener = &opener;
    view = std::make_unique<ResearchView>(*model, section, services);
    view->resize(1000, 700);
    view->show();
    return *view;
  }
  // Gives null when the body is of another type, such as the first-run card in place of a section
  // view, so tests check the result before using it.
  template <class T>
  T* content() {
    return qobject_cast<T*>(view->content());
  }
  // Runs the model's main-thread tasks and Qt's events until `done` holds.
  bool waitFor(const std::function<bool()>& done) {
    // Tasks the model queues for the main thread wait in the harness until runPending, which
    // processEvents alone would not do. The short sleep leaves time to other threads. After the
    // deadline the condition is tried once more, so a result that came during the last sleep still
    // counts.
    const auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      harness.main->runPending();
      QCoreApplication::processEvents();
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return done();
  }
  bool toastSays(const std::string& message, bool isError) {
    return waitFor([&] {
      return model->toast() && model->toast()->message == message &&
             model->toast()->isError == isError;
    });
  }
  SwipeItem savedSwipe(std::string handle, double views) {
    ResearchSwipesSaveParams p;
    p.handle = std::move(handle);
    p.text = "Nobody tells you this";
    p.metrics.views = int64_t(views);
    return service().researchSwipesSave(p, Actor::agent);
  }
  Idea proposed(std::string angle) {
    ResearchIdeasProposeParams p;
    p.network = Network::threads;
    p.angle = std::move(angle);
    return service().researchIdeasPropose(p, Actor::agent);
  }
  // Delivers the press straight to the widget, whatever has the focus, and returns once it is
  // handled. sendEvent does not take ownership, so the event can live on the stack.
  static void key(QWidget* target, Qt::Key k, const QString& text,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
    QApplication::sendEvent(target, &press);
  }

  // Declared first, so locale and time zone are pinned before the harness and the model are built,
  // and stay so until both are gone.
  testing::ScopedFormatLocale pinned{"en_US", "America/New_York"};
  ModelHarness harness;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<ResearchView> view;
  testing::RecordingClipboard clipboard;
  std::vector<QUrl> opened;
  // Notes the address and reports success, so no browser starts during a test.
  UrlOpener opener{[this](const QUrl& url) {
    opened.push_back(url);
    return true;
  }};
};

TEST_F(ResearchViewTest, FirstRunCardStandsInUntilResearchMaterialArrives) {
  open(ResearchSection::swipes);
  EXPECT_TRUE(view->showsFirstRun());
  EXPECT_EQ(view->title(), QStringLiteral("Swipe File"));
  // This pointer is good only until the next open(), which destroys the card along with its view.
  auto* card = qobject_cast<ResearchFirstRun*>(view->content());
  ASSERT_NE(card, nullptr);
  card->askButton()->click();
  // Comparing the whole list also shows that one click copied exactly once.
  EXPECT_EQ(clipboard.texts, std::vector<QString>{ResearchPrompts::researchNiche});
  EXPECT_EQ(model->toast()->message, "Prompt copied. Paste it into your agent.");
  EXPECT_FALSE(model->toast()->isError);
  // Hooks alone do not end the first run; plan, hooks and ideas never show it.
  ResearchHooksSaveParams hook;
  hook.templateText = "Stop [doing X]";
  hook.category = "Contrast";
  service().researchHooksSave(hook, Actor::agent);
  model->reloadResearch();
  EXPECT_TRUE(view->showsFirstRun());
  open(ResearchSection::hooks);
  EXPECT_FALSE(view->showsFirstRun());
  open(ResearchSection::briefs);
  EXPECT_TRUE(view->showsFirstRun());
  // A research run is enough.
  service().researchRunsStart({"Find outliers"}, Actor::agent);
  model->reloadAll();
  // No open() since the reload: the same view swapped its body by itself, through the model's
  // change signals.
  EXPECT_FALSE(view->showsFirstRun());
  EXPECT_NE(content<BriefsView>(), nullptr);
}

TEST_F(ResearchViewTest, OpeningAnUnreadBriefMarksItReadOnceAndAReadBriefMakesNoCall) {
  ResearchBriefsCreateParams p;
  p.title = "What works";
  p.question = "Why?";
  const Brief created = service().researchBriefsCreate(p, Actor::agent);
  model->reloadAll();
  // Makes sure the reading seen later is the view's doing and not how the brief was created.
  ASSERT_FALSE(model->briefs().front().read);
  open(ResearchSection::briefs);
  auto* briefs = content<BriefsView>();
  ASSERT_NE(briefs, nullptr);
  ASSERT_NE(briefs->document(), nullptr);
  // Nothing was selected by hand: the view showed the only brief on its own, which is what sets
  // off the marking.
  EXPECT_EQ(briefs->document()->briefId(), created.id);
  // The mark arrives through the model's queued work, so it is waited for and not read at once.
  ASSERT_TRUE(waitFor([&] { return model->briefs().front().read; }));
  EXPECT_EQ(model->unreadBriefsCount(), 0);
  // Read now: nothing to send.
  EXPECT_FALSE(ResearchActions::markRead(*model, model->briefs().front()));
  // The list row reads as read: no "Unread" in its accessible text.
  EXPECT_FALSE(briefs->list()
                   ->item(0)
                   ->data(Qt::AccessibleTextRole)
                   .toString()
                   .startsWith(QStringLiteral("Unread")));
}

TEST_F(ResearchViewTest, TrackingTwiceOrAnEmptyHandleShowsTheCoresMessageInTheSheet) {
  model->reloadAll();
  open(ResearchSection::hooks);  // any view: the sheet stands alone
  ResearchContext& context = view->context();
  struct Row {
    const char* input;
    const char* error;  // "" when tracked
  };
  const Row rows[] = {
      {"@Bob", ""},
      {"@Bob", "@Bob is already tracked on X."},
      {"@", "handle must not be empty."},
  };
  // The rows share one model and depend on their order: the second "@Bob" is a duplicate only
  // because the first one was tracked.
  for (const Row& row : rows) {
    // The sheet lives on the stack here, so it must not get WA_DeleteOnClose as it does on the
    // first-run card; closing would then delete it a second time.
    AddTrackedAccountSheet sheet(context);
    sheet.show();
    sheet.input()->setText(QString::fromUtf8(row.input));
    // Even a bare "@" enables the button, so the message for it comes from the click and not from
    // a check while typing.
    ASSERT_TRUE(sheet.trackButton()->isEnabled()) << row.input;
    sheet.trackButton()->click();
    EXPECT_EQ(sheet.error(), QString::fromUtf8(row.error)) << row.input;
    // Success closes the sheet, while an error keeps it open with the text in place: visible
    // exactly when an error is expected.
    EXPECT_EQ(sheet.isVisible(), *row.error != '\0') << row.input;
  }
  ASSERT_EQ(model->trackedAccounts().size(), 1u);
  // Two failed tries left no second entry, and the handle is stored without its "@".
  EXPECT_EQ(model->trackedAccounts().front().handle, "Bob");
}

TEST_F(ResearchViewTest, ThePastedAddressPicksTheNetworkAndABareHandleKeepsIt) {
  open(ResearchSection::hooks);
  AddTrackedAccountSheet sheet(view->context());
  EXPECT_EQ(sheet.network()->currentText(), QStringLiteral("X"));
  // With no input there is nothing to track, so the button starts disabled.
  EXPECT_FALSE(sheet.trackButton()->isEnabled());
  sheet.input()->setText(QStringLiteral("https://www.instagram.com/maker"));
  EXPECT_EQ(sheet.network()->currentText(), QStringLiteral("Instagram"));
  // A bare handle names no network. The field keeps Instagram from the address before it and does
  // not fall back to the initial X.
  sheet.input()->setText(QStringLiteral("@maker"));
  EXPECT_EQ(sheet.network()->currentText(), QStringLiteral("Instagram"));
}

TEST_F(ResearchViewTest, RemovingASwipeRemovedMeanwhileToastsTheErrorAndReloads) {
  const SwipeItem swipe = savedSwipe("maker", 1200);
  model->reloadAll();
  open(ResearchSection::swipes);
  auto* swipes = content<SwipeFileView>();
  ASSERT_NE(swipes, nullptr);
  ASSERT_EQ(swipes->filtered().size(), 1u);
  // Removed behind the model's back: with no reload, the view still offers the swipe, and the menu
  // is built from a copy that no longer has a stored counterpart.
  service().researchSwipesRemove({swipe.id}, Actor::agent);
  auto menu = swipes->swipeMenu(swipe);
  QAction* remove = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == QStringLiteral("Remove from Swipe File")) remove = action;
  ASSERT_NE(remove, nullptr);
  remove->trigger();
  // The wait also covers the reload checked next, which empties the model's list.
  EXPECT_TRUE(toastSays("Swipe item " + swipe.id + " was not found.", true));
  EXPECT_TRUE(model->swipes().empty());
  EXPECT_EQ(view->subtitle(), QStringLiteral("0 saved posts"));
}

TEST_F(ResearchViewTest, OnlyWebAddressesGetAnOpenOriginalItem) {
  ResearchSwipesSaveParams p;
  p.handle = "maker";
  p.text = "A post";
  p.url = "file:///etc/passwd";
  const SwipeItem local = service().researchSwipesSave(p, Actor::agent);
  p.url = "https://x.com/maker/status/1";
  const SwipeItem web = service().researchSwipesSave(p, Actor::agent);
  model->reloadAll();
  open(ResearchSection::swipes);
  auto* swipes = content<SwipeFileView>();
  // Turns a menu into its texts with a dash for a separator, so one comparison covers entries,
  // order and grouping.
  const auto titles = [&](const SwipeItem& s) {
    QStringList out;
    const auto menu = swipes->swipeMenu(s);
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? "—" : a->text());
    return out;
  };
  // The address is stored for both swipes, but its scheme decides: a file address gets no entry to
  // open it, an https one does.
  EXPECT_EQ(titles(local), (QStringList{"Draft from This", "—", "Remove from Swipe File"}));
  EXPECT_EQ(titles(web),
            (QStringList{"Draft from This", "Open Original", "—", "Remove from Swipe File"}));
  // Position 1 is "Open Original", as the list just compared shows.
  swipes->swipeMenu(web)->actions().at(1)->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString(), QStringLiteral("https://x.com/maker/status/1"));
}

TEST_F(ResearchViewTest, TheFiveTimesFilterCountsWhatPassesAndClearFiltersRestores) {
  // The two scores sit on either side of the limit: 5.0 has to pass a filter of 5 and 4.9 has to
  // fail, so the limit itself counts as passing.
  for (double score : {5.0, 4.9}) {
    const SwipeItem s = savedSwipe("maker", 100);
    // The save parameters used here carry no score, so it is written into the stored record
    // directly.
    model->runtime()->database().write([&](WriteTx& tx) {
      SwipeItem scored = s;
      scored.outlierScore = score;
      Docs::save(tx, scored);
    });
  }
  // A swipe without a score counts in the unfiltered total of 3 but fails the score filter, which
  // leaves 1.
  savedSwipe("unscored", 10);
  model->reloadAll();
  open(ResearchSection::swipes);
  auto* swipes = content<SwipeFileView>();
  EXPECT_EQ(view->subtitle(), QStringLiteral("3 saved posts"));
  swipes->setFilter({std::nullopt, std::nullopt, 5, std::nullopt});
  EXPECT_EQ(view->subtitle(), QStringLiteral("1 saved post"));
  EXPECT_TRUE(swipes->filterButton()->isChecked());
  // The score limit is back at 0, so the text alone excludes the posts. None contains "nothing",
  // and the empty state takes the list's place.
  swipes->setFilter({std::nullopt, std::nullopt, 0, "nothing"});
  ASSERT_NE(swipes->emptyState(), nullptr);
  EXPECT_EQ(swipes->emptyState()->accessibleName(), QStringLiteral("No saved posts match"));
  // The button of the empty state resets the filter as a whole: all three posts return and the
  // filter button is no longer checked.
  static_cast<EmptyState*>(swipes->emptyState())->button()->click();
  EXPECT_EQ(view->subtitle(), QStringLiteral("3 saved posts"));
  EXPECT_FALSE(swipes->filterButton()->isChecked());
}

TEST_F(ResearchViewTest, TheInspectorSavesEditsOnReturnAndKeepsTypedTextAcrossReloads) {
  const SwipeItem swipe = savedSwipe("maker", 100);
  model->reloadAll();
  model->setSelectedSwipeId(swipe.id);
  open(ResearchSection::swipes);
  auto* swipes = content<SwipeFileView>();
  SwipeInspector* inspector = swipes->inspector();
  ASSERT_NE(inspector, nullptr);
  // isVisibleTo asks whether the button would show if the inspector did, so the answer does not
  // hang on the window's own state.
  EXPECT_FALSE(inspector->saveChanges()->isVisibleTo(inspector));
  // The hook field is still empty, so there is no hook to save.
  EXPECT_FALSE(inspector->saveHookButton()->isEnabled());
  inspector->noteField()->setFocus();
  QTest::keyClicks(inspector->noteField(), QStringLiteral("Strong contrast"));
  EXPECT_TRUE(inspector->saveChanges()->isVisibleTo(inspector));
  // Return has to save the note and not add a line to it; the text compared after the wait has no
  // line break.
  key(inspector->noteField(), Qt::Key_Return, QStringLiteral("\r"));
  // The model's copy changes only once the save has gone through and come back, hence the wait.
  ASSERT_TRUE(waitFor([&] { return model->swipe(swipe.id)->note == "Strong contrast"; }));
  // Same inspector, same text; nothing left to save.
  EXPECT_EQ(swipes->inspector(), inspector);
  EXPECT_EQ(inspector->noteField()->toPlainText(), QStringLiteral("Strong contrast"));
  EXPECT_FALSE(inspector->saveChanges()->isVisibleTo(inspector));
  // Saving the note leaves the hook, which nobody edited, empty.
  EXPECT_EQ(model->swipe(swipe.id)->hookText, "");
  EXPECT_FALSE(model->toast());
}

TEST_F(ResearchViewTest, TheInspectorsFieldsAndDraftButtonAreDrawnAtTheirLevels) {
  const SwipeItem swipe = savedSwipe("maker", 100);
  model->reloadAll();
  model->setSelectedSwipeId(swipe.id);
  open(ResearchSection::swipes);
  SwipeInspector* inspector = content<SwipeFileView>()->inspector();
  ASSERT_NE(inspector, nullptr);
  // The casts give both fields one type, which the braced list needs.
  for (QWidget* field : {static_cast<QWidget*>(inspector->hookField()),
                         static_cast<QWidget*>(inspector->noteField())}) {
    const QPalette palette = field->palette();
    EXPECT_EQ(palette.color(QPalette::PlaceholderText), DS::Text::tertiary(palette))
        << field->objectName().toStdString();
  }
  // "Draft from This" is filled with the accent colour, as drawn: a pixel of
  // the button's face beside its title; its title reads on it as body text
  // must, in either appearance.
  QPushButton* draft = nullptr;
  for (auto* button : inspector->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Draft from This")) draft = button;
  ASSERT_NE(draft, nullptr);
  // The palette is set on the button alone, so both appearances are tested without changing the
  // application's.
  for (const QPalette& palette : {testing::lightPalette(), testing::darkPalette()}) {
    SCOPED_TRACE(appearanceOf(palette) == Appearance::dark ? "dark" : "light");
    draft->setPalette(palette);
    const QImage face = draft->grab().toImage();
    const QColor accent = palette.color(QPalette::Highlight);
    // Six pixels in from the right edge at half height: on the button's face, clear of the title
    // in the middle.
    const QColor drawn = face.pixelColor(face.width() - 6, face.height() / 2);
    // Hue and saturation are compared, not the exact colour, as a style may shade the face. The
    // saturation has to exceed three quarters of the accent's: for an accent of 200, more than
    // 150, which a greyish face would miss.
    EXPECT_LT(std::abs(drawn.hue() - accent.hue()), 12) << drawn.name().toStdString();
    EXPECT_GT(drawn.saturation(), accent.saturation() * 3 / 4) << drawn.name().toStdString();
    // The contrast is measured 4 pixels in from each side, so the button's border does not count
    // as ink of the title.
    EXPECT_GE(testing::inkContrast(face, face.rect().adjusted(4, 4, -4, -4), drawn),
              DS::Contrast::kText)
        << "title on " << drawn.name().toStdString();
  }
}

TEST_F(ResearchViewTest, TheInspectorKeepsEveryCharacterOfAnAgentsNoteAndHook) {
  // The text holds what a text field tends to change: Qt's toPlainText turns no-break spaces into
  // plain ones and the separators U+2028 and U+2029 into line feeds. The carriage return, the
  // joiners and the emoji modifiers have to survive as well.
  const std::string note = "Wins\u00a0on\u2028contrast\u2029and\r\ntiming \u2764\uFE0F\u200D";
  const std::string hook = "Nobody\u00a0tells you \u200Fthis\U0001F44D\U0001F3FD";
  ResearchSwipesSaveParams p;
  p.handle = "maker";
  p.text = "Nobody tells you this";
  p.note = note;
  p.hookText = hook;
  const SwipeItem swipe = service().researchSwipesSave(p, Actor::agent);
  model->reloadAll();
  model->setSelectedSwipeId(swipe.id);
  open(ResearchSection::swipes);
  SwipeInspector* inspector = content<SwipeFileView>()->inspector();
  ASSERT_NE(inspector, nullptr);
  // As loaded: nothing to save.
  EXPECT_FALSE(inspector->saveChanges()->isVisibleTo(inspector));
  inspector->noteField()->setFocus();
  // The cursor goes to the end so that the typed mark is appended and the expected note is simply
  // the old one plus "!".
  inspector->noteField()->moveCursor(QTextCursor::End);
  QTest::keyClicks(inspector->noteField(), QStringLiteral("!"));
  key(inspector->noteField(), Qt::Key_Return, QStringLiteral("\r"));
  ASSERT_TRUE(waitFor([&] { return model->swipe(swipe.id)->note == note + "!"; }))
      << model->swipe(swipe.id)->note.value_or("");
  // The hook was not edited, yet it has to come through the same save unchanged, with its
  // direction mark and skin tone.
  EXPECT_EQ(model->swipe(swipe.id)->hookText, hook);
}

TEST_F(ResearchViewTest, TriageDismissesTheLastIdeaAndSelectsTheOneAbove) {
  // The list shows the newest first, so the order on screen is Third, Second, First: back() is
  // "First" and index 1 is "Second".
  proposed("First");
  proposed("Second");
  proposed("Third");
  model->reloadAll();
  open(ResearchSection::ideas);
  auto* ideas = content<IdeasView>();
  ASSERT_NE(ideas, nullptr);
  ASSERT_EQ(ideas->items().size(), 3u);
  EXPECT_EQ(view->subtitle(), IdeasView::kSubtitle);
  // Appearing selected the newest.
  EXPECT_EQ(model->selectedIdeaId(), ideas->items().front().id);
  const Idea last = ideas->items().back();
  const Idea middle = ideas->items()[1];
  model->setSelectedIdeaId(last.id);
  // Shift+J at the end of the list has nowhere to go and keeps the selection; it does not wrap
  // round to the top.
  key(ideas->list(), Qt::Key_J, QStringLiteral("J"), Qt::ShiftModifier);
  EXPECT_EQ(model->selectedIdeaId(), last.id);
  key(ideas->list(), Qt::Key_D, QStringLiteral("d"));
  // The selection moves at once, before the dismissal has been confirmed. With no idea below the
  // last one, it goes to the one above.
  EXPECT_EQ(model->selectedIdeaId(), middle.id);
  // A dismissed idea stays in the model with a new status and leaves only the view's items, so it
  // is looked up by id among the model's ideas.
  ASSERT_TRUE(waitFor([&] {
    for (const Idea& i : model->ideas())
      if (i.id == last.id) return i.status == IdeaStatus::dismissed;
    return false;
  }));
  EXPECT_EQ(ideas->items().size(), 2u);
  EXPECT_FALSE(model->toast());
  // Return opens the selected idea as a draft and changes nothing.
  key(ideas->list(), Qt::Key_Return, QStringLiteral("\r"));
  ASSERT_TRUE(model->composer());
  EXPECT_EQ(model->composer()->ideaId, middle.id);
  EXPECT_EQ(model->composer()->text, "Second");
}

TEST_F(ResearchViewTest, PlanItemMenusFollowTheStatusAndTheDraft) {
  open(ResearchSection::plan);
  struct Row {
    PlanItemStatus status;
    bool draft;
    QStringList entries;
  };
  // Status and draft act separately. A draft adds the entry that shows it, whatever the status;
  // planned and drafted items can be skipped, skipped ones restored, and done ones neither, so a
  // done item without a draft has an empty menu.
  const Row rows[] = {
      {PlanItemStatus::planned, false, {"Skip"}},
      {PlanItemStatus::drafted, true, {"Show Draft in Schedule", "Skip"}},
      {PlanItemStatus::skipped, true, {"Show Draft in Schedule", "Restore"}},
      {PlanItemStatus::skipped, false, {"Restore"}},
      {PlanItemStatus::done, true, {"Show Draft in Schedule"}},
      {PlanItemStatus::done, false, {}},
  };
  for (const Row& row : rows) {
    PlanItem item;
    item.id = "pli_1";
    item.status = row.status;
    if (row.draft) item.draftPostId = "post_1";
    // The row stands alone and is not shown: its menu follows from the item, and "post_1" need not
    // exist in the store.
    PlanItemRow widget(view->context(), item);
    QStringList entries;
    const auto menu = widget.menu();
    for (QAction* action : menu->actions()) entries << action->text();
    EXPECT_EQ(entries, row.entries) << int(row.status);
  }
  // Without a plan, the empty state offers the planning prompt.
  auto* plan = content<PlanView>();
  ASSERT_NE(plan, nullptr);
  // The rows above were not added to the model, so the view itself still has no plan.
  auto* empty = plan->findChild<EmptyState*>();
  ASSERT_NE(empty, nullptr);
  empty->button()->click();
  EXPECT_EQ(clipboard.texts, std::vector<QString>{ResearchPrompts::plan});
}

TEST_F(ResearchViewTest, PlanStatusesAreDrawnInTheirColours) {
  open(ResearchSection::plan);
  const QPalette palette = view->palette();
  const QColor ink = palette.color(QPalette::WindowText);
  const QColor paper = palette.color(QPalette::Window);
  // A colour as it shows over the window's colour.
  const auto over = [&paper](QColor color) {
    const double a = color.alphaF();
    return QColor(int(color.red() * a + paper.red() * (1 - a)),
                  int(color.green() * a + paper.green() * (1 - a)),
                  int(color.blue() * a + paper.blue() * (1 - a)));
  };
  QColor secondary = ink;
  secondary.setAlphaF(0.5f);
  QColor faint = ink;
  // Skipped is fainter than planned by a factor of 0.6: the alpha is 0.3, so black over white
  // gives about 178 instead of 127.
  faint.setAlphaF(0.5f * 0.6f);
  const std::pair<PlanItemStatus, QColor> rows[] = {
      {PlanItemStatus::planned, over(secondary)},
      {PlanItemStatus::skipped, over(faint)},
      {PlanItemStatus::drafted, QColor(255, 149, 0)},
      {PlanItemStatus::done, QColor(52, 199, 89)},
  };
  // In the view itself: within its scroll area a label draws with another
  // colour role than on its own.
  MarketingPlan plan;
  plan.id = "plan_1";
  plan.title = "Launch month";
  plan.goal = "Get the first hundred users";
  plan.weeks = 2;
  for (const auto& [status, expected] : rows) {
    PlanItem item;
    item.id = "pli_" + std::to_string(plan.items.size());
    item.idea = "Show the before and after";
    item.theme = "Launch";
    item.status = status;
    plan.items.push_back(item);
  }
  // Handed to the model without being stored, so this test must not reload before it has drawn the
  // labels; a reload takes the plan from the store.
  model->setPlan(plan);
  // Lets the view build its rows and lay them out; the image below takes its size from the label.
  QCoreApplication::processEvents();
  auto* planView = content<PlanView>();
  ASSERT_NE(planView, nullptr);
  for (const auto& [status, expected] : rows) {
    SCOPED_TRACE(planStatusWord(status).toStdString());
    QLabel* label = nullptr;
    for (QLabel* l : planView->findChildren<QLabel*>(QStringLiteral("plan.status"))) {
      if (l->text() == planStatusWord(status)) label = l;
    }
    ASSERT_NE(label, nullptr);
    // DrawChildren alone leaves out the label's window background, so the image is filled with the
    // paper first. The glyph edges then blend with a known colour and the distances below are
    // measured from it.
    QImage image(label->size(), QImage::Format_ARGB32);
    image.fill(paper);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The strongest ink of the word is its colour.
    QColor strongest = paper;
    // Distance is the sum of the three channel differences; starting at -1 lets the first pixel
    // count even when it equals the paper.
    int most = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        const int distance = std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) +
                             std::abs(c.blue() - paper.blue());
        if (distance > most) {
          most = distance;
          strongest = c;
        }
      }
    }
    EXPECT_NEAR(strongest.red(), expected.red(), 24) << strongest.name().toStdString();
    EXPECT_NEAR(strongest.green(), expected.green(), 24) << strongest.name().toStdString();
    EXPECT_NEAR(strongest.blue(), expected.blue(), 24) << strongest.name().toStdString();
  }
}

TEST_F(ResearchViewTest, HooksShowTheirGroupsCountsAndSourcesMedian) {
  const SwipeItem a = savedSwipe("a", 10);
  const SwipeItem b = savedSwipe("b", 10);
  model->runtime()->database().write([&](WriteTx& tx) {
    // The binding holds copies, so scoring them leaves a and b untouched; only their ids are used
    // afterwards.
    for (auto [swipe, score] : {std::pair{a, 2.0}, std::pair{b, 5.0}}) {
      swipe.outlierScore = score;
      Docs::save(tx, swipe);
    }
  });
  for (auto [category, sources] : {std::pair{"Story", std::vector<std::string>{a.id}},
                                   std::pair{"curiosity", std::vector<std::string>{}},
                                   std::pair{"Contrast", std::vector<std::string>{a.id, b.id}}}) {
    ResearchHooksSaveParams p;
    // Adding the category makes the three templates differ.
    p.templateText = std::string("Stop [doing X] ") + category;
    p.category = category;
    p.sourceSwipeIds = sources;
    service().researchHooksSave(p, Actor::agent);
  }
  model->reloadAll();
  open(ResearchSection::hooks);
  auto* hooks = content<HooksView>();
  ASSERT_NE(hooks, nullptr);
  // The order respects case: capitals sort before small letters, so "curiosity" comes after
  // "Story", where ignoring case would put it between the other two.
  EXPECT_EQ(hooks->categories(), (QStringList{"Contrast", "Story", "curiosity"}));
  const auto rows = hooks->rows();
  ASSERT_EQ(rows.size(), 3u);
  QList<QStringList> metas;
  for (HookRow* row : rows) metas << row->metaTexts();
  // With the scores 2 and 5 the median shown is 5, the upper of the two middle values and not
  // their mean of 3.5.
  EXPECT_TRUE(
      metas.contains(QStringList{"2 source posts", "used 0\u00d7", "sources median 5\u00d7"}));
  EXPECT_TRUE(
      metas.contains(QStringList{"1 source post", "used 0\u00d7", "sources median 2\u00d7"}));
  // Without sources there is no median to show, so that part is left out and not given as 0.
  EXPECT_TRUE(metas.contains(QStringList{"0 source posts", "used 0\u00d7"}));
  for (HookRow* row : rows) {
    // One row is enough for the copy button. The prompt is compared with one built from the same
    // hook, so it has to be that row's own.
    if (row->hook().category != "Story") continue;
    row->findChild<QPushButton*>()->click();
    EXPECT_EQ(clipboard.texts.back(), ResearchPrompts::hookVariants(row->hook()));
    EXPECT_EQ(model->toast()->message,
              "Prompt copied. Paste it into your agent; ideas land in Ideas.");
  }
}

TEST_F(ResearchViewTest, ControlsAndItemsAreNamedForAssistiveTechnology) {
  // A saved swipe is enough to end the first run, so every section below shows its own view and
  // not the card.
  proposed("First");
  savedSwipe("maker", 100);
  model->reloadAll();
  for (ResearchSection section :
       {ResearchSection::ideas, ResearchSection::swipes, ResearchSection::accounts,
        ResearchSection::plan, ResearchSection::hooks, ResearchSection::briefs}) {
    open(section);
    // Compared with an empty list instead of counted, so a failure prints the offending items next
    // to the section's title.
    EXPECT_EQ(testing::unnamedAccessibleItems(*view), QStringList{}) << view->title().toStdString();
    EXPECT_EQ(testing::richTextLabels(*view), QStringList{}) << view->title().toStdString();
  }
  // Opened again because the loop ended on the briefs, and the ideas view from its first round is
  // gone.
  open(ResearchSection::ideas);
  auto* ideas = content<IdeasView>();
  ASSERT_EQ(ideas->cards().size(), 1u);
  // The card is announced by the idea's angle.
  EXPECT_EQ(ideas->cards()[0]->accessibleName(), QStringLiteral("First"));
  EXPECT_NE(ideas->cards()[0]->button(QStringLiteral("Accept")), nullptr);
}

}  // namespace
}  // namespace larkwell
