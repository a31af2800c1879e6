// The composer's preview column, budgets, media strip, library picker and
// import, driven as a person would, over a model with a real runtime.

#include <QAccessible>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "app/composer/account_chip.h"
#include "app/composer/character_budgets.h"
#include "app/composer/composer_test_support.h"
#include "app/composer/composer_view.h"
#include "app/composer/media_strip.h"
#include "app/composer/preview_column.h"
#include "app/inspector/media_thumb.h"
#include "app/model/model_test_support.h"
#include "app/ui/components.h"
#include "app/ui/swipe_excerpt.h"
#include "core/foundation/ids.h"
#include "core/media/media_test_support.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_research.h"

namespace larkwell {
namespace {

using testing::composerAccount;
using testing::ModelHarness;

class ComposerColumnTest : public ::testing::Test {
 protected:
  ~ComposerColumnTest() override {
    view.reset();
    model.reset();
  }

  // Expects a running core and prints the startup error if there is none. A test that wants a
  // model without a runtime has to make it by hand instead.
  AppModel& build() {
    model = std::make_unique<AppModel>(harness.setup());
    EXPECT_TRUE(model->runtime()) << model->startupError().value_or("");
    return *model;
  }
  // Saves an account past the model, straight into the database, so the reload is what makes the
  // model read it. Needs a model whose runtime started. The returned copy carries the generated id
  // by which tests find the chip, the preview item and the override.
  Account stored(Network network, std::string handle) {
    Account account = composerAccount(Ids::make("acc"), network, std::move(handle));
    account.createdAt = SystemClock().now();
    model->runtime()->database().write([&](WriteTx& tx) { Docs::save(tx, account); });
    model->reloadAll();
    return account;
  }
  ComposerView& open(ComposerRequest request, ComposerView::Options options = {}) {
    if (!options.pickFiles) {
      options.pickFiles = [this](QWidget*, const QStringList& filters) {
        shownFilters = filters;
        ++dialogs;
        // Copied before the hook runs: `afterPicking` may delete files or change `picked`, and the
        // dialog still returns the list as it stood when the choice was made.
        auto chosen = picked;
        if (afterPicking) afterPicking();
        return chosen;
      };
    }
    view = std::make_unique<ComposerView>(*model, std::move(request), std::move(options));
    view->show();
    return *view;
  }
  // Writes a file under `picked` in the harness folder, replacing one of the same name. With
  // `image` set the content is a 40 by 30 PNG whatever the extension says; without it the content
  // is a short text, so "fake.png" is a picture in name only.
  std::filesystem::path file(const std::string& name, bool image = false) {
    const auto path = harness.root() / "picked" / name;
    std::filesystem::create_directories(path.parent_path());
    if (image) {
      QImage picture(40, 30, QImage::Format_RGB32);
      picture.fill(Qt::darkCyan);
      // The format is named because QImage would otherwise choose it from the suffix, and names
      // such as "second.jpg" are meant to hold PNG data too.
      EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
    } else {
      // The temporary stream is closed at the end of this statement, so the text is on disk before
      // the path is handed out.
      std::ofstream(path) << "not really " << name;
    }
    return path;
  }
  // A real clip under `name`, whatever container its extension names: FFmpeg
  // tells the container by its content. Made once a test.
  std::filesystem::path clip(const std::string& name) {
    const auto path = harness.root() / "picked" / name;
    std::filesystem::create_directories(path.parent_path());
    // An empty path means no clip has been written yet. The fixture is new for each test, so the
    // first call pays for the encoding and later calls only copy the result.
    if (clipMade.empty()) {
      clipMade = harness.root() / "clip.mp4";
      EXPECT_TRUE(testing::writeClip(clipMade));
    }
    std::filesystem::copy_file(clipMade, path, std::filesystem::copy_options::overwrite_existing);
    return path;
  }
  // Finds the chip by account id, since two accounts may share a handle: several tests store
  // "maker" on more than one network. A miss is recorded with the id before null is returned. The
  // pointer belongs to the current view.
  AccountChip* chip(const Account& account) {
    for (AccountChip* c : view->chips())
      if (c->account().id == account.id) return c;
    ADD_FAILURE() << account.id;
    return nullptr;
  }
  // An empty set of ids opens the composer with no account chosen. The text is "Launch day" unless
  // the test passes its own, and an empty string is a valid choice.
  ComposerRequest requestFor(std::set<std::string> ids, std::string text = "Launch day") {
    ComposerRequest request = ComposerRequest::newPost(std::nullopt);
    request.text = std::move(text);
    request.accountIds = std::move(ids);
    return request;
  }

  // Declared first so that it is destroyed last: the model is built from its setup, and the test
  // files lie under its root.
  ModelHarness harness;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<ComposerView> view;
  // The dialog's next answer. It is read at the moment of the click, so it must be set before, and
  // it stays in force for later clicks until replaced.
  std::vector<std::string> picked;
  // Runs between the choice and the import, standing for something that happens to the files in
  // that gap. It runs for each dialog until it is cleared.
  std::function<void()> afterPicking;
  std::filesystem::path clipMade;
  QStringList shownFilters;
  int dialogs = 0;
};

// ---- Import ----

const std::string kNotMedia =
    "Only image and video files can be imported. Photos can be JPEG, PNG, GIF, WebP, HEIF or "
    "TIFF files, videos MP4, MOV, AVI, MPEG, 3GP, MKV or WebM files.";

// Walks one composer through a series of imports, so the counts build on each other: 2 items after
// the first, still 2 after two refusals, 3 once "real.png" is taken, 2 after a removal and 3 again
// at the end.
TEST_F(ComposerColumnTest, ImportAddsWhatTheCoreTookAndNamesEveryRefusedFile) {
  build();
  const auto first = file("first.png", true);
  const auto second = file("second.jpg", true);
  const auto third = clip("third.mp4");
  picked = {first.string(), second.string(), third.string()};
  // Deleted after it was picked: the core finds no file.
  afterPicking = [&] { std::filesystem::remove(second); };
  open(requestFor({}));
  view->mediaStrip()->importTile()->click();

  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(shownFilters[0].startsWith("Images and videos ("));
  EXPECT_FALSE(view->state().importing);
  ASSERT_EQ(view->state().mediaIds.size(), 2u);
  EXPECT_EQ(view->state().error,
            "second.jpg was not imported. No file at " + second.string() + ".");
  // The model reloaded: the strip shows both, numbered in order.
  ASSERT_EQ(model->media().size(), 2u);
  const auto& thumbs = view->mediaStrip()->thumbs();
  ASSERT_EQ(thumbs.size(), 2u);
  EXPECT_EQ(thumbs[0]->mediaId(), view->state().mediaIds[0]);
  EXPECT_EQ(thumbs[0]->number(), 1);
  EXPECT_EQ(thumbs[1]->number(), 2);
  EXPECT_EQ(thumbs[0]->removeButton()->accessibleName(), "Remove first.png");
  EXPECT_EQ(thumbs[1]->removeButton()->accessibleName(), "Remove third.mp4");
  EXPECT_NE(view->findChild<QWidget*>("composer-error"), nullptr);

  // Two bad files: each is named.
  const auto notes = file("notes.txt");
  const auto gone = harness.root() / "picked" / "gone.png";
  picked = {gone.string(), notes.string()};
  afterPicking = {};
  view->mediaStrip()->importTile()->click();
  // Refusals are joined with a line break in the order the files were picked, each led by its bare
  // file name. The missing file comes first here because it was picked first.
  EXPECT_EQ(view->state().error, "gone.png was not imported. No file at " + gone.string() +
                                     ".\nnotes.txt was not imported. " + kNotMedia);
  EXPECT_EQ(view->state().mediaIds.size(), 2u);

  // Files named as media whose content is not: each is named, the real one
  // between them is taken.
  const auto fake = file("fake.png");
  const auto garbage = harness.root() / "picked" / "garbage.jpg";
  {
    // The inner block closes the stream, so all 4096 bytes are written before the import reads the
    // file.
    std::ofstream out(garbage, std::ios::binary);
    // Unsigned arithmetic wraps, so the bytes look scattered yet are the same on every run. For i
    // = 0 the byte is 0; for i = 1 the shifted product is 1296111, whose low byte is 239.
    for (unsigned i = 0; i < 4096; ++i) out.put(char((i * 2654435761u) >> 11));
  }
  const auto fakeClip = file("fake.mov");
  // Only "real.png" has content that matches its name, so the count goes from 2 to 3 while the
  // other three are reported in picking order.
  picked = {fake.string(), file("real.png", true).string(), garbage.string(), fakeClip.string()};
  view->mediaStrip()->importTile()->click();
  EXPECT_EQ(view->state().mediaIds.size(), 3u);
  EXPECT_EQ(view->state().error,
            "fake.png was not imported. The file " + fake.string() +
                " cannot be read as an image.\ngarbage.jpg was not imported. The file " +
                garbage.string() + " cannot be read as an image.\nfake.mov was not imported. " +
                "The file " + fakeClip.string() + " cannot be read as a video.");
  EXPECT_EQ(model->media().size(), 3u);
  picked = {notes.string()};
  view->mediaStrip()->importTile()->click();
  EXPECT_EQ(view->state().error, "notes.txt was not imported. " + kNotMedia);
  // Runs pending deferred deletes first. A widget handed to deleteLater() stays in the tree until
  // then, and findChild() could return an outdated error line instead of the current one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QWidget* error = view->findChild<QWidget*>("composer-error");
  ASSERT_NE(error, nullptr);
  auto* label = error->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->text().startsWith(QStringLiteral("notes.txt was not imported.")));
  // The same refusal once more is shown anew.
  const QPointer<QWidget> shown(error);
  picked = {notes.string()};
  view->mediaStrip()->importTile()->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(shown);
  EXPECT_NE(view->findChild<QWidget*>("composer-error"), nullptr);

  // A folder is no file, whatever its name.
  std::filesystem::create_directories(harness.root() / "picked" / "album.png");
  picked = {(harness.root() / "picked" / "album.png").string()};
  view->mediaStrip()->importTile()->click();
  EXPECT_EQ(view->state().error, "album.png was not imported. No file at " +
                                     (harness.root() / "picked" / "album.png").string() + ".");

  // Removing the first renumbers the other.
  thumbs[0]->removeButton()->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(view->mediaStrip()->thumbs().size(), 2u);
  EXPECT_EQ(view->mediaStrip()->thumbs()[0]->number(), 1);
  EXPECT_EQ(view->state().mediaIds.size(), 2u);

  // A later import that takes every file takes the refusal's line away.
  picked = {file("later.png", true).string()};
  // Two items were left after the removal, so this one makes three. The error must be absent from
  // the state and, once deferred deletes have run, from the widget tree as well.
  view->mediaStrip()->importTile()->click();
  EXPECT_EQ(view->state().mediaIds.size(), 3u);
  EXPECT_FALSE(view->state().error);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(view->findChild<QWidget*>("composer-error"), nullptr);
}

TEST_F(ComposerColumnTest, EveryExtensionTheDialogOffersIsOneTheLibraryTakes) {
  build();
  open(requestFor({}));
  // A copy, so that appending the video extensions leaves the composer's own list alone.
  std::vector<std::string> all = Composer::imageExtensions();
  all.insert(all.end(), Composer::videoExtensions().begin(), Composer::videoExtensions().end());
  const auto& videos = Composer::videoExtensions();
  for (const std::string& extension : all) {
    const bool video = std::find(videos.begin(), videos.end(), extension) != videos.end();
    // Gives each name content of the matching kind: a copy of the real clip for video extensions,
    // PNG data for the picture ones. A refusal would therefore come from the extension and not
    // from a mismatch between picture and video.
    const auto make = [&](const std::string& name) {
      return (video ? clip(name) : file(name, true)).string();
    };
    // Each extension yields two files, for "png" sample.png and UPPER.PNG. The differing stems
    // keep them apart on a file system that ignores case, where one would otherwise overwrite the
    // other.
    picked.push_back(make("sample." + extension));
    // The dialog lists both cases; the library takes either.
    picked.push_back(make("UPPER." + QString::fromStdString(extension).toUpper().toStdString()));
  }
  // Goes past the dialog and hands over the paths directly, in one import.
  view->importFiles(picked);
  // The message dereferences the error only when the check fails, which is when there is one.
  EXPECT_FALSE(view->state().error) << *view->state().error;
  // Many of these files have identical bytes, so this also holds the import to one item per file,
  // not one per distinct content.
  EXPECT_EQ(view->state().mediaIds.size(), picked.size());
}

// A picture the library does not take, typed by name into Qt's own dialog,
// is opened (shown greyed, not hidden), and the import says which formats
// are taken.
TEST_F(ComposerColumnTest, APictureOfAFormatNotTakenIsOpenedAndSaidWhy) {
  build();
  // Both files hold plain text, so the refusals expected below, which speak of BMP and SVG
  // pictures, rest on the extension and not on the content.
  const auto bmp = file("scan.bmp");
  const auto svg = file("logo.svg");
  const auto png = file("photo.png", true);
  QFileDialog dialog(nullptr, QStringLiteral("Import Images or Videos"),
                     QString::fromStdString(png.parent_path().string()),
                     Composer::importFilters().join(QStringLiteral(";;")));
  // Only Qt's own dialog has child widgets to look up and type into; a native one would leave the
  // findChild() calls below empty-handed. The option is set before the other properties and before
  // the dialog is shown, as Qt requires.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  ComposerView::openTypedNames(dialog);
  auto* files = dialog.findChild<QFileSystemModel*>();
  ASSERT_TRUE(files);
  // The spy is attached before the dialog is shown so that no signal is missed. QSignalSpy::wait()
  // waits for a further emission, so the count is checked first in case the folder has already
  // loaded.
  QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
  dialog.show();
  ASSERT_TRUE(loaded.count() > 0 ||
              loaded.wait(int(std::chrono::milliseconds(testing::kPatience).count())));
  auto* box = dialog.findChild<QDialogButtonBox*>();
  ASSERT_TRUE(box);
  QPushButton* openButton = box->button(QDialogButtonBox::Open);
  ASSERT_TRUE(openButton);
  // The dialog's one text field is its file name.
  auto* name = dialog.findChild<QLineEdit*>();
  ASSERT_TRUE(name);
  // The field is cleared for each name, since typing would otherwise add to the last one and give
  // "scan.bmplogo.svg". The Open button being enabled shows that the dialog accepts the typed
  // name, also for the two formats the import refuses.
  for (const auto& typed : {bmp, svg, png}) {
    SCOPED_TRACE(typed.filename().string());
    name->clear();
    QTest::keyClicks(name, QString::fromStdString(typed.filename().string()));
    EXPECT_TRUE(openButton->isEnabled());
  }
  dialog.reject();

  open(requestFor({}));
  view->importFiles({bmp.string(), svg.string()});
  EXPECT_EQ(view->state().error,
            "scan.bmp was not imported. The file " + bmp.string() +
                " cannot be imported: BMP pictures are not taken. Photos can be JPEG, PNG, GIF, "
                "WebP, HEIF or TIFF files.\nlogo.svg was not imported. The file " +
                svg.string() +
                " cannot be imported: SVG pictures are not taken. Photos can be JPEG, PNG, GIF, "
                "WebP, HEIF or TIFF files.");
}

TEST_F(ComposerColumnTest, WithoutARunningCorePickedFilesChangeNothing) {
  // Puts a plain file where the data folder's parent should be. No folder can be created beneath a
  // file, so the core fails to start. The model is then made directly, because build() would
  // record that as a failure.
  std::ofstream(harness.root() / "not-a-folder") << "x";
  harness.environment["LW_DATA_DIR"] = (harness.root() / "not-a-folder" / "data").string();
  model = std::make_unique<AppModel>(harness.setup());
  ASSERT_FALSE(model->runtime());
  picked = {file("first.png", true).string()};
  open(requestFor({}));
  view->mediaStrip()->importTile()->click();
  // Neither an item nor an error line results, and the picked file is still on disk.
  EXPECT_TRUE(view->state().mediaIds.empty());
  EXPECT_FALSE(view->state().error);
  EXPECT_TRUE(std::filesystem::exists(picked[0]));
}

// ---- Library picker ----

TEST_F(ComposerColumnTest, PickerTogglesItemsAndDecodesOnlyTheCellsItDraws) {
  build();
  // Imports through the core's service and not the composer, so the model has to be reloaded
  // before it shows the 60 items.
  for (int i = 0; i < 60; ++i) {
    MediaImportParams params;
    params.path = file("shot" + std::to_string(i) + ".png", true).string();
    model->runtime()->service()->mediaImport(params, Actor::user);
  }
  model->reloadPosts();
  ASSERT_EQ(model->media().size(), 60u);
  // The cache is shared by the whole process, so thumbnails left by an earlier test are dropped
  // before the decoding is counted.
  MediaThumb::clearCache();
  open(requestFor({}));

  view->mediaStrip()->libraryTile()->click();
  MediaLibraryPicker* picker = view->picker();
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(view->state().showLibrary);
  EXPECT_EQ(picker->importButton(), nullptr);
  QListView* grid = picker->grid();
  ASSERT_NE(grid, nullptr);
  // Rendering into a pixmap paints the picker at once, without waiting for the window system, and
  // painting is what makes the visible cells decode. How many are visible depends on the layout,
  // so the count is only held between 1 and 29 of 60.
  picker->grab();
  const int decoded = picker->libraryModel()->decoded();
  EXPECT_GT(decoded, 0);
  EXPECT_LT(decoded, 30);

  // The newest first; a click appends, a second click takes it out.
  const QModelIndex newest = picker->libraryModel()->index(0);
  const QModelIndex next = picker->libraryModel()->index(1);
  // Item views take mouse input on their viewport, and visualRect() is in viewport coordinates.
  // The second newest is clicked first on purpose: the ids must come out in click order,
  // media()[1] before media()[0], which library order would not give.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(next).center());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(newest).center());
  EXPECT_EQ(view->state().mediaIds,
            (std::vector<std::string>{model->media()[1].id, model->media()[0].id}));
  EXPECT_TRUE(newest.data(MediaLibraryModel::kSelectedRole).toBool());
  ASSERT_EQ(view->mediaStrip()->thumbs().size(), 2u);
  EXPECT_EQ(view->mediaStrip()->thumbs()[1]->mediaId(), model->media()[0].id);
  // The second click on the same cell removes that id and leaves the other one in place.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(next).center());
  EXPECT_EQ(view->state().mediaIds, std::vector<std::string>{model->media()[0].id});

  picker->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->picker());
  EXPECT_FALSE(view->state().showLibrary);
}

TEST_F(ComposerColumnTest, EmptyLibraryOffersImportWhichClosesThePickerAndOpensTheDialog) {
  build();
  open(requestFor({}));
  view->mediaStrip()->libraryTile()->click();
  ASSERT_NE(view->picker(), nullptr);
  // With an empty library the picker has an import button and no grid; with items it is the other
  // way round.
  EXPECT_EQ(view->picker()->grid(), nullptr);
  ASSERT_NE(view->picker()->importButton(), nullptr);
  EXPECT_EQ(view->picker()->importButton()->text(), "Import Images or Videos\u2026");
  view->picker()->importButton()->click();
  // The dialog may open only after control returns to the event loop, so the test waits up to ten
  // seconds for it. `picked` is empty, so the dialog returns no files.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs == 1; }, 10000));
  EXPECT_FALSE(view->picker());
}

// ---- Strip, tiles, warning ----

TEST_F(ComposerColumnTest, TilesAndWarningSpeakAndFollowTheChosenNetworks) {
  build();
  const Account insta = stored(Network::instagram, "maker");
  const Account tiktok = stored(Network::tiktok, "maker");
  const Account x = stored(Network::x, "maker");
  open(requestFor({x.id}));
  MediaStrip* strip = view->mediaStrip();
  EXPECT_EQ(strip->libraryTile()->accessibleName(), "Library");
  EXPECT_EQ(strip->libraryTile()->toolTip(), "Pick from the media library");
  EXPECT_EQ(strip->importTile()->toolTip(), "Import images or videos from disk");
  // The pointer over a tile tints it; leaving restores it.
  AddTile* tile = strip->libraryTile();
  // The enter and leave events are sent straight to the tile, so the result does not depend on
  // where the real pointer is.
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QCoreApplication::sendEvent(tile, &enter);
  EXPECT_TRUE(tile->hovering());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(tile, &leave);
  EXPECT_FALSE(tile->hovering());
  EXPECT_EQ(strip->warningText(), "");

  // X is chosen from the start and raises no warning. Adding Instagram gives the singular "needs",
  // adding TikTok joins both names with the plural "need", and a single picture then satisfies
  // both.
  chip(insta)->click();
  EXPECT_EQ(strip->warningText(), "Instagram needs an image or video.");
  chip(tiktok)->click();
  EXPECT_EQ(strip->warningText(), "Instagram and TikTok need an image or video.");
  view->importFiles({file("cover.png", true).string()});
  EXPECT_EQ(strip->warningText(), "");
}

// ---- Budgets and previews ----

TEST_F(ComposerColumnTest, BudgetsCountEachNetworksTextAndSpeakIt) {
  build();
  const Account x = stored(Network::x, "maker");
  const Account tiktok = stored(Network::tiktok, "maker");
  open(requestFor({}, ""));
  // isVisibleTo() asks whether the widget would show if the view did, so the check does not depend
  // on the window really being on screen.
  EXPECT_TRUE(view->budgets()->hint()->isVisibleTo(view.get()));
  EXPECT_EQ(view->budgets()->hint()->text(),
            "Pick an account to see each network's character limit.");

  for (AccountChip* chip : view->chips()) chip->click();
  auto* text = view->findChild<QPlainTextEdit*>("composer-text");
  // One character more than X's 280 and far below TikTok's 2200, so exactly one of the two budgets
  // is over.
  text->setPlainText(QString(281, 'a'));
  const auto& items = view->budgets()->items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(view->budgets()->hint()->isVisibleTo(view.get()));
  // TikTok comes before X although X was stored first, so the items do not follow the order in
  // which accounts were added.
  EXPECT_EQ(items[0]->accessibleName(), "TikTok: 281 of 2200 characters");
  EXPECT_EQ(items[1]->accessibleName(), "X: 281 of 280 characters, over the limit");
  EXPECT_EQ(items[1]->ringColor(), DS::Palette::failed.resolve(items[1]->palette()));

  // X's own text, emptied, counts 0.
  PreviewAccountItem* item = view->previewColumn()->item(x.id);
  ASSERT_NE(item, nullptr);
  item->overrideToggle()->click();
  // An emptied override is still an override. X counts 0 and does not fall back to the shared 281
  // characters, while TikTok goes on counting the shared text.
  item->overrideEditor()->setPlainText(QString());
  EXPECT_EQ(view->budgets()->items()[1]->accessibleName(), "X: 0 of 280 characters");
  EXPECT_EQ(view->budgets()->items()[0]->accessibleName(), "TikTok: 281 of 2200 characters");
  (void)tiktok;
}

TEST_F(ComposerColumnTest, AnAccountsOwnTextStartsFromTheSharedTextAndLeavesItBehind) {
  build();
  const Account x = stored(Network::x, "maker");
  const Account threads = stored(Network::threads, "maker");
  open(requestFor({x.id, threads.id}, "Launch day"));
  PreviewColumn* column = view->previewColumn();
  EXPECT_FALSE(column->emptyState()->isVisibleTo(view.get()));
  PreviewAccountItem* item = column->item(threads.id);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->overrideToggle()->text(), "Different text for Threads");
  EXPECT_FALSE(item->overrideEditor()->isVisibleTo(view.get()));
  // The engine has not reported its adapters: nothing can publish yet.
  EXPECT_TRUE(item->comingSoon()->isVisibleTo(view.get()));
  EXPECT_EQ(item->comingSoon()->text(), "Publishing here is coming soon.");

  item->overrideToggle()->click();
  EXPECT_TRUE(item->overrideEditor()->isVisibleTo(view.get()));
  EXPECT_EQ(item->overrideEditor()->toPlainText(), "Launch day");
  item->overrideEditor()->setFocus();
  // The expected "Launch day on Threads" relies on the cursor standing at the end of the text that
  // was copied in.
  QTest::keyClicks(item->overrideEditor(), " on Threads");
  auto* text = view->findChild<QPlainTextEdit*>("composer-text");
  text->setPlainText("Launch week");
  // Reads the text the card was given to preview, not what the editors show. std::get throws if
  // the source is not a draft, and the account must be chosen, since item() is null otherwise.
  auto draftText = [&](const std::string& id) {
    return std::get<PreviewSource::Draft>(column->item(id)->card()->source().value).text;
  };
  EXPECT_EQ(draftText(threads.id), "Launch day on Threads");
  EXPECT_EQ(draftText(x.id), "Launch week");

  // Deselected and chosen again: the text and the switch come back.
  chip(threads)->click();
  EXPECT_EQ(column->item(threads.id), nullptr);
  chip(threads)->click();
  // Looked up again because deselecting removed the item; the earlier pointer must not be used
  // after that.
  item = column->item(threads.id);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->overrideToggle()->isChecked());
  EXPECT_EQ(item->overrideEditor()->toPlainText(), "Launch day on Threads");

  // Off, then on: the shared text of that moment.
  item->overrideToggle()->click();
  // Switching the override off drops its text from the state, unlike deselecting the account,
  // which keeps it. Switching it on again therefore starts from "Launch week" and not from "Launch
  // day on Threads".
  EXPECT_FALSE(view->state().overrides.contains(threads.id));
  item->overrideToggle()->click();
  EXPECT_EQ(item->overrideEditor()->toPlainText(), "Launch week");

  // Nothing chosen: the column says so.
  chip(x)->click();
  chip(threads)->click();
  EXPECT_TRUE(column->emptyState()->isVisibleTo(view.get()));
  EXPECT_EQ(column->emptyState()->accessibleName(), "No account chosen");
}

TEST_F(ComposerColumnTest, ASavedPostTheRequestStartedFromEndsTheColumn) {
  build();
  SwipeItem swipe;
  swipe.id = "swp_0123456789abcdef0123";
  swipe.network = Network::threads;
  swipe.handle = "someone";
  // Long enough to be cut, with an emoji sequence where a cut at a fixed
  // number of characters would fall.
  swipe.text = "We cut onboarding from five screens to two. " + std::string(190, 'x') +
               "\U0001F468\u200D\U0001F469\u200D\U0001F467 and kept every step that matters.";
  swipe.outlierScore = 4.2;
  swipe.capturedAt = SystemClock().now();
  model->runtime()->database().write([&](WriteTx& tx) { Docs::save(tx, swipe); });
  model->reloadResearch();
  ASSERT_TRUE(model->swipe(swipe.id));

  // Shown with no account chosen, under "No account chosen".
  ComposerRequest request = requestFor({});
  // The request names the saved post by id only; the column has to find the post itself in the
  // model, hence the reload above.
  request.sourceSwipeId = swipe.id;
  open(request);
  ASSERT_NE(view->previewColumn()->sourceSection(), nullptr);
  EXPECT_TRUE(view->previewColumn()->emptyState()->isVisibleTo(view.get()));
  EXPECT_TRUE(view->previewColumn()->sourceSection()->isVisibleTo(view.get()));
  // The one excerpt view, with the mark and the score; its text whole or cut
  // at three lines with an ellipsis, never inside a character.
  auto* excerpt = view->previewColumn()->sourceSection()->findChild<SwipeExcerpt*>();
  ASSERT_NE(excerpt, nullptr);
  EXPECT_EQ(excerpt->swipe(), *model->swipe(swipe.id));
  EXPECT_EQ(excerpt->findChild<OutlierBadge*>()->score(), 4.2);
  EXPECT_EQ(excerpt->body()->fullText(), QString::fromStdString(swipe.text));
  // Different widths move the cut to different places in the text. Taking off the ellipsis leaves
  // the kept part, whose length serves as a position in the full text and must fall on a grapheme
  // boundary, so neither a surrogate pair nor a joined emoji is split.
  for (const int width : {200, 320, 520}) {
    const QString shown = fitToLines(excerpt->body()->fullText(), excerpt->body()->font(), width,
                                     SwipeExcerpt::kLines);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    const QString kept = shown.chopped(1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, excerpt->body()->fullText());
    finder.setPosition(int(kept.size()));
    EXPECT_TRUE(finder.isAtBoundary()) << width;
  }

  // A saved post the swipe file no longer holds shows nothing.
  request.sourceSwipeId = "swp_ffffffffffffffffffff";
  open(request);
  EXPECT_EQ(view->previewColumn()->sourceSection(), nullptr);
}

TEST_F(ComposerColumnTest, APreviewThatArrivesAfterItsAccountWasDeselectedIsDropped) {
  build();
  const Account x = stored(Network::x, "maker");
  const Account threads = stored(Network::threads, "maker");
  // Every build waits for the test's word; the word is given at the latest
  // when the test ends, so the window's workers can be joined.
  struct Gate {
    // The promise must stay above the future, which is initialised from it. The future is shared
    // because several workers wait on the same release.
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
    bool open = false;
    void release() {
      // A promise can be set only once and throws on a second try. The flag lets the test release
      // the gate itself and the destructor call release() again without harm.
      if (!open) promise.set_value();
      open = true;
    }
    ~Gate() { release(); }
  };
  auto gate = std::make_shared<Gate>();
  // Counted from worker threads, hence atomic, and held by a shared pointer so that the loader's
  // copy stays valid however long a worker runs.
  auto started = std::make_shared<std::atomic<int>>(0);
  ComposerView::Options options;
  // The loader captures the shared future and not the gate itself. The gate thus dies with the
  // test body, even when an assertion leaves early, and its destructor frees the waiting workers
  // before the fixture destroys the view.
  options.previewLoader = [go = gate->future, started](CoreService& service,
                                                       const PreviewSource& source) {
    ++*started;
    go.wait();
    return PreviewRunner::load(service, source);
  };
  open(requestFor({x.id, threads.id}), std::move(options));
  // Guarded, because this card is expected to be deleted while the test still asks about it. The
  // other card stays chosen throughout, so a plain pointer will do.
  QPointer<PublishPreviewCard> gone = view->previewColumn()->item(threads.id)->card();
  PublishPreviewCard* kept = view->previewColumn()->item(x.id)->card();
  gone->loadNow();
  kept->loadNow();
  // Both builds must be inside the loader before the account is deselected. Otherwise the build
  // might never have begun, and no late result would be put to the test.
  ASSERT_TRUE(QTest::qWaitFor([&] { return started->load() >= 2; }, 30000));

  chip(threads)->click();  // its build under way
  QCoreApplication::processEvents();
  gate->release();
  bool shown = false;
  QObject::connect(kept, &PublishPreviewCard::previewShown, [&] { shown = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 60000));
  // Carries out any deferred delete of the deselected card before its pointer is checked. The late
  // result must neither keep that card alive nor bring its item back, and the remaining card must
  // hold X's preview.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(gone);
  EXPECT_EQ(view->previewColumn()->item(threads.id), nullptr);
  ASSERT_TRUE(kept->preview());
  EXPECT_EQ(kept->preview()->network, Network::x);
}

}  // namespace
}  // namespace larkwell
