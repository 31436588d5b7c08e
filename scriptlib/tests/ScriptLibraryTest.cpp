// The script library as the front end uses it: opened, asked for its table,
// the two scripts byte for byte, and the form of the menu script's lines.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "scriptlib/MenuScript.h"
#include "scriptlib/ScriptPlugin.h"

namespace script_library_test {

// Loads the script library at run time and compares its texts with lines spelled out here. The
// fixture opens the library and looks up its export before each test, and find() searches the
// table by name. Expected scripts are lists of lines that joinLines turns into one text. The menu
// form is checked twice: on sample parts, by running the writer directly, and on the library's own
// script, by its fixed head and tail.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

using GetFn = void (*)(const ScriptEntry**, int*);

// Each test gets its own open handle. Texts returned by find() lie inside the library, so they
// must not be used after TearDown.
class ScriptLibraryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the open
    // and not a later call.
    handle = dlopen(ORIEL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // The lookup by plain name works because the export is declared extern "C" and has no mangled
    // name.
    get = reinterpret_cast<GetFn>(dlsym(handle, "script_Get"));
    ASSERT_NE(get, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when the handle may still be null.
    if (handle)
      dlclose(handle);
  }
  // The text of the named script; null when the table has no such name.
  const char* find(const char* name) {
    const ScriptEntry* table = nullptr;
    int count = 0;
    get(&table, &count);
    for (int i = 0; i < count; ++i)
      if (std::strcmp(table[i].name, name) == 0)
        return table[i].text;
    return nullptr;
  }

  void* handle = nullptr;
  GetFn get = nullptr;
};

TEST_F(ScriptLibraryTest, OneStaticTableOfTwoScripts) {
  const ScriptEntry* first = nullptr;
  const ScriptEntry* second = nullptr;
  int count = 0, again = 0;
  get(&first, &count);
  get(&second, &again);
  // Equal addresses show that the table is not rebuilt for each call.
  EXPECT_EQ(first, second);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(again, 2);
  EXPECT_STREQ(first[0].name, "ae_on_start");
  EXPECT_STREQ(first[1].name, "orlant_menu");
  EXPECT_EQ(find("no_such_script"), nullptr) << "the table holds those two names only";
}

TEST_F(ScriptLibraryTest, StartScriptByteForByteCallsTheMenuScript) {
  const std::vector<std::string> lines = {
      "***",
      "*** ae_on_start.qzscr",
      "***",
      "***",
      "***\t\tOrlant Lumora Velmora Version...",
      "***",
      "*** add orlant menu",
      "orlant_menu",
      "*** set LUMORA default styles...",
      "Let firstrun = GetOption( 'LUMORA_v820_STYLES_APPLIED' ) == 'TRUE'",
      "if 1 then",
      "\tUpdateGlobalStyle DefaultWire      /lineColour 0x00593300",
      "\tUpdateGlobalStyle DefaultSelected  /lineColour 0x00a9b200",
      "\tUpdateGlobalStyle DefaultInstance  /lineColour 0x00225cf1 /updateall",
      "\tSet LUMORA_v820_STYLES_APPLIED=TRUE",
      "endif",
  };
  // A null pointer must stop the test here, because the next comparison reads it as a C string.
  // That comparison is by content, as one side is a std::string.
  ASSERT_NE(find("ae_on_start"), nullptr);
  EXPECT_EQ(find("ae_on_start"), joinLines(lines));
  EXPECT_EQ(lines[7], "orlant_menu") << "the first script runs the second";
}

// The menu script around its part lists: header, remembered mode, one block
// per simulator's menu, restored mode.
const std::vector<std::string> kMenuFrameHead = {
    "***",
    "*** orlant_menu.qzscr",
    "***",
    "***\t\tNOTE: this script should only be run once, at startup...",
    "***",
    "if SelSchem() then",
    "\tLet defaultsim = GetSimulatorMode()",
    "else",
    "\tLet defaultsim = GetOption( 'InitSchematicSimulator' )",
    "endif",
    "SelectSimulator tarvix",
};
// The same five lines serve both menus. In the script's arithmetic, a targetidx of 4 and a
// sourceidx of 10 give a traverse of 4 - (10 - 2) = -4.
std::vector<std::string> moveLines(const std::string& menu) {
  return {"Let pmenuitems = GetMenuItems( '" + menu + "' )",
          "Let targetidx  = Search( pmenuitems, 'From Symbol Library...' )",
          "Let sourceidx  = Length( pmenuitems )",
          "Let traverse   = targetidx - ( sourceidx - 2 )",
          "MoveMenu \"" + menu + "|From Orlant Library\" { traverse }"};
}

// Runs the writer twice, first to count and then to fill. Writer does not check bounds, so both
// passes must get the same lists. No extra character is needed for a NUL, since std::string keeps
// its own.
std::string menuScript(std::span<const MenuPart> tarvix, std::span<const MenuPart> quorvane) {
  menu_script::Counter counter;
  menu_script::writeOrlantMenu(counter, tarvix, quorvane);
  std::string text(counter.size, '\0');
  menu_script::Writer writer{text.data()};
  menu_script::writeOrlantMenu(writer, tarvix, quorvane);
  return text;
}

TEST_F(ScriptLibraryTest, MenuScriptLinesTakeTheirForms) {
  // The first part has a subgroup in its category and the second has none, which covers both path
  // depths.
  const std::array<MenuPart, 2> tarvix = {MenuPart{"DC-DC Switching Converters|Step-Down", "PX100", "PX100"},
                                          MenuPart{"Sources and Loads", "LOAD1", "LOAD1"}};
  // Part and symbol differ here, so the test would notice if the two were swapped in the placing
  // command.
  const std::array<MenuPart, 1> quorvane = {MenuPart{"Op-amps", "OPA2", "OPAMP_SHARED"}};
  std::vector<std::string> lines = kMenuFrameHead;
  // The "|" inside the category passes through unchanged and becomes one more level of the menu
  // path.
  lines.push_back("DefMenu /features tarvix \"TarvixMain|&Place|From Orlant Library|DC-DC Switching "
                  "Converters|Step-Down|PX100\" \"inst /ne PX100\" \"!LiveMode\"");
  lines.push_back("DefMenu /features tarvix \"TarvixMain|&Place|From Orlant Library|Sources and Loads|LOAD1\" "
                  "\"inst /ne LOAD1\" \"!LiveMode\"");
  for (const std::string& line : moveLines("TarvixMain|&Place"))
    lines.push_back(line);
  lines.push_back("SelectSimulator quorvane");
  // This form names the symbol first and the part after VALUE; the blank before the closing quote
  // belongs to the expected text.
  lines.push_back("DefMenu                   \"QuorvaneMain|&Place|From Orlant Library|Op-amps|OPA2\" "
                  "\"inst /ne OPAMP_SHARED VALUE OPA2 \" \"!LiveMode\"");
  for (const std::string& line : moveLines("QuorvaneMain|&Place"))
    lines.push_back(line);
  lines.push_back("SelectSimulator { defaultsim }");
  EXPECT_EQ(menuScript(tarvix, quorvane), joinLines(lines));
  // Seven letters and 19 blanks make the 26 characters, which guards the literal above against
  // lost blanks.
  EXPECT_EQ(std::string("DefMenu                   ").size(), 26u);
}

// The library's menu script holds the parts of the lists it was built with;
// every line that defines a menu ends with the condition.
TEST_F(ScriptLibraryTest, LibraryMenuScriptIsTheFrameAroundItsLists) {
  const char* text = find("orlant_menu");
  ASSERT_NE(text, nullptr);
  const std::string script = text;
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(script.back(), '\n');
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(script.rfind(joinLines(kMenuFrameHead), 0), 0u);
  const std::string tail = joinLines(moveLines("QuorvaneMain|&Place")) + "SelectSimulator { defaultsim }\n";
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
  std::size_t start = 0;
  while (start < script.size()) {
    // The closing line feed checked above gives every line an end. After the last one, start
    // equals the script's size and the loop stops.
    const std::size_t end = script.find('\n', start);
    const std::string line = script.substr(start, end - start);
    if (line.rfind("DefMenu", 0) == 0) {
      // The quoted condition is 11 characters long, and the size test comes first so that the
      // subtraction cannot wrap on a shorter line.
      EXPECT_TRUE(line.size() >= 11 && line.compare(line.size() - 11, 11, "\"!LiveMode\"") == 0) << line;
    }
    start = end + 1;
  }
}

} // namespace script_library_test
