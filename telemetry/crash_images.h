#pragma once
// The images (the executable and shared libraries) loaded in this process, the
// rule that decides which of them are the application's own, and stack frames
// of this process described against them. Crash reports and handled errors
// use the same frame and image objects.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/json.h"

namespace larkwell::telvar {

// The name of a processor type and subtype in the numbering crash reports use
// (x86-64 is 0x1000007, ARM64 0x100000C); the subtype's top 8 bits are
// ignored. None for a type without a name.
std::optional<std::string> archName(int64_t cpuType, int64_t subtype);

// One loaded ELF image.
struct BinaryImage {
  uint64_t addr = 0;    // where its first loaded segment (holding the ELF header) lies
  uint64_t size = 0;    // from there to the end of its last loaded segment
  uint64_t vmaddr = 0;  // the first loaded segment's address as linked (0 for PIE and libraries)
  std::optional<std::string> uuid;  // the GNU build id, lower-case hexadecimal
  std::string path;                 // as the dynamic loader names it
  std::optional<std::string> arch;

  bool operator==(const BinaryImage&) const = default;
  // {"type": "elf", "code_file", "image_addr", "image_vmaddr", "image_size",
  // "debug_id" and "uuid" (the build id), "arch"}.
  Json json() const;
};

namespace Images {
// Every loaded image, sorted by address; cached and rebuilt when the loader
// has loaded or unloaded anything since. Any thread.
std::vector<BinaryImage> all();
// The image whose range holds `address`, by binary search.
std::optional<BinaryImage> containing(uint64_t address);
// Walks the loader's list (dl_iterate_phdr); all() uses it.
std::vector<BinaryImage> load();
}  // namespace Images

namespace InApp {
// Whether an image path is the application's own code: an image whose file
// name is in `includes` (or that lies in a listed framework folder) is; one
// under /usr/lib or /System/ is not; otherwise one inside `bundle`, the
// application's folder, is.
bool check(const std::optional<std::string>& path, const std::vector<std::string>& includes,
           const std::string& bundle);
}  // namespace InApp

// The folder that holds the running executable.
std::string applicationFolder();

}  // namespace larkwell::telvar
