#pragma once
// Record identifiers: a type prefix, "_", and the first 20 hexadecimal digits of
// a fresh random (version 4) UUID, lower case ("post_3f2a9c1e8b7d4a05b6c1").

#include <string>
#include <string_view>

namespace larkwell::Ids {

// The prefix is used as given, neither checked nor transformed.
std::string make(std::string_view prefix);

// A random version 4 UUID in its canonical lower-case form with dashes.
std::string uuid();

// Cryptographically secure random bytes.
std::string randomBytes(size_t count);

}  // namespace larkwell::Ids
