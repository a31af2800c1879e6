/*
 * Pins the JSON form of change events and of the "session.hello" parameters and result. Golden
 * texts fix the exact output, with keys in alphabetical order whatever the order of the fields,
 * and failure cases fix both the kind of error and the path it reports. A change to a key, an enum
 * text or the timestamp format therefore shows up here first as a differing text.
 */
#include "core/contract/session_greeting.h"

#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"
#include "core/contract/events.h"
#include "core/contract/vocabulary.h"

namespace larkwell {
namespace {

using namespace testing;

TEST(SessionGreeting, EventGoldenWithAndWithoutIds) {
  // The time is given without a fraction yet written with three decimals, and an empty id list is
  // written as [] instead of being left out.
  expectGolden(CoreEvent{CoreEventKind::feedbackChanged, {}, at("2026-11-24T09:30:00Z")},
               R"({"at":"2026-11-24T09:30:00.000Z","ids":[],"kind":"feedback.changed"})");
  // The ids stay in the order given; "run_2" before "run_1" would expose any sorting.
  expectGolden(
      CoreEvent{CoreEventKind::runsProgress, {"run_2", "run_1"}, at("2026-11-24T09:30:00.250Z")},
      R"({"at":"2026-11-24T09:30:00.250Z","ids":["run_2","run_1"],)"
      R"("kind":"runs.progress"})");
  // Only decoded, because this text would not come back unchanged: the time would gain ".000" and
  // the keys would change order.
  const auto noFraction = JSONCoding::decode<CoreEvent>(
      R"({"kind":"updates.changed","ids":[],"at":"2026-11-24T09:30:00Z"})");
  EXPECT_EQ(noFraction.kind, CoreEventKind::updatesChanged);
  EXPECT_EQ(noFraction.at, at("2026-11-24T09:30:00.000Z"));
}

TEST(SessionGreeting, EventDecodingFailures) {
  // A valid time member, spliced into the texts below so that the member under test is the only
  // fault.
  const char* ok = R"("at":"2026-11-24T09:30:00Z")";
  expectFailure<CoreEvent>(std::string(R"({"ids":[],)") + ok + "}", DecodeErrorKind::keyNotFound,
                           "kind");
  expectFailure<CoreEvent>(std::string(R"({"kind":"posts.changed",)") + ok + "}",
                           DecodeErrorKind::keyNotFound, "ids");
  expectFailure<CoreEvent>(R"({"kind":"posts.changed","ids":[]})", DecodeErrorKind::keyNotFound,
                           "at");
  // The path names the element as well as the list, so a wrong first id is reported as "ids.[0]".
  expectFailure<CoreEvent>(std::string(R"({"kind":"posts.changed","ids":[1],)") + ok + "}",
                           DecodeErrorKind::typeMismatch, "ids.[0]");
  expectFailure<CoreEvent>(R"({"kind":"posts.changed","ids":[],"at":"2026-11-24"})",
                           DecodeErrorKind::dataCorrupted, "at");
  // Enum texts are matched by exact case.
  expectFailure<CoreEvent>(std::string(R"({"kind":"Posts.changed","ids":[],)") + ok + "}",
                           DecodeErrorKind::dataCorrupted, "kind");
}

TEST(SessionGreeting, HelloParams) {
  expectGolden(SessionHelloParams{"tok", "claude-code", std::nullopt},
               R"({"client":"claude-code","token":"tok"})");
  expectGolden(SessionHelloParams{"tok", "cli", true},
               R"({"client":"cli","subscribe":true,"token":"tok"})");

  const SessionHelloParams absent{"tok", "cli", std::nullopt};
  const SessionHelloParams off{"tok", "cli", false};
  EXPECT_NE(absent, off);
  // The hash must also tell an absent choice from false, not just equality.
  EXPECT_NE(hashValue(absent), hashValue(off));
  // A null optional reads as absent, and the unknown key "extra" is ignored.
  EXPECT_EQ(JSONCoding::decode<SessionHelloParams>(
                R"({"token":"tok","client":"cli","subscribe":null,"extra":1})"),
            absent);
  // An empty token decodes; the socket server refuses it afterwards.
  EXPECT_EQ(JSONCoding::decode<SessionHelloParams>(R"({"token":"","client":"cli"})").token, "");

  expectFailure<SessionHelloParams>(R"({"client":"cli"})", DecodeErrorKind::keyNotFound, "token");
  // Null in a required field is reported as valueNotFound, unlike a missing key, which gives
  // keyNotFound.
  expectFailure<SessionHelloParams>(R"({"token":"t","client":null})",
                                    DecodeErrorKind::valueNotFound, "client");
  expectFailure<SessionHelloParams>(R"({"token":"t","client":"c","subscribe":"yes"})",
                                    DecodeErrorKind::typeMismatch, "subscribe");
}

TEST(SessionGreeting, HelloResult) {
  // The text holds the number 1 itself, so changing ContractVersion::coreAPI fails this check
  // until the text is changed too.
  expectGolden(SessionHelloResult{"0.1.0", ContractVersion::coreAPI},
               R"({"apiVersion":1,"appVersion":"0.1.0"})");
  expectFailure<SessionHelloResult>(R"({"appVersion":"0.1.0"})", DecodeErrorKind::keyNotFound,
                                    "apiVersion");
}

}  // namespace
}  // namespace larkwell
