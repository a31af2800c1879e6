// The options editor on a real window system (Xvfb): an X account with
// replies and a poll, an Instagram account with a reel's settings, and a
// TikTok account under review with its creator information, audience and
// disclosure.

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/composer/composer_test_support.h"
#include "app/composer/options/target_settings_editor.h"
#include "app/model/model_test_support.h"
#include "app/ui/screenshot_test_support.h"
#include "app/ui/ui_test_support.h"

namespace larkwell {
namespace {

// Sets only the fields the editor's pictures depend on here; the rest of the item keeps its
// defaults.
MediaItem media(std::string id, MediaKind kind, std::string filename) {
  MediaItem item;
  item.id = std::move(id);
  item.kind = kind;
  item.filename = std::move(filename);
  return item;
}

// A test fills options, comments and sheet, then calls show() and match(). The editor reads and
// writes these members through its bindings, so they must be set before it is built.
class OptionsScreenshot : public ::testing::Test {
 protected:
  OptionsScreenshot() {
    // Stops the text cursor from blinking, which would make two captures of the same window
    // differ.
    QApplication::setCursorFlashTime(0);
    model = std::make_unique<AppModel>(harness.setup());
    model->setMedia({media("v1", MediaKind::video, "launch.mp4"),
                     media("p1", MediaKind::image, "cover.jpg"),
                     media("p2", MediaKind::image, "team.jpg")});
  }
  ~OptionsScreenshot() override {
    // The editor in the window refers to the model, so the window goes first.
    window.reset();
    model.reset();
  }

  // One editor, open, on a window of the options panel's width.
  TargetSettingsEditor& show(Network network, std::vector<std::string> mediaIds) {
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Options"));
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(12, 8, 12, 8);
    TargetSettingsEditor::Inputs in;
    in.account = testing::composerAccount("acc", network, "larkwell");
    in.options = {[this] { return options; }, [this](TargetOptions o) { options = std::move(o); }};
    in.comments = {[this] { return comments; },
                   [this](std::vector<std::string> c) { comments = std::move(c); }};
    in.mediaIds = std::move(mediaIds);
    // The binding exists only if the test set a sheet before show(); its getter dereferences the
    // optional, so the sheet must stay set while the editor lives.
    if (sheet)
      in.tiktok = Binding<TikTokSheet>{[this] { return *sheet; },
                                       [this](TikTokSheet s) { sheet = std::move(s); }};
    in.onRetryTikTok = [] {};
    auto* editor = new TargetSettingsEditor(*model, std::move(in), window.get());
    // Opened so that the fields, and not just the header, are in the picture.
    editor->setExpanded(true);
    column->addWidget(editor);
    column->addStretch();
    return *editor;
  }
  void match(const std::string& name) {
    const QImage image = testing::captureWindow(*window, QSize(480, 640));
    // Ends match() early, as an empty capture has nothing to compare.
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(testing::matchesReference(image, name));
    // Beyond the pixels, each picture's window is checked for controls without an accessible name,
    // and a failure lists them.
    EXPECT_TRUE(testing::unnamedAccessibleItems(*window).isEmpty())
        << testing::unnamedAccessibleItems(*window).join(QStringLiteral("; ")).toStdString();
  }

  testing::ModelHarness harness;
  std::unique_ptr<AppModel> model;
  TargetOptions options;
  std::vector<std::string> comments;
  std::optional<TikTokSheet> sheet;
  std::unique_ptr<QWidget> window;
};

TEST_F(OptionsScreenshot, XRepliesAndAPoll) {
  comments = {"Two screens instead of five.", "A checklist that remembers where you stopped."};
  // The poll runs for 4320 minutes: 3 days of 24 hours of 60 minutes.
  options.poll = Poll{{"Shorter", "Same as before"}, 4320};
  options.replyControl = ReplyControl::following;
  show(Network::x, {});
  match("options_x");
}

TEST_F(OptionsScreenshot, InstagramReel) {
  comments = {"Full story in the caption"};
  options.postType = PostType::reel;
  options.collaborators = std::vector<std::string>{"ann", "bob"};
  options.trialReel = TrialReel::performance;
  options.fit = FitMode::pad;
  // The item is the video, to go with the reel settings above.
  show(Network::instagram, {"v1"});
  match("options_instagram");
}

TEST_F(OptionsScreenshot, TikTokUnderReview) {
  EngineApiCreatorInfoResult info;
  info.available = true;
  info.nickname = "Larkwell";
  info.username = "larkwell";
  info.privacyLevelOptions = {TikTokAudience::everyone, TikTokAudience::followers,
                              TikTokAudience::onlyMe};
  info.stitchDisabled = true;
  info.maxVideoPostDurationSec = 600;
  info.canPost = true;
  // In order: the information, not loading, no error, disclosure on, and Followers as the
  // suggested audience. No audience is set in the options, so the picture shows a suggestion still
  // waiting for a choice.
  sheet = TikTokSheet{info, false, {}, true, TikTokAudience::followers};
  options.allowComments = true;
  options.allowDuet = false;
  options.paidPartnership = true;
  show(Network::tiktok, {"v1"});
  match("options_tiktok");
}

}  // namespace
}  // namespace larkwell
