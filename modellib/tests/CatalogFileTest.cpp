// Catalogue lines: reading fields, the two writers, and applying lines to the
// library's entries by priority.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modellib/CatalogFile.h"

namespace catalog_file_test {

// Checks the path of a catalogue line from text to library entry and back: parseCatalogLine splits
// it into fields, applyCatalogLines carries them into a table, and the two writers turn an entry
// into a line again. The table tests use entries built by hand, so no model files are needed. The
// last test fixes the order in which entries are sorted.
TEST(CatalogLine, FieldsOfALine) {
  // An absent index reads as -1, a number is taken with its sign, so ",-2" gives -2, and text such
  // as ",x" gives 0. Blanks, tabs and a carriage return around a field are dropped. The simulator
  // is the eighth field.
  const struct {
    const char* line;
    const char* name;
    int index;
    const char* type;
    const char* category;
    const char* column5;
    const char* simulator;
  } cases[] = {
      {"Q2N2222,3;NPN;;Bipolar", "Q2N2222", 3, "NPN", "Bipolar", "", ""},
      {"  D1N4148 ", "D1N4148", -1, "", "", "", ""},
      {"amp,x;X;c3;Opamps;five;six;seven;TARVIX;<nine>", "amp", 0, "X", "Opamps", "five", "TARVIX"},
      {"m,-2 ; NMOS\t;;\tFET\r", "m", -2, "NMOS", "FET", "", ""},
  };
  for (const auto& c : cases) {
    const CatalogEntry e = parseCatalogLine(c.line, 4);
    EXPECT_EQ(e.name, c.name) << c.line;
    EXPECT_EQ(e.index, c.index) << c.line;
    EXPECT_EQ(e.type, c.type) << c.line;
    EXPECT_EQ(e.category, c.category) << c.line;
    EXPECT_EQ(e.column5, c.column5) << c.line;
    EXPECT_EQ(e.simulator, c.simulator) << c.line;
    EXPECT_EQ(e.priority, 4);
  }
  const std::string longName(1500, 'n');
  const CatalogEntry cut = parseCatalogLine(longName + ";NPN", 0);
  EXPECT_EQ(cut.name.length(), 1023u) << "a field holds at most 1023 characters";
  // Of the 1500 characters 1023 fill the name. One of the remaining 477 is consumed at the cut,
  // which leaves 476 for the type.
  EXPECT_EQ(cut.type, std::string(476, 'n')) << "the rest of the field reads as the next one";
}

TEST(CatalogLine, Writers) {
  const CatalogEntry q = parseCatalogLine("Q2N2222,3;NPN;;Bipolar", 2);
  // The short form stops after the sixth field unless a simulator follows, while the full form has
  // all nine. The flag of fullCatalogLine decides whether the index is written.
  EXPECT_EQ(shortCatalogLine(q), "Q2N2222,3;NPN;;Bipolar;;\n");
  EXPECT_EQ(fullCatalogLine(q, true), "Q2N2222,3;NPN;;Bipolar;;;;;\n");
  EXPECT_EQ(fullCatalogLine(q, false), "Q2N2222;NPN;;Bipolar;;;;;\n");
  CatalogEntry t = parseCatalogLine("sw;X;;Switches;a;b;;TARVIX", 2);
  t.column9 = "nine";
  t.nameSuffix = "v2";
  EXPECT_EQ(shortCatalogLine(t), "sw;X;;Switches;a;b;;TARVIX\n");
  EXPECT_EQ(fullCatalogLine(t, true), "sw[v2];X;;Switches;a;b;;TARVIX;<nine>\n");
  // An entry without a type, with the type "*" or with the category "* Not cataloged *" gives an
  // empty string and so no line.
  EXPECT_EQ(fullCatalogLine(parseCatalogLine("bare", 2), true), "") << "no type";
  EXPECT_EQ(fullCatalogLine(parseCatalogLine("n;NPN;;* Not cataloged *", 2), true), "");
  EXPECT_EQ(shortCatalogLine(parseCatalogLine("n;*;;Misc", 2)), "");
}

class CatalogApply : public ::testing::Test {
protected:
  // Returns the table's own entry and not the local copy, so a test sees what applyCatalogLines
  // changes. Tests keep the reference across later inserts, which requires that the table does not
  // move its entries.
  CatalogEntry& add(const char* name, const char* type, const char* simulator, int index = -1) {
    CatalogEntry e;
    e.name = name;
    e.type = type;
    e.simulator = simulator;
    e.index = index;
    e.category = kNotCataloged;
    table.insert(e);
    return *table.find(name, simulator);
  }
  CatalogTable table{101};
};

TEST_F(CatalogApply, PriorityDecidesCategoryAndTypeButNotTheAlwaysCopiedFields) {
  CatalogEntry& q = add("Q1", "NPN", "Quorvane");
  applyCatalogLines(table, {"Q1;NPN;;General;g5"}, 2);
  EXPECT_EQ(q.category, "General");
  applyCatalogLines(table, {"Q1;NPN;;User;u5"}, 4);
  EXPECT_EQ(q.category, "User");
  // Priority 2 is below the 4 of the user line, so category and type stay, while column5 is copied
  // regardless.
  applyCatalogLines(table, {"Q1;PNP;;General again;g5b"}, 2);
  EXPECT_EQ(q.category, "User") << "a general line does not take a user category back";
  EXPECT_EQ(q.type, "NPN");
  EXPECT_EQ(q.column5, "g5b") << "always copied";
}

TEST_F(CatalogApply, LinesApplyLastFirstAndWithoutSimulatorToBothDialects) {
  CatalogEntry& own = add("D1", "D", "Quorvane");
  CatalogEntry& other = add("D1", "D", "TARVIX");
  std::vector<std::string> lines;
  std::string reason;
  ASSERT_EQ(readCatalogFile("/nonexistent/catalog", lines, reason), CatalogRead::NotOpened);
  EXPECT_EQ(reason, "No such file or directory");
  // The file's earlier line comes last in the list.
  applyCatalogLines(table, {"D1;D;;Later;later5", "D1;D;;Earlier;earlier5"}, 2);
  EXPECT_EQ(own.category, "Later") << "the first line applied raises the priority; the next cannot override it";
  EXPECT_EQ(own.column5, "earlier5");
  EXPECT_EQ(other.category, "Later");
  applyCatalogLines(table, {"Z9;D;;Nowhere"}, 4);
  EXPECT_EQ(table.size(), 2u) << "lines describe only models the library holds";
}

TEST_F(CatalogApply, SubcircuitVariantsMatchByIndex) {
  CatalogEntry& x = add("amp", "X", "Quorvane", 1);
  // Index 2 does not match the entry's index 1. The next line gives no index, reads as -1 and
  // matches any variant.
  applyCatalogLines(table, {"amp,2;X;;Two"}, 2);
  EXPECT_EQ(x.category, kNotCataloged);
  applyCatalogLines(table, {"amp;X;;Any"}, 2);
  EXPECT_EQ(x.category, "Any");
}

TEST(CatalogOrder, StarredCategoriesComeLast) {
  std::vector<CatalogEntry> entries = {parseCatalogLine("b;X;;* Not cataloged *", 0),
                                       parseCatalogLine("a;X;;Zeta", 0), parseCatalogLine("c;X;;alpha", 0),
                                       parseCatalogLine("a;X;;alpha", 0)};
  // Categories compare without regard to case, then names. By plain character codes "Zeta" would
  // come before "alpha", and "*" before both.
  std::sort(entries.begin(), entries.end(), catalogOrderLess);
  std::vector<std::string> names;
  for (const CatalogEntry& e : entries)
    names.push_back(e.name.str() + "/" + e.category.str());
  EXPECT_EQ(names, (std::vector<std::string>{"a/alpha", "c/alpha", "a/Zeta", "b/* Not cataloged *"}));
}

} // namespace catalog_file_test
