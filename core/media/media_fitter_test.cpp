/*
 * Checks the media fitter against real photos and clips that the tests make themselves, so nothing
 * depends on sample files. The fixture gives each test an empty folder; photos are drawn there
 * with libvips and clips are encoded with the ffmpeg program. Most fits then take the same path as
 * the application: the source is probed, the publishing rules turn its size into a fit item, the
 * fitter carries the item out in a "fitted" subfolder, and the result is probed again. The
 * fixture's setup must run before any photo is drawn, because its call into the fitter is what
 * starts libvips.
 */
#include "core/media/media_fitter.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <vips/vips8>

#include <fstream>
#include <iterator>
#include <thread>

#include "core/contract/core_error.h"
#include "core/media/cut_photos_test_support.h"
#include "core/rules/media_frames.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

// POSIX leaves it to the program to declare this variable. It is passed to posix_spawnp so that
// ffmpeg runs with the test's own environment.
extern char** environ;

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

// Holds the scratch folder and the helpers that make sources, plans and listings. Sources go
// straight into the folder and fitted files into its "fitted" subfolder, so a listing of the cache
// is not mixed with inputs.
class MediaFitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test name together keep tests that run at the same time in
    // separate processes out of each other's files.
    dir_ = fs::temp_directory_path() /
           ("lw_media_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process number can come round again, so a folder left by an interrupted run is emptied
    // first; an old fitted file in it would be taken as a cache hit.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The fitter starts libvips itself; the tests draw their inputs with it too.
    MediaFitter::png(Bitmap{1, 1, std::make_shared<std::vector<uint8_t>>(4, 0)});
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A photo with a colour ramp, saved as JPEG or PNG by its extension; an
  // orientation other than 1 is written into its EXIF data.
  fs::path photo(const std::string& name, int width, int height, int orientation = 1,
                 bool alpha = false) {
    // Each pixel of xyz holds its own coordinates, x in band 0 and y in band 1. Scaled to 255 they
    // make red grow from left to right and green from top to bottom, with blue fixed at 128. At a
    // width of 400, column 200 has red 200 x 255 / 400, about 127, so a test can tell from the
    // colour which part of the photo it is looking at.
    VImage ramp = VImage::xyz(width, height);
    VImage rgb = (ramp[0] * (255.0 / width))
                     .bandjoin(ramp[1] * (255.0 / height))
                     .bandjoin(VImage::black(width, height) + 128)
                     .cast(VIPS_FORMAT_UCHAR)
                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (alpha) rgb = rgb.bandjoin_const({128});
    // Only the tag is set; the pixels stay as stored. A 640x480 photo with orientation 6 is still
    // 640x480 in the file and becomes 480x640 only for a reader that applies the tag.
    if (orientation != 1) rgb.set(VIPS_META_ORIENTATION, orientation);
    fs::path file = dir_ / name;
    rgb.write_to_file(file.c_str());
    return file;
  }

  // A short clip made with the ffmpeg program (tests only).
  fs::path clip(const std::string& name, const std::vector<std::string>& args) {
    fs::path file = dir_ / name;
    // -nostdin keeps ffmpeg from reading the terminal of the test run, and -y lets it overwrite
    // without asking, so it cannot stop to wait for an answer.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(file.string());
    // These pointers lead into the strings of argv, so argv must be complete before they are taken
    // and must outlive the spawn. The null pointer at the end marks the end of the list for
    // posix_spawnp.
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this helper has to
    // return a path. A failure marks the test as failed but lets it run on.
    EXPECT_EQ(posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, raw.data(), environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ffmpeg failed for " << name;
    return file;
  }

  // One second of a test picture at 25 frames a second with a tone as its sound, in H.264 and AAC.
  // The yuv420p format halves the colour planes both ways, so width and height must be even. With
  // a rotation, the clip is first encoded as "plain_<name>" and then copied to `name` with the
  // turn marked on it.
  fs::path videoClip(const std::string& name, int width, int height, int rotate = 0) {
    std::vector<std::string> args = {
        "-f",
        "lavfi",
        "-i",
        "testsrc=duration=1:rate=25:size=" + std::to_string(width) + "x" + std::to_string(height),
        "-f",
        "lavfi",
        "-i",
        "sine=duration=1",
        "-c:v",
        "libx264",
        "-preset",
        "ultrafast",
        "-pix_fmt",
        "yuv420p",
        "-c:a",
        "aac",
        "-shortest"};
    fs::path file = clip(rotate ? "plain_" + name : name, args);
    if (!rotate) return file;
    fs::path turned = dir_ / name;
    remuxWithRotation(file, turned, rotate);
    return turned;
  }

  // Copies a clip, marking its video track to be shown turned by `degrees`
  // clockwise, as phones record portrait video.
  static void remuxWithRotation(const fs::path& from, const fs::path& to, int degrees) {
    // The packets are copied without decoding, so the stored picture stays as it was and only the
    // track's display matrix differs. The ASSERT checks are possible here because the function
    // returns nothing; a failed one leaves this function only, not the test that called it.
    AVFormatContext* in = nullptr;
    ASSERT_GE(avformat_open_input(&in, from.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
    AVFormatContext* out = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "mp4", to.c_str()), 0);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
      AVStream* stream = avformat_new_stream(out, nullptr);
      avcodec_parameters_copy(stream->codecpar, in->streams[i]->codecpar);
      // A tag copied from the source may not suit the output container; zero lets the muxer choose
      // its own.
      stream->codecpar->codec_tag = 0;
      stream->time_base = in->streams[i]->time_base;
      if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        // The display matrix is 3 by 3 32-bit integers. It comes from av_malloc because the stream
        // takes the buffer over and frees it with FFmpeg's own allocator, so it must not be freed
        // here.
        auto* matrix = reinterpret_cast<int32_t*>(av_malloc(9 * sizeof(int32_t)));
        av_display_rotation_set(matrix, -degrees);
        av_stream_add_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX,
                                reinterpret_cast<uint8_t*>(matrix), 9 * sizeof(int32_t));
      }
    }
    ASSERT_GE(avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(in, packet) >= 0) {
      // The time base set on the new stream is only a wish, which the muxer may change while it
      // writes the header. The output's value is therefore read here, after the header, and the
      // packet's times are converted to it; unconverted times could change the clip's speed and
      // length.
      av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                           out->streams[packet->stream_index]->time_base);
      // The byte position belongs to the input file and means nothing in the output, so it is
      // marked as unknown.
      packet->pos = -1;
      // This call takes over the packet's data and leaves the packet blank, which is why the loop
      // can read into it again without an unref.
      av_interleaved_write_frame(out, packet);
    }
    av_packet_free(&packet);
    // The MP4 muxer writes its index here, so the trailer has to come while the output is still
    // open. The file is then closed by hand, since freeing the context does not close it.
    av_write_trailer(out);
    avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
  }

  fs::path writeBytes(const std::string& name, const std::string& bytes) {
    fs::path file = dir_ / name;
    // The stream is a temporary that ends with this statement, so the bytes are flushed and the
    // file is closed before its path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  // The first item of the plan the rules make for one file of its probed size.
  FitItem planFor(const fs::path& file, MediaKind kind, Network network, PostType type,
                  std::optional<FitMode> mode = std::nullopt,
                  std::optional<PadBackground> background = std::nullopt) {
    // The plan is made from the probed size, so it refers to the upright picture: a photo stored
    // as 2000x1000 with orientation 6 is planned as 1000x2000. A mode or background that is not
    // given is left for the rules to choose.
    MediaFitter::Probe p = MediaFitter::probe(file, kind);
    FitSourceInput source{kind == MediaKind::video ? FitSourceKind::video : FitSourceKind::image,
                          p.width, p.height, p.duration};
    TargetOptions options;
    options.fit = mode;
    options.padBackground = background;
    return PublishRules::planFit(network, type, {source}, options).items.at(0);
  }

  // Names that start with a dot are listed too, so a work file left behind shows up here. A
  // missing folder counts as empty, and the names are sorted because a directory is read in no
  // particular order.
  std::vector<std::string> cacheFiles() const {
    std::vector<std::string> names;
    if (!fs::exists(dir_ / "fitted")) return names;
    for (auto& e : fs::directory_iterator(dir_ / "fitted")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The test's own folder, made in SetUp and removed with all its contents in TearDown.
  fs::path dir_;
};

// A tall 1080x1920 photo placed whole on a blurred canvas of aspect 0.8. The canvas is 1440 high
// and 1440 x 0.8 = 1152 wide, which at a scale of 0.25 gives the 288x360 that the preview test
// expects.
FitItem padItem() {
  return PublishRules::fitOne(0, FitSourceKind::image, 1080, 1920, 0.8, FitMode::pad,
                              PadBackground::blur, 1440);
}

TEST_F(MediaFitterTest, PlanKeyIgnoresWordingButNotGeometry) {
  FitItem item = padItem();
  std::string key = MediaFitter::planKey(item);
  // Six bytes of the digest at two hexadecimal digits each make 12 characters.
  EXPECT_EQ(key.size(), 12u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);

  FitItem reworded = item;
  reworded.change = "something else";
  EXPECT_EQ(MediaFitter::planKey(reworded), key);
  // An absent wording must give the same key as any text, since the key is taken after the field
  // has been removed from the JSON.
  reworded.change.reset();
  EXPECT_EQ(MediaFitter::planKey(reworded), key);

  // Each copy differs from the item in one field, so a field that dropped out of the key would
  // show by itself. The index counts as well: the same geometry at another place in the plan gets
  // a fitted file of its own.
  FitItem black = item;
  black.background = PadBackground::black;
  FitItem moved = item;
  moved.placed->x += 1;
  FitItem smaller = item;
  smaller.output->width -= 2;
  FitItem otherIndex = item;
  otherIndex.index = 1;
  for (const FitItem& other : {black, moved, smaller, otherIndex})
    EXPECT_NE(MediaFitter::planKey(other), key);
}

TEST_F(MediaFitterTest, ProbesPhotosFromTheirHeaderUpright) {
  struct Case {
    std::string name;
    int width, height, orientation;
    int64_t wantWidth, wantHeight;
  };
  // Orientation 6 is a quarter turn, so 640x480 is reported as 480x640. Orientation 3 is a half
  // turn, which leaves width and height as they are.
  for (const Case& c : std::vector<Case>{{"plain.jpg", 640, 480, 1, 640, 480},
                                         {"turned.jpg", 640, 480, 6, 480, 640},
                                         {"mirrored.jpg", 640, 480, 3, 640, 480},
                                         {"alpha.png", 300, 200, 1, 300, 200}}) {
    MediaFitter::Probe p =
        MediaFitter::probe(photo(c.name, c.width, c.height, c.orientation), MediaKind::image);
    EXPECT_EQ(p.width, c.wantWidth) << c.name;
    EXPECT_EQ(p.height, c.wantHeight) << c.name;
    EXPECT_FALSE(p.duration) << c.name;
  }
  // Content that is no picture and a file that does not exist both give an empty probe instead of
  // an exception.
  EXPECT_EQ(MediaFitter::probe(writeBytes("junk.jpg", "not a picture"), MediaKind::image),
            MediaFitter::Probe{});
  EXPECT_EQ(MediaFitter::probe(dir_ / "missing.jpg", MediaKind::image), MediaFitter::Probe{});
}

TEST_F(MediaFitterTest, FitsPhotosToThePlannedSize) {
  struct Case {
    std::string name;
    int width, height, orientation;
    bool alpha;
    Network network;
    PostType type;
    std::optional<FitMode> mode;
    std::optional<PadBackground> background;
    FitAction action;
  };
  // The cases cover crop and pad, a turned source, and a PNG with transparency that still has to
  // come out as .jpg. The widths all differ, which matters because the media identifier below is
  // made from the width and must not repeat.
  std::vector<Case> cases = {
      {"wide.jpg", 2200, 1000, 1, false, Network::instagram, PostType::post, FitMode::crop,
       std::nullopt, FitAction::crop},
      {"tall.jpg", 1080, 1920, 1, false, Network::instagram, PostType::post, std::nullopt,
       std::nullopt, FitAction::pad},
      {"black.jpg", 1920, 1080, 1, false, Network::instagram, PostType::story, FitMode::pad,
       PadBackground::black, FitAction::pad},
      {"white.png", 900, 1000, 1, true, Network::tiktok, PostType::post, FitMode::pad,
       PadBackground::white, FitAction::pad},
      {"turned.jpg", 2000, 1000, 6, false, Network::instagram, PostType::post, FitMode::crop,
       std::nullopt, FitAction::crop},
      {"big.jpg", 3000, 2000, 1, false, Network::instagram, PostType::story, FitMode::crop,
       std::nullopt, FitAction::crop},
      // Five times the width it is placed at: the JPEG decoder halves it as it decodes.
      {"banner.jpg", 6000, 1500, 1, false, Network::instagram, PostType::story, FitMode::pad,
       PadBackground::black, FitAction::pad},
  };
  for (const Case& c : cases) {
    fs::path source = photo(c.name, c.width, c.height, c.orientation, c.alpha);
    FitItem item = planFor(source, MediaKind::image, c.network, c.type, c.mode, c.background);
    // Checked before the fit because a kept item would return the source, and the size checks
    // below read the item's output without testing that it is there.
    ASSERT_EQ(item.action, c.action) << c.name;
    MediaFitter::Fitted fitted =
        MediaFitter::fit(source, MediaKind::image, item, c.network, dir_ / "fitted",
                         "media_" + std::to_string(c.width));
    EXPECT_TRUE(fitted.changed) << c.name;
    EXPECT_EQ(fs::path(fitted.path).extension(), ".jpg") << c.name;
    MediaFitter::Probe p = MediaFitter::probe(fitted.path, MediaKind::image);
    EXPECT_EQ(p.width, int64_t(item.output->width)) << c.name;
    EXPECT_EQ(p.height, int64_t(item.output->height)) << c.name;
  }
  // Only the finished files are left: no work files.
  for (const std::string& name : cacheFiles()) EXPECT_NE(name.front(), '.') << name;
}

TEST_F(MediaFitterTest, RotatedPhotoIsCutUpright) {
  // Stored 400x200 with orientation 6: upright it is 200 wide and 400 high, its
  // top row is the stored left column. A crop of the upright top half must
  // show the stored left half's ramp, which runs from red 0 to red ~127.
  fs::path source = photo("turned.jpg", 400, 200, 6);
  // The item is written by hand so that its crop is known exactly, and fitImage is called
  // directly, without the cache.
  FitItem item;
  item.action = FitAction::crop;
  item.crop = FitRect{0, 0, 200, 200};
  item.output = FitSize{200, 200};
  fs::path out = dir_ / "out.jpg";
  MediaFitter::fitImage(source, item, out, MediaFitter::maxImageBytes(Network::x));
  VImage fitted = VImage::new_from_file(out.c_str());
  EXPECT_EQ(fitted.width(), 200);
  EXPECT_EQ(fitted.height(), 200);
  // The red of the right half averages about 64. The other half would average about 191 and the
  // whole picture about 127, so a limit of 90 tells them apart and still leaves room for losses in
  // the JPEG.
  EXPECT_LT(fitted[0].avg(), 90);
}

TEST_F(MediaFitterTest, SecondFitIsACacheHit) {
  fs::path source = photo("tall.jpg", 1080, 1920);
  FitItem item = planFor(source, MediaKind::image, Network::instagram, PostType::post);
  auto first = MediaFitter::fit(source, MediaKind::image, item, Network::instagram, dir_ / "fitted",
                                "media_a");
  struct stat before {};
  ASSERT_EQ(::stat(first.path.c_str(), &before), 0);

  // Without the source, only the cached copy can answer; the wording of the
  // plan does not matter.
  fs::remove(source);
  FitItem reworded = item;
  reworded.change = "image 1: reworded";
  auto second = MediaFitter::fit(source, MediaKind::image, reworded, Network::instagram,
                                 dir_ / "fitted", "media_a");
  EXPECT_EQ(second, first);
  struct stat after {};
  ASSERT_EQ(::stat(second.path.c_str(), &after), 0);
  // Fitting again would rename a newly written file into place, with another inode. The same inode
  // and modification time show that the first file was served as it stood.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(fs::path(first.path).filename(), "media_a-" + MediaFitter::planKey(item) + ".jpg");

  // Another media identifier is another file (and here needs the source).
  EXPECT_THROW(MediaFitter::fit(source, MediaKind::image, item, Network::instagram, dir_ / "fitted",
                                "media_b"),
               CoreError);
  // The failed fit has added neither a fitted file nor a work file, as the work file is removed
  // while the exception passes through.
  EXPECT_EQ(cacheFiles().size(), 1u);
}

// Threads that all find no cached file each encode their own work file, and the last rename
// replaces the earlier result with an equally complete one. What must hold is that each caller
// gets the same path and that one file remains for each source.
TEST_F(MediaFitterTest, ConcurrentFitsOfOneItemLeaveOneCompleteFile) {
  fs::path photoSource = photo("tall.jpg", 540, 960);
  FitItem item = planFor(photoSource, MediaKind::image, Network::instagram, PostType::post);
  fs::path videoSource = videoClip("wide.mp4", 320, 180);
  FitItem videoItem = planFor(videoSource, MediaKind::video, Network::tiktok, PostType::post);
  // Sized before the threads start, so the elements do not move; each thread writes only its own
  // element, which needs no lock.
  std::vector<MediaFitter::Fitted> results(6);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < results.size(); ++i)
    workers.emplace_back([&, i] {
      // Even numbers fit the photo and odd ones the video, three threads each. `i` is captured by
      // value because the loop goes on changing it while the threads run.
      results[i] = i % 2 ? MediaFitter::fit(videoSource, MediaKind::video, videoItem,
                                            Network::tiktok, dir_ / "fitted", "media_v")
                         : MediaFitter::fit(photoSource, MediaKind::image, item, Network::instagram,
                                            dir_ / "fitted", "media_p");
    });
  for (auto& w : workers) w.join();
  for (size_t i = 2; i < results.size(); ++i) EXPECT_EQ(results[i], results[i % 2]);
  EXPECT_EQ(cacheFiles().size(), 2u);
  EXPECT_EQ(MediaFitter::probe(results[0].path, MediaKind::image).width,
            int64_t(item.output->width));
  EXPECT_EQ(MediaFitter::probe(results[1].path, MediaKind::video).height,
            int64_t(videoItem.output->height));
}

TEST_F(MediaFitterTest, KeptItemsReturnTheSourceUntouched) {
  fs::path source = photo("square.jpg", 100, 100);
  for (FitAction action : {FitAction::keep, FitAction::unknown}) {
    FitItem item;
    item.action = action;
    auto fitted = MediaFitter::fit(source, MediaKind::image, item, Network::instagram,
                                   dir_ / "fitted", "media_a");
    EXPECT_EQ(fitted, (MediaFitter::Fitted{source.string(), false}));
  }
  // Both actions return before the cache folder is made, so it must not exist.
  EXPECT_FALSE(fs::exists(dir_ / "fitted"));
}

TEST_F(MediaFitterTest, UnreadableInputGivesAClearErrorAndLeavesNothing) {
  struct Case {
    std::string name;
    std::string bytes;
    MediaKind kind;
    std::string message;
  };
  FitItem image = padItem();
  FitItem video = PublishRules::fitOne(0, FitSourceKind::video, 1920, 1080, 0.5625, FitMode::pad,
                                       PadBackground::blur, 1920);
  // The first half of a real PNG: its header is whole, half its rows are not there.
  const fs::path noisy = dir_ / "noise.png";
  // Noise hardly compresses, so its rows are spread over the whole file and half of the bytes
  // really means missing rows. A flat picture could have nearly all its data in the first half.
  VImage::gaussnoise(200, 150).cast(VIPS_FORMAT_UCHAR).write_to_file(noisy.c_str());
  std::ifstream in(noisy, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), {});
  const std::vector<Case> cases = {
      {"half.png", whole.substr(0, whole.size() / 2), MediaKind::image,
       "Cannot read the image half.png."},
      {"notes.jpg", "plain text, not a picture", MediaKind::image,
       "Cannot read the image notes.jpg."},
      {"empty.png", "", MediaKind::image, "Cannot read the image empty.png."},
      {"broken.mp4", std::string(4096, '\x17'), MediaKind::video,
       "Cannot read the video broken.mp4."}};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    fs::path source = writeBytes(c.name, c.bytes);
    // Each case under its own identifier: a file left by one is never found
    // as the fitted file of the next.
    try {
      // The expected messages hold the file name without its folder, so the test also fixes that
      // the full path does not appear in them.
      MediaFitter::fit(source, c.kind, c.kind == MediaKind::video ? video : image,
                       Network::instagram, dir_ / "fitted", "media_" + std::to_string(i));
      ADD_FAILURE() << c.name << " was fitted";
    } catch (const CoreError& e) {
      EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
      EXPECT_EQ(e.message(), c.message);
    }
    // The folder exists by now, since it is made before the source is read. That it is empty shows
    // the work file was removed on the way out.
    EXPECT_TRUE(cacheFiles().empty());
  }
}

// libvips computes images on worker threads, where a decoder's error could be
// lost and the missing rows taken as black: a photo cut short is refused every
// time, by the content check and by the fit, whatever the number of threads.
TEST_F(MediaFitterTest, PhotosCutShortAreRefusedEveryTimeAtAnyConcurrency) {
  // Four formats with three cuts each give 12 photos. Inside larkwell, `testing` means
  // larkwell::testing from the support header; GoogleTest's own namespace has to be written with
  // leading colons, as the fixture does.
  const auto photos = testing::writeCutPhotos(dir_);
  const FitItem item = padItem();
  int fits = 0;
  // The present thread count is read once, before the loop changes it, and the scope object puts
  // it back at the end of each round.
  for (int threads : {vips_concurrency_get(), 8}) {
    testing::VipsConcurrency concurrency(threads);
    for (const testing::CutPhoto& cut : photos) {
      SCOPED_TRACE(cut.file.filename().string() + " with " + std::to_string(threads) + " threads");
      // The uncut photo must be accepted under the same extension; otherwise the refusals below
      // could come from the format or the name rather than from the cut.
      EXPECT_EQ(MediaFitter::photoExtension(cut.whole, cut.extension), cut.extension);
      int taken = 0;
      int fitted = 0;
      // An error lost between threads may show only now and then, so each cut is tried 40 times.
      // The results are counted and compared after the loop, so that a failure tells how often it
      // happened.
      for (int attempt = 0; attempt < 40; ++attempt) {
        taken += MediaFitter::photoExtension(cut.file, cut.extension).has_value();
        try {
          // The counter goes up even when the fit throws, so each of the 2 x 12 x 40 = 960 fits
          // has its own identifier and none can be answered from the cache.
          MediaFitter::fit(cut.file, MediaKind::image, item, Network::instagram, dir_ / "fitted",
                           "media_" + std::to_string(fits++));
          ++fitted;
        } catch (const CoreError& e) {
          EXPECT_EQ(e.message(), "Cannot read the image " + cut.file.filename().string() + ".");
        }
      }
      EXPECT_EQ(taken, 0);
      EXPECT_EQ(fitted, 0);
      EXPECT_TRUE(cacheFiles().empty());
    }
  }
}

TEST_F(MediaFitterTest, RefusesMediaIdentifiersThatAreNotPlainNames) {
  fs::path source = photo("tall.jpg", 108, 192);
  // The item has to be one that is really fitted: a kept item returns before the identifier is
  // looked at. The check also comes before the folder is made, so a refused identifier leaves no
  // trace on disk.
  for (std::string id : {"../escape", "a/b", ".hidden", "", "-x"}) {
    EXPECT_THROW(
        MediaFitter::fit(source, MediaKind::image, padItem(), Network::x, dir_ / "fitted", id),
        CoreError)
        << id;
  }
  EXPECT_FALSE(fs::exists(dir_ / "fitted"));
}

TEST_F(MediaFitterTest, LowersJpegQualityToStayUnderTheLimit) {
  fs::path source = photo("wide.jpg", 1350, 1000);
  FitItem item = PublishRules::fitOne(0, FitSourceKind::image, 1350, 1000, 0.8, FitMode::crop,
                                      PadBackground::blur, 1440);
  // A limit of 1 GiB is met by the first quality tried, while a limit of one byte cannot be met
  // and drives the quality down to its last step.
  MediaFitter::fitImage(source, item, dir_ / "roomy.jpg", 1 << 30);
  MediaFitter::fitImage(source, item, dir_ / "tight.jpg", 1);
  // Written at the last quality tried even though it is still above the limit.
  EXPECT_GT(fs::file_size(dir_ / "tight.jpg"), 1u);
  EXPECT_LT(fs::file_size(dir_ / "tight.jpg"), fs::file_size(dir_ / "roomy.jpg"));
  EXPECT_EQ(MediaFitter::maxImageBytes(Network::x), 5242880);
  EXPECT_EQ(MediaFitter::maxImageBytes(Network::instagram), 8388608);
}

TEST_F(MediaFitterTest, ThumbnailsAndPreviewFits) {
  fs::path source = photo("turned.jpg", 2400, 1200, 6);
  auto thumb = MediaFitter::imageThumbnail(source, 1080);
  ASSERT_TRUE(thumb);
  // Upright, the photo is 1200x2400. Its longer side goes from 2400 to 1080, a factor of 0.45, and
  // 1200 x 0.45 = 540.
  EXPECT_EQ(thumb->width, 540);
  EXPECT_EQ(thumb->height, 1080);
  EXPECT_EQ(thumb->pixels->size(), size_t(540 * 1080 * 4));
  EXPECT_FALSE(MediaFitter::imageThumbnail(writeBytes("x.jpg", "nope"), 1080));

  // The plan was made for the full 1200x2400 photo; the preview applies it to
  // the thumbnail at half size.
  FitItem crop = PublishRules::fitOne(0, FitSourceKind::image, 1200, 2400, 0.8, FitMode::crop,
                                      PadBackground::blur, 1440);
  // The crop rectangle is in pixels of the 1200x2400 photo, but the picture passed in is 540x1080.
  // The plan's size lets the rectangle be brought down by 0.45; the 0.5 affects only the size of
  // the output.
  Bitmap cut = MediaFitter::apply(*thumb, crop, MediaFitter::PixelSize{1200, 2400}, 0.5);
  EXPECT_EQ(cut.width, int(std::lround(crop.output->width * 0.5)));
  EXPECT_EQ(cut.height, int(std::lround(crop.output->height * 0.5)));
  Bitmap padded = MediaFitter::apply(*thumb, padItem(), std::nullopt, 0.25);
  EXPECT_EQ(padded.width, 288);
  EXPECT_EQ(padded.height, 360);
  FitItem keep;
  // `pixels` is a shared pointer, so this compares addresses: the same buffer has to come back,
  // not an equal copy.
  EXPECT_EQ(MediaFitter::apply(*thumb, keep, std::nullopt, 0.5).pixels, thumb->pixels);

  auto encoded = MediaFitter::png(padded);
  ASSERT_TRUE(encoded);
  VImage back = VImage::new_from_buffer(*encoded, "");
  EXPECT_EQ(back.width(), 288);
  EXPECT_EQ(back.height(), 360);
  EXPECT_EQ(MediaFitter::jpeg(padded, 0.9).substr(0, 2), "\xff\xd8");
  // An empty picture gives nothing instead of an exception.
  EXPECT_FALSE(MediaFitter::png(Bitmap{}));

  Bitmap whole = MediaFitter::loadImage(source);
  EXPECT_EQ(whole.width, 1200);
  EXPECT_EQ(whole.height, 2400);
  EXPECT_THROW(MediaFitter::loadImage(dir_ / "missing.jpg"), CoreError);
}

// Counts the tracks of one type, or gives -1 when the file cannot be opened, which cannot be
// mistaken for a count. On that path there is nothing to close, because avformat_open_input frees
// the context itself when it fails.
int streamsOfType(const fs::path& file, AVMediaType type) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(context, nullptr);
  int count = 0;
  for (unsigned i = 0; i < context->nb_streams; ++i)
    count += context->streams[i]->codecpar->codec_type == type;
  avformat_close_input(&context);
  return count;
}

TEST_F(MediaFitterTest, ProbesVideosWithRotation) {
  MediaFitter::Probe plain = MediaFitter::probe(videoClip("plain.mp4", 320, 240), MediaKind::video);
  EXPECT_EQ(plain.width, 320);
  EXPECT_EQ(plain.height, 240);
  ASSERT_TRUE(plain.duration);
  // The length is compared with some room because AAC sound is stored in whole frames, which need
  // not add up to exactly one second.
  EXPECT_NEAR(*plain.duration, 1.0, 0.1);

  MediaFitter::Probe turned =
      MediaFitter::probe(videoClip("turned.mp4", 320, 240, 90), MediaKind::video);
  EXPECT_EQ(turned.width, 240);
  EXPECT_EQ(turned.height, 320);

  // A file with sound alone has a length but no picture size, so the fields of a probe are absent
  // one by one and not all together.
  fs::path sound = clip("sound.mp4", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
  MediaFitter::Probe audio = MediaFitter::probe(sound, MediaKind::video);
  EXPECT_FALSE(audio.width);
  EXPECT_FALSE(audio.height);
  EXPECT_TRUE(audio.duration);

  EXPECT_EQ(MediaFitter::probe(writeBytes("junk.mp4", "junk"), MediaKind::video),
            MediaFitter::Probe{});
}

TEST_F(MediaFitterTest, FitsVideosToThePlannedSize) {
  struct Case {
    std::string name;
    int width, height, rotate;
    Network network;
    PostType type;
    std::optional<FitMode> mode;
    std::optional<PadBackground> background;
    FitAction action;
  };
  std::vector<Case> cases = {
      {"blur.mp4", 320, 180, 0, Network::tiktok, PostType::post, std::nullopt, std::nullopt,
       FitAction::pad},
      {"black.mp4", 320, 240, 0, Network::instagram, PostType::reel, FitMode::pad,
       PadBackground::black, FitAction::pad},
      {"crop.mp4", 320, 240, 0, Network::facebook, PostType::reel, FitMode::crop, std::nullopt,
       FitAction::crop},
      {"turned.mp4", 320, 240, 90, Network::x, PostType::post, std::nullopt, std::nullopt,
       FitAction::keep},
      {"turned_crop.mp4", 480, 240, 90, Network::tiktok, PostType::post, FitMode::crop,
       std::nullopt, FitAction::crop},
  };
  for (const Case& c : cases) {
    fs::path source = videoClip(c.name, c.width, c.height, c.rotate);
    FitItem item = planFor(source, MediaKind::video, c.network, c.type, c.mode, c.background);
    // The action the rules chose is checked first, before the kept item is replaced below by one
    // that makes the encoder run.
    ASSERT_EQ(item.action, c.action) << c.name;
    if (c.action == FitAction::keep) {
      // A kept video is not touched; exercise the encoder with a plain scale.
      item = PublishRules::fitOne(0, FitSourceKind::video, 240, 320, 0.75, FitMode::pad,
                                  PadBackground::white, 200);
    }
    // The identifier is the name up to its dot, since a dot is not accepted in one:
    // "turned_crop.mp4" gives "media_turned_crop".
    auto fitted = MediaFitter::fit(source, MediaKind::video, item, c.network, dir_ / "fitted",
                                   "media_" + c.name.substr(0, c.name.find('.')));
    ASSERT_TRUE(fitted.changed);
    MediaFitter::Probe p = MediaFitter::probe(fitted.path, MediaKind::video);
    EXPECT_EQ(p.width, int64_t(item.output->width)) << c.name;
    EXPECT_EQ(p.height, int64_t(item.output->height)) << c.name;
    ASSERT_TRUE(p.duration) << c.name;
    EXPECT_NEAR(*p.duration, 1.0, 0.15) << c.name;
    EXPECT_EQ(streamsOfType(fitted.path, AVMEDIA_TYPE_AUDIO), 1) << c.name;

    // Fast start: the index comes before the media data.
    std::ifstream in(fitted.path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing index fails here as well, because find then returns the largest possible position,
    // which is not less than any other.
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat")) << c.name;
  }
  for (const std::string& name : cacheFiles()) EXPECT_NE(name.front(), '.') << name;
}

TEST_F(MediaFitterTest, VideoWithoutOutputSizeIsRefused) {
  FitItem item;
  item.kind = FitItemKind::video;
  item.action = FitAction::pad;
  try {
    // Neither file exists, yet the error is about the plan: the output size is checked before the
    // source is opened. The code differs too, internalError here against invalidParams for a file
    // that cannot be read.
    MediaFitter::fitVideo(dir_ / "any.mp4", item, dir_ / "out.mp4");
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), RpcErrorCode::internalError);
    EXPECT_EQ(e.message(), "The fit plan has no output size.");
  }
}

TEST_F(MediaFitterTest, VideoFramesAreUprightAndBounded) {
  fs::path turned = videoClip("turned.mp4", 640, 360, 90);
  // No time means the start, 500 ms lies within the one-second clip, and 60000 ms is far past its
  // end, where the last frame has to be returned.
  for (std::optional<int64_t> at :
       {std::optional<int64_t>{}, std::optional<int64_t>{500}, std::optional<int64_t>{60000}}) {
    auto frame = MediaFitter::videoFrame(turned, at, 320);
    ASSERT_TRUE(frame);
    // The stored 640x360 is shown as 360x640, and bringing the longer side down to 320 halves
    // both: 180x320.
    EXPECT_EQ(frame->width, 180);
    EXPECT_EQ(frame->height, 320);
    EXPECT_EQ(frame->pixels->size(), size_t(180 * 320 * 4));
  }
  // The limit only makes frames smaller: 160x90 under a limit of 1080 keeps its size.
  auto small = MediaFitter::videoFrame(videoClip("small.mp4", 160, 90), 0, 1080);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 160);
  EXPECT_EQ(small->height, 90);
  EXPECT_FALSE(MediaFitter::videoFrame(writeBytes("junk.mp4", "junk"), 0, 1080));
  EXPECT_FALSE(MediaFitter::videoFrame(dir_ / "missing.mp4", 0, 1080));
}

}  // namespace
}  // namespace larkwell
