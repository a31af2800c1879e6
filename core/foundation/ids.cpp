/*
 * Turns bytes from OpenSSL's random generator into identifiers. Both text forms start from the
 * same 32 hexadecimal digits: one keeps the first 20 after a prefix, the other puts dashes among
 * all of them.
 */
#include "core/foundation/ids.h"

#include <stdexcept>

#include <openssl/rand.h>

namespace larkwell::Ids {
namespace {

std::string uuidHex() {
  std::string b = randomBytes(16);
  // Byte 6 gets version 4 and byte 8 the variant bits 10. Both land within the first 20 digits,
  // leaving a short identifier 74 random bits of 80.
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0f) | 0x40);
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (unsigned char c : b) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace

std::string randomBytes(size_t count) {
  std::string out(count, '\0');
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("The system's secure random source failed.");
  return out;
}

std::string make(std::string_view prefix) {
  std::string out(prefix);
  out += '_';
  out += uuidHex().substr(0, 20);
  return out;
}

std::string uuid() {
  const std::string h = uuidHex();
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
         "-" + h.substr(20);
}

}  // namespace larkwell::Ids
