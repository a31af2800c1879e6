#pragma once
// Checks shared by the tests of the research, brand and plan records: exact
// JSON texts and decoding failures with their kind and path.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/foundation/json.h"

namespace larkwell::research_test {

inline Timestamp at(std::string_view text) {
  return *parseTimestamp(text);
}

// Encodes the value, checks the exact text, and checks that the text reads back
// as an equal value with an equal hash.
template <class T>
void expectGolden(const T& value, std::string_view golden) {
  EXPECT_EQ(JSONCoding::encode(value), golden);
  const auto back = JSONCoding::decode<T>(golden);
  EXPECT_EQ(back, value);
  EXPECT_EQ(hashValue(back), hashValue(value));
}

struct Failure {
  DecodeErrorKind kind = DecodeErrorKind::dataCorrupted;
  std::string path;
};

template <class T>
Failure decodeFailure(std::string_view json) {
  try {
    JSONCoding::decode<T>(json);
  } catch (const DecodeError& e) {
    return {e.kind(), codingPathText(e.path())};
  }
  ADD_FAILURE() << "decoded: " << json;
  return {};
}

template <class T>
void expectFailure(std::string_view json, DecodeErrorKind kind, std::string_view path) {
  const auto f = decodeFailure<T>(json);
  EXPECT_EQ(f.kind, kind) << json;
  EXPECT_EQ(f.path, path) << json;
}

}  // namespace larkwell::research_test
