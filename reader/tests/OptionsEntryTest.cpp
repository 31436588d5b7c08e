// Option lines: values by kind, limits, forcing and the messages of unknown,
// missing and unreadable values.
#include <gtest/gtest.h>

#include "reader/tests/support/EntryFixture.h"

namespace {

using Strings = std::vector<std::string>;

// Feeds option lines to the circuit and checks the message text and the stored values.
// EntryFixture supplies `circ`, the devices and the `options()` and `enter()` calls; `options()`
// returns the messages of one line, so an empty string means that nothing was reported. Settings
// stay in `circ` from one line to the next. Tests either build on that, as the forcing test does,
// or replace `circ` to start again.
class OptionsEntryTest : public EntryFixture {
protected:
  // A failed lookup marks the test as failed but lets it go on, so `value` is preset: the caller's
  // comparison then never reads an uninitialised number.
  double real(const char* name) {
    double value = -1;
    EXPECT_TRUE(circ->getRealOption(name, value)) << name;
    return value;
  }
};

TEST_F(OptionsEntryTest, ValuesOfEachKind) {
  // One line mixes the accepted forms: a value after an equals sign, a value after a blank, a bare
  // flag and a text. The bare flag must not take the name after it as its value.
  EXPECT_EQ(options(".options reltol=1e-4 itl1 200 nowarnings NoStopOnUnknownParam=TRUE"), "");
  EXPECT_DOUBLE_EQ(real("reltol"), 1e-4);
  EXPECT_DOUBLE_EQ(real("itl1"), 200);
  EXPECT_TRUE(circ->getBoolOption("nowarnings"));
  YString text;
  EXPECT_TRUE(circ->getStringOption("NoStopOnUnknownParam", text));
  EXPECT_EQ(text, "TRUE");
  // The same circuit is used again, so this also shows that a later plain setting replaces an
  // earlier one.
  EXPECT_EQ(options(".options nowarnings=false"), "");
  EXPECT_FALSE(circ->getBoolOption("nowarnings"));
}

// An unknown name takes a following number as its value: in the first case 5 is swallowed and not
// reported as a second unknown option. In the second case reltol is left to be read as an option
// of its own.
TEST_F(OptionsEntryTest, MessagesOfOneLine) {
  const struct {
    const char* line;
    const char* messages;
  } cases[] = {
      {".options nosuchoption 5 reltol=1m", "*** Warning *** Unrecognised option 'nosuchoption'"},
      {".options nosuchoption reltol=1m", "*** Warning *** Unrecognised option 'nosuchoption'"},
      {".options KeepQuotaFactor=2", "*** Warning *** Option value 'KeepQuotaFactor' out of bounds. Set to 1"},
      {".options reltol", "*** ERROR *** Missing value for 'reltol' in .OPTIONS control"},
      {".options reltol abstol=1p", "*** ERROR *** Missing value for 'reltol' in .OPTIONS control"},
      {".options reltol=abc abstol=1p", "*** ERROR *** Cannot evaluate 'reltol' in .OPTIONS control"},
      {".options noOpIter=1", "*** ERROR *** Option 'noOpIter' is a flag: it takes no value, or true, false, on or "
                              "off, not '1'"},
      {".options noOpIter = 0 reltol=1m", "*** ERROR *** Option 'noOpIter' is a flag: it takes no value, or true, "
                                          "false, on or off, not '0'"},
      {".options noOpIter reltol=1m", ""},
      {".options noOpIter=ON reltol=1m", ""},
      {".options noOpIter=reltol reltol=1m", "*** ERROR *** Option 'noOpIter' is a flag: it takes no value, or true, "
                                             "false, on or off, not 'reltol'"},
  };
  for (const auto& c : cases) {
    // A new circuit for every case keeps a setting made by one line from affecting the next.
    circ = std::make_unique<CircuitDescription>("options", &devices.database, 10, false);
    EXPECT_EQ(options(c.line), c.messages) << c.line;
  }
  // From here one circuit serves several lines, so the expected numbers differ from line to line;
  // a value left over from an earlier line would fail the comparison.
  circ = std::make_unique<CircuitDescription>("options", &devices.database, 10, false);
  options(".options nosuchoption reltol=2m");
  EXPECT_DOUBLE_EQ(real("reltol"), 2e-3) << "a non-number after an unknown name is the next option";
  options(".options reltol abstol=3p");
  EXPECT_DOUBLE_EQ(real("abstol"), 3e-12) << "the option after a missing value is still read";
  options(".options reltol=abc abstol=4p");
  EXPECT_DOUBLE_EQ(real("abstol"), 4e-12);
  options(".options noOpIter=0 reltol=3m");
  EXPECT_FALSE(circ->getBoolOption("noOpIter")) << "a flag given a number is left alone";
  EXPECT_DOUBLE_EQ(real("reltol"), 3e-3) << "the option after it is still read";
}

// Single and double quotes both work. The third text holds a comma and a blank, which must stay in
// the value, while the reltol after the closing quote must not.
TEST_F(OptionsEntryTest, AQuotedTextIsOneValueWithoutItsQuotes) {
  const struct {
    const char* line;
    const char* value;
  } cases[] = {
      {".options dcopSequence=\"GMIN|PTA\"", "GMIN|PTA"},
      {".options dcopSequence='SOURCE|GMIN' reltol=1m", "SOURCE|GMIN"},
      {".options dcopSequence=\"GMIN, PTA\" reltol=1m", "GMIN, PTA"},
      {".options dcopSequence=GMIN|PTA", "GMIN|PTA"},
  };
  for (const auto& c : cases) {
    circ = std::make_unique<CircuitDescription>("options", &devices.database, 10, false);
    EXPECT_EQ(options(c.line), "") << c.line;
    YString text;
    EXPECT_TRUE(circ->getStringOption("dcopSequence", text));
    EXPECT_EQ(text, c.value) << c.line;
  }
}

TEST_F(OptionsEntryTest, ALineScannedAgainKeepsOneCopyOfEachWarning) {
  // The read pass scans the line and every entry into a circuit scans it again.
  NetlistLine line{YString(".options nosuchoption=1 KeepQuotaFactor=2 other")};
  // Messages gather on the line itself, so three passes could leave nine warnings; the three
  // expected ones must also keep their order.
  for (int pass = 0; pass < 3; ++pass)
    circ->enterOptionsLine(line, false, nullptr);
  EXPECT_EQ(line.messages, "*** Warning *** Unrecognised option 'nosuchoption'\n"
                           "*** Warning *** Option value 'KeepQuotaFactor' out of bounds. Set to 1\n"
                           "*** Warning *** Unrecognised option 'other'");
}

TEST_F(OptionsEntryTest, ForcedOptionsKeepTheirValue) {
  EXPECT_EQ(options(".optforce reltol=1e-5"), "");
  // The two refusals differ: a plain setting is dropped without a message, but forcing the option
  // a second time is an error. Both leave 1e-5 in place.
  EXPECT_EQ(options(".options reltol=1e-2"), "");
  EXPECT_DOUBLE_EQ(real("reltol"), 1e-5) << "a plain setting of a forced option is dropped";
  EXPECT_EQ(options(".optforce reltol=1e-6"), "*** ERROR *** Option 'reltol' has previously been forced. Value not set");
  EXPECT_DOUBLE_EQ(real("reltol"), 1e-5);
}

TEST_F(OptionsEntryTest, ExpandTurnsOnTheExpandedListingAndNamesAreCollected) {
  NetlistLine line{YString(".options expand reltol=1m")};
  // The list starts with an entry to show that names are appended and that the caller's own
  // entries survive.
  std::list<YString> names{"earlier"};
  circ->enterOptionsLine(line, false, &names);
  EXPECT_TRUE(circ->expandRequested);
  EXPECT_EQ(names, (std::list<YString>{"earlier", "reltol", "expand"}));
  // An element is entered after the option line, because the setting shows in how later lines are
  // listed.
  EXPECT_EQ(enter("R1 a 0 1k"), "");
  EXPECT_EQ(expanded, "R1 a 0 1k");
}

} // namespace
