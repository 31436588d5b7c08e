// Each plug-in's dynamic symbol table: its one export is the entry, and every
// symbol it needs comes from the libraries it names, none of which is part of
// the simulator but the shared loader list.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugins/tests/PluginTestCircuit.h"

namespace plugin_symbols_test {

// Reads a plug-in's ELF file from disk and sorts its dynamic symbols into those it defines and
// those it must find elsewhere, together with the libraries it names. The test then requires a
// single export, checks each library name against a list of prefixes and looks up each needed
// symbol in the libraries already loaded. The plug-ins are loaded first, because the lookup opens
// no library that is not yet in the process.
struct DynamicTable {
  std::vector<std::string> exported;
  std::vector<std::string> needed; // undefined, not weak
  std::vector<std::string> libraries;
};

DynamicTable readDynamicTable(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  DynamicTable table;
  // A missing or truncated file gives an empty table, which the test then rejects.
  if (bytes.size() < sizeof(Elf64_Ehdr))
    return table;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    const Elf64_Shdr& section = sections[i];
    // For both section types read here, sh_link is the index of the string table that their name
    // offsets refer to.
    const char* strings = bytes.data() + sections[section.sh_link].sh_offset;
    if (section.sh_type == SHT_DYNSYM) {
      const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes.data() + section.sh_offset);
      // Entry 0 of an ELF symbol table is reserved and names nothing.
      for (std::size_t k = 1; k < section.sh_size / sizeof(Elf64_Sym); ++k) {
        const Elf64_Sym& s = symbols[k];
        const std::string name = strings + s.st_name;
        if (s.st_shndx != SHN_UNDEF && !name.empty())
          table.exported.push_back(name);
        else if (s.st_shndx == SHN_UNDEF && ELF64_ST_BIND(s.st_info) == STB_GLOBAL)
          table.needed.push_back(name);
      }
    } else if (section.sh_type == SHT_DYNAMIC) {
      const auto* entries = reinterpret_cast<const Elf64_Dyn*>(bytes.data() + section.sh_offset);
      // DT_NULL ends the list, and the section may hold further padding entries after it.
      for (std::size_t k = 0; k < section.sh_size / sizeof(Elf64_Dyn) && entries[k].d_tag != DT_NULL; ++k)
        if (entries[k].d_tag == DT_NEEDED)
          table.libraries.push_back(strings + entries[k].d_un.d_val);
    }
  }
  return table;
}

bool isAllowedLibrary(const std::string& name) {
  for (const char* prefix : {"libdeviceloaders.", "libstdc++.", "libm.", "libgcc_s.", "libc.", "libgomp.", "libquadmath.",
                             "libasan.", "libubsan.", "ld-linux-"})
    if (name.rfind(prefix, 0) == 0)
      return true;
  return false;
}

TEST(PluginSymbols, OneExportAndNothingOfTheSimulatorButTheLoaderList) {
  plugin_test::loadPlugins(); // the libraries it names are loaded with it
  for (const char* path : {PARVEL_PATH, TORMAG_PATH}) {
    SCOPED_TRACE(path);
    const DynamicTable table = readDynamicTable(path);
    EXPECT_EQ(table.exported, std::vector<std::string>{"extdev_InitialiseDllInterface"});
    ASSERT_FALSE(table.libraries.empty());
    std::vector<void*> handles;
    for (const std::string& library : table.libraries) {
      EXPECT_TRUE(isAllowedLibrary(library)) << library;
      // Each successful dlopen adds a reference, which the loop at the end releases.
      if (void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD))
        handles.push_back(handle);
    }
    EXPECT_NE(std::find(table.libraries.begin(), table.libraries.end(), "libdeviceloaders.so"), table.libraries.end());
    for (const std::string& symbol : table.needed) {
      bool found = false;
      for (void* handle : handles)
        found = found || dlsym(handle, symbol.c_str()) != nullptr;
      EXPECT_TRUE(found) << symbol << " is defined by none of the libraries the plug-in names";
    }
    for (void* handle : handles)
      dlclose(handle);
  }
}

} // namespace plugin_symbols_test
