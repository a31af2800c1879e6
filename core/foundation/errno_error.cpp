/*
 * Throws an errno value as std::system_error, copying the view into a string.
 */
#include "core/foundation/errno_error.h"

#include <string>
#include <system_error>

namespace larkwell {

void throwErrno(int error, std::string_view what) {
  throw std::system_error(error, std::generic_category(), std::string(what));
}

}  // namespace larkwell
