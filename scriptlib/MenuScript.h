// The start-up script that adds the "From Orlant Library" menus, written at
// compile time from the part lists: its comment header, the remembered
// simulator mode, one menu definition per part for each simulator's menu,
// the moves that put each new submenu beside the symbol library entry, and
// the restored mode. Every line ends with a line feed.
#pragma once

#include <array>
#include <cstddef>
#include <span>

// One part of a menu: its category path ("Op-amps", or a category and a
// subgroup joined by "|"), its name, and the symbol it is placed with (the
// part's own name in most cases).
struct MenuPart {
  const char* category;
  const char* part;
  const char* symbol;
};

namespace menu_script {

// Counts the characters a script would have.
struct Counter {
  std::size_t size = 0;
  constexpr void put(const char* text) {
    while (*text++)
      ++size;
  }
  constexpr void put(char) { ++size; }
};

// Writes them into a buffer the counter sized.
struct Writer {
  char* out;
  constexpr void put(const char* text) {
    while (*text)
      *out++ = *text++;
  }
  constexpr void put(char c) { *out++ = c; }
};

template <class Sink> constexpr void line(Sink& sink, const char* text) {
  sink.put(text);
  sink.put('\n');
}

// Moves the submenu `path` of `menu` next to its "From Symbol Library..." entry.
template <class Sink> constexpr void moveBesideSymbolLibrary(Sink& sink, const char* menu, const char* path) {
  sink.put("Let pmenuitems = GetMenuItems( '");
  sink.put(menu);
  line(sink, "' )");
  line(sink, "Let targetidx  = Search( pmenuitems, 'From Symbol Library...' )");
  line(sink, "Let sourceidx  = Length( pmenuitems )");
  line(sink, "Let traverse   = targetidx - ( sourceidx - 2 )");
  sink.put("MoveMenu \"");
  sink.put(path);
  line(sink, "\" { traverse }");
}

template <class Sink> constexpr void menuPath(Sink& sink, const char* root, const MenuPart& p) {
  sink.put('"');
  sink.put(root);
  sink.put('|');
  sink.put(p.category);
  sink.put('|');
  sink.put(p.part);
  sink.put('"');
}

template <class Sink>
constexpr void writeOrlantMenu(Sink& sink, std::span<const MenuPart> tarvix, std::span<const MenuPart> quorvane) {
  line(sink, "***");
  line(sink, "*** orlant_menu.qzscr");
  line(sink, "***");
  line(sink, "***\t\tNOTE: this script should only be run once, at startup...");
  line(sink, "***");
  line(sink, "if SelSchem() then");
  line(sink, "\tLet defaultsim = GetSimulatorMode()");
  line(sink, "else");
  line(sink, "\tLet defaultsim = GetOption( 'InitSchematicSimulator' )");
  line(sink, "endif");

  line(sink, "SelectSimulator tarvix");
  for (const MenuPart& p : tarvix) {
    sink.put("DefMenu /features tarvix ");
    menuPath(sink, "TarvixMain|&Place|From Orlant Library", p);
    sink.put(" \"inst /ne ");
    sink.put(p.part);
    line(sink, "\" \"!LiveMode\"");
  }
  moveBesideSymbolLibrary(sink, "TarvixMain|&Place", "TarvixMain|&Place|From Orlant Library");

  line(sink, "SelectSimulator quorvane");
  for (const MenuPart& p : quorvane) {
    // "DefMenu" padded with blanks to 26 characters.
    sink.put("DefMenu                   ");
    menuPath(sink, "QuorvaneMain|&Place|From Orlant Library", p);
    sink.put(" \"inst /ne ");
    sink.put(p.symbol);
    sink.put(" VALUE ");
    sink.put(p.part);
    line(sink, " \" \"!LiveMode\"");
  }
  moveBesideSymbolLibrary(sink, "QuorvaneMain|&Place", "QuorvaneMain|&Place|From Orlant Library");
  line(sink, "SelectSimulator { defaultsim }");
}

// The script as a NUL-terminated array of exactly its size.
template <const auto& Tarvix, const auto& Quorvane> constexpr auto orlantMenuText() {
  constexpr std::size_t size = [] {
    Counter counter;
    writeOrlantMenu(counter, Tarvix, Quorvane);
    return counter.size + 1;
  }();
  std::array<char, size> text{};
  Writer writer{text.data()};
  writeOrlantMenu(writer, Tarvix, Quorvane);
  return text;
}

} // namespace menu_script
