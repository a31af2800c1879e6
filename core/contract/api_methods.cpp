/*
 * Turns wire names into method values through a hash index, and into the two tool name forms by
 * rewriting characters. The index is filled once from kCoreMethods, and C++ makes that first use
 * safe when several threads arrive together.
 */
#include "core/contract/api_methods.h"

#include <algorithm>
#include <unordered_map>

#include "core/foundation/no_destructor.h"

namespace larkwell {

std::optional<CoreMethodName> coreMethodFromWire(std::string_view text) {
  // Keys view the table's literals, which live as long as the program.
  static const NoDestructor<std::unordered_map<std::string_view, CoreMethodName>> index([] {
    std::unordered_map<std::string_view, CoreMethodName> out;
    out.reserve(kCoreMethods.size());
    for (const auto& row : kCoreMethods) out.emplace(row.wireName, row.method);
    return out;
  }());
  const auto it = index->find(text);
  if (it == index->end()) return std::nullopt;
  return it->second;
}

std::string agentToolName(std::string_view method) {
  std::string tool(method);
  std::replace(tool.begin(), tool.end(), '.', '_');
  return tool;
}

std::string agentToolSnakeName(std::string_view method) {
  std::string tool;
  // Dots are swapped one for one and each capital adds a character, so the spare four cover names
  // with up to four capitals without growing.
  tool.reserve(method.size() + 4);
  for (const char c : method) {
    if (c == '.') {
      tool.push_back('_');
    } else if (c >= 'A' && c <= 'Z') {
      tool.push_back('_');
      tool.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      tool.push_back(c);
    }
  }
  return tool;
}

}  // namespace larkwell
