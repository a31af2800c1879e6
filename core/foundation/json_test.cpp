/*
 * Pins down the exact JSON text, error details and refusals of the coding layer through GoogleTest
 * cases. Small record types list their members in macros, and the tests encode, decode, compare
 * and hash values of them. minimalSample supplies a valid starting value, while decodeFailure
 * turns an expected throw into an error object whose kind, path and type can be checked. Later
 * tests run the same input through the direct text route and through a parsed tree and demand
 * equal outcomes; the last one covers the nesting limit. Test data is built inside each test or
 * returned by value, so no test depends on another having run.
 */
#include "core/foundation/json.h"

#include "core/foundation/boxed.h"
#include "core/foundation/foundation_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

namespace larkwell {
namespace {

// The wire form is derived from the enumerator name: bloodOrange is written as blood_orange, so
// renaming an enumerator changes the JSON.
LW_ENUM(Fruit, apple, bloodOrange, kiwi);

struct Inner {
  std::string accountId;
  std::optional<Fruit> fruit;
  LW_RECORD(Inner, accountId, fruit);
};

// b is declared before a on purpose for the tests: encoded text has to come out sorted by key,
// while decoding looks at members in declared order, and this type tells the two apart.
struct Sample {
  std::string b;
  std::string a;
  std::optional<std::string> note;
  std::vector<Inner> targets;
  std::optional<std::vector<std::string>> tags;
  double weight = 0;
  int64_t count = 0;
  bool flag = false;
  std::optional<Timestamp> at;
  std::map<std::string, int64_t> counters;
  LW_RECORD(Sample, b, a, note, targets, tags, weight, count, flag, at, counters);
};

struct Nothing {
  LW_EMPTY_RECORD(Nothing);
};

struct Renamed {
  std::string installId;
  LW_RECORD_KEYS(Renamed, LW_KEY(installId, "install_id"));
};

// Notes follow their member to its key, whatever the key is called.
struct Noted {
  std::string first;
  std::optional<int64_t> second;
  std::string third;
  LW_RECORD_KEYS(Noted, LW_KEY(first, "first_key"), LW_KEY(second, "second"),
                 LW_KEY(third, "third"));
  LW_FIELD_NOTES(LW_NOTE(second, "The second."), LW_NOTE(first, "The first."));
};

// The note names a member that is missing from the record list. This compiles; the mismatch
// surfaces as std::logic_error when codecOf builds or fetches the codec.
struct NoteOnAMemberNotCoded {
  std::string coded;
  std::string notCoded;
  LW_RECORD(NoteOnAMemberNotCoded, coded);
  LW_FIELD_NOTES(LW_NOTE(notCoded, "Never written."));
};

// Two notes for one member are refused in the same way, with std::logic_error from codecOf rather
// than one note silently winning.
struct TwoNotesOnAField {
  std::string coded;
  LW_RECORD(TwoNotesOnAField, coded);
  LW_FIELD_NOTES(LW_NOTE(coded, "One."), LW_NOTE(coded, "Two."));
};

// Sets the members whose values the encoding test spells out and leaves the rest at their
// defaults. The optionals stay absent and vanish from the JSON, whereas the empty vector and map
// are still written, as [] and {}.
Sample minimalSample() {
  Sample s;
  s.b = "x/y";
  s.a = "é";
  s.weight = 1440;
  return s;
}

// Decodes text that must be refused and hands back the caught error by value. If decoding
// succeeds, the test is marked failed and a stand-alone dataCorrupted error is returned, so a
// caller looping over cases can carry on. Exceptions of other types are not caught here.
DecodeError decodeFailure(std::string_view text) {
  try {
    JSONCoding::decode<Sample>(text);
  } catch (const DecodeError& e) {
    return e;
  }
  ADD_FAILURE() << "decoding succeeded: " << text;
  return DecodeError(DecodeErrorKind::dataCorrupted, {}, {}, {});
}

TEST(JsonCoding, SortedKeysUnescapedSlashAbsentLeftOut) {
  EXPECT_EQ(
      JSONCoding::encode(minimalSample()),
      R"({"a":"é","b":"x/y","count":0,"counters":{},"flag":false,"targets":[],"weight":1440})");
}

TEST(JsonCoding, RoundTripKeepsEveryField) {
  Sample s = minimalSample();
  // An empty string is present, not absent, so the key must be written and must come back as an
  // engaged optional.
  s.note = "";
  s.targets = {{"acc_1", Fruit::bloodOrange}, {"acc_2", std::nullopt}};
  // The same distinction for a container: an engaged optional holding no elements is written as
  // "tags":[], where std::nullopt would leave the key out.
  s.tags = std::vector<std::string>{};
  s.weight = 0.25;
  s.count = -3;
  s.flag = true;
  // Milliseconds since the Unix epoch. 1,795,512,600 seconds is 2026-11-24T09:30:00Z, and the
  // remaining 250 ms become the .250 fraction in the text.
  s.at = Timestamp{1'795'512'600'250};
  s.counters = {{"z", 1}, {"a", 2}};
  const std::string text = JSONCoding::encode(s);
  EXPECT_NE(text.find(R"("fruit":"blood_orange")"), std::string::npos);
  EXPECT_NE(text.find(R"("at":"2026-11-24T09:30:00.250Z")"), std::string::npos);
  EXPECT_NE(text.find(R"("note":"")"), std::string::npos);
  EXPECT_NE(text.find(R"("tags":[])"), std::string::npos);
  EXPECT_EQ(JSONCoding::decode<Sample>(text), s);
  // Equality alone would not catch a hash that depends on something other than the values, so
  // equal records are also required to hash alike.
  EXPECT_EQ(hashValue(JSONCoding::decode<Sample>(text)), hashValue(s));
}

TEST(JsonCoding, NullAndMissingOptionalReadAsAbsentAndUnknownKeysAreIgnored) {
  const auto s = JSONCoding::decode<Sample>(
      R"({"a":"1","b":"2","note":null,"targets":[],"weight":1,"count":2,"flag":true,"counters":{},"extra":{"deep":[1]}})");
  EXPECT_FALSE(s.note.has_value());
  EXPECT_FALSE(s.at.has_value());
  // Unknown keys are dropped on decode, not carried along, so re-encoding a record loses whatever
  // this type does not declare.
  EXPECT_EQ(JSONCoding::encode(s).find("extra"), std::string::npos);
  EXPECT_EQ(JSONCoding::encode(s).find("note"), std::string::npos);
}

struct Boxing {
  std::string id;
  Boxed<Inner> inner;
  LW_RECORD(Boxing, id, inner);
};

TEST(JsonCoding, ABoxedFieldCodesAndComparesLikeAnOptionalAndCopiesDeeply) {
  Boxing empty{"b", {}};
  EXPECT_EQ(JSONCoding::encode(empty), R"({"id":"b"})");
  EXPECT_EQ(JSONCoding::decode<Boxing>(R"({"id":"b","inner":null})"), empty);
  Boxing full{"b", Inner{"acc_1", Fruit::kiwi}};
  const std::string text = JSONCoding::encode(full);
  EXPECT_EQ(text, R"({"id":"b","inner":{"accountId":"acc_1","fruit":"kiwi"}})");
  EXPECT_EQ(JSONCoding::decode<Boxing>(text), full);
  EXPECT_NE(full, empty);
  EXPECT_NE(hashValue(full), hashValue(empty));

  // Copying must duplicate the boxed value. If the two records shared it, the write through copy
  // on the next line would also change full.
  Boxing copy = full;
  copy.inner->accountId = "acc_2";
  EXPECT_EQ(full.inner->accountId, "acc_1");
  // A box converts to a plain std::optional and compares equal to it, so code written for
  // optionals can take boxed fields.
  const std::optional<Inner> plain = copy.inner;
  EXPECT_EQ(copy.inner, plain);
  copy.inner = std::nullopt;
  EXPECT_FALSE(copy.inner.has_value());
  EXPECT_THROW(copy.inner.value(), std::bad_optional_access);
}

TEST(JsonCoding, AbsentDiffersFromEmpty) {
  Sample a = minimalSample();
  Sample b = minimalSample();
  b.note = "";
  EXPECT_NE(a, b);
  EXPECT_NE(hashValue(a), hashValue(b));
}

// Each row pairs a document with the error it must raise. Path elements are joined by dots and
// array positions appear in brackets, so a missing key in the second target reads
// targets.[1].accountId. The expected type is empty where no type applies, as for a missing key or
// malformed text.
TEST(JsonCoding, DecodingErrorsCarryKindPathAndType) {
  struct Case {
    std::string json;
    DecodeErrorKind kind;
    const char* path;
    const char* type;
  };
  // Holds the required members except targets, so a row can add its own broken targets or optional
  // field and be wrong in just one place. The second row skips it: targets is null while weight
  // and count are missing, and the null is what gets reported because targets is declared earlier.
  const std::string base = R"("a":"1","b":"2","weight":1,"count":2,"flag":true,"counters":{})";
  const Case cases[] = {
      {R"({"a":"1"})", DecodeErrorKind::keyNotFound, "b", ""},
      {"{\"targets\":null,\"a\":\"1\",\"b\":\"2\"}", DecodeErrorKind::valueNotFound, "targets",
       "Array<Inner>"},
      {"{\"targets\":[{\"accountId\":\"x\"},{}]," + base + "}", DecodeErrorKind::keyNotFound,
       "targets.[1].accountId", ""},
      {"{\"targets\":[{\"accountId\":5}]," + base + "}", DecodeErrorKind::typeMismatch,
       "targets.[0].accountId", "String"},
      {"{\"targets\":[null]," + base + "}", DecodeErrorKind::valueNotFound, "targets.[0]", "Inner"},
      {"{\"targets\":[{\"accountId\":\"x\",\"fruit\":\"bloodOrange\"}]," + base + "}",
       DecodeErrorKind::dataCorrupted, "targets.[0].fruit", ""},
      {"{\"targets\":[],\"at\":12," + base + "}", DecodeErrorKind::typeMismatch, "at", "Date"},
      {"{\"targets\":[],\"at\":\"2026-11-24 09:30:00Z\"," + base + "}",
       DecodeErrorKind::dataCorrupted, "at", ""},
      {"{\"targets\":[],\"note\":7," + base + "}", DecodeErrorKind::typeMismatch, "note", "String"},
      {"[1,2]", DecodeErrorKind::typeMismatch, "", "Sample"},
      {"{not json", DecodeErrorKind::dataCorrupted, "", ""},
      {"{\"targets\":[],\"counters\":{\"k\":\"v\"},\"a\":\"1\",\"b\":\"2\",\"weight\":1,"
       "\"count\":2,\"flag\":true}",
       DecodeErrorKind::typeMismatch, "counters.k", "Int"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const DecodeError e = decodeFailure(c.json);
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(codingPathText(e.path()), c.path);
    EXPECT_EQ(e.expectedType(), c.type);
  }
}

// A numeric offset is refused although ISO 8601 itself allows one, and the message must repeat the
// rejected text unchanged.
TEST(JsonCoding, MalformedTimestampMessageQuotesTheText) {
  const auto e = decodeFailure(
      R"({"a":"1","b":"2","targets":[],"weight":1,"count":2,"flag":true,"counters":{},"at":"2026-11-24T09:30:00+01:00"})");
  EXPECT_EQ(e.description(),
            "Expected an ISO 8601 UTC timestamp like 2026-11-24T09:30:00Z, got "
            "2026-11-24T09:30:00+01:00");
}

TEST(JsonCoding, EnumWireStringsAreExact) {
  EXPECT_EQ(wireString(Fruit::bloodOrange), "blood_orange");
  EXPECT_EQ(enumFromWire<Fruit>("blood_orange"), Fruit::bloodOrange);
  // Matching does no case folding, trimming or separator conversion. Even the C++ spelling
  // bloodOrange is refused, since the wire spelling is the one accepted.
  for (const char* bad : {"bloodOrange", "BLOOD_ORANGE", " blood_orange", "blood-orange", ""})
    EXPECT_FALSE(enumFromWire<Fruit>(bad).has_value()) << bad;
  EXPECT_EQ(allCases<Fruit>(), (std::vector<Fruit>{Fruit::apple, Fruit::bloodOrange, Fruit::kiwi}));
}

TEST(JsonCoding, FieldlessRecordsAcceptAnyJsonAndWriteEmptyObject) {
  for (const char* text : {"{}", R"({"any":1})", "[]", "null", "3", R"("s")"})
    EXPECT_NO_THROW(JSONCoding::decode<Nothing>(text)) << text;
  // Having no fields does not skip parsing: any well-formed value passes, but malformed text still
  // throws.
  EXPECT_THROW(JSONCoding::decode<Nothing>("{oops"), DecodeError);
  EXPECT_EQ(JSONCoding::encode(Nothing{}), "{}");
}

TEST(JsonCoding, CustomKeys) {
  EXPECT_EQ(JSONCoding::encode(Renamed{"i1"}), R"({"install_id":"i1"})");
  EXPECT_EQ(JSONCoding::decode<Renamed>(R"({"install_id":"i2"})").installId, "i2");
}

TEST(JsonCoding, FieldNotesLandOnTheirFieldsAndANoteOffTheListIsRefused) {
  // Fields keep the order of the key list, not the order of the notes. Noted lists its notes as
  // second, then first, yet the first note must land on fields[0]; third has no note and gets an
  // empty description.
  const auto& fields = coding::codecOf<Noted>().fields;
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].key, "first_key");
  EXPECT_EQ(fields[0].description, "The first.");
  EXPECT_EQ(fields[1].description, "The second.");
  EXPECT_EQ(fields[2].description, "");
  EXPECT_TRUE(coding::codecOf<Sample>().fields.front().description.empty());
  EXPECT_THROW(coding::codecOf<NoteOnAMemberNotCoded>(), std::logic_error);
  EXPECT_THROW(coding::codecOf<TwoNotesOnAField>(), std::logic_error);
}

TEST(JsonCoding, NumbersWholeDoublesWithoutFractionAndNonFiniteRefused) {
  EXPECT_EQ(JSONCoding::encode(1440.0), "1440");
  // Negative zero loses its sign, so this value does not survive a round trip bit for bit.
  EXPECT_EQ(JSONCoding::encode(-0.0), "0");
  EXPECT_EQ(JSONCoding::encode(0.5), "0.5");
  // This is 2^53. At this size a whole double is no longer written as plain digits but takes the
  // exponent form.
  EXPECT_EQ(JSONCoding::encode(9007199254740992.0), "9.007199254740992e+15");
  EXPECT_THROW(JSONCoding::encode(std::numeric_limits<double>::infinity()), EncodeError);
  EXPECT_THROW(JSONCoding::encode(std::nan("")), EncodeError);
  // An integer may be spelled with a fraction as long as its value is whole: 3.0 reads as 3, while
  // 3.5 throws instead of being truncated.
  EXPECT_EQ(JSONCoding::decode<int64_t>("3.0"), 3);
  EXPECT_THROW(JSONCoding::decode<int64_t>("3.5"), DecodeError);
  // 2^64 - 1 fits an unsigned 64-bit integer but not int64_t, so it must be refused rather than
  // wrap to -1.
  EXPECT_THROW(JSONCoding::decode<int64_t>("18446744073709551615"), DecodeError);
  EXPECT_EQ(JSONCoding::decode<double>("7"), 7.0);
}

TEST(JsonCoding, InvalidUtf8IsRefusedOnReadAndReplacedOnWrite) {
  // Byte 0xFF cannot occur in UTF-8. Reading rejects it, whereas writing substitutes U+FFFD, the
  // bytes EF BF BD, so encoding a string with bad bytes succeeds but does not preserve them.
  EXPECT_THROW(JSONCoding::decode<std::string>("\"\xff\""), DecodeError);
  EXPECT_EQ(JSONCoding::encode(std::string("a\xff")), "\"a\xef\xbf\xbd\"");
}

TEST(JsonCoding, Base64Bytes) {
  // Lengths zero to four cover no padding, two padding characters and one. The last entry passes
  // its length explicitly because the NUL byte would otherwise end the string.
  for (const std::string& raw :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff", 2)}) {
    const auto text = JSONCoding::encode(Bytes{raw});
    EXPECT_EQ(JSONCoding::decode<Bytes>(text).data, raw);
  }
  EXPECT_EQ(base64Encode("foob"), "Zm9vYg==");
  EXPECT_THROW(JSONCoding::decode<Bytes>("\"Zm9v!\""), DecodeError);
}

// Combines the shapes on which two decoders could drift apart: a 32-bit integer beside a 64-bit
// one, optionals inside a vector, a map of doubles and a free-form JSON member.
struct Mixed {
  std::string text;
  double number = 0;
  int64_t whole = 0;
  std::optional<int> small;
  std::optional<Fruit> fruit;
  std::vector<std::optional<std::string>> gaps;
  std::map<std::string, double> weights;
  std::optional<Json> extra;
  LW_RECORD(Mixed, text, number, whole, small, fruit, gaps, weights, extra);
};

// Decoding text reads straight from the bytes; reading the parsed tree is the
// reference. Both give the same value, or the same error, for every document.
TEST(JsonCoding, TextAndTreeDecodingAgree) {
  // gaps and weights are not optional, so a document needs both to decode; rows that exercise
  // either one spell them out instead of using this tail.
  const std::string rest = R"("gaps":[],"weights":{})";
  // Several rows sit on a range edge: whole takes 9223372036854775807 but not one more, and small
  // is refused at 2147483648, one past a 32-bit int.
  std::vector<std::string> documents = {
      R"({"text":"a","number":1,"whole":2,)" + rest + "}",
      " \t\r\n{ \"text\" : \"\\u00e9\\ud83d\\ude00\\/\\\"\\\\\\b\\f\\n\\r\\t\" , \"number\":-0,"
      "\"whole\":-0," +
          rest + "} \n",
      R"({"text":"é😀","number":1e2,"whole":3.0,"small":-7,"fruit":"kiwi",)"
      R"("gaps":[null,"x",null],"weights":{"b":0.1,"a":-2.5E-3},"extra":{"z":[1,{"y":null}]},)"
      R"("unknown":{"deep":[[[true,false,null,"s",1.5e-300]]]}})",
      R"({"text":"a","text":"b","number":1,"whole":2,)" + rest + "}",
      R"({"text":"a","number":18446744073709551616,"whole":9223372036854775807,)" + rest + "}",
      R"({"text":"a","number":1,"whole":-9223372036854775808,"small":null,"fruit":null,)" + rest +
          "}",
      R"({"text":"a","number":1,"whole":2,"weights":{"k":1,"k":2},"gaps":[]})",
      "\xef\xbb\xbf{\"text\":\"a\",\"number\":1,\"whole\":2," + rest + "}",
      // Failures: each must fail the same way on both paths.
      R"({"text":"a","number":1,"whole":2.5,)" + rest + "}",
      R"({"text":"a","number":1,"whole":9223372036854775808,)" + rest + "}",
      R"({"text":"a","number":1,"whole":2,"small":2147483648,)" + rest + "}",
      R"({"text":"a","number":1,"whole":2,"fruit":"Kiwi",)" + rest + "}",
      R"({"text":"a","number":1,"whole":2,"gaps":[1],"weights":{}})",
      R"({"text":"a","number":1,"whole":2,"gaps":[],"weights":{"k":null}})",
      R"({"text":"\ud800","number":1,"whole":2,)" + rest + "}",
      "{\"text\":\"\x01\",\"number\":1,\"whole\":2," + rest + "}",
      "{\"text\":\"\xed\xa0\x80\",\"number\":1,\"whole\":2," + rest + "}",
      R"({"text":"a","number":01,"whole":2,)" + rest + "}",
      R"({"text":"a","number":1,"whole":2,)" + rest + "} x",
      R"({"text":"a","number":1,"whole":2,"gaps":[],"weights":{},})",
      R"({"number":1,"whole":2,)" + rest + "}",
      R"({"text":null,"number":1,"whole":2,)" + rest + "}",
      "",
      // A key written with an escape, and keys out of their sorted order.
      R"({"\u0074ext":"a","number":1,"whole":2,)" + rest + "}",
      R"({"whole":2,"number":1,"text":"a",)" + rest + "}",
  };
  // A byte that ends a plain run of a string (an escape, a multi-byte
  // character, a control character, a bad byte, a closing quote) at each
  // place of a longer text, which the reader scans eight bytes at a time.
  for (const std::string mark :
       {"\\\"", "\\\\", "\xc3\xa9", "\x01", "\x1f", "\xff", "\"", "\x7f"}) {
    // Seventeen filler characters span two full eight-byte blocks plus one, so the mark visits
    // each offset within a block and both block borders. Eight marks at 18 places add 144
    // documents.
    for (size_t at = 0; at <= 17; ++at) {
      const std::string text = std::string(at, 'a') + mark + std::string(17 - at, 'b');
      documents.push_back("{\"text\":\"" + text + "\",\"number\":1,\"whole\":2," + rest + "}");
    }
  }
  // The tree route runs first and leaves either a value or an error text. The check is for
  // agreement only: a document that both routes accept, or both refuse with the same message,
  // passes whichever was intended.
  for (const auto& text : documents) {
    SCOPED_TRACE(text);
    std::optional<Mixed> viaTree;
    std::string treeError;
    try {
      viaTree = JSONCoding::fromJson<Mixed>(JSONCoding::parse(text));
    } catch (const DecodeError& e) {
      treeError = e.what();
    }
    try {
      const auto viaText = JSONCoding::decode<Mixed>(text);
      // Must stay an ASSERT: it leaves the test before the empty optional is dereferenced below,
      // and prints the error that the tree route alone raised.
      ASSERT_TRUE(viaTree.has_value()) << treeError;
      EXPECT_EQ(viaText, *viaTree);
      EXPECT_EQ(hashValue(viaText), hashValue(*viaTree));
    } catch (const DecodeError& e) {
      EXPECT_FALSE(viaTree.has_value());
      EXPECT_EQ(std::string(e.what()), treeError);
    }
  }
}

// Encoding writes text directly; dumping the encoded tree is the reference.
TEST(JsonCoding, TextAndTreeEncodingAgree) {
  Mixed m;
  // The NUL is appended as a separate char, because inside a literal it would cut the string
  // short. The tail holds two kinds of bad UTF-8: a byte that is never valid, and a lead byte
  // followed by "(" instead of a continuation.
  m.text = std::string("tab\t quote\" slash/ back\\ nul") + '\0' + "\x1f\x7f é 😀 bad\xff\xc3(";
  m.number = 1e300;
  m.whole = std::numeric_limits<int64_t>::min();
  m.small = -1;
  m.fruit = Fruit::bloodOrange;
  // The second entry ends after two bytes of a three-byte character, so both writers have to
  // handle a sequence cut off by the end of the string.
  m.gaps = {std::nullopt, "x\xe2\x82"};
  // Covers a key that needs escaping, an empty key and a negative zero. The middle literal, 2^53 +
  // 1, has no exact double and is stored as 2^53.
  m.weights = {{"b\n", 0.1}, {"a", 9007199254740993.0}, {"", -0.0}};
  m.extra = Json{{"k", {1, "\xff", nullptr}}};
  EXPECT_EQ(JSONCoding::encode(m), JSONCoding::dump(JSONCoding::toJson(m)));
  // The second round checks absent optionals, where both writers must leave out the same keys, and
  // a small negative number in place of the huge one.
  m.extra.reset();
  m.small.reset();
  m.number = -123.456e-7;
  EXPECT_EQ(JSONCoding::encode(m), JSONCoding::dump(JSONCoding::toJson(m)));
}

// Nesting is counted before the library builds anything, so a text of any
// depth is refused as fast as it is scanned; strings, escapes included, hold no
// nesting.
TEST(JsonCoding, NestingPastTheLimitIsRefusedAndStringsAreNotNesting) {
  using testing::nestedJson;
  using testing::Nesting;
  constexpr size_t kLimit = JSONCoding::kMaxDepth;
  const std::string brackets(2000, '[');
  struct Row {
    std::string name;
    std::string text;
    int depth;  // as nestingDepth counts it (it stops one past the limit)
  };
  std::vector<Row> rows;
  for (const auto nesting : {Nesting::arrays, Nesting::objects, Nesting::mixed}) {
    const auto name = std::to_string(static_cast<int>(nesting));
    rows.push_back({name + " at the limit", nestedJson(nesting, kLimit), int(kLimit)});
    rows.push_back({name + " one past", nestedJson(nesting, kLimit + 1), int(kLimit) + 1});
    // The count stops at one past the limit, so a million levels report the same depth as limit +
    // 1.
    rows.push_back({name + " 10^6 deep", nestedJson(nesting, 1000000), int(kLimit) + 1});
  }
  rows.push_back({"brackets in a string", "[\"" + brackets + "\"]", 1});
  rows.push_back({"brackets in a key", "{\"" + brackets + "{{\":[]}", 2});
  rows.push_back({"an escaped quote keeps the string open", "[\"a\\\"" + brackets + "\"]", 1});
  // The text begins with a backslash pair and then backslash-quote. Taken in pairs, the quote is
  // escaped and the string stays open, so the brackets after it do not count.
  rows.push_back({"escaped backslash, then escaped quote", "[\"\\\\\\\"" + brackets + "\"]", 1});
  // Here the backslash pair is complete and the quote does close the string. The nested arrays
  // therefore count: one outer level plus 512 gives 513, which is past the limit.
  rows.push_back({"an escaped backslash ends at the quote",
                  "[\"a\\\\\"," + nestedJson(Nesting::arrays, kLimit) + "]", int(kLimit) + 1});
  rows.push_back({"\\u0022 is no quote", "[\"\\u0022" + brackets + "\"]", 1});
  rows.push_back({"a closing bracket in a string does not close",
                  "[\"]]]]\"," + nestedJson(Nesting::arrays, kLimit - 1) + "]", int(kLimit)});

  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(JSONCoding::nestingDepth(row.text), row.depth);
    // Accepted rows are also decoded through the direct text route, which must yield the same
    // value as parsing; the remaining checks apply to refused rows alone.
    if (row.depth <= int(kLimit)) {
      ASSERT_NO_THROW(JSONCoding::parse(row.text));
      EXPECT_TRUE(JSONCoding::tryParse(row.text));
      EXPECT_EQ(JSONCoding::decode<Json>(row.text), JSONCoding::parse(row.text));
      continue;
    }
    EXPECT_FALSE(JSONCoding::tryParse(row.text));
    // Every throwing entry point has to apply the limit itself. The third wraps the text in an
    // object, so the excess depth lies inside a map value rather than at the top of the document.
    for (const auto& read : std::vector<std::function<void()>>{
             [&] { JSONCoding::parse(row.text); }, [&] { JSONCoding::decode<Json>(row.text); },
             [&] {
               JSONCoding::decode<std::map<std::string, Json>>(R"({"a":)" + row.text + "}");
             }}) {
      try {
        read();
        ADD_FAILURE() << "accepted";
      } catch (const DecodeError& e) {
        EXPECT_EQ(e.kind(), DecodeErrorKind::dataCorrupted);
        // The message spells the limit out, so changing kMaxDepth means changing this text as
        // well.
        EXPECT_EQ(e.description(), "The given data was nested deeper than 512 levels.");
      }
    }
  }
  // A smaller limit counts the same way.
  EXPECT_EQ(JSONCoding::nestingDepth("[[1],{\"a\":[[2]]}]", 8), 4);
  // With a limit of 8, a text 100 levels deep gives 9: the result says "too deep", not how deep.
  EXPECT_EQ(JSONCoding::nestingDepth(nestedJson(Nesting::mixed, 100), 8), 9);
  // A bare string opens no level at all, so its depth is 0.
  EXPECT_EQ(JSONCoding::nestingDepth("\"[[[\""), 0);
}

}  // namespace
}  // namespace larkwell
