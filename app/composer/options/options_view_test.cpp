/*
 * Tests the settings editor at two levels. OptionsEditorTest opens one TargetSettingsEditor whose
 * bindings lead to a plain Holder, drives its controls and checks what the holder then contains.
 * ComposerOptionsTest puts the editors in a ComposerView with a real runtime and database, and in
 * the creator-information tests a scripted engine answers the reads. Controls are found by
 * accessible or object name and looked up again after a change that may have rebuilt them. In the
 * second group results arrive through the event loop, so those tests wait for the state to change
 * before checking it.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/composer/composer_test_support.h"
#include "app/composer/options/composer_options.h"
#include "app/composer/options/target_settings_editor.h"
#include "app/model/model_test_support.h"
#include "core/foundation/ids.h"
#include "core/foundation/json.h"
#include "core/rules/tiktok_post_rules.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"

namespace larkwell {
namespace {

using testing::composerAccount;
using testing::ModelHarness;

// The tests need only an identifier, a kind and a name; the file name appears in the alt text
// labels.
MediaItem media(std::string id, MediaKind kind, std::string filename) {
  MediaItem item;
  item.id = std::move(id);
  item.kind = kind;
  item.filename = std::move(filename);
  return item;
}

// What a holder keeps for one account, with the bindings an editor gets.
struct Holder {
  TargetOptions options;
  std::vector<std::string> comments;
  std::optional<TikTokSheet> sheet;
  int retries = 0;

  // The bindings capture this, so the holder must stay at its address while an editor uses it;
  // assigning a new value to it is fine. The TikTok binding is made only if a sheet is set at this
  // moment, but it reads the current sheet on each call, so a test can replace the sheet and
  // refresh.
  TargetSettingsEditor::Inputs inputs(Account account, std::vector<std::string> mediaIds) {
    TargetSettingsEditor::Inputs in;
    in.account = std::move(account);
    in.options = {[this] { return options; }, [this](TargetOptions o) { options = std::move(o); }};
    in.comments = {[this] { return comments; },
                   [this](std::vector<std::string> c) { comments = std::move(c); }};
    in.mediaIds = std::move(mediaIds);
    if (sheet)
      in.tiktok = Binding<TikTokSheet>{[this] { return *sheet; },
                                       [this](TikTokSheet s) { sheet = std::move(s); }};
    in.onRetryTikTok = [this] { ++retries; };
    return in;
  }
};

// Holds one editor at a time for the account "acc". The media set here is the library that tests
// refer to by identifier: p1, v1 and p2 go into posts, while lib is an image no post uses.
class OptionsEditorTest : public ::testing::Test {
 protected:
  OptionsEditorTest() {
    model = std::make_unique<AppModel>(harness.setup());
    model->setMedia({media("p1", MediaKind::image, "one.jpg"),
                     media("v1", MediaKind::video, "clip.mp4"),
                     media("p2", MediaKind::image, "three.jpg"),
                     media("lib", MediaKind::image, "library.png")});
  }
  ~OptionsEditorTest() override {
    // The editor refers to the model and must go before it.
    editor.reset();
    model.reset();
  }
  // Replaces the previous editor. It is expanded and shown because the lookups below skip controls
  // that are hidden within the editor.
  TargetSettingsEditor& open(Network network, std::vector<std::string> mediaIds = {}) {
    editor = std::make_unique<TargetSettingsEditor>(
        *model, holder.inputs(composerAccount("acc", network, "maker"), std::move(mediaIds)));
    editor->setExpanded(true);
    editor->resize(520, 900);
    editor->show();
    return *editor;
  }
  // Controls on show: a change that rebuilds the fields leaves the old ones,
  // hidden, until the event loop deletes them.
  template <class T = QWidget>
  T* named(const QString& accessibleName) {
    // Visibility is judged relative to the editor, so the result does not depend on the window
    // itself being on screen. The first match wins, and null means that no such control is on
    // show, which several tests check for.
    for (T* widget : editor->findChildren<T*>())
      if (widget->accessibleName() == accessibleName && widget->isVisibleTo(editor.get()))
        return widget;
    return nullptr;
  }
  template <class T = QWidget>
  T* find(const char* objectName) {
    // The same lookup by object name, which does not change with a label's wording or numbering.
    for (T* widget : editor->findChildren<T*>(QString::fromUtf8(objectName)))
      if (widget->isVisibleTo(editor.get())) return widget;
    return nullptr;
  }
  // Selects the old text first, so the keys replace it instead of adding to it.
  void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  // Setting the index from code does not emit activated(), the signal of a user's choice, so it is
  // emitted by hand. A missing label fails the test before the index is used.
  void choose(QComboBox* combo, const QString& label) {
    const int index = combo->findText(label);
    ASSERT_GE(index, 0) << label.toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
  }
  QStringList items(QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
  }

  // Members are destroyed from last to first, so the harness outlives the model and the holder
  // outlives the editor whose bindings point into it.
  ModelHarness harness;
  std::unique_ptr<AppModel> model;
  Holder holder;
  std::unique_ptr<TargetSettingsEditor> editor;
};

TEST_F(OptionsEditorTest, XRepliesStopAtTwentyFiveAndTheSummaryFollows) {
  holder.options.quotePostId = "q1";  // no control edits it
  // One below the limit, so a single click reaches 25 and must turn the button off.
  holder.comments = std::vector<std::string>(24, "more");
  open(Network::x);
  // The one setting is the quoted post, which counts although no control edits it.
  EXPECT_EQ(editor->summaryText(), "24 replies \u00b7 1 setting");
  auto* add = find<QPushButton>("target-settings-add-reply");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), "Add Reply");
  ASSERT_TRUE(add->isEnabled());
  add->click();
  EXPECT_EQ(holder.comments.size(), 25u);
  // Looked up again, because adding a reply may have rebuilt the row of buttons.
  add = find<QPushButton>("target-settings-add-reply");
  EXPECT_FALSE(add->isEnabled());

  // Rows by position: removing the second moves the third up.
  holder.comments = {"one", "two", "three"};
  // The holder was changed behind the editor's back, so the editor has to be told to read it
  // again.
  editor->refresh();
  auto* remove = named<QToolButton>(QStringLiteral("Remove reply 2"));
  ASSERT_NE(remove, nullptr);
  remove->click();
  EXPECT_EQ(holder.comments, (std::vector<std::string>{"one", "three"}));
  auto* second = named<QPlainTextEdit>(QStringLiteral("Reply 2"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->toPlainText(), "three");
  EXPECT_TRUE(find<QPushButton>("target-settings-add-reply")->isEnabled());

  // Choosing a reply control and back to the default changes the count.
  auto* who = named<QComboBox>(QStringLiteral("Who can reply"));
  ASSERT_NE(who, nullptr);
  EXPECT_EQ(items(who),
            (QStringList{"Network default", "Everyone", "Accounts you follow",
                         "Only mentioned accounts", "Subscribers", "Verified accounts"}));
  choose(who, QStringLiteral("Verified accounts"));
  // The two settings are the quoted post and the reply control just chosen.
  EXPECT_EQ(editor->summaryText(), "2 replies \u00b7 2 settings");
  choose(who, QStringLiteral("Network default"));
  // The default is stored as no value at all, so it drops out of the count; the quoted post is
  // untouched.
  EXPECT_FALSE(holder.options.replyControl);
  EXPECT_EQ(holder.options.quotePostId, "q1");
}

TEST_F(OptionsEditorTest, XPollCutsAPastedAnswerAtTwentyFiveCharacters) {
  open(Network::x);
  auto* poll = named<QCheckBox>(QStringLiteral("Poll"));
  ASSERT_NE(poll, nullptr);
  // Turning the poll on creates it with two answers and a day's duration. Neither answer can be
  // removed at that size, so the lookup for a remove button must give null.
  poll->click();
  ASSERT_TRUE(holder.options.poll);
  auto* first = named<QLineEdit>(QStringLiteral("Answer 1 (25 characters)"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(named<QToolButton>(QStringLiteral("Remove answer 1")), nullptr);
  auto* runs = named<QComboBox>(QStringLiteral("Runs for"));
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(runs->currentText(), "1 day");

  // The thumb and its skin tone are two code points that a reader sees as one character. With the
  // 24 letters before them they make exactly 25, so the emoji is kept whole and the five b's are
  // cut. Counting UTF-16 units would give 28 up to that point and split or drop the emoji.
  const QString paste = QString(24, QLatin1Char('a')) + QStringLiteral("\U0001F44D\U0001F3FDbbbbb");
  first->setFocus();
  first->insert(paste);
  Q_EMIT first->textEdited(first->text());
  const std::string kept = std::string(24, 'a') + "\U0001F44D\U0001F3FD";
  EXPECT_EQ(holder.options.poll->options[0], kept);
  EXPECT_EQ(first->text().toStdString(), kept);

  choose(runs, QStringLiteral("3 days"));
  // Three days are 3 × 24 × 60 = 4320 minutes.
  EXPECT_EQ(holder.options.poll->durationMinutes, 4320);
  // Two more answers bring the poll to four, where the add button goes away. It is looked up for
  // each click, since the first one may rebuild the rows.
  find<QPushButton>("target-settings-add-answer")->click();
  find<QPushButton>("target-settings-add-answer")->click();
  EXPECT_EQ(find<QPushButton>("target-settings-add-answer"), nullptr);
  EXPECT_NE(named<QToolButton>(QStringLiteral("Remove answer 4")), nullptr);
}

TEST_F(OptionsEditorTest, InstagramAltTextsListsAndHiddenFieldsKeepTheirValues) {
  // The video sits between the images, so the numbers in the labels must follow positions in the
  // post: the second image is number 3, and the video has no alt text field.
  open(Network::instagram, {"p1", "v1", "p2"});
  auto* third = named<QLineEdit>(QStringLiteral("Alt text for image 3 (three.jpg)"));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(named<QLineEdit>(QStringLiteral("Alt text for image 2 (clip.mp4)")), nullptr);
  typeInto(third, QStringLiteral("a dog"));
  // Alt texts are stored by position in the post, so writing the third pads the first two with
  // empty strings.
  EXPECT_EQ(holder.options.altTexts, (std::vector<std::string>{"", "", "a dog"}));

  auto* collaborators =
      named<QLineEdit>(QStringLiteral("Collaborators (up to 3 usernames, comma separated)"));
  ASSERT_NE(collaborators, nullptr);
  // One input for each rule: the at sign is dropped, the empty entry between the commas is
  // skipped, and the fourth name goes because the limit is three.
  typeInto(collaborators, QStringLiteral("@ann, bob,, @cy, dee"));
  EXPECT_EQ(holder.options.collaborators, (std::vector<std::string>{"ann", "bob", "cy"}));
  // What was typed stays while typing; leaving the field shows the stored list.
  EXPECT_EQ(collaborators->text(), "@ann, bob,, @cy, dee");
  // Stands for leaving the field, when the text is replaced by the stored list.
  Q_EMIT collaborators->editingFinished();
  EXPECT_EQ(collaborators->text(), "ann, bob, cy");

  // A story hides the group; the values stay.
  auto* story = named<QPushButton>(QStringLiteral("Story"));
  ASSERT_NE(story, nullptr);
  story->click();
  EXPECT_EQ(holder.options.postType, PostType::story);
  EXPECT_EQ(named<QLineEdit>(QStringLiteral("Collaborators (up to 3 usernames, comma separated)")),
            nullptr);
  // Hiding a field must not clear its value, so switching to a story and back loses nothing.
  EXPECT_EQ(holder.options.collaborators, (std::vector<std::string>{"ann", "bob", "cy"}));
  EXPECT_EQ(editor->summaryText(), "Story \u00b7 2 settings");
}

TEST_F(OptionsEditorTest, CoverFrameTakesAnyNumberWithoutFailing) {
  open(Network::instagram, {"v1"});
  auto* seconds = find<QLineEdit>("target-settings-cover-seconds");
  ASSERT_NE(seconds, nullptr);
  // Seconds are typed, whole milliseconds are stored, and at most one decimal is shown: 2.75
  // becomes 2750 and reads 2.8. A negative number and "nan" become 0. 1e30 is held at 9.2e18
  // milliseconds, just under the largest 64-bit integer, and so reads as 9.2e15 seconds. An empty
  // field stores no value, which differs from 0.
  struct Case {
    QString typed;
    std::optional<int64_t> stored;
    QString shownAfter;
  } cases[] = {
      {QStringLiteral("2.75"), 2750, QStringLiteral("2.8")},
      {QStringLiteral("-3"), 0, QStringLiteral("0")},
      {QStringLiteral("1e30"), 9'200'000'000'000'000'000, QStringLiteral("9,200,000,000,000,000")},
      {QStringLiteral("nan"), 0, QStringLiteral("0")},
      {QString(), std::nullopt, QString()},
  };
  for (const Case& c : cases) {
    seconds->setFocus();
    // setText() does not emit textEdited(), so the test emits it to stand for typing.
    seconds->setText(c.typed);
    Q_EMIT seconds->textEdited(c.typed);
    EXPECT_EQ(holder.options.coverTimestampMs, c.stored) << c.typed.toStdString();
    Q_EMIT seconds->editingFinished();
    EXPECT_EQ(seconds->text(), c.shownAfter) << c.typed.toStdString();
  }
}

TEST_F(OptionsEditorTest, TikTokWithoutAReviewStateCanDeclareCommercialContent) {
  // Chosen up front so that declaring branded content below has a conflicting audience to clear.
  holder.options.audience = TikTokAudience::onlyMe;
  // No sheet is set, so the editor gets no TikTok binding: it shows no creator, offers the full
  // list of audiences and leaves the interaction boxes enabled.
  open(Network::tiktok, {"v1"});
  EXPECT_TRUE(editor->isCollapsible());
  EXPECT_EQ(find("tiktok-creator"), nullptr);
  auto* audience = find<QComboBox>("tiktok-audience");
  ASSERT_NE(audience, nullptr);
  EXPECT_TRUE(audience->isEnabled());
  EXPECT_EQ(items(audience),
            (QStringList{"Choose\u2026", "Everyone", "Friends", "Followers", "Only me"}));
  for (const char* box : {"tiktok-allow-comment", "tiktok-allow-duet", "tiktok-allow-stitch"})
    EXPECT_TRUE(find<QCheckBox>(box) && find<QCheckBox>(box)->isEnabled()) << box;

  // The disclosure turns on with neither box checked yet.
  auto* disclose = find<QCheckBox>("tiktok-disclose");
  ASSERT_NE(disclose, nullptr);
  disclose->click();
  // The branded box is on show although neither flag is set, so the open disclosure cannot be
  // derived from the options alone.
  ASSERT_NE(find<QCheckBox>("tiktok-branded-content"), nullptr);
  EXPECT_EQ(find<QLabel>("tiktok-label-note")->text(), "Choose at least one.");
  find<QCheckBox>("tiktok-branded-content")->click();
  EXPECT_EQ(holder.options.paidPartnership, true);
  EXPECT_FALSE(holder.options.audience);  // "Only me" is no choice for branded content
  // The choice rebuilt or changed the list, so the combo box is fetched again. The cleared
  // audience reads as the "Choose" entry.
  audience = find<QComboBox>("tiktok-audience");
  EXPECT_EQ(audience->currentText(), "Choose\u2026");
  const int onlyMe = audience->findText(QStringLiteral("Only me (not for branded content)"));
  ASSERT_GE(onlyMe, 0);
  // A combo box holds its entries in a standard item model by default, and the item's enabled flag
  // there shows that the entry is listed but cannot be chosen.
  auto* itemModel = qobject_cast<QStandardItemModel*>(audience->model());
  EXPECT_FALSE(itemModel->item(onlyMe)->isEnabled());
  // The audience is missing again, so the editor flags it.
  EXPECT_EQ(editor->showsAudienceTag(), true);

  // Off clears both flags.
  find<QCheckBox>("tiktok-your-brand")->click();
  // Both flags are set by now, branded content from earlier and the account's own brand from the
  // click before, so turning the disclosure off has two values to clear.
  find<QCheckBox>("tiktok-disclose")->click();
  EXPECT_FALSE(holder.options.paidPartnership);
  EXPECT_FALSE(holder.options.promotesOwnBrand);
}

TEST_F(OptionsEditorTest, TikTokReviewStateRowsAndRetry) {
  // A sheet with an error and no information: the audience cannot be chosen without the account's
  // list, the editor cannot be collapsed, and a retry button is offered.
  holder.sheet = TikTokSheet{{}, false, "The browser engine is not running.", false, {}};
  open(Network::tiktok, {"v1"});
  EXPECT_FALSE(editor->isCollapsible());
  EXPECT_FALSE(find<QComboBox>("tiktok-audience")->isEnabled());
  ASSERT_NE(find<QPushButton>("tiktok-retry"), nullptr);
  find<QPushButton>("tiktok-retry")->click();
  EXPECT_EQ(holder.retries, 1);

  EngineApiCreatorInfoResult info;
  info.nickname = "Dancer";
  info.privacyLevelOptions = {TikTokAudience::friends, TikTokAudience::onlyMe};
  // The account's setting and the stored option disagree on purpose. The box must follow the
  // account, off and disabled, even though the option says true.
  info.duetDisabled = true;
  holder.options.allowDuet = true;
  // The last field is the suggested audience. The options hold no audience, so Friends is only
  // named in a note until somebody picks it.
  holder.sheet = TikTokSheet{info, false, {}, false, TikTokAudience::friends};
  // The binding reads the holder's present sheet, so a refresh is enough and no new editor is
  // needed.
  editor->refresh();
  EXPECT_EQ(find<QLabel>("tiktok-creator")->text(), "Dancer @maker");
  auto* duet = find<QCheckBox>("tiktok-allow-duet");
  EXPECT_FALSE(duet->isEnabled());
  EXPECT_FALSE(duet->isChecked());
  EXPECT_EQ(duet->toolTip(), "Turned off in TikTok's settings for this account.");
  EXPECT_EQ(find<QLabel>("tiktok-suggestion")->text(),
            "Your agent suggested Friends. Choose it yourself to post.");
  choose(find<QComboBox>("tiktok-audience"), QStringLiteral("Friends"));
  // Choosing writes the options, and the note and the tag for a missing audience go away.
  EXPECT_EQ(holder.options.audience, TikTokAudience::friends);
  EXPECT_EQ(find("tiktok-suggestion"), nullptr);
  EXPECT_FALSE(editor->showsAudienceTag());

  // With a review state the disclosure is the state's.
  find<QCheckBox>("tiktok-disclose")->click();
  // The flag is written to the sheet, where it can be on before either kind of content is
  // declared.
  EXPECT_TRUE(holder.sheet->disclose);
}

TEST_F(OptionsEditorTest, TypingIntoEveryTextFieldKeepsTheFieldAndTheWholeValue) {
  // Every network, with media shapes that show each of its text fields: a
  // post without media (a link, a poll, Facebook's background), images, a
  // video, both, an X article.
  struct Shape {
    std::vector<std::string> media;
    std::optional<PostType> type;
  };
  // The shapes run over every network because which fields exist depends on both the network and
  // the media.
  const Shape shapes[] = {
      {{}, std::nullopt},           {{"p1", "p2"}, std::nullopt}, {{"v1"}, std::nullopt},
      {{"p1", "v1"}, std::nullopt}, {{}, PostType::article},
  };
  int fields = 0;
  bool facebookLink = false;
  for (int n = 0; n <= int(Network::fixture); ++n) {
    const auto network = Network(n);
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(wireString(network) + " with " + std::to_string(shape.media.size()) + " media" +
                   (shape.type ? " as " + wireString(*shape.type) : ""));
      // Each field is typed into on a fresh editor.
      auto fresh = [&] {
        // Assigning a new value keeps the holder's address, so the bindings of the editor that
        // open() is about to replace stay valid. The options must be filled before open(), which
        // builds the fields from them.
        holder = Holder{};
        holder.options.postType = shape.type;
        // Two blank answers, and a blank reply below, make those text fields appear where the
        // network has them.
        holder.options.poll = Poll{{"", ""}, std::nullopt};
        holder.comments = {""};
        open(network, shape.media);
        // Keyboard focus is given only in an active window, so the test waits for that before it
        // types.
        editor->activateWindow();
        return QTest::qWaitForWindowActive(editor.get(), 20000);
      };
      ASSERT_TRUE(fresh());
      // The names are collected first, and each is then typed into on its own editor. Typing may
      // hide other fields, so going on in the same editor could miss some.
      QStringList names;
      for (QWidget* field : editor->findChildren<QWidget*>())
        if ((qobject_cast<QLineEdit*>(field) || qobject_cast<QPlainTextEdit*>(field)) &&
            field->isVisibleTo(editor.get()))
          names << field->accessibleName();
      for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ++fields;
        facebookLink = facebookLink || (network == Network::facebook &&
                                        name == QStringLiteral("Link (shown as a card)"));
        ASSERT_TRUE(fresh());
        QWidget* field = named(name);
        ASSERT_NE(field, nullptr);
        // The cover frame takes a number, so it gets 12 instead of words. The other fields get a
        // text with the running count, such as "typed 7", so each value is new.
        const bool seconds = name == QStringLiteral("Cover frame");
        const QString value =
            seconds ? QStringLiteral("12") : QStringLiteral("typed %1").arg(fields);
        field->setFocus();
        // Character by character, into whatever has the focus, as a person types.
        for (const QChar c : value) {
          // Checked before every key. If a write rebuilt the field, the focus would move after the
          // first character and the rest would be lost or land elsewhere.
          ASSERT_EQ(QApplication::focusWidget(), field);
          QTest::keyClicks(QApplication::focusWidget(), QString(c));
        }
        // The visible field of that name is still the same object, so it was updated in place and
        // not replaced by a copy.
        ASSERT_EQ(named(name), field);
        EXPECT_EQ(QApplication::focusWidget(), field);
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
          EXPECT_EQ(line->text(), value);
          // The cursor must be at the end: writing the text back into the field on each key could
          // reset it and scramble what follows.
          EXPECT_EQ(line->cursorPosition(), value.size());
        } else {
          auto* box = qobject_cast<QPlainTextEdit*>(field);
          EXPECT_EQ(box->toPlainText(), value);
          EXPECT_EQ(box->textCursor().position(), value.size());
        }
        if (seconds) {
          // 12 seconds are 12 × 1000 milliseconds.
          EXPECT_EQ(holder.options.coverTimestampMs, 12000);
        } else {
          // Searches the JSON of the whole draft, so the test need not know which option each
          // field writes to. A partly stored value would not be found.
          const std::string draft = JSONCoding::dump(JSONCoding::toJson(holder.options)) +
                                    JSONCoding::dump(JSONCoding::toJson(holder.comments));
          EXPECT_NE(draft.find(value.toStdString()), std::string::npos) << draft;
        }
      }
    }
  }
  // Facebook's link, which hides another field as it is typed, was among them.
  EXPECT_TRUE(facebookLink);
  // Guards the loop itself: if the lookups stopped finding fields, the checks inside would pass by
  // never running.
  EXPECT_GT(fields, 40);
}

TEST_F(OptionsEditorTest, ARepliesTextKeepsEveryCharacter) {
  // Each of these is easily lost in a text box: QTextDocument's plain text turns a no-break space
  // into a space and the line and paragraph separators into line feeds. The text also has a
  // carriage return, an emoji joined by a zero-width joiner and an invisible mark at the end.
  const std::string text = "one\u00a0two\u2028three\u2029four\r\n\U0001F468\u200D\U0001F469 \u200E";
  holder.comments = {text};
  open(Network::threads);
  auto* reply = named<QPlainTextEdit>(QStringLiteral("Reply 1"));
  ASSERT_NE(reply, nullptr);
  // Typing at the end forces the editor to write the reply back; without an edit the stored text
  // would prove nothing.
  reply->moveCursor(QTextCursor::End);
  QTest::keyClicks(reply, QStringLiteral("!"));
  // One exact element: the separators must not split the reply, and only the new character may be
  // added.
  EXPECT_EQ(holder.comments, std::vector<std::string>{text + "!"});
}

TEST_F(OptionsEditorTest, OpensByItselfOnlyWhenAnAudienceIsMissing) {
  struct Case {
    std::optional<PostMode> mode;
    bool opens;
  } cases[] = {{std::nullopt, true}, {PostMode::draft, false}};
  for (const Case& c : cases) {
    holder.options.postMode = c.mode;
    // Built directly because open() would expand the editor, and whether it expands by itself is
    // what is tested. A draft needs no audience yet, so it stays closed and shows no tag.
    editor = std::make_unique<TargetSettingsEditor>(
        *model, holder.inputs(composerAccount("t", Network::tiktok, "clips"), {}));
    editor->show();
    EXPECT_EQ(editor->isExpanded(), c.opens);
    EXPECT_EQ(editor->showsAudienceTag(), c.opens);
  }
}

// Assistive technology's Toggle checks a button without clicking it: each
// segment and the disclosure chevron act on the state change as on a click.
TEST_F(OptionsEditorTest, ToggledThroughAccessibilityAsByAClick) {
  // The assertions return from this lambda only. The action must be the toggle one, which a
  // checkable button offers first; it changes the checked state without emitting clicked(), so
  // code that listens to clicks alone would miss it.
  const auto toggle = [](QAbstractButton* button) {
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->actionInterface(), nullptr);
    ASSERT_EQ(item->actionInterface()->actionNames().value(0),
              QAccessibleActionInterface::toggleAction());
    item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  };
  struct Case {
    const char* choice;
    std::function<bool(const TargetOptions&)> written;
  } cases[] = {
      {"Reel", [](const TargetOptions& o) { return o.postType == PostType::reel; }},
      {"Crop", [](const TargetOptions& o) { return o.fit == FitMode::crop; }},
  };
  open(Network::instagram, {"p1"});
  for (const Case& c : cases) {
    auto* segment = named<QPushButton>(QString::fromUtf8(c.choice));
    ASSERT_NE(segment, nullptr) << c.choice;
    toggle(segment);
    EXPECT_TRUE(c.written(holder.options)) << c.choice;
    // The refresh reads the stored option back, so the segment stays checked only if the toggle
    // was really written.
    editor->refresh();
    EXPECT_TRUE(segment->isChecked()) << c.choice;
  }

  // open() expanded the editor, so it is closed first and the two toggles go through open and
  // closed.
  editor->setExpanded(false);
  auto* chevron = find<QToolButton>("target-settings-disclosure");
  ASSERT_NE(chevron, nullptr);
  toggle(chevron);
  EXPECT_TRUE(editor->isExpanded());
  toggle(chevron);
  EXPECT_FALSE(editor->isExpanded());
}

// ---- In the composer, against a real service ----

class ComposerOptionsTest : public ::testing::Test {
 protected:
  ~ComposerOptionsTest() override {
    // The view refers to the model and goes first. The variable is cleared afterwards so that the
    // script does not reach the next test in this process.
    view.reset();
    model.reset();
    ::unsetenv("LW_ENGINE_SCRIPT");
  }
  // The stand-in engine answers the creator-information reads as the script says.
  void start(const std::string& script) {
    ::setenv("LW_ENGINE_SCRIPT", script.c_str(), 1);
    // The script is already in the environment here, before the model starts the engine that reads
    // it.
    model = std::make_unique<AppModel>(harness.setup());
    ASSERT_TRUE(model->runtime()) << model->startupError().value_or("");
    model->start();
    // Waits for the adapters as well as the running state, so a read does not start before the
    // engine can answer it.
    ASSERT_TRUE(harness.main->runUntil([&] {
      return model->engineHealth().state == EngineState::running &&
             !model->runtime()->supervisor()->adapters().empty();
    }));
  }
  // Saves the account and then its token, and reloads last, so that the model's list includes the
  // account before a composer opens on it.
  Account developerApp(std::string handle) {
    Account account = composerAccount(Ids::make("acc"), Network::tiktok, std::move(handle),
                                      AccountStatus::connected, true);
    account.api->clientId = "client";
    account.createdAt = SystemClock().now();
    model->runtime()->database().write([&](WriteTx& tx) { Docs::save(tx, account); });
    StoredApiTokens tokens;
    tokens.tokens.accessToken = "token";
    model->runtime()->service()->storeTokens(account.id, tokens);
    model->reloadAll();
    return account;
  }
  // The opener records each address and reports success, so a test can check a link without
  // starting a browser.
  ComposerOptions& open(std::set<std::string> accountIds) {
    ComposerRequest request = ComposerRequest::newPost(std::nullopt);
    request.text = "Behind the scenes";
    request.accountIds = std::move(accountIds);
    ComposerView::Options options;
    ComposerOptions::Options extra;
    extra.opener = std::make_shared<UrlOpener>([this](const QUrl& url) {
      opened.push_back(url.toString());
      return true;
    });
    options.extend = ComposerOptions::extension(extra);
    view = std::make_unique<ComposerView>(*model, std::move(request), options);
    view->show();
    // The extension creates the object as a child of the view, so it can be found there; its
    // lifetime is the view's.
    auto* extension = view->findChild<ComposerOptions*>();
    EXPECT_NE(extension, nullptr);
    return *extension;
  }
  // Points into the view's present state, or is null without an entry. Call it again after an edit
  // or a wait instead of keeping the pointer.
  const TikTokSheet* sheet(const std::string& id) {
    const auto it = view->state().tiktok.find(id);
    return it == view->state().tiktok.end() ? nullptr : &it->second;
  }

  ModelHarness harness;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<ComposerView> view;
  std::vector<QString> opened;
};

TEST_F(ComposerOptionsTest, ReadsCreatorInfoAndWaitsForTheAudience) {
  start(R"({"methods":{"api.creatorInfo":{"result":{"available":true,"nickname":"Stand-in",
        "username":"standin","privacyLevelOptions":["everyone","only_me"],"commentDisabled":false,
        "canPost":true,"directPost":true}}}})");
  const Account account = developerApp("dancer");
  ComposerOptions& options = open({account.id});
  // The result is delivered by a queued call, so it can only arrive while this wait runs the event
  // loop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet(account.id) && sheet(account.id)->info; }, 60000));
  EXPECT_FALSE(sheet(account.id)->loading);
  // Normalised: the interactions are off until chosen.
  EXPECT_EQ(view->state().options.at(account.id).allowComments, false);

  TargetSettingsEditor* editor = options.editor(account.id);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->isCollapsible());
  EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("tiktok-creator"))->text(),
            "Stand-in @standin");
  // The read alone does not allow posting: nobody has chosen an audience yet, and the button stays
  // off with that as its one reason.
  EXPECT_FALSE(view->derived().buttons.primaryEnabled);
  EXPECT_EQ(view->derived().tiktokBlockers,
            std::vector<std::string>{"Choose who can see the post on TikTok (@dancer)."});

  auto* audience = editor->findChild<QComboBox*>(QStringLiteral("tiktok-audience"));
  ASSERT_NE(audience, nullptr);
  const int everyone = audience->findText(QStringLiteral("Everyone"));
  audience->setCurrentIndex(everyone);
  Q_EMIT audience->activated(everyone);
  // The editor's write went through its binding into the view's state, which evaluated again and
  // removed the blocker.
  EXPECT_EQ(view->state().options.at(account.id).audience, TikTokAudience::everyone);
  EXPECT_TRUE(view->derived().tiktokBlockers.empty());
  EXPECT_TRUE(view->derived().missingAudience.empty());
  EXPECT_TRUE(view->derived().buttons.primaryEnabled);

  // The consent line links to TikTok's policy through the opener.
  ConsentLineView* consent = options.consentLine();
  ASSERT_TRUE(consent->consent());
  // No branded content is declared, so the line names only the music confirmation.
  EXPECT_FALSE(consent->consent()->branded);
  EXPECT_EQ(consent->accessibleName(),
            "By posting, you agree to TikTok's Music Usage Confirmation.");
  consent->findChild<QPushButton*>(QStringLiteral("tiktok-music-usage"))->click();
  EXPECT_EQ(opened, std::vector<QString>{QString::fromUtf8(TikTokPostRules::musicUsageURL.data())});
}

TEST_F(ComposerOptionsTest, OneEditorPerSelectedAccountKeepingTheirEntries) {
  model = std::make_unique<AppModel>(harness.setup());
  std::vector<Account> accounts;
  // The accounts are written straight to the database, so the model must reload before it can list
  // them. The engine is not started, as none of these accounts needs a read.
  model->runtime()->database().write([&](WriteTx& tx) {
    for (auto [id, network] : {std::pair{"a1", Network::x}, std::pair{"a2", Network::instagram},
                               std::pair{"a3", Network::threads}}) {
      Account account = composerAccount(id, network, "maker");
      account.createdAt = SystemClock().now();
      Docs::save(tx, account);
    }
  });
  model->reloadAll();
  ComposerOptions& options = open({"a1"});
  ASSERT_EQ(options.editors().size(), 1u);
  EXPECT_TRUE(options.panel()->isVisibleTo(view.get()));
  EXPECT_TRUE(view->state().options.empty());  // showing an editor adds no entry

  // The edit evaluates the view at once, so the editors are already there on the next line.
  view->edit([](ComposerState& s) { s.accountIds = {"a1", "a2", "a3"}; });
  ASSERT_EQ(options.editors().size(), 3u);
  // In the order of the selected accounts.
  const auto selected = Composer::selectedAccounts(view->state(), model->accounts());
  for (size_t i = 0; i < selected.size(); ++i)
    EXPECT_EQ(options.editors()[i]->account().id, selected[i].id);
  auto* well = options.panel()->findChild<QWidget*>(QStringLiteral("composer-options-well"));
  EXPECT_EQ(well->layout()->count(), 5);  // three editors, a rule between two

  // A write makes the entry; deselecting and selecting again brings it back.
  TargetSettingsEditor* x = options.editor("a1");
  x->setExpanded(true);
  auto* add = x->findChild<QPushButton*>(QStringLiteral("target-settings-add-reply"));
  ASSERT_NE(add, nullptr);
  add->click();
  EXPECT_EQ(view->state().comments.at("a1"), std::vector<std::string>{""});
  view->edit([](ComposerState& s) { s.accountIds = {"a2"}; });
  EXPECT_EQ(options.editors().size(), 1u);
  // The old widget is deleted later by the event loop, but the lookup must forget it immediately.
  EXPECT_EQ(options.editor("a1"), nullptr);
  view->edit([](ComposerState& s) { s.accountIds = {"a1", "a2"}; });
  // The reply that was added is blank, so the summary counts nothing, yet the entry itself is
  // still in the state.
  EXPECT_EQ(options.editor("a1")->summaryText(), "Settings");
  EXPECT_EQ(view->state().comments.at("a1").size(), 1u);
  view->edit([](ComposerState& s) { s.accountIds.clear(); });
  // With no account selected the whole panel goes, not just its rows.
  EXPECT_FALSE(options.panel()->isVisibleTo(view.get()));
}

TEST_F(ComposerOptionsTest, AFailedReadIsShownAndTryAgainReadsAgain) {
  // The error is given once, so the first read fails and the one after it gets the engine's usual
  // answer.
  start(R"({"methods":{"api.creatorInfo":{"error":{"code":-32000,"message":"TikTok is down."},
        "times":1}}})");
  const Account account = developerApp("dancer");
  ComposerOptions& options = open({account.id});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return sheet(account.id) && sheet(account.id)->error; }, 60000));
  // Copied, because the retry below clears the sheet's error.
  const std::string error = *sheet(account.id)->error;
  ASSERT_EQ(view->derived().tiktokBlockers.size(), 1u);
  EXPECT_EQ(view->derived().tiktokBlockers[0],
            "TikTok's posting options for @dancer could not be read: " + error);
  EXPECT_FALSE(view->derived().buttons.primaryEnabled);

  TargetSettingsEditor* editor = options.editor(account.id);
  auto* retry = editor->findChild<QPushButton*>(QStringLiteral("tiktok-retry"));
  ASSERT_NE(retry, nullptr);
  retry->click();
  // Cleared during the click itself: retry() edits the state before the new read can finish.
  EXPECT_FALSE(sheet(account.id)->error);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet(account.id)->info.has_value(); }, 60000));
  // The count drops before a result is applied, so it must be zero once the information is there.
  EXPECT_EQ(options.readsInFlight(), 0);
  // The same editor object is used after the retry, since a refresh gives a kept editor new inputs
  // instead of replacing it.
  EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("tiktok-creator"))->text(),
            "Stand-in @standin");
}

}  // namespace
}  // namespace larkwell
