/*
 * Drives a real FeedbackWindow against the service and model of a ViewWorld and reads the outcome
 * from the window's draft, its named child widgets, the model and the service. Reports and
 * requests reach the window through the model and are taken in when it is shown or asked for, so
 * the order of filing, typing and showing decides what a test sees. Sends and previews finish on
 * worker threads, so those tests poll with waitFor instead of checking straight after the action.
 */
#include "app/feedback/feedback_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "app/settings/settings_test_support.h"
#include "app/ui/tokens.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using testing::ViewWorld;

class FeedbackWindowTest : public ::testing::Test {
 protected:
  // Settling after show() matters: the window takes a waiting report or a request when it is
  // shown, so the draft is read only once that has run.
  std::unique_ptr<FeedbackWindow> window(FeedbackWindow::Options options = {}) {
    auto w = std::make_unique<FeedbackWindow>(*world.context, std::move(options));
    w->show();
    world.settle();
    return w;
  }
  // A report the agent filed while the user asked to review them first.
  FeedbackDraft waitingReport(const std::string& message) {
    // The switch has to be on before the agent sends, because the awaitingUser outcome checked
    // below depends on it. The service's queue is then copied into the model by hand, as the
    // window reads waiting reports from there.
    PreferencesUpdateParams ask;
    ask.askBeforeFeedback = true;
    world.service().preferencesUpdate(ask, Actor::user);
    SendFeedbackParams params;
    params.message = message;
    const FeedbackResult result = world.service().sendFeedback(params, Actor::agent);
    EXPECT_EQ(result.outcome, FeedbackOutcome::awaitingUser) << result.message;
    world.model->setFeedbackQueue(world.service().feedbackQueue());
    return world.model->feedbackQueue().awaitingUser.back();
  }
  // The stream only creates the file, since resize_file needs an existing one. Setting the length
  // avoids writing megabytes of content for the size checks.
  fs::path file(const std::string& name, int64_t size) {
    const fs::path path = world.harness.home() / "Files" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path).close();
    fs::resize_file(path, static_cast<uintmax_t>(size));
    return path;
  }
  std::optional<std::string> toast() const {
    if (!world.model->toast()) return std::nullopt;
    return world.model->toast()->message;
  }

  // Windows keep a reference to this world's context. They are locals of the test bodies, so they
  // are destroyed before the fixture and its world.
  ViewWorld world;
};

TEST_F(FeedbackWindowTest, AWaitingReportLoadsIntoAnEmptyFormAndLeavesATypedOneAlone) {
  const FeedbackDraft report = waitingReport("The sign-in window never opened.");
  {
    auto w = window();
    EXPECT_EQ(w->draft().id, report.id);
    EXPECT_EQ(w->draft().origin, FeedbackOrigin::agent);
    EXPECT_EQ(w->messageEdit()->toPlainText(), "The sign-in window never opened.");
  }
  // Built without the window() helper, because the text must be typed before the first show. Shown
  // empty, the form would load the waiting report as the block above did.
  auto w = std::make_unique<FeedbackWindow>(*world.context, FeedbackWindow::Options{});
  w->messageEdit()->setPlainText("My own words");
  w->show();
  // A request without a draft only asks for the window, so it must not replace the typed words
  // either.
  world.model->requestFeedbackWindow(std::nullopt);
  world.settle();
  EXPECT_EQ(w->draft().message, "My own words");
  EXPECT_NE(w->draft().id, report.id);

  // Discarding another report leaves the form; discarding the loaded one resets it.
  w->load(report);
  // An explicit load replaces typed text, unlike the automatic takeover above.
  EXPECT_EQ(w->draft().id, report.id);
  w->discard(report.id);
  EXPECT_TRUE(world.model->feedbackQueue().awaitingUser.empty());
  EXPECT_NE(w->draft().id, report.id);
  EXPECT_TRUE(w->draft().message.empty());
}

TEST_F(FeedbackWindowTest, ARequestReplacesATypedMessageAndClearsTheResult) {
  auto w = window();
  w->messageEdit()->setPlainText("typed");
  FeedbackDraft request = FeedbackDraft{};
  request.id = "fbk_00000000000000000001";
  request.message = "X target failed";
  request.relatedAccountId = "acc_1";
  world.model->requestFeedbackWindow(request);
  world.settle();
  // Compares the whole draft, so the id and the related account must survive too, not just the
  // text the form displays.
  EXPECT_EQ(w->draft(), request);
  // Taking the request also removes it from the model; left there, it could be taken again and
  // overwrite later typing.
  EXPECT_FALSE(world.model->feedbackRequest());
  EXPECT_EQ(w->messageEdit()->toPlainText(), "X target failed");
}

TEST_F(FeedbackWindowTest, AMessageKeepsEveryCharacterAsLoadedAndAsTyped) {
  auto w = window();
  FeedbackDraft request = FeedbackDraft{};
  request.id = "fbk_00000000000000000002";
  // QPlainTextEdit::toPlainText() turns no-break spaces into plain ones and line and paragraph
  // separators into newlines. A draft read back that way would lose these characters, so the
  // loaded text has to be kept apart from what the widget returns.
  request.message = "Sign\u00a0in\r\nfailed\u2028twice\u2029 \U0001F468\u200D\U0001F469 \u200F";
  world.model->requestFeedbackWindow(request);
  world.settle();
  EXPECT_EQ(w->draft().message, request.message);
  w->messageEdit()->moveCursor(QTextCursor::End);
  // A real keystroke goes through the edit path. One added character must leave the special ones
  // before it untouched, so the edit cannot simply store the widget's plain text.
  QTest::keyClicks(w->messageEdit(), QStringLiteral("!"));
  EXPECT_EQ(w->draft().message, request.message + "!");
}

TEST_F(FeedbackWindowTest, EveryPlaceholderIsAtTheTertiaryLevel) {
  auto w = window();
  const QPalette palette = w->messageEdit()->palette();
  EXPECT_EQ(palette.color(QPalette::PlaceholderText), DS::Text::tertiary(palette));
  EXPECT_NE(palette.color(QPalette::PlaceholderText), DS::Text::secondary(palette));
  // And every one-line field's, the email's among them.
  int fields = 0;
  for (QLineEdit* field : w->findChildren<QLineEdit*>()) {
    if (field->placeholderText().isEmpty()) continue;
    SCOPED_TRACE(field->placeholderText().toStdString());
    ++fields;
    const QPalette own = field->palette();
    EXPECT_EQ(own.color(QPalette::PlaceholderText), DS::Text::tertiary(own));
  }
  // Guards the loop: with no placeholder field found it would check nothing and still pass.
  EXPECT_GE(fields, 1);
}

TEST_F(FeedbackWindowTest, FilesAreAttachedUpToTheLimitWithTheirFolder) {
  QStringList picked;
  FeedbackWindow::Options options;
  // Captures the list by reference, so the paths filled in after the window exists are what the
  // click returns.
  options.pickFiles = [&](QWidget*) { return picked; };
  auto w = window(std::move(options));
  // The limit is 10 * 1024 * 1024 = 10,485,760 bytes and is inclusive: ok.png sits exactly on it
  // and is attached, big.mov is one byte over and is refused with a toast. The missing file is
  // attached too, with size 0.
  picked = {QString::fromStdString(file("big.mov", 10'485'761).string()),
            QString::fromStdString(file("ok.png", 10'485'760).string()),
            QString::fromStdString((world.harness.home() / "missing.txt").string())};
  w->findChild<QPushButton*>("button.addFile")->click();
  world.settle();
  EXPECT_EQ(toast(), "big.mov is larger than 10 MB.");
  ASSERT_EQ(w->draft().files.size(), 2u);
  EXPECT_EQ(w->draft().files[0].name, "ok.png");
  EXPECT_EQ(w->draft().files[0].mime, "image/png");
  EXPECT_EQ(w->draft().files[0].bytes, 10'485'760);
  EXPECT_EQ(w->draft().files[1].bytes, 0);  // a size that cannot be read
  QStringList folders;
  for (QLabel* l : w->findChildren<QLabel*>("file.folder")) {
    if (l->isVisibleTo(w.get())) folders << l->text();
  }
  EXPECT_EQ(folders, (QStringList{"~/Files", "~"}));
  // Name and size stand apart.
  const auto names = w->findChildren<QLabel*>("file.name");
  const auto sizes = w->findChildren<QLabel*>("file.size");
  ASSERT_EQ(names.size(), 2);
  ASSERT_EQ(sizes.size(), 2);
  for (int i = 0; i < 2; ++i) {
    // QRect::right() is left + width - 1, the last column inside. A name covering columns 0 to 99
    // and a size starting at 105 give 105 - 99 = 6, which is five free columns.
    const QRect name(names[i]->mapTo(w.get(), QPoint()), names[i]->size());
    const QRect size(sizes[i]->mapTo(w.get(), QPoint()), sizes[i]->size());
    EXPECT_GE(size.left() - name.right(), 6) << names[i]->text().toStdString();
  }
}

TEST_F(FeedbackWindowTest, ASendWithAFifoAttachedEndsWithTheCoresRefusal) {
  auto w = window();
  const fs::path fifo = world.harness.home() / "pipe";
  fs::create_directories(fifo.parent_path());
  // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
  // here does. A core that opened it like a plain file would leave the send hanging until waitFor
  // gives up.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  w->add({QString::fromStdString(fifo.string())});
  ASSERT_EQ(w->draft().files.size(), 1u);
  EXPECT_EQ(w->draft().files[0].bytes, 0);
  w->messageEdit()->setPlainText("Crash on launch");
  ASSERT_TRUE(w->sendButton()->isEnabled());
  const FeedbackDraft before = w->draft();
  w->sendButton()->click();
  // The result is handed back on the main thread, which is still busy here, so the sending state
  // can be checked before waitFor lets events run.
  EXPECT_TRUE(w->sending());
  EXPECT_FALSE(w->sendButton()->isEnabled());
  ASSERT_TRUE(world.waitFor([&] { return !w->sending(); }));
  // The core refuses to read it; the report stays in the form for another try.
  ASSERT_TRUE(w->result());
  EXPECT_EQ(w->result()->outcome, FeedbackOutcome::cancelled);
  EXPECT_EQ(w->result()->message, "pipe can no longer be read.");
  // A refused send must not reset the form: id, text and attachment all stay equal to the copy
  // taken before the click.
  EXPECT_EQ(w->draft(), before);
  EXPECT_TRUE(w->findChild<QWidget*>("glyph.info"));
  EXPECT_TRUE(w->sendButton()->isEnabled());
}

TEST_F(FeedbackWindowTest, SendIsOffForBlankMessagesAndTheReviewSwitchWritesOneField) {
  auto w = window();
  w->messageEdit()->setPlainText(" \n\t ");
  EXPECT_FALSE(w->sendButton()->isEnabled());
  auto* email = w->findChild<QLineEdit*>("field.email");
  email->setText("a@b.c");
  // QLineEdit::setText() emits textChanged but not textEdited, which is for the user's own edits,
  // so the signal is emitted by hand.
  Q_EMIT email->textEdited("a@b.c");
  EXPECT_EQ(w->draft().contactEmail, "a@b.c");
  email->clear();
  Q_EMIT email->textEdited("");
  // Clearing the field stores no address at all, not an empty string.
  EXPECT_FALSE(w->draft().contactEmail);

  // Flips one field in a full copy of the preferences. Equality with both the service and the
  // model then shows that the switch wrote nothing else and that the model followed.
  AppPreferences expected = world.service().preferencesGet();
  expected.askBeforeFeedback = !expected.askBeforeFeedback;
  w->findChild<QCheckBox*>("toggle.review")->click();
  EXPECT_EQ(world.service().preferencesGet(), expected);
  EXPECT_EQ(world.model->preferences(), expected);
}

TEST_F(FeedbackWindowTest, ThePreviewShowsTheUploadOfTheLatestDraft) {
  auto w = window();
  w->messageEdit()->setPlainText("Preview me");
  w->setPreviewShown(true);
  ASSERT_TRUE(world.waitFor([&] {
    return w->preview() && w->preview()->payloadJson.find("Preview me") != std::string::npos;
  }));
  w->messageEdit()->setPlainText("Preview me again");
  // "Preview me" is also the start of the new text, so the wait looks for the longer string; the
  // shorter one would match the old preview. The first wait has already proved that a preview
  // exists, hence no null check.
  ASSERT_TRUE(world.waitFor(
      [&] { return w->preview()->payloadJson.find("Preview me again") != std::string::npos; }));
  // The diagnostics read as the document they are, not as one escaped string.
  const QString shown = w->findChild<QPlainTextEdit*>("preview.payload")->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("\"diagnostics\": {")));
  EXPECT_TRUE(shown.contains(QStringLiteral("Preview me again")));
  w->setPreviewShown(false);
  EXPECT_TRUE(w->preview());  // hiding keeps it
}

TEST_F(FeedbackWindowTest, EveryControlHasAnAccessibleName) {
  // The waiting report and the attached file make the window build its optional rows, so their
  // controls are checked as well.
  waitingReport("Waiting one");
  auto w = window();
  w->add({QString::fromStdString(file("log.txt", 10).string())});
  world.settle();
  EXPECT_EQ(testing::unnamedAccessibleItems(*w), QStringList());
}

}  // namespace
}  // namespace larkwell
