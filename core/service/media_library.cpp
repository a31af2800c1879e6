// The media library: files copied into the data folder's "media" folder under
// a new identifier, each with a MediaItem record. Agents may import by path, so
// the path is read with care: only a regular file (links followed) is opened,
// and the stored name is made from the identifier and a fixed extension table,
// never from the caller's text.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "core/foundation/errno_error.h"
#include "core/foundation/ids.h"
#include "core/foundation/unicode.h"
#include "core/foundation/unique_fd.h"
#include "core/media/media_fitter.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/storage_error.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {

struct MediaExtension {
  std::string_view extension;  // lower case, as stored
  MediaKind kind;
};

// The file types the library takes, by lower-case extension.
constexpr std::array kMediaExtensions = {
    MediaExtension{"jpg", MediaKind::image},  MediaExtension{"jpeg", MediaKind::image},
    MediaExtension{"png", MediaKind::image},  MediaExtension{"gif", MediaKind::image},
    MediaExtension{"webp", MediaKind::image}, MediaExtension{"heic", MediaKind::image},
    MediaExtension{"heif", MediaKind::image}, MediaExtension{"avif", MediaKind::image},
    MediaExtension{"tif", MediaKind::image},  MediaExtension{"tiff", MediaKind::image},
    MediaExtension{"bmp", MediaKind::image},  MediaExtension{"mp4", MediaKind::video},
    MediaExtension{"m4v", MediaKind::video},  MediaExtension{"mov", MediaKind::video},
    MediaExtension{"avi", MediaKind::video},  MediaExtension{"mpg", MediaKind::video},
    MediaExtension{"mpeg", MediaKind::video}, MediaExtension{"3gp", MediaKind::video},
    MediaExtension{"3g2", MediaKind::video},  MediaExtension{"mkv", MediaKind::video},
    MediaExtension{"webm", MediaKind::video},
};

// The formats taken, as a person names them: the photo formats whose content
// the library reads (a BMP is not among them) and the video containers above.
constexpr std::string_view kPhotoFormats = "Photos can be JPEG, PNG, GIF, WebP, HEIF or TIFF files";
constexpr std::string_view kVideoFormats = "videos MP4, MOV, AVI, MPEG, 3GP, MKV or WebM files";

// Pictures a person may well pick that are not taken, by lower-case
// extension, with the name their format goes by.
struct OtherPicture {
  std::string_view extension;
  std::string_view format;
};
constexpr std::array kOtherPictures = {
    OtherPicture{"bmp", "BMP"},        OtherPicture{"dib", "BMP"},
    OtherPicture{"svg", "SVG"},        OtherPicture{"svgz", "SVG"},
    OtherPicture{"ico", "ICO"},        OtherPicture{"psd", "Photoshop"},
    OtherPicture{"xcf", "GIMP"},       OtherPicture{"jxl", "JPEG XL"},
    OtherPicture{"jp2", "JPEG 2000"},  OtherPicture{"tga", "TGA"},
    OtherPicture{"dng", "camera raw"}, OtherPicture{"cr2", "camera raw"},
    OtherPicture{"cr3", "camera raw"}, OtherPicture{"nef", "camera raw"},
    OtherPicture{"arw", "camera raw"}, OtherPicture{"orf", "camera raw"},
    OtherPicture{"rw2", "camera raw"}, OtherPicture{"raf", "camera raw"},
};

std::string lowerExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  if (ext.size() < 2) return {};
  ext.erase(0, 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

const MediaExtension* mediaExtension(const std::filesystem::path& file) {
  const std::string ext = lowerExtension(file);
  for (const MediaExtension& known : kMediaExtensions)
    if (known.extension == ext) return &known;
  return nullptr;
}

const OtherPicture* otherPicture(const std::filesystem::path& file) {
  const std::string ext = lowerExtension(file);
  for (const OtherPicture& known : kOtherPictures)
    if (known.extension == ext) return &known;
  return nullptr;
}

CoreError notMedia() {
  return CoreError(RpcErrorCode::invalidParams,
                   fmt::format("Only image and video files can be imported. {}, {}.", kPhotoFormats,
                               kVideoFormats));
}

CoreError pictureNotTaken(const std::string& path, const OtherPicture& picture) {
  return CoreError(RpcErrorCode::invalidParams,
                   fmt::format("The file {} cannot be imported: {} pictures are not taken. {}.",
                               Unicode::clip(path), picture.format, kPhotoFormats),
                   "Convert the picture to JPEG or PNG and import that file.");
}

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

// A leading "~" (alone or before "/") stands for the home folder.
std::filesystem::path expandHome(const std::string& path) {
  if (path == "~" || path.starts_with("~/")) return homeFolder() + path.substr(1);
  return path;
}

CoreError noFileAt(const std::string& path) {
  return CoreError(RpcErrorCode::invalidParams,
                   fmt::format("No file at {}.", Unicode::clipPath(path)));
}

void removeQuietly(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

// Copies the open source into a new file `to`; on any failure the partial copy
// is removed and the error thrown.
void copyInto(const UniqueFd& source, const std::filesystem::path& to) {
  UniqueFd target = openFd(to, O_WRONLY | O_CREAT | O_EXCL, 0600);
  try {
    std::array<char, 1 << 16> buffer{};
    while (true) {
      const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        throwLastErrno("Cannot read the file to import");
      }
      if (got == 0) break;
      size_t written = 0;
      while (written < static_cast<size_t>(got)) {
        const ssize_t put =
            ::write(target.get(), buffer.data() + written, static_cast<size_t>(got) - written);
        if (put < 0) {
          if (errno == EINTR) continue;
          throwLastErrno("Cannot write " + to.string());
        }
        written += static_cast<size_t>(put);
      }
    }
    if (::close(target.release()) != 0) throwLastErrno("Cannot write " + to.string());
  } catch (...) {
    target.reset();
    removeQuietly(to);
    throw;
  }
}

}  // namespace

MediaListResult CoreService::mediaList() {
  return boundary([&] {
    return MediaListResult{db_.read([](const ReadTx& tx) {
      return Docs::fetchAll<MediaItem>(tx, {.orderBy = "createdAt DESC"});
    })};
  });
}

MediaItem CoreService::mediaImport(const MediaImportParams& params, Actor actor) {
  return boundary([&] {
    const std::filesystem::path source = expandHome(params.path);

    // stat follows links, so a link counts as what it points to. Anything but
    // a regular file (a folder, a FIFO, a device, a socket) is refused here,
    // before it is opened: opening a FIFO for reading would wait for a writer.
    struct stat info {};
    if (params.path.empty() || ::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      throw noFileAt(params.path);

    const MediaExtension* type = mediaExtension(source);
    if (!type) {
      if (const OtherPicture* picture = otherPicture(source))
        throw pictureNotTaken(params.path, *picture);
      throw notMedia();
    }

    // Opened without waiting, and checked again on the descriptor, in case the
    // path was replaced after the check above.
    UniqueFd input;
    try {
      input = openFd(source, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    } catch (const std::system_error&) {
      throw noFileAt(params.path);
    }
    if (::fstat(input.get(), &info) != 0 || !S_ISREG(info.st_mode)) throw noFileAt(params.path);

    MediaItem item;
    item.id = Ids::make("med");
    item.kind = type->kind;
    item.filename = source.filename().string();
    item.relativePath = item.id + "." + std::string(type->extension);
    item.createdAt = clock_.now();

    const std::filesystem::path stored = paths_.media() / item.relativePath;
    try {
      std::filesystem::create_directories(paths_.media());
      copyInto(input, stored);
    } catch (const std::system_error& error) {
      // A full disk or a folder that cannot be written, in a person's words.
      StorageErrors::rethrow(error, stored, paths_.root());
    }
    input.reset();

    // Until its record is stored nothing names the copy, so any failure on the
    // way removes it: it would never be used or removed. Once the record is
    // committed the copy is the library's, whatever happens after.
    std::filesystem::path copy = stored;
    bool committed = false;
    try {
      // The extension names the kind; the content must bear it out, or a text
      // file named as a photo would be published as one. The copy is what is
      // checked, so a source replaced meanwhile cannot slip past.
      std::optional<std::string> photo;
      if (type->kind == MediaKind::image)
        photo = MediaFitter::photoExtension(copy, type->extension);
      if (type->kind == MediaKind::image ? !photo : !MediaFitter::readsAs(copy, type->kind)) {
        // A picture of a format not taken (a real BMP) is said as such; only
        // a photo of a taken format inside would have been imported.
        if (const OtherPicture* picture = otherPicture(source))
          throw pictureNotTaken(params.path, *picture);
        throw CoreError(RpcErrorCode::invalidParams,
                        fmt::format("The file {} cannot be read as {}.", Unicode::clip(params.path),
                                    type->kind == MediaKind::video ? "a video" : "an image"),
                        "Only a file whose content is the image or video its extension names "
                        "can be imported.");
      }
      // A photo of another format than its name says (a PNG named .jpg) is
      // kept under its own format's extension, which is what later readers go
      // by.
      if (photo && *photo != type->extension) {
        item.relativePath = item.id + "." + *photo;
        const std::filesystem::path renamed = paths_.media() / item.relativePath;
        std::filesystem::rename(copy, renamed);
        copy = renamed;
      }

      struct stat copied {};
      item.bytes = ::stat(copy.c_str(), &copied) == 0 ? static_cast<int64_t>(copied.st_size) : 0;
      if (item.kind == MediaKind::image) {
        // The header alone, with the orientation applied.
        const MediaFitter::Probe found = MediaFitter::probe(copy, MediaKind::image);
        item.width = found.width;
        item.height = found.height;
      }

      change(
          [&](WriteTx& tx, AfterCommit& after) {
            Docs::save(tx, item);
            logOperation(tx, actor, "media.import", "Imported " + item.filename);
            after.emit(CoreEventKind::postsChanged, {});
          },
          [&] { committed = true; });
    } catch (...) {
      if (!committed) removeQuietly(copy);
      throw;
    }
    if (item.kind == MediaKind::video) probeLater(item.id);
    return item;
  });
}

}  // namespace larkwell
