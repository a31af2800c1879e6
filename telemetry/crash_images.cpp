/*
 * Turns the dynamic loader's list of ELF images into sorted records and resolves raw addresses of
 * this process against them. Images::load() builds the records through
 * crash_internal::describeElf, Images::all() keeps them in a cache keyed by the loader's counters,
 * and containing() and framesAndImages() each work on a copy taken from all(). Their lookups are
 * binary searches, so they depend on the address order that load() establishes. framesAndImages()
 * also passes the path of an image it finds to InApp::check, and reports just the images its
 * frames fall into.
 */
#include "telemetry/crash_images.h"

#include <link.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "core/foundation/no_destructor.h"
#include "telemetry/capture_sources.h"
#include "telemetry/crash_internal.h"
#include "telemetry/kit_internal.h"

namespace larkwell::telvar {

namespace {

std::string executablePath() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.string();
}

// The loader's count of loads and unloads so far: the image list changed when
// this did.
uint64_t loaderGeneration() {
  // Stays 0 when the loader passes a structure too short to hold the counters; all() then rebuilds
  // only while its cache is empty.
  uint64_t generation = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t size, void* data) {
        if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs)
          *static_cast<uint64_t*>(data) = info->dlpi_adds + info->dlpi_subs;
        // A non-zero result ends the walk. The counters belong to the loader, not to one image, so
        // the first call is enough.
        return 1;
      },
      &generation);
  return generation;
}

// The lock guards both other fields, which change together: generation is the counter read just
// before images was loaded.
struct ImageCache {
  std::mutex lock;
  std::vector<BinaryImage> images;
  uint64_t generation = 0;
};

ImageCache& imageCache() {
  static NoDestructor<ImageCache> cache;
  return *cache;
}

}  // namespace

std::optional<std::string> archName(int64_t cpuType, int64_t subtype) {
  // 0x80000002 becomes 2 here, so it still selects arm64e below.
  const int64_t low = subtype & 0xFFFFFF;
  switch (cpuType) {
    case 7:
      return "x86";
    case 12:
      return "armv7";
    case 0x1000007:
      return low == 8 ? "x86_64h" : "x86_64";
    case 0x100000C:
      return low == 2 ? "arm64e" : "arm64";
    case 0x200000C:
      return "arm64_32";
    default:
      return std::nullopt;
  }
}

Json BinaryImage::json() const {
  Json image{{"type", "elf"},
             {"code_file", path},
             {"image_addr", fmt::format("0x{:x}", addr)},
             {"image_vmaddr", fmt::format("0x{:x}", vmaddr)},
             {"image_size", size}};
  if (uuid) {
    image["debug_id"] = *uuid;
    image["uuid"] = *uuid;
  }
  if (arch) image["arch"] = *arch;
  return image;
}

namespace Images {

std::vector<BinaryImage> load() {
  struct Walk {
    std::string executable = executablePath();
    std::vector<BinaryImage> images;
  } walk;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& walk = *static_cast<Walk*>(data);
        crash_internal::ElfLayout layout;
        // Returning 0 keeps the walk going: an image without a loadable segment is left out and
        // later ones are still seen.
        if (!crash_internal::describeElf(info->dlpi_addr,
                                         reinterpret_cast<uintptr_t>(info->dlpi_phdr),
                                         info->dlpi_phnum, crash_internal::plainRead, layout))
          return 0;
        BinaryImage image;
        image.addr = layout.addr;
        image.size = layout.size;
        image.vmaddr = layout.vmaddr;
        // The loader names the main program "".
        image.path = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : walk.executable;
        // Empty only if /proc/self/exe could not be read; the main program is then left out.
        if (image.path.empty()) return 0;
        if (layout.buildIdSize > 0) {
          // Two digits a byte, so a 20-byte build id gives 40 characters.
          std::string hex(layout.buildIdSize * 2, '0');
          crash_internal::hexBytes(layout.buildId, layout.buildIdSize, hex.data());
          image.uuid = std::move(hex);
        }
        image.arch = archName(layout.cpu.type, layout.cpu.subtype);
        walk.images.push_back(std::move(image));
        return 0;
      },
      &walk);
  std::stable_sort(walk.images.begin(), walk.images.end(),
                   [](const BinaryImage& a, const BinaryImage& b) { return a.addr < b.addr; });
  // images is a member of walk, so returning it without the move would copy the vector.
  return std::move(walk.images);
}

std::vector<BinaryImage> all() {
  auto& cache = imageCache();
  std::lock_guard guard(cache.lock);
  // Read before load(): if a library arrives in between, the stored count is already out of date
  // and the next call rebuilds.
  const uint64_t generation = loaderGeneration();
  if (cache.images.empty() || generation != cache.generation) {
    cache.images = load();
    cache.generation = generation;
  }
  return cache.images;
}

std::optional<BinaryImage> containing(uint64_t address) {
  const auto images = all();
  // Finds the first image that starts above the address; the one before it is the only candidate.
  auto it = std::upper_bound(images.begin(), images.end(), address,
                             [](uint64_t a, const BinaryImage& image) { return a < image.addr; });
  if (it == images.begin()) return std::nullopt;
  --it;
  // The step back guarantees it->addr <= address, so the subtraction cannot wrap. The end is
  // exclusive, and an address in a gap between images gives none.
  if (address - it->addr < it->size) return *it;
  return std::nullopt;
}

}  // namespace Images

namespace InApp {

bool check(const std::optional<std::string>& path, const std::vector<std::string>& includes,
           const std::string& bundle) {
  if (!path || path->empty()) return false;
  const std::string_view text = *path;
  const auto slash = text.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
  // Names are tried before the system folders, so a listed library is in-app even under /usr/lib.
  for (const auto& entry : includes) {
    if (entry == last) return true;
    if (text.find("/" + entry + ".framework/") != std::string_view::npos) return true;
  }
  if (text.rfind("/usr/lib", 0) == 0 || text.rfind("/System/", 0) == 0) return false;
  if (text.find("/Xcode") != std::string_view::npos &&
      text.find(".platform/") != std::string_view::npos)
    return false;
  if (bundle.empty()) return false;
  // The slash test keeps sibling names out: with bundle /opt/app/bin, /opt/app/binary has 'a'
  // where the slash must be.
  return text.size() > bundle.size() && text.rfind(bundle, 0) == 0 && text[bundle.size()] == '/';
}

}  // namespace InApp

std::string applicationFolder() {
  return std::filesystem::path(executablePath()).parent_path().string();
}

FramesAndImages framesAndImages(const std::vector<uint64_t>& addresses,
                                const std::vector<std::string>& includes) {
  FramesAndImages result;
  const std::string bundle = applicationFolder();
  const auto images = Images::all();
  // Points into images, which must stay unmodified until the loop at the end has read it.
  std::vector<const BinaryImage*> used;
  // Addresses come innermost first and frames go out outermost first, hence the reverse walk.
  for (auto it = addresses.rbegin(); it != addresses.rend(); ++it) {
    // User-space addresses of this process fit in 48 bits.
    const uint64_t address = *it & internal::kProcessAddressMask;
    Json frame{{"instruction_addr", fmt::format("0x{:x}", address)}};
    auto image = std::upper_bound(
        images.begin(), images.end(), address,
        [](uint64_t a, const BinaryImage& candidate) { return a < candidate.addr; });
    if (image != images.begin() && address - std::prev(image)->addr < std::prev(image)->size) {
      const BinaryImage& found = *std::prev(image);
      frame["image_addr"] = fmt::format("0x{:x}", found.addr);
      frame["package"] = found.path;
      frame["in_app"] = InApp::check(found.path, includes, bundle);
      // Compared by pointer, so an image hit by several frames is listed once.
      if (std::find(used.begin(), used.end(), &found) == used.end()) used.push_back(&found);
    } else {
      frame["in_app"] = false;
    }
    result.frames.push_back(std::move(frame));
  }
  std::sort(used.begin(), used.end(),
            [](const BinaryImage* a, const BinaryImage* b) { return a->addr < b->addr; });
  for (const auto* image : used) result.images.push_back(image->json());
  return result;
}

}  // namespace larkwell::telvar
