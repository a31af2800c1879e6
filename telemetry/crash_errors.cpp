// Error values for handled errors: the error, then every error nested under
// it, each with its type, message and code.

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <system_error>
#include <typeinfo>

#include <fmt/format.h>

#include "core/contract/core_error.h"
#include "telemetry/capture_sources.h"

namespace larkwell::telvar {

namespace {

// Caps the values in one report, the outermost error included, so causes nested deeper than five
// are left out.
constexpr std::size_t kMaxChain = 5;

std::string demangle(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // std::throw_with_nested wraps the thrown type; the report names the type
  // the program threw.
  constexpr std::string_view wrapper = "std::_Nested_exception<";
  // For example, "std::_Nested_exception<std::runtime_error>" becomes "std::runtime_error": the
  // prefix and the closing bracket are cut. A name that could not be demangled doesn't match and
  // stays as it is.
  if (name.rfind(wrapper, 0) == 0 && name.back() == '>')
    name = name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
  return name;
}

// The first matching type decides, and an error of any other type has code 0, which message()
// still prints.
int64_t codeOf(const std::exception& error) {
  if (const auto* kit = dynamic_cast<const KitError*>(&error)) return kit->code;
  if (const auto* core = dynamic_cast<const CoreError*>(&error))
    return rpcErrorCodeValue(core->code());
  if (const auto* system = dynamic_cast<const std::system_error*>(&error))
    return system->code().value();
  return 0;
}

std::string moduleOf(const std::exception& error) {
  if (const auto* kit = dynamic_cast<const KitError*>(&error)) return kit->domain;
  if (const auto* system = dynamic_cast<const std::system_error*>(&error))
    return system->code().category().name();
  return ErrorMapper::typeName(error);
}

}  // namespace

namespace ErrorMapper {

std::string typeName(const std::exception& error) {
  if (const auto* kit = dynamic_cast<const KitError*>(&error)) return kit->domain;
  return demangle(typeid(error).name());
}

// An empty or null what() is replaced by the type name, so the text before the code has something
// to show. A runtime_error("bad") gives "bad (Code: 0)".
std::string message(const std::exception& error) {
  std::string text = error.what() ? error.what() : "";
  if (text.empty()) text = typeName(error);
  return fmt::format("{} (Code: {})", text, codeOf(error));
}

Json values(const std::exception& error, const std::string& mechanism, bool handled) {
  Json result = Json::array();
  // The nested errors live as long as their exception pointers.
  std::vector<std::exception_ptr> keep;
  std::vector<const std::exception*> seen;
  const std::exception* current = &error;
  while (current && seen.size() < kMaxChain) {
    // Stops if an error object turns up again, since a chain leading back to itself would
    // otherwise repeat until the cap.
    if (std::find(seen.begin(), seen.end(), current) != seen.end()) break;
    seen.push_back(current);
    // The current error is already in seen, so size 1 means the outermost one, which gets the
    // caller's mechanism; those below it are "chained".
    result.push_back(Json{{"type", typeName(*current)},
                          {"value", message(*current)},
                          {"module", moduleOf(*current)},
                          {"mechanism",
                           {{"type", seen.size() == 1 ? mechanism : std::string("chained")},
                            {"handled", handled},
                            {"synthetic", false}}}});
    const auto* nested = dynamic_cast<const std::nested_exception*>(current);
    current = nullptr;
    if (!nested || !nested->nested_ptr()) break;
    // Must be stored before the rethrow: current points into this exception after the catch block
    // has ended. A nested value that isn't a std::exception leaves current null and ends the
    // chain.
    keep.push_back(nested->nested_ptr());
    try {
      std::rethrow_exception(keep.back());
    } catch (const std::exception& under) {
      current = &under;
    } catch (...) {
    }
  }
  // The walk runs from the outermost error inwards; reversed, the deepest cause comes first and
  // the caught error last.
  std::reverse(result.begin(), result.end());
  return result;
}

}  // namespace ErrorMapper

}  // namespace larkwell::telvar
