// The flat name map: case rules, first insertion kept, colliding hashes,
// growth keeping every entry, one-byte values kept beside their names,
// finding by a looser equality within a hash's run, clearing.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/support/FlatNameMap.h"

namespace FlatNameMapTest {

// Every name hashes alike, so each lookup walks a run of colliding slots.
struct CollidingNames {
  static unsigned char fold(char c) { return static_cast<unsigned char>(c); }
  static std::uint32_t hash(std::string_view) { return 7; }
};

TEST(FlatNameMap, CaseRulesOfEachPolicy) {
  struct Case {
    const char* stored;
    const char* asked;
    bool noCaseFinds;
    bool exactFinds;
  };
  const Case cases[] = {
      {"Vout", "vOUT", true, false}, {"Vout", "Vout", true, true}, {"Vout", "Vou", false, false},
      {"a_1", "A_1", true, false},   {"", "", true, true},          {"\xC4x", "\xE4X", false, false},
      {"@[x]", "@[X]", true, false}, {"n1", "n1 ", false, false},
  };
  for (const Case& c : cases) {
    FlatNameMap<int, NoCaseNames> noCase;
    FlatNameMap<int, ExactNames> exact;
    noCase.insert(c.stored, 1);
    exact.insert(c.stored, 1);
    EXPECT_EQ(noCase.find(c.asked) != nullptr, c.noCaseFinds) << c.stored << " / " << c.asked;
    EXPECT_EQ(exact.find(c.asked) != nullptr, c.exactFinds) << c.stored << " / " << c.asked;
  }
}

TEST(FlatNameMap, FirstInsertionKeepsItsTextAndValue) {
  FlatNameMap<int, NoCaseNames> map;
  const std::string first = "Out", second = "OUT";
  EXPECT_TRUE(map.insert(first.c_str(), 1).second);
  const auto [value, added] = map.insert(second.c_str(), 2);
  EXPECT_FALSE(added);
  EXPECT_EQ(*value, 1);
  EXPECT_EQ(map.findKey("out"), first.data());
  EXPECT_EQ(map.findKey("in"), nullptr);
  *value = 3; // the returned value is the stored one
  EXPECT_EQ(*map.find("oUt"), 3);
  EXPECT_EQ(map.size(), 1u);
}

TEST(FlatNameMap, FindOrAddKeyStoresOnlyAbsentNames) {
  // Each step asks for a name; `stored` is the text the map must answer
  // with, `stores` whether the store was called for it.
  struct Step {
    const char* asked;
    const char* answer;
    bool stores;
  };
  const Step steps[] = {
      {"Net", "Net", true}, {"NET", "Net", false}, {"net2", "net2", true}, {"Net", "Net", false}, {"", "", true},
  };
  std::deque<std::string> texts; // the map keeps pointers to the text
  FlatNameMap<int, NoCaseNames> map;
  for (const Step& step : steps) {
    int stores = 0;
    const char* key = map.findOrAddKey(step.asked, [&](std::string_view name) {
      ++stores;
      return texts.emplace_back(name).c_str();
    });
    EXPECT_STREQ(key, step.answer) << step.asked;
    EXPECT_EQ(stores, step.stores ? 1 : 0) << step.asked;
    EXPECT_EQ(map.findKey(step.asked), key) << step.asked;
  }
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(*map.find("NET2"), 0) << "an added name holds the default value";
  for (int i = 0; i < 100; ++i) // growth keeps what findOrAddKey added
    map.findOrAddKey(texts.emplace_back("g" + std::to_string(i)), [](std::string_view name) { return name.data(); });
  EXPECT_EQ(map.findKey("net"), texts.front().c_str());
  EXPECT_EQ(map.size(), 103u);
}

TEST(FlatNameMap, CollisionsAndGrowthKeepEveryEntry) {
  std::deque<std::string> names; // the map keeps pointers to the text
  FlatNameMap<int, CollidingNames> colliding;
  FlatNameMap<int, NoCaseNames> spread;
  spread.reserve(10);
  const std::size_t reserved = spread.capacity();
  EXPECT_GE(reserved * 3, 10u * 4);
  EXPECT_EQ(spread.find(""), nullptr);
  for (int i = 0; i < 3000; ++i) {
    names.push_back("n" + std::to_string(i));
    if (i < 300) {
      EXPECT_TRUE(colliding.insert(names.back().c_str(), i).second);
    }
    EXPECT_TRUE(spread.insert(names.back().c_str(), i).second);
  }
  EXPECT_GT(spread.capacity(), reserved);
  EXPECT_EQ(colliding.size(), 300u);
  EXPECT_EQ(spread.size(), 3000u);
  for (int i = 0; i < 3000; ++i) {
    const std::string asked = "N" + std::to_string(i);
    ASSERT_NE(spread.find(asked), nullptr) << asked;
    EXPECT_EQ(*spread.find(asked), i);
    if (i < 300) {
      ASSERT_NE(colliding.find(names[i]), nullptr) << names[i];
      EXPECT_EQ(*colliding.find(names[i]), i);
      EXPECT_EQ(colliding.findKey(names[i]), names[i].c_str());
    }
  }
  EXPECT_EQ(colliding.find("n300"), nullptr);
  EXPECT_EQ(spread.find("n3000"), nullptr);
}

TEST(FlatNameMap, OneByteValuesSitBesideTheirNamesThroughGrowth) {
  // A one-byte value shares its slot's word with the name's address: every
  // bit pattern must read back and leave the name found as it was stored.
  struct Case {
    const char* name;
    std::uint8_t value;
    std::uint8_t orBits; // set through the returned value afterwards
  };
  const Case cases[] = {
      {"n0", 0x00, 0x00}, {"N1", 0x01, 0x80}, {"net", 0x7F, 0x80}, {"X", 0x80, 0x01}, {"Vout", 0xFF, 0x00},
      {"", 0x10, 0x0F},
  };
  std::deque<std::string> filler; // the map keeps pointers to the text
  FlatNameMap<std::uint8_t, NoCaseNames> map;
  for (const Case& c : cases) {
    const auto [value, added] = map.insert(c.name, c.value);
    ASSERT_TRUE(added) << c.name;
    *value |= c.orBits;
  }
  for (int i = 0; i < 2000; ++i) // grows the slot array several times
    map.insert(filler.emplace_back("f" + std::to_string(i)).c_str(), static_cast<std::uint8_t>(i));
  for (const Case& c : cases) {
    EXPECT_EQ(map.findKey(c.name), c.name) << c.name;
    ASSERT_NE(map.find(c.name), nullptr) << c.name;
    EXPECT_EQ(*map.find(c.name), c.value | c.orBits) << c.name;
  }
  for (int i = 0; i < 2000; ++i) {
    ASSERT_NE(map.find(filler[i]), nullptr) << filler[i];
    EXPECT_EQ(*map.find(filler[i]), static_cast<std::uint8_t>(i)) << filler[i];
  }
}

TEST(FlatNameMap, EntriesOfOneHashAreFoundByALooserEqualityAndReportedPassed) {
  // Exact names hashed without regard to case: the spellings of a name share
  // its hash, and findIf finds one by a case-blind match after growth.
  struct Spellings {
    static unsigned char fold(char c) { return static_cast<unsigned char>(c); }
    static std::uint32_t hash(std::string_view s) { return NoCaseNames::hash(s); }
  };
  FlatNameMap<std::uint8_t, Spellings> map;
  std::deque<std::string> texts;
  const auto keep = [&](std::string_view name) { return texts.emplace_back(name).c_str(); };
  const auto add = [&](const std::string& name) { return map.findOrAdd(name, Spellings::hash(name), keep); };
  for (int i = 0; i < 500; ++i) {
    const auto first = add("Name" + std::to_string(i));
    *first.value = static_cast<std::uint8_t>(i % 200 + 1);
    EXPECT_TRUE(first.added);
    const auto second = add("NAME" + std::to_string(i));
    EXPECT_TRUE(second.added);
    EXPECT_TRUE(second.passedSameTag) << "the first spelling shares the hash";
    EXPECT_FALSE(add("Name" + std::to_string(i)).added);
  }
  for (int i = 0; i < 500; ++i) {
    const std::string asked = "naME" + std::to_string(i);
    const std::uint8_t* found = map.findIf(Spellings::hash(asked), [&](const char* text, std::uint8_t value) {
      return value != 0 && foldedNameEquals<NoCaseNames>(text, asked);
    });
    ASSERT_NE(found, nullptr) << asked;
    EXPECT_EQ(*found, i % 200 + 1) << asked;
  }
  EXPECT_EQ(map.findIf(Spellings::hash("absent"), [](const char*, std::uint8_t) { return true; }), nullptr);
}

TEST(FlatNameMap, ReserveAheadAvoidsGrowth) {
  std::deque<std::string> names;
  FlatNameMap<NoValue, ExactNames> set;
  set.reserve(1000);
  const std::size_t capacity = set.capacity();
  for (int i = 0; i < 1000; ++i) {
    names.push_back(std::to_string(i));
    set.insert(names.back().c_str(), {});
  }
  EXPECT_EQ(set.capacity(), capacity);
  EXPECT_NE(set.findKey("999"), nullptr);
  EXPECT_EQ(set.findKey("1000"), nullptr);
}

TEST(FlatNameMap, ClearEmptiesAndStaysUsable) {
  FlatNameMap<int, NoCaseNames> map;
  EXPECT_EQ(map.find("x"), nullptr); // an empty map has no slots yet
  map.insert("x", 1);
  map.insert("y", 2);
  const std::size_t capacity = map.capacity();
  map.clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.find("x"), nullptr);
  EXPECT_EQ(map.capacity(), capacity);
  EXPECT_TRUE(map.insert("X", 3).second);
  EXPECT_EQ(*map.find("x"), 3);
}

} // namespace FlatNameMapTest
