// The two start-up scripts: "ae_on_start", which adds the Orlant menus and
// applies the default styles, and "orlant_menu", the menus themselves.
#include "scriptlib/ScriptPlugin.h"

#include "scriptlib/MenuScript.h"
#include "scriptlib/OrlantParts.h"

namespace {

// Keeps two script texts in static storage and hands out a table that names them. The first text
// contains the line "orlant_menu", which is the table name of the second, so renaming that entry
// means changing this text too.
constexpr char kOnStart[] = "***\n"
                            "*** ae_on_start.qzscr\n"
                            "***\n"
                            "***\n"
                            "***\t\tOrlant Lumora Velmora Version...\n"
                            "***\n"
                            "*** add orlant menu\n"
                            "orlant_menu\n"
                            "*** set LUMORA default styles...\n"
                            "Let firstrun = GetOption( 'LUMORA_v820_STYLES_APPLIED' ) == 'TRUE'\n"
                            "if 1 then\n"
                            "\tUpdateGlobalStyle DefaultWire      /lineColour 0x00593300\n"
                            "\tUpdateGlobalStyle DefaultSelected  /lineColour 0x00a9b200\n"
                            "\tUpdateGlobalStyle DefaultInstance  /lineColour 0x00225cf1 /updateall\n"
                            "\tSet LUMORA_v820_STYLES_APPLIED=TRUE\n"
                            "endif\n";

// Built during compilation, with room for the closing NUL, so data() can serve as a C string in
// the table.
constexpr auto kOrlantMenu = menu_script::orlantMenuText<kTarvixParts, kQuorvaneParts>();

const ScriptEntry builtInScriptTab[] = {
    {"ae_on_start", kOnStart},
    {"orlant_menu", kOrlantMenu.data()},
};

} // namespace

// The count is written by hand and must change together with the rows of the table, since callers
// see only this many.
extern "C" __attribute__((visibility("default"))) void script_Get(const ScriptEntry** table, int* count) {
  *table = builtInScriptTab;
  *count = 2;
}
