/*
 * Drives the composer window through its real widgets, found by object name, and checks what
 * reaches the database, the model's toast, the composer's state and the footer. A typical test
 * builds the model, stores accounts or posts straight in the database, opens the window for one
 * request, types and clicks, then reads the post back through the model. The order matters: the
 * helpers that store or open use the model without checking it, and what a window is to show is
 * stored before it opens. Time comes from the system clock or from a ManualClock handed to the
 * window, which leaves the core on its own clock. Rate limits are provoked by recording past
 * writes, and engine behaviour by a script in an environment variable.
 */
#include "app/composer/composer_view.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/composer/account_chip.h"
#include "app/composer/character_budgets.h"
#include "app/composer/composer_test_support.h"
#include "app/composer/publish_time_edit.h"
#include "app/model/model_test_support.h"
#include "app/ui/pinned_footer_scroll.h"
#include "app/ui/tokens.h"
#include "app/ui/ui_test_support.h"
#include "core/foundation/foundation_test_support.h"
#include "core/foundation/ids.h"
#include "core/foundation/json.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;
using testing::composerAccount;
using testing::ModelHarness;

// The composer over a model with a real runtime on its own folders.
class ComposerViewTest : public ::testing::Test {
 protected:
  // The window holds a reference to the model, so it has to go first. The engine script is an
  // environment variable of the whole process, and one left behind would reach the tests that run
  // after this one.
  ~ComposerViewTest() override {
    view.reset();
    model.reset();
    ::unsetenv("LW_ENGINE_SCRIPT");
  }

  // Uses EXPECT because ASSERT cannot return from a function with a result. A runtime that did not
  // start is therefore reported with the model's own error, and the test carries on.
  AppModel& build() {
    model = std::make_unique<AppModel>(harness.setup());
    EXPECT_TRUE(model->runtime()) << model->startupError().value_or("");
    return *model;
  }
  // Starts the runtime and waits for the engine to report its adapters.
  void startEngine() {
    model->start();
    // Running alone is not enough: the wait also asks for a non-empty adapter list, since what can
    // be published is worked out from the adapters. A timeout fails this ASSERT, which leaves this
    // helper and not the calling test.
    ASSERT_TRUE(harness.main->runUntil([&] {
      return model->engineHealth().state == EngineState::running &&
             !model->runtime()->supervisor()->adapters().empty();
    }));
  }
  // Writes the account directly and reloads the model, so a window opened next finds it. `adjust`
  // runs before the write, which is how a test gives an account rate caps, a status or API
  // settings. The fresh id lets several networks share the handle "maker".
  Account stored(Network network, std::string handle,
                 const std::function<void(Account&)>& adjust = {}) {
    Account account = composerAccount(Ids::make("acc"), network, std::move(handle));
    account.createdAt = SystemClock().now();
    if (adjust) adjust(account);
    model->runtime()->database().write([&](WriteTx& tx) { Docs::save(tx, account); });
    model->reloadAll();
    return account;
  }
  // Stores the post without going through the service, so states the core might refuse, such as a
  // proposed time already past, can be set up. The returned copy carries the revision that the
  // tests count from.
  Post storedPost(const std::vector<Account>& accounts, PostStatus status,
                  std::optional<Timestamp> at, std::string text = "Launch day") {
    Post post;
    post.id = Ids::make("post");
    post.text = std::move(text);
    post.status = status;
    post.scheduledAt = at;
    post.createdBy = Actor::user;
    post.createdAt = post.updatedAt = SystemClock().now();
    // One target per account, in the order given and without a text of its own, so the shared text
    // applies until a test adds an override.
    for (const Account& account : accounts) {
      PostTarget target;
      target.id = Ids::make("tgt");
      target.accountId = account.id;
      target.network = account.network;
      post.targets.push_back(target);
    }
    model->runtime()->database().write([&](WriteTx& tx) { Docs::save(tx, post); });
    model->reloadAll();
    return post;
  }
  // Can be called again within a test: the new window is constructed first, and the assignment
  // then destroys the earlier one. Without options the window runs on the system clock.
  ComposerView& open(ComposerRequest request, ComposerView::Options options = {}) {
    view = std::make_unique<ComposerView>(*model, std::move(request), std::move(options));
    view->show();
    return *view;
  }
  // Gives null both when no child has the name and when the child is of another type, so it also
  // serves to check that a widget is absent.
  template <class T = QWidget>
  T* find(const char* name) {
    return view->findChild<T*>(QString::fromUtf8(name));
  }
  // The keys go in where the cursor stands. Tests that expect " soon" or "!" at the end of a
  // loaded text therefore also check that the window leaves the cursor there.
  void type(const QString& text) {
    auto* box = find<QPlainTextEdit>("composer-text");
    box->setFocus();
    QTest::keyClicks(box, text);
  }
  // QAbstractButton::click() does nothing on a disabled button, so a later "nothing was saved"
  // would pass for the wrong reason. Asserting that the button is enabled rules that out.
  void click(const char* name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
  }
  // Lays out until nothing in the window has moved for a few rounds.
  void settle() {
    // Hidden widgets are left out, and a widget that appears or disappears changes the length of
    // the list, which counts as movement too.
    auto geometry = [&] {
      QList<QRect> out;
      for (QWidget* widget : view->findChildren<QWidget*>())
        if (widget->isVisible()) out.push_back(widget->geometry());
      return out;
    };
    QList<QRect> before;
    // Stops after three rounds in a row that match the one before. The first round is compared
    // with an empty list, so a window that is already still takes four. After 200 rounds it gives
    // up without failing, and the checks that follow judge the layout as it is.
    for (int round = 0, still = 0; round < 200 && still < 3; ++round) {
      // Layout requests are delivered first, so the events processed next, such as paints or
      // scrolls, meet the new geometry.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QCoreApplication::processEvents();
      const QList<QRect> now = geometry();
      still = now == before ? still + 1 : 0;
      before = now;
    }
  }
  // Looks for the exact text in the model's list as it stands, without reloading, then fetches the
  // full post by id. Finding a post right after a save thus also shows that the model's list was
  // brought up to date.
  std::optional<Post> postWithText(const std::string& text) {
    for (const auto& post : model->posts())
      if (post.text == text) return model->post(post.id);
    return std::nullopt;
  }

  // Members are destroyed in reverse order, so the harness, which provides the model's folders and
  // main loop, has to be declared before the model, and the model before the window.
  ModelHarness harness;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<ComposerView> view;
};

TEST_F(ComposerViewTest, SavesANewDraftSelectsItAndCloses) {
  build();
  const Account x = stored(Network::x, "maker");
  open(ComposerRequest::newPost(std::nullopt));
  // The one account is chosen, the text box has the focus and the placeholder.
  ASSERT_EQ(view->chips().size(), 1u);
  // The request names no account. With a single one in the model the composer chooses it by
  // itself; with two it chooses none, as the chip test shows.
  EXPECT_TRUE(view->chips()[0]->isChecked());
  EXPECT_EQ(find<QPlainTextEdit>("composer-text")->placeholderText(), "What do you want to say?");
  // An account is chosen but there is neither text nor media, so there is nothing to save yet.
  EXPECT_FALSE(find<QPushButton>("composer-save")->isEnabled());

  type(QStringLiteral("Shipping the new onboarding today"));
  EXPECT_EQ(find<QPushButton>("composer-save")->text(), "Save Draft");
  click("composer-save");

  const auto post = postWithText("Shipping the new onboarding today");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, PostStatus::draft);
  EXPECT_FALSE(post->scheduledAt);
  ASSERT_EQ(post->targets.size(), 1u);
  EXPECT_EQ(post->targets[0].accountId, x.id);
  // The whole selection is compared, so the new post has to replace whatever was selected and not
  // join it.
  EXPECT_EQ(model->selectedPostIds(), std::set<std::string>{post->id});
  ASSERT_TRUE(model->toast());
  EXPECT_EQ(model->toast()->message, "Saved");
  EXPECT_FALSE(model->toast()->isError);
  EXPECT_EQ(view->result(), QDialog::Accepted);
  EXPECT_FALSE(view->isVisible());
}

TEST_F(ComposerViewTest, AnEditMovesTheStoredTimeOnlyWhenItChanged) {
  build();
  const Account x = stored(Network::x, "maker");
  // Integer division cuts the time down to a whole minute, for example 125,000 / 60,000 * 60,000 =
  // 120,000. The picker shows whole minutes, so leftover seconds could make an untouched time look
  // changed.
  const Timestamp at = Timestamp::fromMillis((SystemClock().now() + 48h).ms / 60000 * 60000);
  const Post post = storedPost({x}, PostStatus::draft, at);

  // Same time: one edit.
  open(ComposerRequest::editingPost(post));
  EXPECT_EQ(find<QPushButton>("composer-save")->text(), "Save");
  EXPECT_EQ(find<QPushButton>("composer-primary")->text(), "Schedule");
  type(QStringLiteral(" soon"));
  click("composer-save");
  auto saved = model->post(post.id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->text, "Launch day soon");
  // The revision counts the writes to the post. One step means the text edit was stored and no
  // move to the same time followed it.
  EXPECT_EQ(saved->revision, post.revision + 1);
  EXPECT_EQ(saved->scheduledAt, at);

  // "When approved" keeps the stored time, and the footer says so.
  open(ComposerRequest::editingPost(*saved));
  click("composer-when-approved");
  EXPECT_FALSE(find("composer-date")->isVisible());
  EXPECT_EQ(find<QPushButton>("composer-primary")->text(), "Schedule");
  EXPECT_TRUE(find<QLabel>("composer-consequence")->text().startsWith("1 account, goes out "));
  click("composer-save");
  saved = model->post(post.id);
  EXPECT_EQ(saved->revision, post.revision + 2);
  EXPECT_EQ(saved->scheduledAt, at);

  // Another time: the edit, then the move.
  open(ComposerRequest::editingPost(*saved));
  auto* date = find<PublishTimeEdit>("composer-date");
  // Set on the widget and not in the state, so the picker's change has to travel to the composer
  // as a user's would.
  date->setDateTime(date->dateTime().addSecs(3600));
  click("composer-save");
  saved = model->post(post.id);
  // Two steps come from the earlier saves, one from this edit and one from the move: 2 + 1 + 1 =
  // 4.
  EXPECT_EQ(saved->revision, post.revision + 4);
  EXPECT_EQ(saved->scheduledAt, at + 1h);
}

// A plain text edit does not hand back all it was given: toPlainText() turns a no-break space into
// an ordinary one and a paragraph separator into a line feed. Saving the box's text would
// therefore change a post that nobody edited, and the comparisons here are of the stored bytes.
TEST_F(ComposerViewTest, TextIsSavedAsLoadedAndEveryTypedCharacterIsKept) {
  build();
  const Account x = stored(Network::x, "maker");
  // An agent's text with characters a text box tends to change.
  const std::string text =
      "Launch\u00a0day\r\n\u2028one\u2029two\rthree\n\U0001F468\u200D\U0001F469\u200D\U0001F467 "
      "\u2764\uFE0F \u200F\u05E9\u05DC\u05D5\u05DD\u200E \U0001F44D\U0001F3FD";
  const Post post = storedPost({x}, PostStatus::draft, std::nullopt, text);

  // Not edited: byte for byte.
  open(ComposerRequest::editingPost(post));
  click("composer-save");
  auto saved = model->post(post.id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->text, text);

  // One character typed: the rest is kept.
  open(ComposerRequest::editingPost(*saved));
  type(QStringLiteral("!"));
  click("composer-save");
  saved = model->post(post.id);
  // The closing emoji is made of two code points, so the typed character also has to land after
  // the whole sequence and not inside it.
  EXPECT_EQ(saved->text, text + "!");

  // The account's own text starts from the shared one and keeps it too.
  open(ComposerRequest::editingPost(*saved));
  find<QCheckBox>("composer-override-toggle")->click();
  auto* own = find<QPlainTextEdit>("composer-override-text");
  ASSERT_NE(own, nullptr);
  QTest::keyClicks(own, QStringLiteral("?"));
  click("composer-save");
  saved = model->post(post.id);
  EXPECT_EQ(saved->text, text + "!");
  ASSERT_EQ(saved->targets.size(), 1u);
  // The override began as the shared text, which already ended in "!", so it ends in "!?" while
  // the shared text keeps its single "!".
  EXPECT_EQ(saved->targets[0].textOverride, text + "!?");
}

TEST_F(ComposerViewTest, AfterARefusedMoveTheNextSaveGoesOnFromTheStoredEdit) {
  build();
  // Ten posts in the last hours against a cap of ten a day: a time within
  // the day is refused, one two days ahead is not.
  const Account facebook = stored(Network::facebook, "maker", [](Account& a) {
    a.rateCaps = RateCaps{10, 100, 0};
  });
  std::vector<RateEvent> writes;
  // The writes run from two hours ago to thirty minutes ago: the last is at -120 + 9 * 10 = -30
  // minutes. All ten fall in the same day, so the cap of ten is used up.
  for (int i = 0; i < 10; ++i)
    writes.push_back({RateEventKind::write, SystemClock().now() - 2h + i * 10min});
  model->runtime()->service()->recordRateEvents(facebook.id, writes);
  // Three days ahead, none of the ten writes lies within a day of the post, so the time it is
  // stored with is itself within the cap.
  const Timestamp at = Timestamp::fromMillis((SystemClock().now() + 72h).ms / 60000 * 60000);
  const Post post = storedPost({facebook}, PostStatus::draft, at);

  open(ComposerRequest::editingPost(post));
  type(QStringLiteral(" soon"));
  // Two hours ahead is four hours after the oldest write, so all ten still count against the new
  // time. It is a whole minute for the same reason as the stored one.
  const Timestamp sooner = Timestamp::fromMillis((SystemClock().now() + 2h).ms / 60000 * 60000);
  // Goes through the window's own edit path, which evaluates the state again, without depending on
  // the picker's format.
  view->edit([&](ComposerState& s) { s.date = sooner; });
  click("composer-save");
  // The edit is stored, the move is not.
  model->reloadPosts();
  auto stored = model->post(post.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->text, "Launch day soon");
  EXPECT_EQ(stored->scheduledAt, at);
  EXPECT_TRUE(view->isVisible());
  // A refusal for rate comes back as a verdict in `rateCheck` and not as an error, so the user
  // gets the notice with its "Post Anyway" button.
  EXPECT_FALSE(view->state().error) << *view->state().error;
  ASSERT_TRUE(view->state().rateCheck);
  EXPECT_EQ(view->state().rateCheck->level, RateCheckLevel::blocked);

  // "Post Anyway", then Save: the move goes through.
  click("rate-anyway");
  // The first save has already stored the text, so this one starts from a newer post than the
  // window was opened with. It still has to reach the move, and leave the text as it is.
  click("composer-save");
  EXPECT_FALSE(view->state().error) << *view->state().error;
  stored = model->post(post.id);
  EXPECT_EQ(stored->scheduledAt, sooner);
  EXPECT_EQ(stored->text, "Launch day soon");
  EXPECT_FALSE(view->isVisible());
}

TEST_F(ComposerViewTest, ATimeTypedThroughAnEarlierHourIsKeptAndOneBeforeTheBoundIsRefused) {
  build();
  startEngine();  // so that "Schedule", the key Return presses, is enabled
  stored(Network::x, "maker");
  // A quarter past two in the afternoon, some years ahead (the core takes
  // the time as it comes). The composer's clock stands still there, so that
  // is the picker's bound at every evaluation.
  const QDateTime quarterPast(QDate(QDate::currentDate().year() + 3, 6, 12), QTime(14, 15));
  ComposerView::Options options;
  // The clock is fixed at 14:15 and does not advance, so a slow test run cannot shift the bound
  // between two keystrokes.
  options.clock =
      std::make_shared<ManualClock>(Timestamp::fromMillis(quarterPast.toMSecsSinceEpoch()));
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  request.text = "At the time I type";
  open(request, std::move(options));
  click("composer-later");
  auto* date = find<PublishTimeEdit>("composer-date");
  ASSERT_TRUE(date->isVisible());
  EXPECT_EQ(date->bound().ms, quarterPast.toMSecsSinceEpoch());
  // A 24-hour format makes the hour two typed digits whatever the locale of the machine is.
  date->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
  // "Later" starts one hour after the clock: 14:15 becomes 15:15.
  EXPECT_EQ(date->moment().ms, quarterPast.addSecs(3600).toMSecsSinceEpoch());
  const QString day = quarterPast.date().toString(Qt::ISODate);

  // Typed through an earlier hour: every digit stays and the state follows
  // the field.
  auto typeHour = [&](const QString& hour, bool quiet) {
    date->setFocus();
    // With the hour section selected, the digits replace the hour and leave the day and the
    // minutes alone.
    date->setSelectedSection(QDateTimeEdit::HourSection);
    // Typing 13 passes through 1, which is 01:15 and well before the bound of 14:15. A picker that
    // corrected the value to its bound at that point would swallow the first digit, so the state
    // is compared after each key.
    for (const QChar digit : hour) {
      QTest::keyClicks(date, QString(digit));
      EXPECT_EQ(view->state().date, date->moment()) << date->text().toStdString();
      // The second call passes false because the message of the refused time is still showing when
      // its first digit is typed, and 01:15 is itself before the bound.
      if (quiet) {
        EXPECT_FALSE(view->state().error) << *view->state().error;
      }
    }
  };
  // No message comes while typing.
  typeHour(QStringLiteral("13"), true);
  EXPECT_EQ(date->text(), day + QStringLiteral(" 13:15"));
  // Return ends the typing and presses "Schedule": a time before the bound
  // gets the message, saves nothing, and stays as typed.
  QTest::keyClick(date, Qt::Key_Return);
  EXPECT_FALSE(postWithText("At the time I type"));
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->state().error, std::string(Composer::kPastTimeMessage));
  EXPECT_NE(find("composer-error"), nullptr);
  EXPECT_EQ(date->text(), day + QStringLiteral(" 13:15"));
  // While the time is refused, the footer names no time it goes out at.
  EXPECT_EQ(find<QLabel>("composer-consequence")->text(), QStringLiteral("1 account"));
  // Nor does the other button save it at another time.
  click("composer-save");
  EXPECT_FALSE(postWithText("At the time I type"));
  EXPECT_EQ(view->state().error, std::string(Composer::kPastTimeMessage));

  // The bound's own minute, typed through 1 (one in the morning): kept, the
  // message goes, and it is the time saved.
  typeHour(QStringLiteral("14"), false);
  EXPECT_EQ(date->text(), day + QStringLiteral(" 14:15"));
  EXPECT_FALSE(view->state().error);
  EXPECT_TRUE(find<QLabel>("composer-consequence")->text().startsWith("1 account, goes out "));
  click("composer-save");
  const auto post = postWithText("At the time I type");
  ASSERT_TRUE(post);
  // The bound is inclusive: 14:15 with the clock at 14:15 is accepted and stored without being
  // pushed ahead.
  EXPECT_EQ(post->scheduledAt, Timestamp::fromMillis(quarterPast.toMSecsSinceEpoch()));
}

TEST_F(ComposerViewTest, AWholeTimeTypedOverAPmTimeIsTheTimeSavedOrRefused) {
  const testing::ScopedFormatLocale pinned{"en_US", "America/New_York"};
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  build();
  stored(Network::x, "maker");
  // 3:00 PM on a December afternoon: "Later" shows 4:00 PM.
  ComposerView::Options options;
  // In December New York is five hours behind UTC, so 20:00Z is 3:00 PM there.
  options.clock = std::make_shared<ManualClock>(testing::at("2026-12-19T20:00:00.000Z"));
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  request.text = "Typed in full";
  open(request, std::move(options));
  click("composer-later");
  auto* date = find<PublishTimeEdit>("composer-date");
  EXPECT_EQ(date->text(), QStringLiteral("12/19/26 4:00 PM"));
  auto typeOver = [&](const QString& typed) {
    date->setFocus();
    // Selecting everything first makes the typed text replace the whole date and time, not one
    // section.
    QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(date, typed);
    QTest::keyClick(date, Qt::Key_Return);
  };

  // This morning has passed: refused with the message, nothing saved.
  typeOver(QStringLiteral("12/19/26 8:00 AM"));
  // The half of the day is what could go wrong. Had the PM of the 4:00 PM shown before been kept,
  // the field would hold 8:00 PM, which is after the clock's 3:00 PM and would be saved without a
  // word.
  EXPECT_EQ(date->text(), QStringLiteral("12/19/26 8:00 AM"));
  EXPECT_EQ(view->state().error, std::string(Composer::kPastTimeMessage));
  click("composer-save");
  EXPECT_FALSE(postWithText("Typed in full"));

  // March next year, in the morning: the time typed is the time stored.
  typeOver(QStringLiteral("3/15/27 8:00 AM"));
  EXPECT_EQ(date->text(), QStringLiteral("3/15/27 8:00 AM"));
  EXPECT_FALSE(view->state().error) << *view->state().error;
  click("composer-save");
  const auto post = postWithText("Typed in full");
  ASSERT_TRUE(post);
  // Daylight saving time starts on 14 March 2027, so on the 15th New York is four hours behind UTC
  // and 8:00 AM is 12:00Z. Using December's offset would give 13:00Z.
  EXPECT_EQ(post->scheduledAt, testing::at("2027-03-15T12:00:00.000Z"));
  // The window goes before the default locale is put back, so its widgets do not outlive the
  // locale they were made under.
  view.reset();
  QLocale::setDefault(before);
}

TEST_F(ComposerViewTest, ATypedDayTheMonthLacksIsRefusedInWordsAndNotSaved) {
  const testing::ScopedFormatLocale pinned{"en_US", "America/New_York"};
  const testing::ScopedQtLocale qt(QLocale(QLocale::English, QLocale::UnitedStates));
  build();
  stored(Network::x, "maker");
  ComposerView::Options options;
  options.clock = std::make_shared<ManualClock>(testing::at("2026-12-19T20:00:00.000Z"));
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  request.text = "On a day that is not";
  open(request, std::move(options));
  click("composer-later");
  auto* date = find<PublishTimeEdit>("composer-date");
  auto typeOver = [&](const QString& typed) {
    date->setFocus();
    QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(date, typed);
    QTest::keyClick(date, Qt::Key_Return);
  };
  // 2027 is not a leap year, hence 28. The message has to name the day as typed, which a date type
  // cannot hold, so it must come from the text and not from a corrected date.
  const std::string refusal = "Day 30 of February 2027 does not exist: that month has 28 days.";

  // Return ends the typing: the words name the day, the text stays as typed,
  // and nothing is saved.
  typeOver(QStringLiteral("2/30/27 10:00 AM"));
  // The text must not slide to a neighbouring valid day such as 2/28 or 3/2, because the user
  // would then save a day they never typed.
  EXPECT_EQ(date->text(), QStringLiteral("2/30/27 10:00 AM"));
  EXPECT_EQ(view->state().error, refusal);
  EXPECT_NE(find("composer-error"), nullptr);
  // The footer names no time it goes out at.
  EXPECT_FALSE(find<QLabel>("composer-consequence")->text().contains(QStringLiteral("goes out")));
  EXPECT_FALSE(postWithText("On a day that is not"));
  // Save is still enabled and could fall back on the last valid time the picker held. The refusal
  // has to stop this button as well.
  click("composer-save");
  EXPECT_FALSE(postWithText("On a day that is not"));
  EXPECT_EQ(view->state().error, refusal);

  // A day it has takes the words back and is the time saved.
  typeOver(QStringLiteral("2/28/27 10:00 AM"));
  EXPECT_FALSE(view->state().error) << *view->state().error;
  EXPECT_TRUE(find<QLabel>("composer-consequence")->text().startsWith("1 account, goes out "));
  click("composer-save");
  const auto post = postWithText("On a day that is not");
  ASSERT_TRUE(post);
  // February is still standard time, so 10:00 AM in New York is 15:00Z.
  EXPECT_EQ(post->scheduledAt, testing::at("2027-02-28T15:00:00.000Z"));
}

TEST_F(ComposerViewTest, TheDefaultTimeSavedIsTheMinuteThePickerShows) {
  build();
  stored(Network::x, "maker");
  // 11:50:45.370: "Later" offers the first whole minute an hour on.
  const QDate day(QDate::currentDate().year() + 3, 6, 12);
  ComposerView::Options options;
  // An hour after 11:50:45.370 is 12:50:45.370, and the next whole minute is 12:51. Rounding down
  // to 12:50 would offer less than an hour.
  options.clock = std::make_shared<ManualClock>(
      Timestamp::fromMillis(QDateTime(day, QTime(11, 50, 45, 370)).toMSecsSinceEpoch()));
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  request.text = "At the time shown";
  open(request, std::move(options));
  click("composer-later");
  auto* date = find<PublishTimeEdit>("composer-date");
  // Seconds and milliseconds are shown so that a remainder the usual format hides would be seen in
  // the text.
  date->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  EXPECT_EQ(date->text(), day.toString(Qt::ISODate) + QStringLiteral(" 12:51:00.000"));
  click("composer-save");
  const auto post = postWithText("At the time shown");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->scheduledAt,
            Timestamp::fromMillis(QDateTime(day, QTime(12, 51)).toMSecsSinceEpoch()));
}

TEST_F(ComposerViewTest, AnOverdueProposalSavesAfterAMinuteOfEditing) {
  build();
  const Account x = stored(Network::x, "maker");
  // The composer's clock ten minutes behind the core's, fifty seconds into a
  // minute: the proposal opens a minute ahead, up to the whole minute, which
  // is 70 s on. The time has passed for both by the time it is saved.
  const int64_t minuteAgo = (SystemClock().now() - 10min).ms / 60'000 * 60'000;
  const Timestamp opened = Timestamp::fromMillis(minuteAgo + 50'000);
  auto clock = std::make_shared<ManualClock>(opened);
  // The stored time lies five minutes before the composer's clock, so the window cannot offer it
  // as it is and has to propose another.
  const Post proposal =
      storedPost({x}, PostStatus::needsApproval, opened - 5min, "Our agent's draft");
  ComposerView::Options options;
  options.clock = clock;
  open(ComposerRequest::editingPost(proposal), std::move(options));

  // "Later", a minute ahead, as a whole minute that the picker shows.
  EXPECT_TRUE(find<QPushButton>("composer-later")->isChecked());
  const Timestamp shown = view->state().date;
  // With the clock 50 s into a minute, one minute ahead is 110 s from the start of that minute.
  // Rounded up to the whole minute that is 120 s, and 120 - 50 = 70 s after opening.
  EXPECT_EQ(shown, opened + 70s);
  auto* date = find<PublishTimeEdit>("composer-date");
  EXPECT_EQ(date->moment(), shown);

  // A person edits for a minute and a half.
  type(QStringLiteral(" edited"));
  // Ninety seconds take the clock 20 s past the time shown. Advancing the clock tells the window
  // nothing, so the key typed next is what makes it evaluate again with the new bound.
  clock->advance(90s);
  type(QStringLiteral("!"));
  EXPECT_GT(date->bound(), shown);  // the time shown has passed

  click("composer-save");
  // The user did not choose this time, the composer did. Passing it while writing must not refuse
  // the save, unlike a past time typed into the picker.
  EXPECT_FALSE(view->state().error) << *view->state().error;
  EXPECT_FALSE(view->isVisible());
  const auto saved = model->post(proposal.id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->text, "Our agent's draft edited!");
  EXPECT_GT(saved->revision, proposal.revision);
  // The stored time is the one the picker showed, not the proposal's overdue one and not one moved
  // ahead again at the moment of saving.
  EXPECT_EQ(saved->scheduledAt, shown);
}

TEST_F(ComposerViewTest, TheErrorLineIsScrolledIntoViewWhole) {
  build();
  stored(Network::x, "maker");
  const QDateTime quarterPast(QDate(QDate::currentDate().year() + 3, 6, 12), QTime(14, 15));
  // The window's size on a 1920x1080 screen, and its smallest.
  for (const QSize size : {PostWindowSize::ideal, PostWindowSize::minimum}) {
    SCOPED_TRACE(size.height());
    ComposerView::Options options;
    options.clock =
        std::make_shared<ManualClock>(Timestamp::fromMillis(quarterPast.toMSecsSinceEpoch()));
    // A tall options panel, as a real one with replies and settings is: the
    // editor's content is taller than its view.
    options.extend = [](ComposerView&, QVBoxLayout* panel, QVBoxLayout*) {
      // Created without a parent; adding it to the panel's layout hands it to the widget that the
      // layout belongs to.
      auto* tall = new QWidget;
      tall->setFixedHeight(480);
      panel->addWidget(tall);
    };
    ComposerRequest request = ComposerRequest::newPost(std::nullopt);
    request.text = "Out of sight";
    open(request, std::move(options));
    view->resize(size);
    settle();
    click("composer-later");
    auto* date = find<PublishTimeEdit>("composer-date");
    date->setFocus();
    date->setSelectedSection(QDateTimeEdit::HourSection);
    QTest::keyClicks(date, QStringLiteral("13"));
    QTest::keyClick(date, Qt::Key_Return);
    ASSERT_EQ(view->state().error, std::string(Composer::kPastTimeMessage));
    // The message line is new in the layout, so its position and the scroll range are final only
    // once the layout has come to rest.
    settle();

    QWidget* line = find("composer-error");
    ASSERT_NE(line, nullptr);
    QScrollArea* scroll = find<PinnedFooterScroll>("composer-editor")->scrollArea();
    // Guards the test itself: if the content fitted without scrolling, the checks below would hold
    // even if the line were never scrolled to.
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);  // it had to scroll
    // Mapped to the viewport and not to the scrolled content, so the rectangle says where the line
    // is seen. A line cut off at either edge fails the containment check.
    const QRect shown(line->mapTo(scroll->viewport(), QPoint(0, 0)), line->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
        << shown.y() << "+" << shown.height() << " in " << scroll->viewport()->height();
    // Above the footer, on screen.
    QWidget* footer = find("composer-footer");
    // Both edges are in the window's coordinates: the bottom of the line may touch the top of the
    // footer but not go below it.
    EXPECT_LE(line->mapTo(view.get(), QPoint(0, line->height())).y(),
              footer->mapTo(view.get(), QPoint(0, 0)).y());
  }
}

TEST_F(ComposerViewTest, ARateRefusalShowsTheNoticeInPlaceOfAnError) {
  build();
  // Ten posts in the last hours against a cap of ten a day: a new one is refused.
  const Account facebook = stored(Network::facebook, "maker", [](Account& a) {
    a.rateCaps = RateCaps{10, 100, 0};
  });
  std::vector<RateEvent> writes;
  for (int i = 0; i < 10; ++i)
    writes.push_back({RateEventKind::write, SystemClock().now() - 2h + i * 10min});
  model->runtime()->service()->recordRateEvents(facebook.id, writes);

  open(ComposerRequest::newPost(std::nullopt));
  type(QStringLiteral("One too many"));
  click("composer-save");

  // For a new post there is no separate edit to keep, so a refusal stores nothing, unlike the
  // refused move of an existing post.
  EXPECT_FALSE(postWithText("One too many"));
  EXPECT_TRUE(view->isVisible());
  // The flag has to be taken back on a refusal too, or the window would stay locked as if the save
  // were still running.
  EXPECT_FALSE(view->state().saving);
  EXPECT_FALSE(view->state().error);
  EXPECT_EQ(find("composer-error"), nullptr);
  ASSERT_TRUE(view->state().rateCheck);
  EXPECT_EQ(view->state().rateCheck->level, RateCheckLevel::blocked);
  // Being refused must not count as consent to the risk; that takes a click on "Post Anyway".
  EXPECT_FALSE(view->state().allowRateRisk);
  ASSERT_NE(find("rate-notice"), nullptr);
  EXPECT_TRUE(find<QPushButton>("composer-save")->isEnabled());

  // "Post Anyway" hides the notice, and the save goes through.
  click("rate-anyway");
  EXPECT_TRUE(view->state().allowRateRisk);
  // The click changes the derived state, not the verdict: the notice goes because the risk has
  // been accepted, without a new check having to run.
  EXPECT_FALSE(view->derived().rateNotice);
  click("composer-save");
  EXPECT_TRUE(postWithText("One too many"));
}

TEST_F(ComposerViewTest, AnotherRefusalShowsTheCoresMessageUnderTheEditor) {
  build();
  stored(Network::x, "maker");
  open(ComposerRequest::newPost(std::nullopt));
  auto* box = find<QPlainTextEdit>("composer-text");
  // One character over the limit of 5000, set in one go instead of 5001 key events.
  box->setPlainText(QString(5001, QLatin1Char('a')));
  click("composer-save");

  EXPECT_TRUE(view->isVisible());
  EXPECT_FALSE(view->state().saving);
  ASSERT_TRUE(view->state().error);
  EXPECT_NE(view->state().error->find("5000"), std::string::npos) << *view->state().error;
  QWidget* line = find("composer-error");
  ASSERT_NE(line, nullptr);
  auto* label = line->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), *view->state().error);
  // The message is shown as plain text so that anything in it that looks like markup is displayed
  // as written and not interpreted by the label.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(ComposerViewTest, A100KbTextKeepsTheBudgetsInTheColumnAndTheRefusalNamesItsLimit) {
  build();
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  // With more than one account none is chosen by default, so each id is put into the request to
  // get a budget item for all ten networks.
  for (const Network network :
       {Network::bluesky, Network::devto, Network::discord, Network::facebook, Network::instagram,
        Network::nostr, Network::threads, Network::tiktok, Network::x, Network::youtube})
    request.accountIds.insert(stored(network, "maker").id);
  open(request);
  view->resize(PostWindowSize::minimum);
  QString pasted;
  while (pasted.size() < 100'000) pasted += QStringLiteral("Launch day is here. ");
  // The phrase has 20 characters, so 5000 repetitions make exactly 100,000. The counters beside
  // the budgets get their widest numbers that way, at the window's smallest size.
  find<QPlainTextEdit>("composer-text")->setPlainText(pasted);
  settle();

  // Every budget item whole inside the column; the column as wide as its
  // view, which scrolls only down.
  auto* budgets = view->budgets();
  ASSERT_EQ(budgets->items().size(), 10u);
  QScrollArea* scroll = find<PinnedFooterScroll>("composer-editor")->scrollArea();
  // If one budget item forced the column wider than its view, the right-hand part would be cut
  // off, because the editor scrolls only vertically.
  EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
  const QRect column(budgets->parentWidget()->mapTo(scroll->viewport(), QPoint(0, 0)),
                     budgets->parentWidget()->size());
  for (BudgetItem* item : budgets->items()) {
    const QRect shown(item->mapTo(scroll->viewport(), QPoint(0, 0)), item->size());
    EXPECT_TRUE(column.contains(shown)) << item->accessibleName().toStdString();
    // Being inside the column is not enough, as a layout can also squeeze an item. Staying at or
    // above the hinted width keeps its text whole.
    EXPECT_GE(item->width(), item->sizeHint().width()) << item->accessibleName().toStdString();
    EXPECT_GE(shown.left(), 0) << item->accessibleName().toStdString();
    EXPECT_LE(shown.right(), scroll->viewport()->width()) << item->accessibleName().toStdString();
  }

  // The refusal says what the limit it names is the limit of.
  click("composer-save");
  EXPECT_EQ(view->state().error,
            "Text is longer than 5000 characters. " + std::string(Composer::kPostTextLimitNote));
  // A text over a network's budget but within the post's limit saves.
  find<QPlainTextEdit>("composer-text")->setPlainText(QString(4000, QLatin1Char('a')));
  click("composer-save");
  EXPECT_FALSE(view->state().error) << *view->state().error;
}

TEST_F(ComposerViewTest, ThePlaceholderIsDrawnAtTheTertiaryLevel) {
  build();
  open(ComposerRequest::newPost(std::nullopt));
  settle();
  auto* box = find<QPlainTextEdit>("composer-text");
  // The placeholder is drawn only while the box is empty; with text in it the pixels below would
  // measure something else.
  ASSERT_TRUE(box->toPlainText().isEmpty());
  box->clearFocus();  // no cursor over the placeholder
  const QColor tertiary = DS::Text::tertiary(box->palette());
  EXPECT_EQ(box->palette().color(QPalette::PlaceholderText), tertiary);
  // As drawn: the placeholder's darkest pixel is the tertiary colour over the
  // box's background, lighter than the secondary colour would give.
  const QImage shot = box->parentWidget()->grab().toImage();
  // The placeholder's line.
  const QRect area(box->mapTo(box->parentWidget(), QPoint(0, 0)),
                   QSize(box->width(), box->fontMetrics().lineSpacing() * 2));
  // The gray scale runs from 0 for black to 255 for white. Antialiased edges of the letters mix
  // with the background and come out lighter, so the minimum finds the pixels that carry the full
  // text colour. This relies on dark text over a light box.
  int darkest = 255;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      darkest = std::min(darkest, qGray(shot.pixel(x, y)));
  // Taken near the right end of the second line, beyond the short placeholder, so the sample is
  // plain background.
  const QColor background = shot.pixelColor(area.right() - 2, area.bottom() - 2);
  // The text colours are translucent, so the expected gray is blended first. Black at an alpha of
  // 0.5 over white, for example, gives 0.5 * 0 + 0.5 * 255 = 127.5, rounded to 128.
  auto over = [&](const QColor& c) {
    return qRound(c.alphaF() * qGray(c.rgb()) + (1 - c.alphaF()) * qGray(background.rgb()));
  };
  EXPECT_NEAR(darkest, over(tertiary), 6)
      << "secondary would be " << over(DS::Text::secondary(box->palette()));
}

TEST_F(ComposerViewTest, ThePopoverOfARefusedTimeLeavesTheErrorLineInSight) {
  build();
  stored(Network::x, "maker");
  const QDateTime quarterPast(QDate(QDate::currentDate().year() + 3, 6, 12), QTime(14, 15));
  ComposerView::Options options;
  options.clock =
      std::make_shared<ManualClock>(Timestamp::fromMillis(quarterPast.toMSecsSinceEpoch()));
  // A tall options panel: the error line is scrolled to just above the footer.
  options.extend = [](ComposerView&, QVBoxLayout* panel, QVBoxLayout*) {
    auto* tall = new QWidget;
    tall->setFixedHeight(480);
    panel->addWidget(tall);
  };
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  request.text = "Too early";
  request.accountIds = {model->accounts().front().id};
  open(request, std::move(options));
  view->resize(PostWindowSize::ideal);
  settle();
  click("composer-later");
  auto* date = find<PublishTimeEdit>("composer-date");
  date->setFocus();
  date->setSelectedSection(QDateTimeEdit::HourSection);
  QTest::keyClicks(date, QStringLiteral("13"));
  QTest::keyClick(date, Qt::Key_Return);
  ASSERT_EQ(view->state().error, std::string(Composer::kPastTimeMessage));
  settle();

  click("composer-consequence-info");
  auto* popover = view->findChild<QWidget*>("composer-consequence-popover");
  ASSERT_NE(popover, nullptr);
  ASSERT_TRUE(popover->isVisible());
  QWidget* line = find("composer-error");
  ASSERT_NE(line, nullptr);
  // The popover is a window of its own, whose frame geometry is in screen coordinates, so the
  // error line is mapped to the screen before the two are compared.
  const QRect error(line->mapToGlobal(QPoint(0, 0)), line->size());
  EXPECT_FALSE(popover->frameGeometry().intersects(error))
      << "popover " << popover->frameGeometry().y() << "+" << popover->height() << ", error "
      << error.y() << "+" << error.height();
  popover->close();
}

TEST_F(ComposerViewTest, AnApprovalThatHoldsOneAccountSaysTheOthersGoOut) {
  build();
  startEngine();
  stored(Network::x, "maker");
  stored(Network::instagram, "maker");  // Instagram needs media: held
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  // Two accounts mean no default choice, so both are named in the request.
  for (const Account& account : model->accounts()) request.accountIds.insert(account.id);
  open(request);
  type(QStringLiteral("Two networks"));
  EXPECT_EQ(find<QPushButton>("composer-primary")->text(), "Publish Now");
  click("composer-primary");

  // The window stays while the approval runs on the model.
  EXPECT_TRUE(view->state().saving);
  // The approval finishes on the model through the main loop, so the test has to keep that loop
  // running until the window hides itself.
  ASSERT_TRUE(harness.main->runUntil([&] { return !view->isVisible(); }));
  ASSERT_TRUE(model->toast());
  EXPECT_EQ(model->toast()->message, "1 account needs a fix first; the others go out");
  // Flagged as an error although one account does go out, because the held one needs the user to
  // act.
  EXPECT_TRUE(model->toast()->isError);
}

TEST_F(ComposerViewTest, ARefusedApprovalLeavesTheDraftAndSaysWhy) {
  // An engine whose X developer app bills per post: the approval stops until
  // the user confirms the price.
  Json adapters = Json::array();
  for (const char* network : {"x", "instagram"}) {
    Json caps = Json::array();
    for (const char* method : {"in_page", "web_ui", "official_api"}) {
      // The declared and the implemented operations are the same list, so the price, not a missing
      // operation, is what stops the approval.
      Json ops = Json::array({"publish", "delete"});
      caps.push_back(Json{{"method", method},
                          {"stability", "experimental"},
                          {"operations", ops},
                          {"implemented", ops}});
    }
    Json adapter{{"network", network},
                 {"stability", "experimental"},
                 {"signInUrl", "https://example.com"},
                 {"capabilities", caps}};
    adapter["api"] = Json{{"scopes", Json::array()},
                          {"loopbackRedirect", true},
                          {"secretRequired", false},
                          {"price", Json{{"usdPerPost", 0.01},
                                         {"usdPerPostWithLink", 0.2},
                                         {"source", "test"},
                                         {"checkedOn", "2026-01-01"}}}};
    adapters.push_back(adapter);
  }
  // Takes the place of the engine's answer to `engine.configure`. The variable is set before the
  // model is built and the engine started, so that it is there when the engine reads it.
  const Json configure{
      {"adaptersVersion", "test-1"}, {"adaptersSource", "builtin"}, {"adapters", adapters}};
  ::setenv(
      "LW_ENGINE_SCRIPT",
      JSONCoding::dump(Json{{"methods", Json{{"engine.configure", Json{{"result", configure}}}}}})
          .c_str(),
      1);
  build();
  startEngine();
  stored(Network::x, "maker", [](Account& a) {
    // The price belongs to the official API, so the account needs its API settings present and
    // enabled before a post on it counts as billed.
    a.api = AccountApi{};
    a.api->enabled = true;
  });
  open(ComposerRequest::newPost(std::nullopt));
  type(QStringLiteral("Billed"));
  // The cost is already announced in the footer before anything is pressed.
  EXPECT_NE(find<QLabel>("composer-consequence")->text().indexOf("billed by your developer app"),
            -1);
  click("composer-primary");
  // The window closes even though the approval was refused: the post itself is saved, and the
  // toast carries the reason.
  ASSERT_TRUE(harness.main->runUntil([&] { return !view->isVisible(); }));
  ASSERT_TRUE(model->toast());
  EXPECT_TRUE(model->toast()->isError);
  EXPECT_EQ(model->toast()->message,
            "Saved as a draft. X bills your developer account $0.010 a post ($0.20 with a link). "
            "Confirm the price in Settings > Accounts > @maker before the first post.");
  const auto post = postWithText("Billed");
  ASSERT_TRUE(post);
  // Saving and approving are separate steps, so a refusal in the second leaves the result of the
  // first as a draft.
  EXPECT_EQ(post->status, PostStatus::draft);
}

TEST_F(ComposerViewTest, TheLiveRateCheckWaitsForItsInputsAndNotForTyping) {
  build();
  const Account facebook = stored(Network::facebook, "maker", [](Account& a) {
    a.rateCaps = RateCaps{10, 100, 0};
  });
  stored(Network::x, "maker");
  std::vector<RateEvent> writes;
  // Nine writes against a cap of ten leave room for exactly one more. That gives a warning, where
  // the ten writes of the refusal tests give a block.
  for (int i = 0; i < 9; ++i)
    writes.push_back({RateEventKind::write, SystemClock().now() - 2h + i * 10min});
  model->runtime()->service()->recordRateEvents(facebook.id, writes);

  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  request.accountIds = {facebook.id};
  open(request);
  // The first check waits 0.4 s after the window appears.
  EXPECT_TRUE(view->rateTimer()->isActive());
  EXPECT_EQ(view->rateTimer()->interval(), 400);
  EXPECT_FALSE(view->state().rateCheck);
  // The timer is stopped and its work called directly, so the test neither waits 0.4 s nor risks a
  // second check in between.
  view->rateTimer()->stop();
  view->refreshRateCheck();
  ASSERT_TRUE(view->state().rateCheck);
  EXPECT_EQ(view->state().rateCheck->level, RateCheckLevel::warn);
  EXPECT_NE(find("rate-notice"), nullptr);
  EXPECT_EQ(find("rate-anyway"), nullptr);  // only a limit that will be hit offers it

  type(QStringLiteral("Typing starts no check"));
  // The text is not among the inputs of the check. If typing restarted the timer, the check would
  // be put off for as long as the user kept writing.
  EXPECT_FALSE(view->rateTimer()->isActive());

  // Choosing no account clears the verdict at the next check.
  find<AccountChip>("composer-account-facebook-maker")->click();
  EXPECT_TRUE(view->rateTimer()->isActive());
  view->rateTimer()->stop();
  view->refreshRateCheck();
  // With no account there is nothing to judge, so the old verdict has to be removed; otherwise its
  // warning would stay for an account no longer chosen.
  EXPECT_FALSE(view->state().rateCheck);
  EXPECT_FALSE(view->derived().rateNotice);

  // Closing during the pause makes no check.
  find<AccountChip>("composer-account-x-maker")->click();
  EXPECT_TRUE(view->rateTimer()->isActive());
  view->reject();
  // A timer left running would start a check for a window that has already been closed.
  EXPECT_FALSE(view->rateTimer()->isActive());
}

TEST_F(ComposerViewTest, ChipsReadAsTheirAccountsAndFlipTheSelection) {
  build();
  stored(Network::threads, "maker", [](Account& a) { a.status = AccountStatus::needsYou; });
  stored(Network::x, "maker");
  open(ComposerRequest::newPost(std::nullopt));
  ASSERT_EQ(view->chips().size(), 2u);
  EXPECT_TRUE(view->state().accountIds.empty());  // two accounts: none chosen

  AccountChip* chip = find<AccountChip>("composer-account-threads-maker");
  ASSERT_NE(chip, nullptr);
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(chip);
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->role(), QAccessible::Button);
  EXPECT_EQ(access->text(QAccessible::Name), "@maker on Threads");
  EXPECT_EQ(access->text(QAccessible::Value), "Not selected");
  EXPECT_EQ(access->text(QAccessible::Description),
            "Threads \u00b7 Needs you \u00b7 publishing here is coming soon");
  EXPECT_FALSE(access->state().checked);

  // Pressed through the accessibility interface, as a screen reader would do it, so the name, the
  // value and the action are shown to work together.
  access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(access->text(QAccessible::Value), "Selected");
  EXPECT_TRUE(access->state().checked);
  EXPECT_EQ(view->state().accountIds, std::set<std::string>{chip->account().id});
  // An account that cannot publish yet: Save only.
  type(QStringLiteral("Hi"));
  // Threads cannot publish yet, so the two buttons part ways: a draft can be kept, but the primary
  // button is off and gives its reason in its accessible description.
  EXPECT_TRUE(find<QPushButton>("composer-save")->isEnabled());
  EXPECT_FALSE(find<QPushButton>("composer-primary")->isEnabled());
  EXPECT_EQ(find<QPushButton>("composer-primary")->accessibleDescription(),
            "Publishing to one of these networks is coming soon. Save it as a draft for now.");

  chip->click();
  EXPECT_TRUE(view->state().accountIds.empty());
  // The text "Hi" is still there, so this message is about the missing account alone.
  EXPECT_EQ(find<QLabel>("composer-consequence")->text(), "Choose at least one account.");
}

TEST_F(ComposerViewTest, WithoutAccountsItOffersToConnectOne) {
  build();
  int opened = 0;
  ComposerView::Options options;
  // A counter stands in for the settings window, so the test sees the request to open it without a
  // second window appearing.
  options.openSettings = [&] { ++opened; };
  view = std::make_unique<ComposerView>(*model, ComposerRequest::newPost(std::nullopt), options);
  view->show();
  EXPECT_TRUE(view->chips().empty());
  click("composer-connect-account");
  EXPECT_EQ(opened, 1);
}

TEST_F(ComposerViewTest, AWindowShownAgainKeepsWhatWasTyped) {
  build();
  stored(Network::x, "maker");
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  request.text = "From the request";
  open(request);
  find<QPlainTextEdit>("composer-text")->setPlainText(QStringLiteral("Typed"));
  // Hiding and showing sends a second show event. Set-up that belongs to the first one, such as
  // filling the box from the request, must not run again and overwrite what was typed.
  view->hide();
  view->show();
  EXPECT_EQ(view->state().text, "Typed");
  EXPECT_EQ(find<QPlainTextEdit>("composer-text")->toPlainText(), "Typed");
}

TEST_F(ComposerViewTest, WithoutARuntimeTheButtonsDoNothing) {
  // An ordinary file stands where a parent folder is needed. The data folder below it cannot be
  // created, which keeps the runtime from starting.
  std::ofstream(harness.root() / "not-a-folder") << "x";
  harness.environment["LW_DATA_DIR"] = (harness.root() / "not-a-folder" / "data").string();
  // Built here and not through build(), which expects a runtime and would fail the test.
  model = std::make_unique<AppModel>(harness.setup());
  ASSERT_FALSE(model->runtime());
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  request.text = "Hi";
  // The id belongs to no stored account. Together with the text it gives the request what a save
  // asks for, so the button is enabled and the click really reaches save().
  request.accountIds = {"acc_gone"};
  open(request);
  click("composer-save");
  // Without a runtime save() has to return before it marks the state as saving, since nothing
  // would ever clear the flag again.
  EXPECT_FALSE(view->state().saving);
  EXPECT_TRUE(view->isVisible());
  EXPECT_FALSE(model->toast());
}

}  // namespace
}  // namespace larkwell
