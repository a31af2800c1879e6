#include "core/foundation/json.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

LW_ENUM(Fruit, apple, bloodOrange, kiwi);

struct Inner {
  std::string accountId;
  std::optional<Fruit> fruit;
  LW_RECORD(Inner, accountId, fruit);
};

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

Sample minimalSample() {
  Sample s;
  s.b = "x/y";
  s.a = "é";
  s.weight = 1440;
  return s;
}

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
  s.note = "";
  s.targets = {{"acc_1", Fruit::bloodOrange}, {"acc_2", std::nullopt}};
  s.tags = std::vector<std::string>{};
  s.weight = 0.25;
  s.count = -3;
  s.flag = true;
  s.at = Timestamp{1'795'512'600'250};
  s.counters = {{"z", 1}, {"a", 2}};
  const std::string text = JSONCoding::encode(s);
  EXPECT_NE(text.find(R"("fruit":"blood_orange")"), std::string::npos);
  EXPECT_NE(text.find(R"("at":"2026-11-24T09:30:00.250Z")"), std::string::npos);
  EXPECT_NE(text.find(R"("note":"")"), std::string::npos);
  EXPECT_NE(text.find(R"("tags":[])"), std::string::npos);
  EXPECT_EQ(JSONCoding::decode<Sample>(text), s);
  EXPECT_EQ(hashValue(JSONCoding::decode<Sample>(text)), hashValue(s));
}

TEST(JsonCoding, NullAndMissingOptionalReadAsAbsentAndUnknownKeysAreIgnored) {
  const auto s = JSONCoding::decode<Sample>(
      R"({"a":"1","b":"2","note":null,"targets":[],"weight":1,"count":2,"flag":true,"counters":{},"extra":{"deep":[1]}})");
  EXPECT_FALSE(s.note.has_value());
  EXPECT_FALSE(s.at.has_value());
  EXPECT_EQ(JSONCoding::encode(s).find("extra"), std::string::npos);
  EXPECT_EQ(JSONCoding::encode(s).find("note"), std::string::npos);
}

TEST(JsonCoding, AbsentDiffersFromEmpty) {
  Sample a = minimalSample();
  Sample b = minimalSample();
  b.note = "";
  EXPECT_NE(a, b);
  EXPECT_NE(hashValue(a), hashValue(b));
}

TEST(JsonCoding, DecodingErrorsCarryKindPathAndType) {
  struct Case {
    std::string json;
    DecodeErrorKind kind;
    const char* path;
    const char* type;
  };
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
  for (const char* bad : {"bloodOrange", "BLOOD_ORANGE", " blood_orange", "blood-orange", ""})
    EXPECT_FALSE(enumFromWire<Fruit>(bad).has_value()) << bad;
  EXPECT_EQ(allCases<Fruit>(), (std::vector<Fruit>{Fruit::apple, Fruit::bloodOrange, Fruit::kiwi}));
}

TEST(JsonCoding, FieldlessRecordsAcceptAnyJsonAndWriteEmptyObject) {
  for (const char* text : {"{}", R"({"any":1})", "[]", "null", "3", R"("s")"})
    EXPECT_NO_THROW(JSONCoding::decode<Nothing>(text)) << text;
  EXPECT_THROW(JSONCoding::decode<Nothing>("{oops"), DecodeError);
  EXPECT_EQ(JSONCoding::encode(Nothing{}), "{}");
}

TEST(JsonCoding, CustomKeys) {
  EXPECT_EQ(JSONCoding::encode(Renamed{"i1"}), R"({"install_id":"i1"})");
  EXPECT_EQ(JSONCoding::decode<Renamed>(R"({"install_id":"i2"})").installId, "i2");
}

TEST(JsonCoding, NumbersWholeDoublesWithoutFractionAndNonFiniteRefused) {
  EXPECT_EQ(JSONCoding::encode(1440.0), "1440");
  EXPECT_EQ(JSONCoding::encode(-0.0), "0");
  EXPECT_EQ(JSONCoding::encode(0.5), "0.5");
  EXPECT_EQ(JSONCoding::encode(9007199254740992.0), "9.007199254740992e+15");
  EXPECT_THROW(JSONCoding::encode(std::numeric_limits<double>::infinity()), EncodeError);
  EXPECT_THROW(JSONCoding::encode(std::nan("")), EncodeError);
  EXPECT_EQ(JSONCoding::decode<int64_t>("3.0"), 3);
  EXPECT_THROW(JSONCoding::decode<int64_t>("3.5"), DecodeError);
  EXPECT_THROW(JSONCoding::decode<int64_t>("18446744073709551615"), DecodeError);
  EXPECT_EQ(JSONCoding::decode<double>("7"), 7.0);
}

TEST(JsonCoding, InvalidUtf8IsRefusedOnReadAndReplacedOnWrite) {
  EXPECT_THROW(JSONCoding::decode<std::string>("\"\xff\""), DecodeError);
  EXPECT_EQ(JSONCoding::encode(std::string("a\xff")), "\"a\xef\xbf\xbd\"");
}

TEST(JsonCoding, Base64Bytes) {
  for (const std::string& raw :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff", 2)}) {
    const auto text = JSONCoding::encode(Bytes{raw});
    EXPECT_EQ(JSONCoding::decode<Bytes>(text).data, raw);
  }
  EXPECT_EQ(base64Encode("foob"), "Zm9vYg==");
  EXPECT_THROW(JSONCoding::decode<Bytes>("\"Zm9v!\""), DecodeError);
}

}  // namespace
}  // namespace larkwell
