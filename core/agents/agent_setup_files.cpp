#include "core/agents/agent_setup_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <unicode/utf8.h>

#include "core/foundation/ids.h"

namespace larkwell::AgentSetupFiles {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports close's own error (a delayed write failure).
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path,
                                          std::error_code(error, std::generic_category()));
}

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& from,
                       const std::filesystem::path& to, int error) {
  throw std::filesystem::filesystem_error(what, from, to,
                                          std::error_code(error, std::generic_category()));
}

// Opens an existing file for reading without blocking on a FIFO; -1 and errno
// as open's.
int openForReading(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

// Creates a new file that did not exist, never through a link; mode 0600
// whatever the umask, until the caller sets the final mode.
int createExclusive(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

// 0 or an errno value.
int readAll(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
}

// 0 or an errno value.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Writes, syncs and closes a freshly created file; on failure removes it and
// throws.
void finishNewFile(Fd& fd, const std::filesystem::path& path, std::string_view bytes) {
  int error = writeAll(fd.get(), bytes);
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (fd.close() != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    fail("Cannot write the file", path, error);
  }
}

std::string randomHex(size_t bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : Ids::randomBytes(bytes)) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const int64_t length = static_cast<int64_t>(bytes.size());
  int64_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::optional<std::string> readUtf8Text(const std::filesystem::path& path) {
  Fd fd(openForReading(path));
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string text;
  if (readAll(fd.get(), text) != 0 || !isValidUtf8(text)) return std::nullopt;
  return text;
}

void copyFileKeepingMode(const std::filesystem::path& from, const std::filesystem::path& to) {
  Fd source(openForReading(from));
  if (!source.valid()) fail("Cannot read the file", from, errno);
  struct stat st {};
  if (::fstat(source.get(), &st) != 0) fail("Cannot read the file", from, errno);
  if (!S_ISREG(st.st_mode)) fail("Not a regular file", from, EINVAL);
  std::string bytes;
  if (const int error = readAll(source.get(), bytes); error != 0)
    fail("Cannot read the file", from, error);

  Fd target(createExclusive(to));
  if (!target.valid()) fail("Cannot create the copy", from, to, errno);
  if (::fchmod(target.get(), st.st_mode & 0777) != 0) {
    const int error = errno;
    target.close();
    ::unlink(to.c_str());
    fail("Cannot set the copy's permissions", to, error);
  }
  finishNewFile(target, to, bytes);
}

void replaceAtomically(const std::filesystem::path& target, std::string_view bytes) {
  // The file whose place is taken decides mode and owner; through a link that
  // is the linked file, while the link itself is what gets replaced.
  mode_t mode = 0600;
  std::optional<std::pair<uid_t, gid_t>> owner;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 0777;
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) owner = {st.st_uid, st.st_gid};
  }

  const auto temporary =
      target.parent_path() / ("." + target.filename().string() + ".larkwell-" + randomHex(8));
  Fd fd(createExclusive(temporary));
  if (!fd.valid()) fail("Cannot create a temporary file", temporary, errno);
  // Keeping the owner needs privileges a user rarely has; the file then stays
  // the user's own, which is who edits it.
  if (owner) (void)::fchown(fd.get(), owner->first, owner->second);
  if (::fchmod(fd.get(), mode) != 0) {
    const int error = errno;
    fd.close();
    ::unlink(temporary.c_str());
    fail("Cannot set the file's permissions", temporary, error);
  }
  finishNewFile(fd, temporary, bytes);

  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail("Cannot replace the file", temporary, target, error);
  }
  // Makes the rename itself durable; a folder that cannot be synced still holds
  // the complete new file.
  const auto folder =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  if (Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.valid())
    (void)::fsync(dir.get());
}

}  // namespace larkwell::AgentSetupFiles
