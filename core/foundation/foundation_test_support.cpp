/*
 * Gives tests their throwaway surroundings: a folder, a small mounted disk, parsed instants and
 * deeply nested JSON. The folder and the disk are set up in a constructor and undone in the
 * destructor, which ignores failures. A folder that cannot be made throws, while a refused mount
 * only leaves mounted() false.
 */
#include "core/foundation/foundation_test_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace larkwell::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  std::string pattern = (parent / "lw-test-XXXXXX").string();
  // mkdtemp creates the folder owner-only.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

SmallDisk::SmallDisk(const std::filesystem::path& at) : at_(at) {
  std::filesystem::create_directories(at_);
  mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") == 0;
}

SmallDisk::~SmallDisk() {
  // Only the mount goes; the folder at at_ stays. MNT_DETACH lets this work while files on the
  // disk are still open.
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

void SmallDisk::fill(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot fill the disk");
  const std::string block(4096, '\0');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

Timestamp at(std::string_view text) {
  const auto parsed = parseTimestamp(text);
  if (!parsed) throw std::invalid_argument("not a timestamp: " + std::string(text));
  return *parsed;
}

std::string nestedJson(Nesting nesting, size_t levels, std::string_view inner) {
  std::string out;
  // An object level costs six characters, five to open and one to close, so this is enough for
  // every nesting.
  out.reserve(levels * 6 + inner.size());
  const auto isArray = [&](size_t level) {
    return nesting == Nesting::arrays || (nesting == Nesting::mixed && level % 2 == 0);
  };
  for (size_t level = 0; level < levels; ++level) out += isArray(level) ? "[" : "{\"a\":";
  out += inner;
  // Closes from the innermost level out: mixed with 3 levels gives [{"a":[1]}].
  for (size_t level = levels; level-- > 0;) out += isArray(level) ? ']' : '}';
  return out;
}

}  // namespace larkwell::testing
