#include "core/foundation/id_map.h"

#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace larkwell {
namespace {

// The map's whole content, read through forEach.
template <class V>
std::map<std::string, V> contentOf(const IdMap<V>& map) {
  std::map<std::string, V> out;
  map.forEach([&](std::string_view id, const V& v) { out.emplace(std::string(id), v); });
  return out;
}

// Random adds, changes and removals over ids of every length the store holds
// (empty, short, generated, long), checked against a std::map after every step:
// runs broken by a removal, entries moved into a freed place, ids copied
// together and room made ahead must all keep every entry findable.
TEST(IdMap, RandomChangesKeepWhatAStdMapKeeps) {
  std::mt19937 random(7);
  std::vector<std::string> ids{""};
  for (int i = 0; i < 3000; ++i) {
    switch (i % 3) {
      case 0:
        ids.push_back("p" + std::to_string(i));
        break;
      case 1:
        ids.push_back("post_" + std::to_string(1000000000000000000ull + i * 7919ull));
        break;
      default:
        ids.push_back(std::string(40 + i % 50, 'x') + std::to_string(i));
        break;
    }
  }
  IdMap<int> map;
  std::map<std::string, int> expected;
  for (int step = 0; step < 60000; ++step) {
    const std::string& id = ids[random() % ids.size()];
    // Mostly adds at first, mostly removals later, so the map grows and empties.
    const bool add = random() % 100 < (step < 30000 ? 70 : 30);
    if (add) {
      map[id] = step;
      expected[id] = step;
    } else {
      EXPECT_EQ(map.erase(id), expected.erase(id) == 1);
    }
    ASSERT_EQ(map.size(), expected.size()) << step;
    const std::string& probe = ids[random() % ids.size()];
    const int* held = map.find(probe);
    const auto it = expected.find(probe);
    ASSERT_EQ(held != nullptr, it != expected.end()) << probe;
    if (held) {
      EXPECT_EQ(*held, it->second);
    }
    if (step % 5000 == 0) {
      ASSERT_EQ(contentOf(map), expected) << step;
      map.shrinkToFit();
    } else if (step % 5000 == 2500) {
      // Room made ahead, as a whole read makes it, keeps what is held.
      map.reserve(map.size() + 1500, 0);
    }
  }
  EXPECT_EQ(contentOf(map), expected);
  for (const auto& [id, value] : expected) EXPECT_TRUE(map.erase(id));
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find(""), nullptr);
  map.clear();
  map["again"] = 1;
  EXPECT_EQ(*map.find("again"), 1);
}

}  // namespace
}  // namespace larkwell
