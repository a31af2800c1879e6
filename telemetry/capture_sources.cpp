#include "telemetry/capture_sources.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <fmt/format.h>

namespace larkwell::telvar {

namespace {

std::string demangledName(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

}  // namespace

namespace ErrorMapper {

Json values(const std::exception& error, const std::string& mechanism, bool handled) {
  const auto* kit = dynamic_cast<const KitError*>(&error);
  const std::string type = kit ? kit->domain : demangledName(error);
  const int64_t code = kit ? kit->code : 0;
  Json value{{"type", type},
             {"value", fmt::format("{} (Code: {})", error.what(), code)},
             {"module", kit ? kit->domain : std::string()},
             {"mechanism", {{"type", mechanism}, {"handled", handled}, {"synthetic", false}}}};
  return Json::array({std::move(value)});
}

}  // namespace ErrorMapper

FramesAndImages framesAndImages(const std::vector<uint64_t>& addresses,
                                const std::vector<std::string>&) {
  FramesAndImages result;
  for (auto it = addresses.rbegin(); it != addresses.rend(); ++it)
    result.frames.push_back(Json{
        {"instruction_addr", fmt::format("0x{:x}", *it & 0xFFFFFFFFFFFFull)}, {"in_app", false}});
  return result;
}

std::vector<uint64_t> returnAddresses(int skip) {
  void* frames[128];
  const int count = ::backtrace(frames, 128);
  std::vector<uint64_t> addresses;
  // One more for this function's own frame.
  for (int i = skip + 1; i < count; ++i)
    addresses.push_back(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(frames[i])));
  return addresses;
}

}  // namespace larkwell::telvar
