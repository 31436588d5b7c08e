// Catalogue files: one ';'-separated record per line describing a model of
// the library; reading a line into an entry, the full and the short writer,
// applying lines to the library's entries, and the two sort orders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/modelindex/CatalogEntry.h"

// Category of an entry that no catalogue describes.
inline constexpr const char* kNotCataloged = "* Not cataloged *";

// The entry of one catalogue line, with the given priority.
CatalogEntry parseCatalogLine(const std::string& line, std::int32_t priority);
// The output-catalogue line of the entry ("" when the entry is not written).
std::string fullCatalogLine(const CatalogEntry& entry, bool withIndex);
// The merged-catalogue line of the entry ("" when the entry is not written).
std::string shortCatalogLine(const CatalogEntry& entry);
void writeFullCatalogEntry(FILE* file, const CatalogEntry& entry, bool withIndex);
void writeShortCatalogEntry(FILE* file, const CatalogEntry& entry);

// Most bytes a catalogue file may hold. The catalogues of the largest
// libraries hold a few megabytes; the bound keeps a wrong or endless file (a
// device, a file of another kind) from taking the process's memory.
inline constexpr std::uintmax_t kMostCatalogBytes = std::uintmax_t{64} << 20;

enum class CatalogRead { Done, NotOpened, Failed };
// The lines of a whole file in file order. NotOpened when the file cannot be
// opened, Failed when it cannot be read whole (a folder, a read error, more
// than `mostBytes`); `reason` then says why.
CatalogRead readCatalogFile(const std::string& path, std::vector<std::string>& lines, std::string& reason,
                            std::uintmax_t mostBytes = kMostCatalogBytes);

bool hasUsableType(const CatalogEntry& entry);
// The source always gives name, column5 and simulator; category, type,
// priority and column6 only when it has the higher priority.
void mergeCatalogEntry(CatalogEntry& target, const CatalogEntry& source);
// Applies catalogue lines (in the order given) to the library's entries.
void applyCatalogLines(CatalogTable& table, const std::vector<std::string>& lines, std::int32_t priority);

// Output-catalogue order: category ('*' categories last), name, simulator.
bool catalogOrderLess(const CatalogEntry& a, const CatalogEntry& b);
// Merged-catalogue order: category, name, index, simulator.
bool mergedOrderLess(const CatalogEntry& a, const CatalogEntry& b);
