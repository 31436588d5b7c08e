// The option registry against the option table: every option found by name
// whatever its letter case, with its identifier, kind, default and limits; the
// classic options; listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/OptionRegistry.h"
#include "kernel/OptionTable.h"

namespace {

// The cast to unsigned char is needed because toupper is undefined for a negative char other than
// EOF.
std::string upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Text leaves the switch and reaches the final return, so a kind added to the enum without a case
// here would also be taken for a string.
int kindFlag(OptionKind kind) {
  switch (kind) {
  case OptionKind::Flag:
    return IF_FLAG;
  case OptionKind::Integer:
    return IF_INTEGER;
  case OptionKind::Real:
    return IF_REAL;
  case OptionKind::Text:
    break;
  }
  return IF_STRING;
}

// A miss is reported with the name and yields a zeroed definition, so the checks that follow it
// fail too but do not crash.
IFparamInfo mustFind(const std::string& name) {
  IFparamInfo info{};
  EXPECT_TRUE(OptionRegistry::instance().find(YString(name), info)) << name;
  return info;
}

TEST(OptionRegistry, EveryTableOptionIsFoundIgnoringCaseWithItsIdKindAndDefault) {
  for (const OptionTableRow& row : kSimulatorOptions) {
    SCOPED_TRACE(row.name);
    // The spelling from the table, then all capitals, then all small letters. All three must lead
    // to the same definition.
    for (const std::string& name : {std::string(row.name), upper(row.name), lower(row.name)}) {
      IFparamInfo info = mustFind(name);
      EXPECT_EQ(info.id, row.id);
      // Ties the identifier to the option's place in the block, the relation by which values are
      // stored and read. Moving a field therefore changes its option's identifier.
      EXPECT_EQ(info.id, kOptionBlockIdBase + static_cast<int>(row.blockOffset));
      EXPECT_EQ(info.type, IF_SET | kindFlag(row.kind));
      EXPECT_STREQ(info.physicalType, "PT_UNKNOWN");
      // Options from the table carry -1 here, whereas the classic ones carry 0.
      EXPECT_EQ(info.givenOffset, -1);
      EXPECT_STREQ(info.description, "");
      // Two names share a value; lookup gives each its own definition.
      EXPECT_TRUE(sp_EqualNoCase(info.keyword, row.name));
      switch (row.kind) {
      case OptionKind::Real:
        EXPECT_EQ(info.defaultValue.real, row.realDefault);
        break;
      case OptionKind::Flag:
      case OptionKind::Integer:
        EXPECT_EQ(info.defaultValue.integer, row.intDefault);
        break;
      case OptionKind::Text:
        if (row.textDefault == nullptr)
          EXPECT_EQ(optionDefaultText(info), nullptr);
        else
          EXPECT_STREQ(optionDefaultText(info), row.textDefault);
        break;
      }
      if (!row.limitsFrom) {
        EXPECT_EQ(info.minValue, row.lowerLimit);
        EXPECT_EQ(info.maxValue, row.upperLimit);
      } else {
        // The limits of the named option, which are its own.
        const IFparamInfo source = mustFind(row.limitsFrom);
        // Equal limits mean that an option has none. The source must have real ones, or the
        // comparison below would pass with nothing to borrow.
        EXPECT_NE(source.minValue, source.maxValue) << row.limitsFrom;
        EXPECT_EQ(info.minValue, source.minValue) << row.name;
        EXPECT_EQ(info.maxValue, source.maxValue) << row.name;
      }
    }
  }
}

// The name table is the sum of both groups, 300 + 4 = 304. Building it again must replace the
// entries rather than add to them. Adding or removing an option means changing these figures here
// and in the tests below that repeat them.
TEST(OptionRegistry, HoldsThreeHundredRegistrationsAndFourClassicOptions) {
  EXPECT_EQ(OptionRegistry::instance().registeredCount(), 300u);
  OptionRegistry::instance().build();
  EXPECT_EQ(OptionRegistry::instance().nameTableCount(), 304u);
}

// The walk starts at the newest registration, so identifiers that were registered in ascending
// order are met in descending order.
TEST(OptionRegistry, RegistrationsRunInAscendingIdentifierOrder) {
  std::vector<int> ids;
  OptionRegistry::instance().forEachRegistered([&](const OptionDefinition& d) { ids.push_back(d.id); });
  ASSERT_EQ(ids.size(), 300u);
  EXPECT_EQ(ids.front(), 11868); // starstarMode, the newest, at the head
  EXPECT_EQ(ids.back(), 10000);  // noraw
  // Read backwards, the list must ascend. is_sorted accepts equal neighbours, which is needed
  // because names that share a value, such as co and width, share an identifier.
  EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend()));
}

TEST(OptionRegistry, ReltolInAnyCaseIsOneDefinition) {
  for (const char* name : {"RELTOL", "reltol", "RelTol"})
    EXPECT_EQ(mustFind(name).id, 10048) << name;
}

struct ClassicCase {
  const char* name;
  int id;
  int type;
};

// These four have identifiers far below the block's range, so their values are not located by
// offset. Their equal minimum and maximum mean that no limits apply.
TEST(OptionRegistry, ClassicOptionsHaveSmallIdentifiers) {
  const ClassicCase cases[] = {
      {"gmin", 1, 0x3004}, {"diaggmin", 2, 0x1004}, {"iteration", 3, 0x1002}, {"global_iteration", 4, 0x1002}};
  for (const ClassicCase& c : cases) {
    IFparamInfo info = mustFind(upper(c.name));
    EXPECT_EQ(info.id, c.id) << c.name;
    EXPECT_EQ(info.type, c.type) << c.name;
    EXPECT_EQ(info.givenOffset, 0) << c.name;
    EXPECT_EQ(info.minValue, info.maxValue) << c.name;
  }
  EXPECT_EQ(mustFind("gmin").defaultValue.real, 1e-12);
}

// The name must match as a whole: "reltol2" does not fall back to reltol, and the trailing space
// in "co " is not trimmed.
TEST(OptionRegistry, UnknownOrEmptyNameIsNotFoundAndLeavesTheOutArgument) {
  for (const char* name : {"", "noSuchOption", "reltol2", "co "}) {
    IFparamInfo info{};
    // Recognisable values set beforehand, so that any write to the argument on a miss is noticed.
    info.id = 4242;
    info.keyword = "untouched";
    EXPECT_FALSE(OptionRegistry::instance().find(YString(name), info)) << name;
    EXPECT_EQ(info.id, 4242);
    EXPECT_STREQ(info.keyword, "untouched");
  }
}

// The last row stands for the options without limits, which carry 0 for both bounds.
TEST(OptionRegistry, LimitedOptionsCarryTheirLimits) {
  struct LimitCase {
    const char* name;
    double lower, upper;
  };
  const LimitCase cases[] = {{"numdgt", 8, 30},
                             {"pointTol", 0, 1},
                             {"truncPointTol", 0, 1}, // copied from pointTol at registration
                             {"maxVDeltaFactor", 0.01, 1},
                             {"KeepQuotaFactor", 0, 1},
                             {"reltol", 0, 0}};
  for (const LimitCase& c : cases) {
    IFparamInfo info = mustFind(c.name);
    EXPECT_EQ(info.minValue, c.lower) << c.name;
    EXPECT_EQ(info.maxValue, c.upper) << c.name;
  }
}

TEST(OptionRegistry, NamesSharingAValueShareTheIdentifier) {
  EXPECT_EQ(mustFind("co").id, mustFind("width").id);
  EXPECT_EQ(mustFind("timeStats").id, mustFind("acct").id);
}

// The three listing modes walk the same order, so their texts line up by position.
struct Listing {
  std::vector<std::string> names, defaults, kinds;
};

Listing listAll(bool includeUndocumented) {
  Listing listing;
  // Mode 1 lists names, 0 defaults and 2 kinds. Each call gets an empty list of its own and the
  // same flag, so entry i of all three vectors describes the same option.
  for (auto [mode, target] : {std::pair{1, &listing.names}, {0, &listing.defaults}, {2, &listing.kinds}}) {
    YList<YString> out;
    OptionRegistry::instance().listOptions(mode, out, includeUndocumented);
    for (const YString& text : out)
      target->push_back(text.str());
  }
  return listing;
}

TEST(OptionRegistry, ListingWithoutUndocumentedShowsExactlyTheListedOptions) {
  Listing listing = listAll(false);
  // A multiset keeps duplicates, so an option listed twice fails the comparison, which a plain set
  // would hide. gmin is put in by hand because it is the one classic option that is listed and it
  // has no row in the table.
  std::multiset<std::string> expected{"gmin"};
  for (const OptionTableRow& row : kSimulatorOptions)
    if (row.listed)
      expected.insert(row.name);
  EXPECT_EQ(std::multiset<std::string>(listing.names.begin(), listing.names.end()), expected);
  // Spells out both sides of a shared value: width is listed and co is not, while timeStats and
  // acct are both listed.
  for (const char* absent : {"co", "diaggmin", "iteration", "global_iteration", "reltolMax", "ptareltol"})
    EXPECT_EQ(std::count(listing.names.begin(), listing.names.end(), absent), 0) << absent;
  for (const char* present : {"timeStats", "width", "acct", "reltol"})
    EXPECT_EQ(std::count(listing.names.begin(), listing.names.end(), present), 1) << present;
}

TEST(OptionRegistry, ListingWithUndocumentedShowsEveryDefinition) {
  Listing listing = listAll(true);
  EXPECT_EQ(listing.names.size(), 304u);
  EXPECT_EQ(listing.defaults.size(), 304u);
  EXPECT_EQ(listing.kinds.size(), 304u);
}

TEST(OptionRegistry, ListedKindWordsAndDefaultsFollowEachDefinition) {
  Listing listing = listAll(true);
  std::map<std::string, std::pair<std::string, std::string>> byName;
  // Joins the three listings by position. This needs them to be equally long, which the test
  // before this one checks.
  for (std::size_t i = 0; i < listing.names.size(); ++i)
    byName[listing.names[i]] = {listing.kinds[i], listing.defaults[i]};

  for (const OptionTableRow& row : kSimulatorOptions) {
    const char* word = row.kind == OptionKind::Real      ? "real"
                       : row.kind == OptionKind::Integer ? "integer"
                       : row.kind == OptionKind::Flag    ? "boolean"
                                                         : "string";
    // A name missing from the listing makes operator[] insert an empty pair, so the check fails on
    // an empty word instead of crashing.
    EXPECT_EQ(byName[row.name].first, word) << row.name;
  }
  struct DefaultCase {
    const char* name;
    const char* text;
  };
  // Numbers appear in their shortest form, such as 0.001 and 1e+50, and flags as true or false. A
  // text option without a default gives an empty string.
  const DefaultCase cases[] = {
      {"reltol", "0.001"},      {"abstol", "1e-12"},   {"nodeLimit", "1e+50"},   {"itl1", "100"},
      {"hspiceModels", "-1"},   {"noraw", "false"},    {"EVAabortonerror", "true"}, {"method", "trap"},
      {"expandFile", ""},       {"snapshotFile", ""},  {"gmin", "1e-12"},        {"iteration", "0"},
      {"minGminMultiplier", "1"}, {"soaStart", "-1e+100"}, {"trtol", "7"},
  };
  for (const DefaultCase& c : cases)
    EXPECT_EQ(byName[c.name].second, c.text) << c.name;
}

// New entries go in front and the list is not cleared first, so what the caller had put there ends
// up last.
TEST(OptionRegistry, ListingAddsAtTheHeadOfTheCallersList) {
  YList<YString> out;
  out.add(YString("caller's own"));
  OptionRegistry::instance().listOptions(1, out, false);
  EXPECT_EQ(out.last().str(), "caller's own");
}

// Run threads look options up while another rebuilds the name table (as the
// first circuit creation does); every lookup still finds its option.
TEST(OptionRegistry, LookupsOnRunThreadsMeetARebuildSafely) {
  std::vector<std::thread> threads;
  // One counter per thread, so the increments need no lock. The vector has its full size before
  // the first thread starts and is not resized while they run.
  std::vector<int> misses(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &misses] {
      for (int i = 0; i < 200; ++i) {
        IFparamInfo info{};
        // Each thread starts 37 rows after the one before it, so they ask for different names at
        // the same time. The modulo wraps them round the table.
        const OptionTableRow& row = kSimulatorOptions[(t * 37 + i) % kSimulatorOptionCount];
        // Adds 1 for a failed lookup or a wrong identifier. The || stops at a failed lookup, so
        // info.id is compared after a success.
        misses[t] += !OptionRegistry::instance().find(YString(row.name), info) || info.id != row.id;
      }
    });
  threads.emplace_back([] {
    for (int i = 0; i < 20; ++i)
      OptionRegistry::instance().build();
  });
  // Every thread must be joined before the counters are read, and a thread object destroyed while
  // still joinable would end the program.
  for (std::thread& thread : threads)
    thread.join();
  for (int m : misses)
    EXPECT_EQ(m, 0);
  EXPECT_EQ(OptionRegistry::instance().nameTableCount(), 304u);
}

// A default of a given type and what the accessors must make of it.
struct DefaultAccessorCase {
  int type;
  IFparamDefault value;
  bool asBool;
  int asInt;
  double asNumber;
};

TEST(OptionDefinition, DefaultAccessorsTestSingleKindBits) {
  const DefaultAccessorCase cases[] = {
      {IF_SET | IF_REAL, IFparamDefault::ofReal(0.5), false, 0, 0.5},
      {IF_SET | IF_REAL, IFparamDefault::ofReal(-2.7), true, -2, -2.7},
      // Far outside the int range: held at the limit, not undefined.
      {IF_SET | IF_REAL, IFparamDefault::ofReal(1e50), true, INT32_MAX, 1e50},
      {IF_SET | IF_REAL, IFparamDefault::ofReal(-1e100), true, INT32_MIN, -1e100},
      {IF_SET | IF_INTEGER, IFparamDefault::ofInteger(-1), true, -1, -1.0},
      {IF_SET | IF_FLAG, IFparamDefault::ofInteger(0), false, 0, 0.0},
      {IF_SET | IF_FLAG, IFparamDefault::ofInteger(1), true, 1, 1.0},
      {IF_SET | IF_STRING, IFparamDefault::ofInteger(0), false, 0, 0.0},
  };
  for (const DefaultAccessorCase& c : cases) {
    OptionDefinition definition{};
    definition.type = c.type;
    definition.defaultValue = c.value;
    EXPECT_EQ(definition.getDefaultBool(), c.asBool) << c.asNumber;
    EXPECT_EQ(definition.getDefaultInt(), c.asInt) << c.asNumber;
    EXPECT_EQ(definition.getDefaultNumber(), c.asNumber);
    // Null is expected for the string row as well, because that definition was given no text.
    EXPECT_EQ(definition.getDefaultString(), nullptr);
  }
  OptionDefinition text{};
  text.type = IF_SET | IF_STRING;
  setOptionDefaultText(text, "trap");
  EXPECT_STREQ(text.getDefaultString(), "trap");
}

} // namespace
