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
// (empty, short, generated, long, and near each form held packed), checked against a std::map after
// every step: runs broken by a removal, entries moved into a freed place, ids copied together and
// room made ahead must all keep every entry findable.
TEST(IdMap, RandomChangesKeepWhatAStdMapKeeps) {
  std::mt19937 random(7);
  const auto hex = [&](size_t digits) {
    std::string out;
    for (size_t d = 0; d < digits; ++d) out += "0123456789abcdef"[random() % 16];
    return out;
  };
  std::vector<std::string> ids{""};
  for (int i = 0; i < 3000; ++i) {
    switch (i % 5) {
      case 0:
        ids.push_back("p" + std::to_string(i));
        break;
      case 1:
        ids.push_back("post_" + std::to_string(1000000000000000000ull + i * 7919ull));
        break;
      case 2: {
        // As the service makes them (held packed), and ids a digit or a
        // character away from that form (held as they are).
        const std::string digits = hex(20);
        ids.push_back("post_" + digits);
        std::string upper = "post_" + digits;
        upper[5 + size_t(i) % 20] = 'G';
        const std::string near[] = {"tgt_" + digits,
                                    "_" + digits,
                                    "post" + digits,
                                    "post_" + digits + "0",
                                    "post_" + hex(19),
                                    upper,
                                    std::string(60, 'q') + "_" + digits};
        ids.push_back(near[size_t(i) % std::size(near)]);
        break;
      }
      case 3: {
        // An id the service makes, and the very bytes it is held as given
        // as an id of their own.
        const std::string digits = hex(20);
        std::string bytes = "post_";
        for (size_t d = 0; d < 20; d += 2)
          bytes += char(std::stoi(digits.substr(d, 2), nullptr, 16));
        ids.push_back("post_" + digits);
        ids.push_back(bytes);
        break;
      }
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
