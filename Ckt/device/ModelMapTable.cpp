// The in-memory model map that installed devices register their model type
// names with.
#include "Ckt/device/ModelMapTable.h"

#include <algorithm>

#include "platform/kelvar/YString.h"

namespace {

// Maps model type names to simulator devices in a plain list searched from the front, with at most
// one entry per name, level and version; a null version equals an empty one. Registration consults
// the letter rules to decide whether a device may enter the list or take over an existing entry.
// Public methods take the mutex, while the two private rule lookups expect it to be held already,
// since it cannot be locked twice by one thread. Lookups return copies, which stay valid after the
// lock is released.
bool sameVersion(const std::string& a, const char* b) { return sp_EqualNoCase(a, b ? b : ""); }

} // namespace

void ModelMapTable::setLetterRule(std::int32_t letter, std::int32_t lineKind, std::int32_t minTerminals) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A known letter's rule is changed in place, because the lookups stop at the first match and
  // would not see a later duplicate. Entries already registered are not checked again.
  for (LetterRule& r : rules_) {
    if (r.letter == letter) {
      r.lineKind = lineKind;
      r.minTerminals = minTerminals;
      return;
    }
  }
  rules_.push_back({letter, lineKind, minTerminals});
}

std::int32_t ModelMapTable::lineKindOf(std::int32_t letter) const {
  for (const LetterRule& r : rules_)
    if (r.letter == letter)
      return r.lineKind;
  // With a rule giving 'X' the line kind 'R' and no rule for 'R', both letters yield 'R' and may
  // replace each other's entries.
  return letter;
}

std::int32_t ModelMapTable::minTerminalsOf(std::int32_t letter) const {
  for (const LetterRule& r : rules_)
    if (r.letter == letter)
      return r.minTerminals;
  return 0;
}

int ModelMapTable::registerType(const ModelTypeRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Worked out once for both outcomes: with a minimum of 3 and a device of 2 terminals, a new name
  // gives result 2 and a mapped one result 3. A differing line kind is reported before either.
  const bool tooFew = record.terminalCount < minTerminalsOf(record.letter);
  for (Entry& e : entries_) {
    if (!sp_EqualNoCase(e.typeName, record.typeName) || e.level != record.level ||
        !sameVersion(e.version, record.version))
      continue;
    // The name is mapped already: a new device may take it over only under a
    // letter of the same line kind.
    if (lineKindOf(e.letter) != lineKindOf(record.letter))
      return MODELMAP_LINEKIND_REMAP;
    if (tooFew)
      return MODELMAP_REMAP_TOO_FEW_TERMINALS;
    // Overwriting in place keeps the entry's position, which findForLetter depends on. The
    // refusals above leave the old entry untouched.
    e = Entry{record.typeName,         record.deviceName,          record.level,
              record.terminalCount,    record.letter,              record.version ? record.version : "",
              record.defaultParam ? record.defaultParam : "", record.firstFlag, record.secondFlag};
    return MODELMAP_OK;
  }
  if (tooFew)
    return MODELMAP_TOO_FEW_TERMINALS;
  // Null texts become empty strings, as a std::string must not be built from a null pointer.
  entries_.push_back(Entry{record.typeName, record.deviceName, record.level, record.terminalCount, record.letter,
                           record.version ? record.version : "", record.defaultParam ? record.defaultParam : "",
                           record.firstFlag, record.secondFlag});
  return MODELMAP_OK;
}

void ModelMapTable::removeDevice(const char* deviceName) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An entry that another device has taken over carries the new device's name, so removing the
  // former device leaves it in place.
  std::erase_if(entries_, [&](const Entry& e) { return sp_EqualNoCase(e.deviceName, deviceName); });
}

std::optional<ModelMapTable::Entry> ModelMapTable::find(const char* typeName, std::int32_t level, const char* version) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Entry& e : entries_)
    if (sp_EqualNoCase(e.typeName, typeName) && e.level == level && sameVersion(e.version, version))
      return e;
  return std::nullopt;
}

// Only level 0 entries qualify, and the earliest in the list wins.
std::optional<ModelMapTable::Entry> ModelMapTable::findForLetter(std::int32_t letter) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Entry& e : entries_)
    if (e.letter == letter && e.level == 0)
      return e;
  return std::nullopt;
}

std::size_t ModelMapTable::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

ModelMapTable* getModelMapTable() {
  // The language makes this first-use creation thread-safe. The table is never deleted, so it
  // remains usable by code that runs during program exit.
  static ModelMapTable* table = new ModelMapTable;
  return table;
}

int registerDeviceModelType(ModelMapTable* map, const ModelTypeRecord& record) {
  if (record.typeName.empty() || !record.deviceName || !*record.deviceName)
    return MODELMAP_OK;
  return (map ? map : getModelMapTable())->registerType(record);
}

void removeModelMapEntries(ModelMapTable* map, const char* deviceName) {
  if (deviceName)
    (map ? map : getModelMapTable())->removeDevice(deviceName);
}
