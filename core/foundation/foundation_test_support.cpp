#include "core/foundation/foundation_test_support.h"

#include <stdlib.h>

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

Timestamp at(std::string_view text) {
  const auto parsed = parseTimestamp(text);
  if (!parsed) throw std::invalid_argument("not a timestamp: " + std::string(text));
  return *parsed;
}

std::string nestedJson(Nesting nesting, size_t levels, std::string_view inner) {
  std::string out;
  out.reserve(levels * 6 + inner.size());
  const auto isArray = [&](size_t level) {
    return nesting == Nesting::arrays || (nesting == Nesting::mixed && level % 2 == 0);
  };
  for (size_t level = 0; level < levels; ++level) out += isArray(level) ? "[" : "{\"a\":";
  out += inner;
  for (size_t level = levels; level-- > 0;) out += isArray(level) ? ']' : '}';
  return out;
}

}  // namespace larkwell::testing
