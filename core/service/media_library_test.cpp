/*
 * Runs the media library's import against real files: photos drawn with libvips, clips made by
 * ffmpeg and deliberately broken inputs, written to a source folder and handed to the service by
 * path. Each test then compares what the import leaves in several places: the returned item, the
 * stored record, the media folder, the operation log and the announced events. The refusal tests
 * turn this round and check that a failed import leaves no trace. Because files and records are
 * written separately, the two are compared with each other as well as with the expected values.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <vips/vips8>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/media/cut_photos_test_support.h"
#include "core/media/media_fitter.h"
#include "core/media/media_test_support.h"
#include "core/service/library_media.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;
using testing::ServiceFixture;

// Joins a googletest fixture with the service fixture, which supplies the service, database,
// clock, paths and event recorder used below. The helpers write only to `sources`, so whatever
// library() finds in the media folder was put there by an import or by the test itself.
struct MediaLibraryTest : ::testing::Test, ServiceFixture {
  MediaLibraryTest() {
    fs::create_directories(sources);
    // Starts libvips the way the fitter does; the test draws its inputs with it.
    MediaFitter::png(Bitmap{1, 1, std::make_shared<std::vector<uint8_t>>(4, 0)});
  }

  // A photo stored `width` x `height`, with the EXIF orientation when not 1.
  fs::path photo(const std::string& name, int width, int height, int orientation = 1) {
    // Width and height are the stored size, before any orientation. A photo of 40 x 20 with
    // orientation 6 is therefore expected back from the import as 20 x 40.
    vips::VImage image =
        vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3));
    if (orientation != 1) image.set(VIPS_META_ORIENTATION, orientation);
    const fs::path file = sources / name;
    // libvips picks the format to write from the extension, so the name given to this helper also
    // decides the content: "real.webp" really is a WebP file.
    image.write_to_file(file.c_str());
    return file;
  }

  // A one-second clip made with the ffmpeg program.
  fs::path clip(const std::string& name) {
    const fs::path file = sources / name;
    // A failed clip is reported but the path is still returned, so the calling test carries on and
    // may fail again at the import.
    EXPECT_TRUE(testing::writeClip(file, 1.0));
    return file;
  }

  // Reads in binary, so that two files can be compared byte for byte.
  static std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts this process's open descriptors. Listing the folder opens one itself, which is in every
  // count, so only the difference between two calls means anything.
  static size_t openDescriptors() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
  }
  // The import creates the media folder when it first needs it, so a missing folder counts as an
  // empty library. The listing comes in no set order: comparing it with a whole vector works only
  // while at most one file is expected.
  std::vector<fs::path> library() {
    std::vector<fs::path> files;
    if (fs::exists(paths.media()))
      for (const auto& entry : fs::directory_iterator(paths.media())) files.push_back(entry.path());
    return files;
  }
  // The identifier must belong to a stored item, as the fetched result is dereferenced without a
  // check.
  MediaItem storedItem(const std::string& id) {
    return *db.read([&](const ReadTx& tx) { return Docs::fetch<MediaItem>(tx, id); });
  }

  // Initialized from the base fixture's folder before the constructor body runs, which is why the
  // body can already create it.
  fs::path sources = dir.path() / "sources";
};

TEST_F(MediaLibraryTest, ImportsAPhotoWithItsUprightSizeFromTheHeader) {
  const fs::path source = photo("Portrait.JPG", 40, 20, 6);
  const MediaItem item = service->mediaImport({source.string()}, Actor::agent);
  EXPECT_EQ(item.id.substr(0, 4), "med_");
  EXPECT_EQ(item.kind, MediaKind::image);
  EXPECT_EQ(item.filename, "Portrait.JPG");
  // The name keeps the caller's "Portrait.JPG", while the stored file takes the lower-case
  // extension from the library's own table.
  EXPECT_EQ(item.relativePath, item.id + ".jpg");
  EXPECT_EQ(item.bytes, static_cast<int64_t>(fs::file_size(source)));
  EXPECT_EQ(item.width, 20);
  EXPECT_EQ(item.height, 40);
  EXPECT_EQ(item.durationSeconds, std::nullopt);
  EXPECT_EQ(item.createdAt, clock.now());
  // The photo is copied as it is, not encoded again or turned upright; only the recorded size
  // reflects the orientation. The source stays where it was.
  EXPECT_EQ(bytesOf(paths.media() / item.relativePath), bytesOf(source));
  EXPECT_TRUE(fs::exists(source));
  EXPECT_EQ(storedItem(item.id), item);

  const auto ops = operations("media.import");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].actor, Actor::agent);
  EXPECT_EQ(ops[0].detail, "Imported Portrait.JPG");
  EXPECT_EQ(ops[0].accountId, std::nullopt);
  // One import makes one announcement, and its list of identifiers is empty: listeners learn that
  // something changed, not which item.
  ASSERT_EQ(recorder.events().size(), 1u);
  EXPECT_EQ(recorder.events()[0].kind, CoreEventKind::postsChanged);
  EXPECT_TRUE(recorder.events()[0].ids.empty());
}

TEST_F(MediaLibraryTest, ExpandsTheHomeFolderAndListsNewestFirst) {
  fs::create_directories(dir.path() / "Pictures");
  // The photo is drawn in the source folder and then moved, so that the path under the home folder
  // is the only one to it.
  fs::rename(photo("a.PNG", 30, 10), dir.path() / "Pictures" / "a.PNG");
  ::setenv("HOME", dir.path().c_str(), 1);
  // HOME is read at each import, so setting it just before the call is enough for "~/" to lead
  // into the test's folder.
  const MediaItem first = service->mediaImport({"~/Pictures/a.PNG"}, Actor::user);
  EXPECT_EQ(first.kind, MediaKind::image);
  EXPECT_EQ(first.relativePath, first.id + ".png");
  EXPECT_EQ(first.filename, "a.PNG");
  EXPECT_EQ(first.width, 30);
  EXPECT_EQ(first.height, 10);

  // The clock moves only when told to. Without this step both items would carry the same creation
  // time and their order in the list would not be settled.
  clock.advance(1s);
  const MediaItem second = service->mediaImport({"~/Pictures/a.PNG"}, Actor::user);
  // Importing the same file twice is not merged: each import has its own identifier, record and
  // copy.
  EXPECT_NE(second.id, first.id);
  const auto items = service->mediaList().items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, second.id);
  EXPECT_EQ(items[1].id, first.id);
  EXPECT_EQ(library().size(), 2u);
}

TEST_F(MediaLibraryTest, AVideoIsProbedInTheBackground) {
  // Video facts come from the attached probe, so the test needs the real one to get a size and a
  // length.
  service->attach(std::shared_ptr<MediaProbing>(std::make_shared<LibraryMedia>()));
  const fs::path source = clip("clip.mp4");
  const MediaItem item = service->mediaImport({source.string()}, Actor::user);
  EXPECT_EQ(item.kind, MediaKind::video);
  EXPECT_EQ(item.relativePath, item.id + ".mp4");
  EXPECT_EQ(item.bytes, static_cast<int64_t>(fs::file_size(source)));
  // The returned item is filled before the probe is queued, so these stay absent even when the
  // background work finishes first.
  EXPECT_EQ(item.width, std::nullopt);
  EXPECT_EQ(item.durationSeconds, std::nullopt);

  // The record is read only after the background pool is idle; read earlier, it could still lack
  // the probed facts.
  ASSERT_TRUE(service->waitForBackgroundWork(testing::kPatience));
  const MediaItem probed = storedItem(item.id);
  EXPECT_EQ(probed.width, 64);
  EXPECT_EQ(probed.height, 48);
  ASSERT_TRUE(probed.durationSeconds);
  // The length may be off a little from the one second asked for: 0.8 to 1.2 passes.
  EXPECT_NEAR(*probed.durationSeconds, 1.0, 0.2);
}

// Each row must fail before anything is copied. The names matter: the folder, the FIFO and the
// socket carry accepted extensions, so only the check of the file type can refuse them.
TEST_F(MediaLibraryTest, RefusesAnythingButAnImageOrVideoFile) {
  const fs::path folder = sources / "folder.jpg";
  fs::create_directories(folder);
  const fs::path fifo = sources / "pipe.mp4";
  // Nobody writes to this FIFO, so an import that opened it with a plain blocking read would hang
  // the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path linkToFifo = sources / "link.mp4";
  // The check follows links, so the link is refused for what it points to.
  fs::create_symlink(fifo, linkToFifo);
  const fs::path socketPath = sources / "s.png";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
  // Binding creates the socket's file. Where it fails, for instance because the path does not fit
  // the address, the row for it is left out below.
  const bool bound =
      ::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  const fs::path pdf = sources / "notes.pdf";
  std::ofstream(pdf) << "%PDF-1.4";
  // No extension at all: it matches neither table and gets the general message.
  const fs::path bare = sources / "photo";
  std::ofstream(bare) << "x";

  struct Row {
    std::string path;
    std::string message;
  };
  const std::string notMedia =
      "Only image and video files can be imported. Photos can be JPEG, PNG, GIF, WebP, HEIF or "
      "TIFF files, videos MP4, MOV, AVI, MPEG, 3GP, MKV or WebM files.";
  // The upper-case extension also shows that the table of pictures not taken is matched without
  // regard to case.
  const fs::path drawing = sources / "drawing.SVG";
  std::ofstream(drawing) << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  // The file type is checked before the extension. That is why "/dev/null", which has no
  // extension, is answered with "No file at" and not with the list of formats.
  std::vector<Row> rows = {
      {(sources / "missing.jpg").string(),
       "No file at " + (sources / "missing.jpg").string() + "."},
      {folder.string(), "No file at " + folder.string() + "."},
      {fifo.string(), "No file at " + fifo.string() + "."},
      {linkToFifo.string(), "No file at " + linkToFifo.string() + "."},
      {"/dev/null", "No file at /dev/null."},
      {"", "No file at ."},
      // A long path is quoted as the caller wrote it, up to the system's limit.
      {(sources / std::string(200, 'd') / std::string(200, 'd') / "missing.jpg").string(),
       "No file at " +
           (sources / std::string(200, 'd') / std::string(200, 'd') / "missing.jpg").string() +
           "."},
      {"/" + std::string(4095, 'd'), "No file at /" + std::string(4095, 'd') + "."},
      {pdf.string(), notMedia},
      {bare.string(), notMedia},
      // A picture, but of a format that is not taken: said as such.
      {drawing.string(), "The file " + drawing.string() +
                             " cannot be imported: SVG pictures are not taken. Photos can be "
                             "JPEG, PNG, GIF, WebP, HEIF or TIFF files."},
  };
  if (bound) rows.push_back({socketPath.string(), "No file at " + socketPath.string() + "."});

  // Taken after the socket was opened and compared before it is closed, so the socket is in both
  // counts and a difference can only come from the imports.
  const size_t descriptors = openDescriptors();
  for (const Row& row : rows) {
    try {
      service->mediaImport({row.path}, Actor::agent);
      // Reached only when the import did not throw, which would otherwise pass unnoticed.
      ADD_FAILURE() << row.path;
    } catch (const CoreError& e) {
      EXPECT_EQ(e.code(), RpcErrorCode::invalidParams) << row.path;
      EXPECT_EQ(e.message(), row.message) << row.path;
    }
  }
  EXPECT_EQ(openDescriptors(), descriptors);
  ::close(sock);
  EXPECT_TRUE(library().empty());
  EXPECT_TRUE(operations().empty());
  EXPECT_TRUE(recorder.events().empty());
}

// Here the extension is always an accepted one, so each refusal comes from reading the content. By
// then the copy has been made, and the test checks that it is removed again.
TEST_F(MediaLibraryTest, TakesOnlyAFileWhoseContentIsTheKindItsExtensionNames) {
  service->attach(std::shared_ptr<MediaProbing>(std::make_shared<LibraryMedia>()));
  const auto write = [&](const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before the path is returned.
    std::ofstream(sources / name, std::ios::binary) << bytes;
    return sources / name;
  };
  std::string noise(4096, '\0');
  // Computed and not random: the garbage is the same on every run, so a failure can be repeated.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
  const fs::path clipFile = sources / "clip.mov";
  ASSERT_TRUE(testing::writeClip(clipFile));
  const std::string clipBytes = bytesOf(clipFile);

  struct Row {
    fs::path file;
    std::optional<MediaKind> taken;  // absent: refused
  };
  const std::vector<Row> rows = {
      {photo("real.jpg", 8, 6), MediaKind::image},
      {photo("real.webp", 8, 6), MediaKind::image},
      {photo("real.tiff", 8, 6), MediaKind::image},
      {photo("real.gif", 8, 6), MediaKind::image},
      // A photo under another photo format's extension is still a photo.
      {testing::writePhoto(sources / "png-inside.jpg"), MediaKind::image},
      {clipFile, MediaKind::video},
      {write("fake.png", "This is a text file, not a picture.\n"), std::nullopt},
      {write("garbage.jpg", noise), std::nullopt},
      {write("empty.png", ""), std::nullopt},
      // libvips reads a text matrix of numbers as a picture; it is not a photo.
      {write("matrix.png", "2 2\n1 2\n3 4\n"), std::nullopt},
      {write("notes.svg.png",
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>"),
       std::nullopt},
      // A photo's header and no more.
      {write("cut.png", bytesOf(testing::writePhoto(sources / "whole.png")).substr(0, 12)),
       std::nullopt},
      {write("fake.mp4", "This is a text file, not a video.\n"), std::nullopt},
      {write("garbage.mkv", noise), std::nullopt},
      // Each kind under the other's extension.
      {testing::writePhoto(sources / "photo.mp4"), std::nullopt},
      {write("clip.png", clipBytes), std::nullopt},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.filename().string());
    if (row.taken) {
      const MediaItem item = service->mediaImport({row.file.string()}, Actor::agent);
      EXPECT_EQ(item.kind, *row.taken);
      EXPECT_TRUE(fs::exists(paths.media() / item.relativePath));
      continue;
    }
    // Rows taken earlier have already filled the library and the log, so a refusal is measured
    // against the counts just before it and not against zero.
    const size_t stored = library().size();
    const size_t logged = operations().size();
    try {
      service->mediaImport({row.file.string()}, Actor::agent);
      ADD_FAILURE() << "imported";
    } catch (const CoreError& e) {
      // The message names the kind the extension promises, not the kind found inside: the photo
      // called "photo.mp4" cannot be read as a video, the clip called "clip.png" not as an image.
      const bool video = row.file.extension() == ".mp4" || row.file.extension() == ".mkv";
      EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
      EXPECT_EQ(e.message(), "The file " + row.file.string() + " cannot be read as " +
                                 (video ? "a video." : "an image."));
      EXPECT_TRUE(e.hint());
    }
    // Nothing is left behind: no copy, no record, no audit line.
    EXPECT_EQ(library().size(), stored);
    EXPECT_EQ(operations().size(), logged);
  }
  // The six rows marked as taken: four photos under their own extension, the PNG named .jpg and
  // the clip.
  EXPECT_EQ(service->mediaList().items.size(), 6u);
  // The imported clip queued a probe; this lets it finish while the service and its files still
  // exist.
  EXPECT_TRUE(service->waitForBackgroundWork(testing::kPatience));
}

// A photo is taken only by its own format's decoder, with every pixel there,
// and is stored under the extension of what it is.
TEST_F(MediaLibraryTest, APhotoIsTakenWholeByItsOwnFormatAndStoredAsWhatItIs) {
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(sources / name, std::ios::binary) << bytes;
    return sources / name;
  };
  // A 2 x 2 BMP of 24-bit pixels, which no decoder of a photo format reads.
  const auto bmp = [] {
    // BMP numbers are stored with the low byte first. u32 builds on u16 in the same order, so 70
    // becomes the bytes 46 00 00 00 in hexadecimal.
    const auto u16 = [](int v) { return std::string{char(v & 0xff), char((v >> 8) & 0xff)}; };
    const auto u32 = [&](int v) { return u16(v & 0xffff) + u16((v >> 16) & 0xffff); };
    const std::string rows(16, '\x7f');  // two rows of 6 bytes, each padded to 8
    // The headers take 54 bytes and the pixels 16, so the size field says 70 and the pixel data
    // starts at 54. The file is a whole, well-formed BMP: it is refused for its format, not for
    // damage.
    return "BM" + u32(54 + int(rows.size())) + u32(0) + u32(54) + u32(40) + u32(2) + u32(2) +
           u16(1) + u16(24) + u32(0) + u32(int(rows.size())) + u32(2835) + u32(2835) + u32(0) +
           u32(0) + rows;
  };
  // Noise, so that half the file holds half the rows.
  const fs::path noisy = sources / "noise.png";
  vips::VImage::gaussnoise(200, 150).cast(VIPS_FORMAT_UCHAR).write_to_file(noisy.c_str());
  const std::string png = bytesOf(noisy);

  // A row expects either a stored extension or a refusal. The default refusal fits unreadable
  // content; only the BMP row replaces it.
  struct Row {
    fs::path file;
    std::optional<std::string> storedAs;  // absent: refused
    std::string refusal = "cannot be read as an image.";
  };
  const std::string bmpRefusal =
      "cannot be imported: BMP pictures are not taken. Photos can be JPEG, PNG, GIF, WebP, HEIF "
      "or TIFF files.";
  // "good.JPEG" keeps "jpeg", since that already names its format, whereas a JPEG named .png has
  // no such extension to keep and is stored as "jpg".
  const std::vector<Row> rows = {
      {photo("good.jpg", 8, 6), "jpg"},
      {photo("good.JPEG", 8, 6), "jpeg"},
      {testing::writePhoto(sources / "good.png"), "png"},
      {testing::writePhoto(sources / "png-inside.jpg"), "png"},
      {write("jpeg-inside.png", bytesOf(photo("jpeg.jpg", 8, 6))), "jpg"},
      {write("half.png", png.substr(0, png.size() / 2)), std::nullopt},
      {write("picture.bmp", bmp()), std::nullopt, bmpRefusal},
      // A photo of a taken format named as a BMP is taken under its own.
      {testing::writePhoto(sources / "png-inside.bmp"), "png"},
      {write("matrix.jpg", "2 2\n1 2\n3 4\n"), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.filename().string());
    if (row.storedAs) {
      const MediaItem item = service->mediaImport({row.file.string()}, Actor::agent);
      EXPECT_EQ(item.relativePath, item.id + "." + *row.storedAs);
      // Only the stored file's extension follows the content; the name shown to the user stays the
      // one that was imported.
      EXPECT_EQ(item.filename, row.file.filename().string());
      EXPECT_EQ(storedItem(item.id).relativePath, item.relativePath);
      // One file for each record: changing the extension renames the copy and must not leave a
      // second one under the old name.
      EXPECT_EQ(library().size(), service->mediaList().items.size());
      EXPECT_TRUE(fs::exists(paths.media() / item.relativePath));
      continue;
    }
    const size_t stored = library().size();
    try {
      service->mediaImport({row.file.string()}, Actor::agent);
      ADD_FAILURE() << "imported";
    } catch (const CoreError& e) {
      EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
      EXPECT_EQ(e.message(), "The file " + row.file.string() + " " + row.refusal);
    }
    // The import takes .bmp as an image extension at first and copies the file before its content
    // is read, so even this refusal has a copy to remove.
    EXPECT_EQ(library().size(), stored);
  }
}

// A photo whose data ends early is refused every time, whatever the number of
// threads libvips decodes on, and leaves no copy or record behind.
TEST_F(MediaLibraryTest, RefusesAPhotoCutShortEveryTime) {
  const auto photos = testing::writeCutPhotos(sources);
  // Runs once with the thread count libvips has at this point and once with 8, so that decoding on
  // several threads is covered whatever the machine's own setting.
  for (int threads : {vips_concurrency_get(), 8}) {
    testing::VipsConcurrency concurrency(threads);
    for (const testing::CutPhoto& cut : photos) {
      SCOPED_TRACE(cut.file.filename().string() + " with " + std::to_string(threads) + " threads");
      int imported = 0;
      // With several threads, whether missing data is noticed can depend on timing, so a single
      // refusal proves little. Each cut photo is tried 40 times for each thread count.
      for (int attempt = 0; attempt < 40; ++attempt) {
        try {
          service->mediaImport({cut.file.string()}, Actor::agent);
          // Counted and not failed on the spot, so that the report tells how many of the 40
          // attempts got through.
          ++imported;
        } catch (const CoreError& e) {
          EXPECT_EQ(e.message(), "The file " + cut.file.string() + " cannot be read as an image.");
        }
      }
      EXPECT_EQ(imported, 0);
    }
  }
  EXPECT_TRUE(library().empty());
  EXPECT_TRUE(service->mediaList().items.empty());
  EXPECT_TRUE(operations().empty());
  // The same photos whole are taken.
  EXPECT_NO_THROW(service->mediaImport({photos.front().whole.string()}, Actor::agent));
}

// Once its record is stored the copy is the library's: a failure after the
// commit (here a listener of the announcement) leaves both in place.
TEST_F(MediaLibraryTest, AFailureAfterTheCommitKeepsTheRecordAndItsFile) {
  const fs::path file = photo("kept.png", 8, 6);
  // The listener throws while the announcement is delivered, which happens after the commit. It
  // reacts to postsChanged, the event an import emits.
  const std::string id = hub.subscribe([](const CoreEvent& event) {
    if (event.kind == CoreEventKind::postsChanged) throw std::runtime_error("listener failed");
  });
  // The listener's runtime_error reaches the caller as a CoreError, so the caller sees a failure
  // although the item is in the library.
  EXPECT_THROW(service->mediaImport({file.string()}, Actor::user), CoreError);
  hub.unsubscribe(id);
  const auto items = service->mediaList().items;
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(fs::exists(paths.media() / items[0].relativePath));
  // Exactly the recorded file and nothing else: the import's clean-up must leave the copy alone
  // once the commit has been noted.
  EXPECT_EQ(library(), std::vector<fs::path>{paths.media() / items[0].relativePath});
}

// A copy that the disk cannot hold, or whose record cannot be stored, leaves
// nothing behind, and a full disk is said in a person's words.
TEST_F(MediaLibraryTest, AFailedImportLeavesNoCopyBehind) {
  const fs::path file = photo("shot.png", 8, 6);

  {
    // The small disk stands in for the media folder within this block only, so the second half of
    // the test works on the ordinary folder again.
    testing::SmallDisk disk(paths.media());
    // Mounting may not be permitted where the test runs. Then this half is skipped with a printed
    // note and the other half still counts.
    if (disk.mounted()) {
      testing::SmallDisk::fill(paths.media() / ".filler");
      try {
        service->mediaImport({file.string()}, Actor::user);
        ADD_FAILURE() << "imported onto a full disk";
      } catch (const CoreError& e) {
        // An internal error and not invalidParams: the file to import is fine, it is the storage
        // that failed.
        EXPECT_EQ(e.code(), RpcErrorCode::internalError);
        EXPECT_EQ(e.message(), "The disk that holds the data folder " + paths.root().string() +
                                   " is full, so nothing was saved. Free some space on that "
                                   "disk, then try again.");
      }
      // Only the filler remains, so the copy that was begun on the full disk has been removed.
      EXPECT_EQ(library(), std::vector<fs::path>{paths.media() / ".filler"});
    } else {
      std::printf("skipped the full disk: no tmpfs can be mounted here\n");
    }
  }

  // The store refuses the record after the copy was made.
  db.write([](WriteTx& tx) {
    // The trigger aborts each insert into the media table, so the import gets through copying and
    // checking the photo and fails only when it saves the record.
    tx.execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON media BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
  });
  EXPECT_THROW(service->mediaImport({file.string()}, Actor::user), CoreError);
  // With no commit noted, the import removes its copy before passing the error on, and neither
  // file nor record is left.
  EXPECT_TRUE(library().empty());
  EXPECT_TRUE(service->mediaList().items.empty());

  // With the trigger gone the same photo must import, which shows that the failed attempts changed
  // neither the source nor anything a later import depends on.
  db.write([](WriteTx& tx) { tx.execute("DROP TRIGGER refuse"); });
  const MediaItem item = service->mediaImport({file.string()}, Actor::user);
  EXPECT_EQ(library(), std::vector<fs::path>{paths.media() / item.relativePath});
}

}  // namespace
}  // namespace larkwell
