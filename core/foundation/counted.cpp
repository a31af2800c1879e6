/*
 * Appends the number, a space and the chosen noun to one string; -1 is not 1, so it gives "-1
 * posts".
 */
#include "core/foundation/counted.h"

namespace larkwell {

std::string counted(int64_t count, std::string_view singular,
                    std::optional<std::string_view> plural) {
  std::string out = std::to_string(count);
  out += ' ';
  if (count == 1)
    out += singular;
  else if (plural)
    out += *plural;
  else {
    out += singular;
    out += 's';
  }
  return out;
}

}  // namespace larkwell
