/*
 * Checks the JSON form of the doctor report's records by encoding small samples and comparing the
 * whole text, then damaging an encoded copy and checking which key the decoder blames. Both tests
 * build on one passing check, so a change to that sample alters the expected text in each of them.
 * Keys come out in alphabetical order, whatever order the members are declared in.
 */
#include "core/contract/doctor.h"

#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"

namespace larkwell {
namespace {

using namespace testing;

// A passing check with no fix steps and nothing to tell the user. The two empty values encode
// differently: the empty `fix` list stays as [], while the absent `tellUser` leaves no key at all.
DoctorCheck engineCheck() {
  return {"engine", "Publishing engine", DoctorCheckStatus::pass, "The engine is running.", {},
          false,    std::nullopt};
}

TEST(DoctorRecords, CheckGolden) {
  expectGolden(engineCheck(),
               R"({"detail":"The engine is running.","fix":[],"id":"engine","needs_user":false,)"
               R"("status":"pass","title":"Publishing engine"})");
  expectGolden(
      DoctorCheck{"account:acc_1",
                  "@maker on X",
                  DoctorCheckStatus::fail,
                  "Signed out.",
                  {"accounts_request_sign_in {accountId: \"acc_1\"}"},
                  true,
                  "Sign in to X again in Larkwell."},
      R"({"detail":"Signed out.","fix":["accounts_request_sign_in {accountId: \"acc_1\"}"],)"
      R"("id":"account:acc_1","needs_user":true,"status":"fail",)"
      R"("tell_user":"Sign in to X again in Larkwell.","title":"@maker on X"})");

  auto json = JSONCoding::toJson(engineCheck());
  // An explicit null must read the same as a missing key for an optional member.
  json["tell_user"] = nullptr;
  EXPECT_EQ(JSONCoding::fromJson<DoctorCheck>(json), engineCheck());
  // The camel-case spelling is no alias. Decoding must report "needs_user" as missing, although
  // the member has a default value in the struct.
  json.erase("needs_user");
  json["needsUser"] = false;
  expectFailure<DoctorCheck>(JSONCoding::dump(json), DecodeErrorKind::keyNotFound, "needs_user");
  // Starts again from a whole record; with "needs_user" still missing, the failure could not be
  // pinned on the status.
  json = JSONCoding::toJson(engineCheck());
  json["status"] = "error";
  expectFailure<DoctorCheck>(JSONCoding::dump(json), DecodeErrorKind::dataCorrupted, "status");
  EXPECT_EQ(allCases<DoctorCheckStatus>().size(), 4u);
  EXPECT_EQ(allCases<DoctorCheckStatus>().back(), DoctorCheckStatus::info);
}

TEST(DoctorRecords, ReportGolden) {
  // The time is given without a fraction, but the encoder writes three millisecond digits. Absent
  // versions leave no key, so only "app" and "os" remain.
  const DoctorReport minimal{at("2026-11-24T09:30:00Z"),
                             true,
                             "All 1 checks passed.",
                             DoctorVersions{"1.2.0", {}, {}, {}, "Debian GNU/Linux 12"},
                             {},
                             "Report faults with send_feedback."};
  expectGolden(minimal, R"({"checks":[],"feedback_hint":"Report faults with send_feedback.",)"
                        R"("generated_at":"2026-11-24T09:30:00.000Z","ok":true,)"
                        R"("summary":"All 1 checks passed.",)"
                        R"("versions":{"app":"1.2.0","os":"Debian GNU/Linux 12"}})");
  auto full = minimal;
  full.ok = false;
  full.versions = {"1.2.0", "0.9.0", "6.1.0", "2026.11.1", "Debian GNU/Linux 12"};
  full.checks = {engineCheck()};
  expectGolden(full,
               R"({"checks":[{"detail":"The engine is running.","fix":[],"id":"engine",)"
               R"("needs_user":false,"status":"pass","title":"Publishing engine"}],)"
               R"("feedback_hint":"Report faults with send_feedback.",)"
               R"("generated_at":"2026-11-24T09:30:00.000Z","ok":false,)"
               R"("summary":"All 1 checks passed.","versions":{"adapters":"2026.11.1",)"
               R"("app":"1.2.0","engine":"6.1.0","mcp":"0.9.0","os":"Debian GNU/Linux 12"}})");
  auto json = JSONCoding::toJson(minimal);
  json.erase("feedback_hint");
  expectFailure<DoctorReport>(JSONCoding::dump(json), DecodeErrorKind::keyNotFound,
                              "feedback_hint");
  EXPECT_EQ(enc(DoctorParams{}), "{}");
}

}  // namespace
}  // namespace larkwell
