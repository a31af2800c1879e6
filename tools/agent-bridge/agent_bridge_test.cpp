/*
 * Checks the bridge that lets an agent speaking MCP, one JSON message a line, call the core over a
 * Unix socket, one layer at a time. The first tests read the tool list, whose schemas are built
 * from the codecs of the core's records, and compare it with what the core takes. The next feed
 * lines to McpServer over a core that gives a prepared answer, so only the protocol is at stake.
 * The last run CoreLink against sockets in a temporary directory, served by a script or by the
 * real CoreSocketServer; the link learns path and token from a discovery file.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/agents/socket_server.h"
#include "core/contract/fixture_network.h"
#include "core/contract/method_descriptions.h"
#include "core/contract/post_messages.h"
#include "core/foundation/discovery_file.h"
#include "core/foundation/foundation_test_support.h"
#include "core/foundation/unique_fd.h"
#include "core/rules/network_catalog.h"
#include "tools/agent-bridge/bridge_tools.h"
#include "tools/agent-bridge/core_link.h"
#include "tools/agent-bridge/mcp_server.h"

namespace larkwell {

// On the wire veryHappy is very_happy, the form the expected schema lists.
LW_ENUM(SampleMood, calm, veryHappy);

// Used as a list element, to show that a nested record brings its own properties, descriptions and
// required names.
struct SampleItem {
  std::string label;
  LW_RECORD(SampleItem, label);
  LW_FIELD_NOTES(LW_NOTE(label, "What the item is called."));
};

// Holds one field for each shape the schema test tells apart. The order in LW_RECORD counts: the
// expected "required" array names the fields in that order, and JSON arrays compare by position.
struct SampleParams {
  std::string name;
  int64_t count = 0;
  double ratio = 0;
  bool enabled = false;
  Timestamp at;
  std::optional<SampleMood> mood;
  std::optional<std::vector<SampleItem>> items;
  std::map<std::string, int64_t> tallies;
  int size = 0;
  Json extra;
  std::optional<Json> more;
  LW_RECORD(SampleParams, name, count, ratio, enabled, at, mood, items, tallies, size, extra, more);
  LW_FIELD_NOTES(LW_NOTE(mood, "How it feels."), LW_NOTE(more, "Anything else."));
};

// A record without fields gives a bare object schema, with neither "properties" nor "required".
struct SampleEmpty {
  LW_EMPTY_RECORD(SampleEmpty);
};

namespace {

namespace fs = std::filesystem;

TEST(BridgeTools, OneToolPerMethodOpenToAgentsCalledByEitherSpelling) {
  size_t open = 0;
  std::set<std::string> listed;
  for (const auto& row : kCoreMethods) {
    // Both spellings of each method are tried, whether it is open to agents or not, so a closed
    // method must be refused under either one.
    for (const auto& name : {agentToolSnakeName(row.wireName), agentToolName(row.wireName)}) {
      const auto tool = bridgeTool(name);
      EXPECT_EQ(tool.has_value(), row.agentExposed) << name;
      if (tool) {
        // The camel-case spelling leads to the same tool under its snake name: it can be called
        // but is not listed.
        EXPECT_EQ(*tool, (BridgeTool{agentToolSnakeName(row.wireName), row.method}));
      }
    }
    // The flag adds 0 or 1, so `open` ends as the number of exposed methods. Two methods sharing
    // one snake name would leave `listed` smaller than that.
    open += row.agentExposed;
  }
  for (const auto& tool : toolsListResult()["tools"]) listed.insert(tool["name"]);
  EXPECT_EQ(bridgeTools().size(), open);
  EXPECT_EQ(listed.size(), open) << "every listed name is a tool of its own";

  EXPECT_EQ(bridgeTool("drafts_create")->method, CoreMethodName::draftsCreate);
  EXPECT_EQ(bridgeTool("research_briefs_add_finding")->method,
            CoreMethodName::researchBriefsAddFinding);
  EXPECT_EQ(bridgeTool("research_briefs_addFinding")->method,
            CoreMethodName::researchBriefsAddFinding);
  EXPECT_TRUE(listed.contains("research_briefs_add_finding"));
  EXPECT_FALSE(listed.contains("research_briefs_addFinding"));
  // Lookup is exact. The dotted wire name, another capital and a lost word break ("addfinding")
  // each find nothing, rather than being matched loosely.
  for (const char* name : {"drafts.create", "Drafts_create", "research_briefs_addfinding",
                           "posts_create", "accounts_update_rate_caps"})
    EXPECT_EQ(bridgeTool(name), std::nullopt) << name;
}

// The tools the core's own texts (doctor fixes, update status, developer app
// checks) tell agents to call.
TEST(BridgeTools, ToolsTheCoresTextsNameAreListed) {
  std::set<std::string> listed;
  for (const auto& tool : toolsListResult()["tools"]) listed.insert(tool["name"]);
  // An agent that follows such a text to a tool the bridge does not know gets only an "Unknown
  // tool" error, so renaming one of these methods means changing the core's texts too.
  for (const char* name :
       {"send_feedback", "accounts_request_sign_in", "accounts_api_check", "update_status"})
    EXPECT_TRUE(listed.contains(name)) << name;
}

TEST(BridgeTools, SchemaFollowsTheRecordsFields) {
  // An optional field is left out of "required" and, when it has a type, also admits null, which
  // an enumeration must list among its values as well. Free JSON has no type, so `extra` and
  // `more` differ only by the description and by being required. An int carries its 32-bit limits,
  // while an int64_t is a plain integer.
  Json expected = JSONCoding::parse(R"({
    "type": "object",
    "properties": {
      "name": {"type": "string"},
      "count": {"type": "integer"},
      "ratio": {"type": "number"},
      "enabled": {"type": "boolean"},
      "at": {"type": "string", "pattern": "TIME"},
      "mood": {"type": ["string", "null"], "enum": ["calm", "very_happy", null],
               "description": "How it feels."},
      "items": {"type": ["array", "null"], "items": {"type": "object",
                "properties": {"label": {"type": "string", "description": "What the item is called."}},
                "required": ["label"]}},
      "tallies": {"type": "object", "additionalProperties": {"type": "integer"}},
      "size": {"type": "integer", "minimum": -2147483648, "maximum": 2147483647},
      "extra": {},
      "more": {"description": "Anything else."}
    },
    "required": ["name", "count", "ratio", "enabled", "at", "tallies", "size", "extra"]
  })");
  // Taken from the constant, so this schema carries the very pattern that the next test holds
  // against the coder.
  expected["properties"]["at"]["pattern"] = kTimestampPattern;
  EXPECT_EQ(jsonSchema(coding::codecOf<SampleParams>()), expected);
  EXPECT_EQ(jsonSchema(coding::codecOf<SampleEmpty>()), JSONCoding::parse(R"({"type":"object"})"));
}

// The time pattern takes exactly the texts the coder reads as times.
TEST(BridgeTools, TimestampPatternAgreesWithTheCoder) {
  const std::regex pattern(kTimestampPattern, std::regex::ECMAScript);
  // The rows do not say which texts are right: parseTimestamp is the judge, and the pattern must
  // agree with it. Most rows bend one detail, such as nine or ten fraction digits, an offset in
  // place of Z, hour 24, second 60 or a one-digit month.
  std::vector<std::string> texts = {"2026-11-24T09:30:00.000Z",
                                    "2026-11-24T09:30:00Z",
                                    "2026-11-24T09:30:00.1Z",
                                    "2026-11-24T09:30:00.123456789Z",
                                    "2026-11-24T09:30:00.1234567890Z",
                                    "2026-11-24T09:30:00.Z",
                                    "2026-11-24T09:30:00.000+01:00",
                                    "2026-11-24T09:30:00.000+00:00",
                                    "2026-11-24t09:30:00.000Z",
                                    "2026-11-24T09:30:00.000z",
                                    "2026-11-24 09:30:00.000Z",
                                    "2026-11-24T23:59:59.999Z",
                                    "2026-11-24T24:00:00.000Z",
                                    "2026-11-24T23:60:00.000Z",
                                    "2026-11-24T23:59:60.000Z",
                                    "2026-11-24T9:30:00Z",
                                    "2026-1-24T09:30:00Z",
                                    "02026-11-24T09:30:00Z",
                                    "-2026-11-24T09:30:00Z",
                                    " 2026-11-24T09:30:00Z",
                                    "2026-11-24T09:30:00Z ",
                                    "2026-11-24T09:30:00Z\n",
                                    "2026-11-24",
                                    "",
                                    "Z",
                                    "2026-11-24T09:30:00,000Z",
                                    "２０２６-11-24T09:30:00Z"};
  // Every day number of every month, in years that are and are not leap years.
  for (const char* year : {"0000", "1900", "1996", "2000", "2023", "2024", "2100", "2400", "9999"})
    for (int month = 0; month <= 13; ++month)
      for (int day = 0; day <= 32; ++day)
        texts.push_back(fmt::format("{}-{:02}-{:02}T12:00:00.000Z", year, month, day));
  size_t read = 0;
  for (const auto& text : texts) {
    // A search, not a full match, because JSON Schema patterns are not anchored by themselves. The
    // pattern has to bring its own anchors, which the texts with a leading blank, a trailing blank
    // or a trailing line break put to the test.
    const bool matches = std::regex_search(text, pattern);
    EXPECT_EQ(matches, parseTimestamp(text).has_value()) << text;
    read += matches;
  }
  // Guards against agreement by refusing everything. Nine years by 14 months by 33 days make 4158
  // texts, and 9 × 365 days plus 5 leap days make 3290 real dates among them.
  EXPECT_GT(read, 3000u) << "the table holds mostly real dates";
}

TEST(BridgeTools, ListedToolsCarryTheirParamsSchema) {
  const auto& tools = toolsListResult()["tools"];
  const auto get = std::find_if(tools.begin(), tools.end(),
                                [](const Json& t) { return t["name"] == "drafts_get"; });
  ASSERT_NE(get, tools.end());
  Json expected = JSONCoding::parse(R"({"type":"object",
      "properties":{"postId":{"type":"string"}},"required":["postId"]})");
  // Read from the codec, so rewording the field's note does not break this test; only a
  // description lost on the way to the list does.
  expected["properties"]["postId"]["description"] =
      coding::codecOf<DraftsGetParams>().fields.front().description;
  EXPECT_EQ((*get)["inputSchema"], expected);
  EXPECT_EQ((*get)["description"], methodDescription(CoreMethodName::draftsGet));
  // MCP wants an object schema for each tool, so a method without parameters has to list one too.
  for (const auto& tool : tools) EXPECT_EQ(tool["inputSchema"]["type"], "object") << tool["name"];
}

// The networks in the plan's and the profile's schemas are exactly those the
// application takes there: a server-only network is refused for a plan, and
// the fixture network wherever it is named unless the application takes it.
TEST(BridgeTools, NetworkListsOfferOnlyWhatTheApplicationTakes) {
  const auto& tools = toolsListResult()["tools"];
  // Hands back the tool's input schema by value, or null when no tool of that name is listed.
  const auto schemaOf = [&](const char* name) {
    const auto tool =
        std::find_if(tools.begin(), tools.end(), [&](const Json& t) { return t["name"] == name; });
    return tool == tools.end() ? Json() : (*tool)["inputSchema"];
  };
  // Worked out from the enumeration and the catalog rather than written down, so a network added
  // to the core is expected in the schemas without a change here.
  std::set<std::string> taken;
  const auto& networks = coding::codecOf<Network>().enumTable;
  for (size_t i = 0; i < networks->size(); ++i) {
    const std::string wire(networks->wire(i));
    // Dereferenced unchecked because the string comes from the same enumeration's table and so
    // must read back.
    const Network network = *enumFromWire<Network>(wire);
    if (NetworkCatalog::isServerOnly(network)) continue;
    if (network == Network::fixture && !kApplicationAllowsFixture) continue;
    taken.insert(wire);
  }
  // Two known members pin the filter down: had it let everything through or nothing, one of these
  // would stop the test before the lists are compared.
  ASSERT_TRUE(taken.contains("x"));
  ASSERT_FALSE(taken.contains("bluesky"));
  const Json save = schemaOf("plan_save")["properties"];
  const Json context = schemaOf("context_update")["properties"];
  // In the two plan lists the network is a field of each element, so its values stand under the
  // element's "properties". In the profile the element is the network itself, so they stand
  // directly on "items".
  const struct {
    const char* place;
    Json schema;
  } lists[] = {
      {"plan_save cadence[].network", save["cadence"]["items"]["properties"]["network"]},
      {"plan_save items[].network", save["items"]["items"]["properties"]["network"]},
      {"context_update networks[]", context["networks"]["items"]},
  };
  for (const auto& [place, schema] : lists) {
    SCOPED_TRACE(place);
    ASSERT_TRUE(schema.contains("enum"));
    EXPECT_EQ(schema["enum"].get<std::set<std::string>>(), taken);
  }
  EXPECT_FALSE(lists[0].schema["description"].get<std::string>().empty());
  EXPECT_FALSE(lists[1].schema["description"].get<std::string>().empty());

  // Research names any network, server-only ones too, but not the fixture
  // network unless the application takes it.
  std::set<std::string> researched;
  for (size_t i = 0; i < networks->size(); ++i)
    if (networks->wire(i) != "fixture" || kApplicationAllowsFixture)
      researched.insert(std::string(networks->wire(i)));
  for (const char* tool :
       {"research_accounts_list", "research_accounts_track", "research_swipes_list",
        "research_swipes_save", "research_ideas_propose"}) {
    SCOPED_TRACE(tool);
    const Json schema = schemaOf(tool);
    std::set<std::string> listed;
    // An optional enumeration also lists null, as `mood` does in the sample schema; skipping
    // non-strings leaves just the network names.
    for (const auto& value : schema["properties"]["network"]["enum"])
      if (value.is_string()) listed.insert(value.get<std::string>());
    EXPECT_EQ(listed, researched);
  }
  // And no list anywhere offers it.
  std::vector<std::string> offered;
  // Held in a std::function so that the lambda can call itself. It descends into each key, not
  // only the schema keywords it knows, so an enumeration is found at whatever depth it stands;
  // array elements keep their parent's path.
  const std::function<void(const Json&, const std::string&)> walk = [&](const Json& schema,
                                                                        const std::string& at) {
    if (schema.is_object()) {
      // Where the application takes the fixture network, the flag keeps `offered` empty and the
      // check below passes without looking.
      if (const auto values = schema.find("enum");
          values != schema.end() && !kApplicationAllowsFixture &&
          std::find(values->begin(), values->end(), Json("fixture")) != values->end())
        offered.push_back(at);
      for (const auto& [key, value] : schema.items()) walk(value, at + "." + key);
    } else if (schema.is_array()) {
      for (const auto& value : schema) walk(value, at);
    }
  };
  for (const auto& tool : tools) walk(tool["inputSchema"], tool["name"].get<std::string>());
  EXPECT_EQ(offered, std::vector<std::string>{});
}

// An agent learns from the list alone what each tool does and what each input
// means, down to the inputs nested in lists and records (a target's options).
TEST(BridgeTools, EveryToolAndEveryInputIsDescribed) {
  // Paths are gathered instead of failing one by one, so a single run names each input that still
  // needs a text.
  std::vector<std::string> undescribed;
  size_t inputs = 0;
  const std::function<void(const Json&, const std::string&)> walk = [&](const Json& schema,
                                                                        const std::string& at) {
    if (!schema.is_object()) return;
    if (const auto properties = schema.find("properties"); properties != schema.end()) {
      for (const auto& [key, property] : properties->items()) {
        ++inputs;
        const auto description = property.find("description");
        if (description == property.end() || !description->is_string() ||
            description->get<std::string>().empty())
          undescribed.push_back(at + "." + key);
        walk(property, at + "." + key);
      }
    }
    // A list element or a map value is not counted as an input of its own; only the named
    // properties inside it are. The marks "[]" and "{}" show in the path which of the two was
    // crossed.
    if (const auto items = schema.find("items"); items != schema.end()) walk(*items, at + "[]");
    if (const auto values = schema.find("additionalProperties"); values != schema.end())
      walk(*values, at + "{}");
  };
  for (const auto& tool : toolsListResult()["tools"]) {
    const auto name = tool["name"].get<std::string>();
    const auto description = tool["description"].get<std::string>();
    EXPECT_FALSE(description.empty()) << name;
    // With position 0, rfind can match only at the very start, so this refuses a description that
    // opens with "Calls " and allows the word further on.
    EXPECT_EQ(description.rfind("Calls ", 0), std::string::npos) << name << ": " << description;
    walk(tool["inputSchema"], name);
  }
  EXPECT_EQ(undescribed, std::vector<std::string>{});
  // Without this count, a walk that stopped at the top level or found no properties would report
  // nothing undescribed and pass.
  EXPECT_GT(inputs, 300u) << "the walk reaches the nested inputs";
}

// Every description the list carries, by where it stands ("drafts_get",
// "drafts_get.postId", "research_briefs_create.findings[].kind"), with the
// enumeration wire strings its input takes (none for a tool or a non-enum input).
struct DescribedText {
  std::string at;
  std::string text;
  std::set<std::string> values;
};

std::vector<DescribedText> listedDescriptions() {
  std::vector<DescribedText> out;
  const auto valuesOf = [](const Json& schema) {
    std::set<std::string> values;
    // For a list of enumeration values the strings stand on the element schema, so both levels are
    // read. A null pointer takes the second place when there is no "items".
    for (const Json* s : {&schema, schema.contains("items") ? &schema["items"] : nullptr})
      if (s && s->contains("enum"))
        for (const auto& v : (*s)["enum"])
          if (v.is_string()) values.insert(v.get<std::string>());
    return values;
  };
  const std::function<void(const Json&, const std::string&)> walk = [&](const Json& schema,
                                                                        const std::string& at) {
    if (!schema.is_object()) return;
    if (const auto properties = schema.find("properties"); properties != schema.end()) {
      for (const auto& [key, property] : properties->items()) {
        // An input without a text is passed over here, as the test above already reports it; its
        // nested inputs are still walked.
        if (const auto d = property.find("description"); d != property.end() && d->is_string())
          out.push_back({at + "." + key, d->get<std::string>(), valuesOf(property)});
        walk(property, at + "." + key);
      }
    }
    if (const auto items = schema.find("items"); items != schema.end()) walk(*items, at + "[]");
    if (const auto values = schema.find("additionalProperties"); values != schema.end())
      walk(*values, at + "{}");
  };
  for (const auto& tool : toolsListResult()["tools"]) {
    const auto name = tool["name"].get<std::string>();
    // The tool's own entry comes with no values and with a path without a dot. The tests below
    // rely on both to tell a tool from an input.
    out.push_back({name, tool["description"].get<std::string>(), {}});
    walk(tool["inputSchema"], name);
  }
  return out;
}

// The words of a text that read as code: snake_case or camelCase, starting
// in lower case (a name such as TikTok is not a value).
std::vector<std::string> codeWords(const std::string& text) {
  std::vector<std::string> out;
  // A match needs a word boundary before a lower-case letter, so nothing is picked from inside
  // "TikTok". From "Use from_data or fromData on TikTok" the function returns from_data and
  // fromData; "or" and "on" match but have neither an underscore nor a capital.
  static const std::regex word("\\b[a-z][A-Za-z0-9_]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator();
       ++it) {
    const std::string w = it->str();
    const bool snake = w.find('_') != std::string::npos;
    // Starting at the second character is fine because a match has at least one. The pattern lets
    // only ASCII through, so isupper is not handed a negative char.
    const bool camel = std::any_of(w.begin() + 1, w.end(), [](char c) { return std::isupper(c); });
    if (snake || camel) out.push_back(w);
  }
  return out;
}

// A word as spelled without case or separators: fromData, from_data and
// FROM-DATA are one.
std::string folded(std::string_view word) {
  std::string out;
  for (const char c : word)
    if (c != '_' && c != '-') out.push_back(static_cast<char>(std::tolower(c)));
  return out;
}

// An agent writes what a description names: a value spelled in any other way
// than its wire string (fromData for from_data) is refused by the core.
TEST(BridgeTools, DescriptionsNameValuesAsTheCoreTakesThem) {
  const auto described = listedDescriptions();
  std::set<std::string> wires;
  for (const auto& d : described) wires.insert(d.values.begin(), d.values.end());
  // One folded form may stand for several wire strings, since two enumerations can spell the same
  // word differently. A word is accepted when it equals any of them.
  std::map<std::string, std::set<std::string>> wiresByFold;
  for (const auto& w : wires) wiresByFold[folded(w)].insert(w);
  ASSERT_TRUE(wires.contains("from_data")) << "the walk reaches the enumerations";

  std::vector<std::string> misspelled;
  size_t checkedEnumInputs = 0;
  for (const auto& d : described) {
    for (const auto& word : codeWords(d.text)) {
      const auto same = wiresByFold.find(folded(word));
      // Reports a word only if it folds to a known value yet is not spelled like one: fromData
      // folds to "fromdata", finds from_data and is reported. A word whose folded form matches no
      // value, such as a field's name, passes.
      if (same != wiresByFold.end() && !same->second.contains(word))
        misspelled.push_back(d.at + ": " + word + " (the core takes " + *same->second.begin() +
                             ")");
    }
    // An input with listed values names, in quotes, only those values.
    if (d.values.empty()) continue;
    ++checkedEnumInputs;
    // The group takes the text between two quotes. Matches do not overlap, so quotes pair up from
    // left to right, and one stray quote in a description would shift the pairs after it.
    static const std::regex quoted("\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(d.text.begin(), d.text.end(), quoted);
         it != std::sregex_iterator(); ++it)
      if (!d.values.contains((*it)[1].str()))
        misspelled.push_back(d.at + ": \"" + (*it)[1].str() + "\" is none of its values");
  }
  EXPECT_EQ(misspelled, std::vector<std::string>{});
  // Shows that inputs with listed values were really reached; with none, the loop above would pass
  // empty-handed.
  EXPECT_GT(checkedEnumInputs, 20u);
}

// Each tool says what it is for, and each input says more than its own name.
TEST(BridgeTools, DescriptionsAreTheirOwnAndSayMoreThanTheName) {
  std::map<std::string, std::vector<std::string>> toolsByText;
  std::vector<std::string> bare;
  for (const auto& d : listedDescriptions()) {
    // Tool names are snake_case without dots, so a path with no dot is a tool's own entry.
    // Everything else is an input, named by the part after the last dot.
    const auto dot = d.at.rfind('.');
    if (dot == std::string::npos) {
      toolsByText[d.text].push_back(d.at);
      continue;
    }
    std::string key = d.at.substr(dot + 1);
    if (key.ends_with("[]")) key.resize(key.size() - 2);
    // An input `label` described as "Label." is bare: both sides fold to "label.". One more word
    // in the text makes them differ.
    if (folded(d.text) == folded(key) + ".") bare.push_back(d.at + ": " + d.text);
  }
  std::vector<std::string> shared;
  // Reports the tools that share a text together, as one entry, so the failure shows which
  // descriptions to tell apart.
  for (const auto& [text, tools] : toolsByText)
    if (tools.size() > 1) shared.push_back(fmt::format("{}", fmt::join(tools, ", ")));
  EXPECT_EQ(shared, std::vector<std::string>{});
  EXPECT_EQ(bare, std::vector<std::string>{});
}

// ---- The protocol, against a scripted core ----

class ScriptedCore final : public CoreCaller {
 public:
  // Returned for each call until a test replaces it. Set it before sending the line, as the call
  // may read it on another thread.
  CoreCallOutcome answer = Json::object();
  std::vector<std::pair<std::string, std::optional<Json>>> calls;

  CoreCallOutcome call(std::string_view method, const std::optional<Json>& params) override {
    // Calls may arrive on threads of the server's, so recording is guarded. The tests read `calls`
    // without the lock, which works because `exchange` first waits until the calls are done.
    std::lock_guard lock(mutex_);
    calls.emplace_back(std::string(method), params);
    return answer;
  }

 private:
  std::mutex mutex_;
};

// The server comes last because it holds a reference to `core` and a writer that uses `mutex` and
// `written`. Members are destroyed in reverse order, so it goes before the things it uses.
struct McpServerTest : ::testing::Test {
  ScriptedCore core;
  std::mutex mutex;
  std::vector<std::string> written;
  McpServer server{core,
                   [this](const std::string& m) {
                     std::lock_guard lock(mutex);
                     written.push_back(m);
                   },
                   "1.2.3"};

  // Every message written for the line, parsed.
  std::vector<Json> exchange(std::string_view line) {
    // Done without the lock: the exchange before this one waited for its calls, so nothing is
    // still writing.
    written.clear();
    server.handleLine(line);
    // A tool call may still be running when handleLine returns. Without this wait its reply could
    // be missed here or turn up in the next exchange.
    server.waitForCalls();
    std::vector<Json> out;
    for (const auto& m : written) out.push_back(JSONCoding::parse(m));
    return out;
  }
  // For lines that must get exactly one reply. The count uses EXPECT because gtest's ASSERT cannot
  // stand in a function that returns a value, and null comes back when there was no reply to
  // index.
  Json only(std::string_view line) {
    const auto replies = exchange(line);
    EXPECT_EQ(replies.size(), 1u) << line;
    return replies.empty() ? Json() : replies[0];
  }
};

TEST_F(McpServerTest, AnswersTheProtocolsOwnMethods) {
  struct Case {
    const char* line;
    const char* reply;
  };
  // A protocol version the server knows is echoed, while 1999-01-01 is answered with the server's
  // own. The id comes back as sent, number or string, and is null where none can be taken: text
  // that is not JSON, or a batch array. With a wrong "jsonrpc" the id is still readable, so 4
  // returns.
  const std::vector<Case> cases = {
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",
          "capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
       R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18",
          "capabilities":{"tools":{"listChanged":false}},
          "serverInfo":{"name":"larkwell-mcp","version":"1.2.3"}}})"},
      {R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
       R"({"jsonrpc":"2.0","id":"a","result":{"protocolVersion":"2025-11-25",
          "capabilities":{"tools":{"listChanged":false}},
          "serverInfo":{"name":"larkwell-mcp","version":"1.2.3"}}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"ping"})", R"({"jsonrpc":"2.0","id":2,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found: resources/list"}})"},
      {"not json",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
      {R"([{"jsonrpc":"2.0","id":4,"method":"ping"}])",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"1.0","id":4,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"posts_create"}})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Unknown tool: posts_create"}})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"arguments":{}}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"tools/call needs the name of a tool."}})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"drafts_get","arguments":[1]}})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"The arguments of drafts_get must be an object."}})"},
  };
  // Both sides are parsed, so neither key order nor the line breaks in the expected text matter.
  for (const auto& c : cases) EXPECT_EQ(only(c.line), JSONCoding::parse(c.reply)) << c.line;
  EXPECT_EQ(only(R"({"jsonrpc":"2.0","id":8,"method":"tools/list"})")["result"], toolsListResult());
  // The three tools/call rows were refused by the bridge itself: an unknown name, no name, and
  // arguments that are not an object must not reach the core.
  EXPECT_TRUE(core.calls.empty());
}

TEST_F(McpServerTest, NotificationsAndRepliesGetNoAnswer) {
  EXPECT_TRUE(exchange(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").empty());
  // Without an id this is a notification, to which JSON-RPC allows no reply. The tool is not run
  // either, as the empty call list shows, since its outcome could not be told to anyone.
  EXPECT_TRUE(exchange(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"drafts_list"}})")
                  .empty());
  // An id with a result and no method is a reply, not a request, so it gets no "Invalid Request".
  EXPECT_TRUE(exchange(R"({"jsonrpc":"2.0","id":9,"result":{}})").empty());
  EXPECT_TRUE(core.calls.empty());
}

TEST_F(McpServerTest, ToolCallRelaysTheMethodAndItsOutcome) {
  core.answer = JSONCoding::parse(R"({"id":"post/1","text":"Hi"})");
  auto reply = only(R"({"jsonrpc":"2.0","id":10,"method":"tools/call",
      "params":{"name":"drafts_get","arguments":{"postId":"post/1"}}})");
  EXPECT_EQ(reply["id"], 10);
  // The core's result travels as text: the object is dumped to one JSON string inside "content",
  // which is why its quotes are escaped here.
  EXPECT_EQ(reply["result"], JSONCoding::parse(R"({"isError":false,
      "content":[{"type":"text","text":"{\"id\":\"post/1\",\"text\":\"Hi\"}"}]})"));
  ASSERT_EQ(core.calls.size(), 1u);
  EXPECT_EQ(core.calls[0].first, "drafts.get");
  EXPECT_EQ(core.calls[0].second, JSONCoding::parse(R"({"postId":"post/1"})"));

  // A refusal by the core is a tool result with isError true, not a JSON-RPC error, so the agent
  // can read it and act on it. Message and hint take a line each; the data repeats only the hint
  // and is not printed.
  core.answer = CoreCallFailure{"Post post_1 was not found.", "List the objects first.",
                                JSONCoding::parse(R"({"hint":"List the objects first."})")};
  reply =
      only(R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"drafts_list"}})");
  EXPECT_EQ(reply["result"], JSONCoding::parse(R"({"isError":true,
      "content":[{"type":"text","text":"Post post_1 was not found.\nList the objects first."}]})"));
  // A call without "arguments" passes no params at all, which is not the same as an empty object.
  EXPECT_EQ(core.calls[1], std::make_pair(std::string("drafts.list"), std::optional<Json>()));

  // A mixed-case method, called by its listed name and by the earlier spelling.
  for (const char* name : {"accounts_request_sign_in", "accounts_requestSignIn"}) {
    core.answer = Json::object();
    // Doubled braces are fmt's way to write one brace, and the lone {} takes the name.
    reply = only(fmt::format(R"({{"jsonrpc":"2.0","id":12,"method":"tools/call",
        "params":{{"name":"{}","arguments":{{"accountId":"acc_1"}}}}}})",
                             name));
    EXPECT_EQ(reply["result"]["isError"], false) << name;
    EXPECT_EQ(core.calls.back().first, "accounts.requestSignIn") << name;
  }
}

// Messages from the agent nested far deeper than the bridge reads: each gets its
// error, nothing reaches the core, and the bridge answers the next message.
TEST_F(McpServerTest, DeeplyNestedMessagesAreRefusedAndTheNextIsAnswered) {
  using testing::nestedJson;
  using testing::Nesting;
  // The id decides between the two errors. When the depth lies inside params, id 1 could still be
  // read and the reply carries it. When the id itself or the whole message is too deep, there is
  // none to return, so it is null.
  const std::string tooDeep = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,
      "message":"Invalid Request: the message is nested deeper than 512 levels."}})";
  const std::string paramsTooDeep = R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,
      "message":"Invalid params for tools/call: params is nested deeper than 512 levels."}})";
  for (const auto nesting : {Nesting::arrays, Nesting::objects, Nesting::mixed})
    for (const size_t levels : {10000, 100000, 1000000}) {
      SCOPED_TRACE(::testing::Message()
                   << "nesting " << static_cast<int>(nesting) << ", levels " << levels);
      const std::string deep = nestedJson(nesting, levels);
      const std::vector<std::pair<std::string, std::string>> rows = {
          {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"drafts_get","arguments":{"postId":)" +
               deep + "}}}",
           paramsTooDeep},
          {R"({"jsonrpc":"2.0","id":)" + deep + R"(,"method":"ping"})", tooDeep},
          {deep, tooDeep},
      };
      for (const auto& [line, reply] : rows) {
        EXPECT_EQ(only(line), JSONCoding::parse(reply));
        // A ping after each refusal shows that the server goes on reading and that nothing of the
        // refused line is left over.
        EXPECT_EQ(only(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"),
                  JSONCoding::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
      }
    }
  EXPECT_TRUE(core.calls.empty());
}

TEST(ToolCallResult, FailureCarriesDetailsBeyondItsHintAsJson) {
  struct Case {
    std::optional<std::string> hint;
    std::optional<Json> data;
    std::string text;
  };
  // Data is printed only when it says more than the hint. {"hint":"Wait."} and {} add nothing,
  // while a "rateCheck" beside the hint brings the whole object out as a third line, hint
  // included. Data that is not an object is printed as JSON, so "plain" keeps its quotes.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "Refused."},
      {"Wait.", JSONCoding::parse(R"({"hint":"Wait."})"), "Refused.\nWait."},
      {std::nullopt, Json::object(), "Refused."},
      {"Wait.", JSONCoding::parse(R"({"hint":"Wait.","rateCheck":{"level":"blocked"}})"),
       "Refused.\nWait.\n{\"hint\":\"Wait.\",\"rateCheck\":{\"level\":\"blocked\"}}"},
      {std::nullopt, Json("plain"), "Refused.\n\"plain\""},
  };
  for (const auto& c : cases) {
    const auto result = toolCallResult(CoreCallFailure{"Refused.", c.hint, c.data});
    EXPECT_EQ(result["content"][0]["text"], c.text);
    EXPECT_EQ(result["isError"], true);
  }
}

TEST(ToolCallResult, FailuresPrintTheirTexts) {
  // Looked for inside the printed text, since the outcome type around the failure may add words of
  // its own.
  const std::string printed = ::testing::PrintToString(
      CoreCallOutcome(CoreCallFailure{"Refused.", "Wait.", JSONCoding::parse(R"({"a":1})")}));
  EXPECT_NE(printed.find(R"(CoreCallFailure{message: "Refused.", hint: "Wait.", data: {"a":1}})"),
            std::string::npos)
      << printed;
  EXPECT_EQ(::testing::PrintToString(BridgeTool{"drafts_get", CoreMethodName::draftsGet}),
            "BridgeTool{drafts_get for drafts.get}");
}

TEST(ToolCallResult, FailureWithoutHintIsItsMessage) {
  EXPECT_EQ(toolCallResult(CoreCallFailure{"Unknown method x.", std::nullopt,
                                           std::nullopt})["content"][0]["text"],
            "Unknown method x.");
  // A result that is a JSON string is dumped like any other value, so its quotes stay.
  EXPECT_EQ(toolCallResult(Json("text"))["content"][0]["text"], "\"text\"");
}

// ---- Reaching the core ----

struct CoreLinkTest : ::testing::Test {
  // Each test has a directory of its own for the socket and the discovery file, so tests running
  // side by side do not meet.
  fs::path dir;
  CoreLinkTest() {
    std::string pattern = (fs::temp_directory_path() / "lw-bridge-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs a string it may change;
    // `pattern` holds the real path only afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
  }
  ~CoreLinkTest() override { fs::remove_all(dir); }

  // Gives one patience to all three of the link's time limits. The 300 ms default suits tests in
  // which giving up is the expected end; tests that wait for the peer pass a long one. "test" is
  // the client name that `greet` expects.
  CoreLink link(std::chrono::milliseconds patience = std::chrono::milliseconds(300)) {
    return CoreLink(dir / "core-api.json", "test", {patience, patience, patience});
  }
};

TEST_F(CoreLinkTest, CoreThatIsNotRunningFailsEveryCallWithWhatToDo) {
  auto core = link();
  // No discovery file; then one left behind by a core that ended.
  EXPECT_EQ(core.call("drafts.list", std::nullopt), CoreCallOutcome(CoreLink::notRunning()));
  // The file names a socket that nobody has bound, so connecting fails. That must read the same to
  // the agent as having no file at all.
  CoreAPIInfo{(dir / "lw.sock").string(), "token", 1, "1"}.write(dir / "core-api.json");
  EXPECT_EQ(core.call("drafts.list", std::nullopt), CoreCallOutcome(CoreLink::notRunning()));
  EXPECT_EQ(CoreLink::notRunning().hint, "Open Larkwell, then try again.");
}

TEST_F(CoreLinkTest, CoreThatNeverGreetsBackIsGivenUp) {
  // A socket that accepts (through its backlog) and never answers.
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto path = (dir / "lw.sock").string();
  // The path has to fit sun_path with room for its closing zero, which comes from the zeroed
  // struct.
  std::memcpy(address.sun_path, path.data(), path.size());
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The kernel completes connections into the backlog without an accept, so the link connects and
  // then waits in vain for its greeting's answer. That ends as notAnswering, not as notRunning.
  ASSERT_EQ(::listen(listener.get(), 4), 0);
  CoreAPIInfo{path, "token", 1, "1"}.write(dir / "core-api.json");

  auto core = link();
  EXPECT_EQ(core.call("drafts.list", std::nullopt), CoreCallOutcome(CoreLink::notAnswering()));
}

// A core socket that serves connections one after another, each by its own
// script, and keeps every line it received.
class ScriptedSocket {
 public:
  // One accepted connection, read and written line by line.
  class Channel {
   public:
    explicit Channel(UniqueFd fd) : fd_(std::move(fd)) {}
    // The next line; none at the end or after ten seconds.
    std::optional<Json> read() {
      // One read may bring several lines or part of one. Text past the first line break stays in
      // `buffer_` and is looked at before the socket is read again, so no line waits for bytes
      // that have already come.
      for (;;) {
        if (const auto lf = buffer_.find('\n'); lf != std::string::npos) {
          const auto line = buffer_.substr(0, lf);
          buffer_.erase(0, lf + 1);
          return JSONCoding::parse(line);
        }
        pollfd p{fd_.get(), POLLIN, 0};
        // A time limit (0) and a poll error (-1) end the script's wait alike, so a bridge that
        // falls silent cannot hang the socket's thread for good.
        if (::poll(&p, 1, 10000) <= 0) return std::nullopt;
        char chunk[4096];
        const ssize_t n = ::read(fd_.get(), chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<size_t>(n));
      }
    }
    void writeLine(const std::string& text) {
      const auto line = text + "\n";
      std::string_view rest = line;
      while (!rest.empty()) {
        // send may take only part of a long text, and the deep replies run to megabytes, so the
        // rest is sent in turns. MSG_NOSIGNAL turns a closed peer into an error return; otherwise
        // SIGPIPE would end the test program.
        const ssize_t n = ::send(fd_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        rest.remove_prefix(static_cast<size_t>(n));
      }
    }
    void write(const Json& message) {
      const auto line = JSONCoding::dump(message) + "\n";
      // One send must take the whole line, which suits the short messages written here; long texts
      // go through writeLine.
      ASSERT_EQ(::send(fd_.get(), line.data(), line.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(line.size()));
    }
    // Reads the greeting and answers it with the result or the error.
    void greet(const Json& answer) {
      const auto hello = read();
      // A failed ASSERT leaves only this function, so the script that called it goes on with its
      // next step.
      ASSERT_TRUE(hello);
      EXPECT_EQ((*hello)["method"], "session.hello");
      // "secret" is the token the test wrote to the discovery file, so a match shows that the link
      // read that file.
      EXPECT_EQ((*hello)["params"], JSONCoding::parse(R"({"token":"secret","client":"test"})"));
      // The answer is an object with one entry, "result" or "error", placed beside the id of the
      // greeting it answers.
      write({{"jsonrpc", "2.0"},
             {"id", (*hello)["id"]},
             {answer.begin().key(), answer.begin().value()}});
    }

   private:
    UniqueFd fd_;
    std::string buffer_;
  };
  using Script = std::function<void(Channel&)>;

  // Binds and listens before starting the thread, so once the constructor returns a link can
  // connect, even if the thread has not reached its accept yet.
  ScriptedSocket(const fs::path& path, std::vector<Script> scripts)
      : listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.string().size());
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 4) != 0)
      throw std::runtime_error("cannot listen");
    thread_ = std::thread([this, scripts = std::move(scripts)] {
      for (const auto& script : scripts) {
        // Connections are served one at a time, in the order of the scripts. The accept fails once
        // the destructor shuts the listener down, so scripts that were not reached do not hold up
        // the join.
        const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        // The channel lives for one turn of the loop, so a script hangs up on its peer simply by
        // returning.
        Channel channel{UniqueFd(fd)};
        script(channel);
      }
    });
  }
  ~ScriptedSocket() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    // On Linux the shutdown wakes a thread blocked in accept4, which closing the descriptor would
    // not do. Only then can the join end, and the descriptor is closed after it. A script still
    // reading goes on until its peer closes or its read times out.
    thread_.join();
  }

 private:
  UniqueFd listener_;
  std::thread thread_;
};

TEST_F(CoreLinkTest, CoreThatClosesBeforeGreetingBackIsNotRunning) {
  const auto socketPath = dir / "lw.sock";
  CoreAPIInfo{socketPath.string(), "secret", 1, "1"}.write(dir / "core-api.json");
  // The empty script returns at once, which closes the connection it was given.
  ScriptedSocket socket(socketPath, {[](auto&) {}});
  // Patience far beyond the test's own: only the closed connection may end the wait.
  auto core = link(std::chrono::seconds(60));
  EXPECT_EQ(core.call("drafts.list", std::nullopt), CoreCallOutcome(CoreLink::notRunning()));
}

// A core at its connection limit writes its refusal line and closes at once,
// often before the bridge's greeting is written (which then fails with EPIPE)
// and sometimes after; either way the bridge relays what the core said.
TEST_F(CoreLinkTest, CoreAtItsConnectionLimitIsRelayedWhicheverEndsFirst) {
  struct Unused final : RequestHandler {
    void handle(AgentRequest, Reply) override { ADD_FAILURE() << "a refused peer was served"; }
  } handler;
  EventHub events;
  CoreSocketServer::Settings settings;
  settings.socketPath = dir / "lw.sock";
  // A long token keeps the bridge busy between connecting and greeting, so the
  // refusal mostly comes first.
  settings.token = std::string(60000, 't');
  settings.appVersion = "1";
  // With room for none, the first connection is already one too many. The peer check accepts
  // everyone, so the refusal can come only from the limit.
  settings.limits.maxConnections = 0;
  settings.peerCheck = [](int) { return true; };
  settings.takeInstanceLock = false;
  CoreSocketServer server(settings, handler, events);
  server.start();
  CoreAPIInfo{settings.socketPath.string(), settings.token, 1, "1"}.write(dir / "core-api.json");

  const auto refusal = JSONCoding::parse(AgentLines::tooManyConnections());
  const CoreCallFailure expected{
      "Too many agent connections are open.", "Close other agent sessions and try again.",
      JSONCoding::parse(R"({"hint":"Close other agent sessions and try again."})")};
  // Ties the expected texts to the line the server really sends. A change of wording stops the
  // test here, with a clear cause, instead of in the timed rounds below.
  ASSERT_EQ(refusal["error"]["message"], expected.message);
  ASSERT_EQ(std::optional<Json>(refusal["error"]["data"]), expected.data);
  // Which side comes first depends on timing, so one round could show only one of the two orders.
  // Each round makes a new link and so a new connection.
  for (int round = 0; round < 30; ++round) {
    // Patience far beyond the test's own: only the core's answer may end the wait.
    auto core = link(std::chrono::seconds(60));
    EXPECT_EQ(core.call("drafts.list", std::nullopt), CoreCallOutcome(expected)) << round;
  }
}

// The core's refusals reach the call they refuse at once, not after the call's
// time runs out: a refusal by the request's id, one without an id while that
// call alone waits, and a connection the core cannot serve.
TEST_F(CoreLinkTest, CoreRefusalsReachTheirCallPromptly) {
  struct Answering final : RequestHandler {
    // Answers any request with success, so a failure seen below must come from the socket server,
    // not from the handler.
    void handle(AgentRequest, Reply reply) override { reply(std::string("{}")); }
  } handler;
  EventHub events;
  struct Row {
    const char* name;
    std::function<void(CoreSocketServer::Settings&)> adjust;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"no room for a large line",
       [](auto& s) {
         // No large line may be read at all, and the zero wait makes the server refuse at once
         // instead of queueing the line.
         s.limits.largeLines = 0;
         s.limits.largeLineWait = std::chrono::milliseconds(0);
       },
       "The core is busy reading other large requests. Send this one again in a moment."},
      {"no thread for the connection",
       [](auto& s) {
         // Throws what std::thread itself throws when the system has no thread to give.
         s.startThread = [](std::function<void()>) -> std::thread {
           throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
         };
       },
       "The core cannot serve another connection now. Try again in a moment."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CoreSocketServer::Settings settings;
    settings.socketPath = dir / "lw.sock";
    settings.token = "secret";
    settings.appVersion = "1";
    settings.peerCheck = [](int) { return true; };
    settings.takeInstanceLock = false;
    row.adjust(settings);
    // A new server for each row on the same path; the one before it is destroyed at the end of its
    // turn, before this one binds.
    CoreSocketServer server(settings, handler, events);
    server.start();
    CoreAPIInfo{settings.socketPath.string(), settings.token, 1, "1"}.write(dir / "core-api.json");
    // Patience far beyond the test's own: only the core's answer may end the wait.
    auto core = link(std::chrono::seconds(120));
    // 200 KiB of text make the request a large line, which the first row needs. In the second row
    // the connection is refused whatever it carries.
    const Json params = {{"postId", std::string(200 * 1024, 'p')}};
    EXPECT_EQ(core.call("posts.get", params),
              CoreCallOutcome(CoreCallFailure{row.message, std::nullopt, std::nullopt}));
  }

  // A refusal without an id while one call waits is that call's.
  const auto socketPath = dir / "lw.sock";
  CoreAPIInfo{socketPath.string(), "secret", 1, "1"}.write(dir / "core-api.json");
  ScriptedSocket socket(
      socketPath, {[](auto& c) {
        c.greet({{"result", {{"apiVersion", 1}}}});
        (void)c.read();
        c.writeLine(R"({"error":{"code":-32603,"message":"Busy."},"id":null,"jsonrpc":"2.0"})");
        // The connection stays open: only the refusal ends the call.
        (void)c.read();
      }});
  auto core = link(std::chrono::seconds(120));
  EXPECT_EQ(core.call("drafts.list", std::nullopt),
            CoreCallOutcome(CoreCallFailure{"Busy.", std::nullopt, std::nullopt}));
}

TEST_F(CoreLinkTest, RefusedGreetingLostConnectionAndReconnection) {
  const auto socketPath = dir / "lw.sock";
  CoreAPIInfo{socketPath.string(), "secret", 1, "1"}.write(dir / "core-api.json");
  // Filled on the socket's thread and read here only after the inner block, whose end joins that
  // thread. Reading it sooner would be a race.
  std::vector<Json> requests;
  {
    ScriptedSocket socket(
        socketPath,
        {
            [](auto& c) {
              // The three scripts pair with the three calls below: each connection ends with its
              // script, so the link has to connect again for the next call.
              c.greet({{"error",
                        {{"code", 1001},
                         {"message", "Invalid token."},
                         {"data", {{"hint", "Restart the MCP server from your agent."}}}}}});
            },
            // Takes the request, then the core goes away without answering.
            [&](auto& c) {
              c.greet({{"result", {{"apiVersion", 1}}}});
              requests.push_back(c.read().value_or(Json()));
            },
            [&](auto& c) {
              c.greet({{"result", {{"apiVersion", 1}}}});
              // A missing request is kept as null, so the checks after the block fail plainly
              // instead of the script reading an empty optional.
              const auto request = c.read().value_or(Json());
              requests.push_back(request);
              c.write({{"jsonrpc", "2.0"},
                       {"id", request["id"]},
                       {"result", {{"items", Json::array()}}}});
            },
        });
    auto core = link(std::chrono::seconds(10));

    EXPECT_EQ(core.call("drafts.list", std::nullopt),
              CoreCallOutcome(CoreCallFailure{
                  "Invalid token.", "Restart the MCP server from your agent.",
                  JSONCoding::parse(R"({"hint":"Restart the MCP server from your agent."})")}));
    // The request had been sent when the connection ended, so the core may have created the draft.
    // Sending it again could create a second, so the call fails with a text that names the method.
    EXPECT_EQ(core.call("drafts.create", JSONCoding::parse(R"({"text":"Hi"})")),
              CoreCallOutcome(CoreLink::connectionLost("drafts.create")));
    // The same link, after a refused greeting and a lost connection, greets anew and succeeds.
    EXPECT_EQ(core.call("drafts.list", std::nullopt),
              CoreCallOutcome(JSONCoding::parse(R"({"items":[]})")));
  }
  // The call the core may have carried out was not sent again.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["method"], "drafts.create");
  EXPECT_EQ(requests[0]["params"], JSONCoding::parse(R"({"text":"Hi"})"));
  EXPECT_EQ(requests[1]["method"], "drafts.list");
  // A call without params sends no such key, rather than a null one.
  EXPECT_FALSE(requests[1].contains("params"));
}

// Replies from the core nested far deeper than the bridge reads end their calls
// as replies it cannot read, and the connection carries the next call.
TEST_F(CoreLinkTest, DeeplyNestedRepliesFailTheirCallAndTheConnectionGoesOn) {
  using testing::nestedJson;
  using testing::Nesting;
  const auto socketPath = dir / "lw.sock";
  CoreAPIInfo{socketPath.string(), "secret", 1, "1"}.write(dir / "core-api.json");
  // Nine replies, three shapes by three depths. Declared before the socket, whose script reads
  // them by reference on its own thread, so they outlive it.
  std::vector<std::string> deepReplies;
  for (const auto nesting : {Nesting::arrays, Nesting::objects, Nesting::mixed})
    for (const size_t levels : {10000, 100000, 1000000})
      deepReplies.push_back(nestedJson(nesting, levels));
  ScriptedSocket socket(
      socketPath, {[&](auto& c) {
        // One script means one accepted connection for all ten calls. If the link dropped it after
        // a bad reply, the next call would connect to a socket where no script is left to greet
        // it.
        c.greet({{"result", {{"apiVersion", 1}}}});
        for (const auto& deep : deepReplies) {
          const auto request = c.read().value_or(Json());
          // An event nested too deep first, which the bridge skips.
          c.writeLine(R"({"jsonrpc":"2.0","method":"event","params":)" + deep + "}");
          // The reply carries the request's own id, so the link can end just that call although
          // the result beside it is too deep to read.
          c.writeLine(R"({"jsonrpc":"2.0","id":)" + JSONCoding::dump(request["id"]) +
                      R"(,"result":)" + deep + "}");
        }
        const auto request = c.read().value_or(Json());
        c.write(
            {{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", {{"items", Json::array()}}}});
      }});
  auto core = link(std::chrono::seconds(60));
  const CoreCallFailure unreadable{"Larkwell sent a reply the bridge cannot read.",
                                   "Update Larkwell, then try again.", std::nullopt};
  for (size_t i = 0; i < deepReplies.size(); ++i)
    EXPECT_EQ(core.call("drafts.list", std::nullopt), CoreCallOutcome(unreadable)) << i;
  // The tenth call gets an ordinary reply over the same connection, which shows that no part of
  // the nine deep ones was left in the stream.
  EXPECT_EQ(core.call("drafts.list", std::nullopt),
            CoreCallOutcome(JSONCoding::parse(R"({"items":[]})")));
}

}  // namespace
}  // namespace larkwell
