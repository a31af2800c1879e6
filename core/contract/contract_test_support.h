#pragma once
// Checks shared by the coding tests of the contract records: encoding, round
// trips, exact JSON texts, decoding failures with their kind and path, and the
// error texts of parameter decoding; builders of posts and targets; and the
// recorder of core events.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/contract/core_error.h"
#include "core/contract/events.h"
#include "core/contract/params.h"
#include "core/contract/post.h"
#include "core/foundation/foundation_test_support.h"
#include "core/foundation/json.h"

namespace larkwell::testing {

// Engagement counts with views and likes. Built field by field: PostMetrics'
// members carry no default initialisers, which designated initialisers need.
inline PostMetrics metrics(int64_t views, int64_t likes) {
  PostMetrics m;
  m.views = views;
  m.likes = likes;
  return m;
}

// Records the CoreEvents an EventHub emits.
using CoreEventRecorder = EventRecorder<CoreEvent>;

// A target of the post on the network, for account "acc_<id>".
inline PostTarget postTarget(std::string id, Network network,
                             TargetStatus status = TargetStatus::pending) {
  PostTarget t;
  t.id = std::move(id);
  t.accountId = "acc_" + t.id;
  t.network = network;
  t.status = status;
  return t;
}

// A draft post with the text and targets, created at 1 s and updated at 2 s
// after 1970.
inline Post postWith(std::string id, std::vector<PostTarget> targets, std::string text = "Hello") {
  Post p;
  p.id = std::move(id);
  p.text = std::move(text);
  p.targets = std::move(targets);
  p.createdAt = Timestamp{1000};
  p.updatedAt = Timestamp{2000};
  return p;
}

template <class T>
std::string enc(const T& value) {
  return JSONCoding::encode(value);
}

// Checks that the encoded value reads back as an equal value with an equal hash.
template <class T>
void expectRoundTrip(const T& value) {
  const std::string text = enc(value);
  const auto back = JSONCoding::decode<T>(text);
  EXPECT_EQ(back, value) << text;
  EXPECT_EQ(hashValue(back), hashValue(value)) << text;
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

// Checks one record's wire forms: the minimal value (only what is required) and
// the full value (every field set) encode to their exact texts and read back
// equal with equal hashes; every key of the minimal text is required (leaving it
// out fails as keyNotFound at that key); every key only the full text has is
// optional (null there reads as absent, the same as leaving the key out).
template <class T>
void expectWireForms(const T& minimal, std::string_view minimalText, const T& full,
                     std::string_view fullText) {
  {
    SCOPED_TRACE("minimal form");
    expectGolden(minimal, minimalText);
  }
  {
    SCOPED_TRACE("full form");
    expectGolden(full, fullText);
  }
  const Json minimalJson = Json::parse(minimalText);
  const Json fullJson = Json::parse(fullText);
  ASSERT_TRUE(minimalJson.is_object());
  for (const auto& [key, value] : minimalJson.items()) {
    SCOPED_TRACE("required key " + key);
    Json missing = fullJson;
    missing.erase(key);
    try {
      JSONCoding::decode<T>(JSONCoding::dump(missing));
      ADD_FAILURE() << "decoded without the key";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.kind(), DecodeErrorKind::keyNotFound);
      EXPECT_EQ(codingPathText(e.path()), key);
    }
  }
  for (const auto& [key, value] : fullJson.items()) {
    if (minimalJson.contains(key)) continue;
    SCOPED_TRACE("optional key " + key);
    Json absent = fullJson;
    absent.erase(key);
    Json null = fullJson;
    null[key] = nullptr;
    const T fromNull = JSONCoding::decode<T>(JSONCoding::dump(null));
    EXPECT_EQ(fromNull, JSONCoding::decode<T>(JSONCoding::dump(absent)));
    EXPECT_NE(fromNull, full);
    EXPECT_EQ(JSONCoding::encode(fromNull), JSONCoding::dump(absent));
  }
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

// The error decodeParams throws for the bytes, checked to be invalidParams; none
// (and a test failure) when the bytes decode.
template <class P>
std::optional<CoreError> paramsError(std::string_view bytes, std::string_view method) {
  try {
    decodeParams<P>(bytes, method);
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
    return e;
  }
  ADD_FAILURE() << "decoded: " << bytes;
  return std::nullopt;
}

// The message of the invalidParams error decodeParams throws for the bytes.
template <class P>
std::string failure(std::string_view bytes, std::string_view method) {
  const auto error = paramsError<P>(bytes, method);
  return error ? error->message() : std::string{};
}

// As failure, also checking that the error carries neither a hint of its own nor
// a rate check.
template <class P>
std::string plainFailure(std::string_view bytes, std::string_view method) {
  const auto error = paramsError<P>(bytes, method);
  if (!error) return {};
  EXPECT_FALSE(error->specificHint().has_value());
  EXPECT_EQ(error->rateCheck(), nullptr);
  return error->message();
}

// The CoreError the call throws; a test failure (and an empty error) when it
// returns.
template <class F>
CoreError refusal(F&& call) {
  try {
    call();
  } catch (const CoreError& e) {
    return e;
  }
  ADD_FAILURE() << "accepted";
  return CoreError(RpcErrorCode::internalError, "");
}

}  // namespace larkwell::testing
