// The process-wide discipline registry: groups of definitions per source and
// a merged name table rebuilt after each registration.
#include "kernel/Discipline.h"

#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"

namespace {

// Keeps discipline definitions grouped by source and answers lookups by name from a table merged
// out of the groups. Registration adds to the groups and empties the table; a lookup fills it,
// compares definitions of the same name and lets the first one met win. Groups and table are
// shared by the whole process, so both paths hold the registry mutex.
struct DisciplineGroup {
  YString source;
  std::list<Discipline> disciplines; // head first
};

struct DisciplineRegistry {
  std::mutex mutex;
  std::list<DisciplineGroup> groups; // newest group first
  std::unordered_map<std::string, Discipline, NoCaseHash, NoCaseEqual> table;
};

DisciplineRegistry& registry() {
  static DisciplineRegistry r;
  return r;
}

YString textOf(const char* text) { return YString(text ? text : ""); }

Discipline fromRow(const DisciplineRow& row) {
  Discipline d;
  d.name = textOf(row.name);
  d.source = textOf(row.source);
  d.potentialNature = textOf(row.potentialNature);
  d.flowNature = textOf(row.flowNature);
  d.potentialAbsTol = textOf(row.potentialAbsTol);
  d.flowAbsTol = textOf(row.flowAbsTol);
  return d;
}

// Numbers compare by value, so "1e-6" equals "0.000001". An option reference equals only the same
// text, since its number depends on a circuit that is not at hand here.
bool sameTolerance(const YString& a, const YString& b) {
  if (a == b)
    return true;
  if (a.str().starts_with('$') || b.str().starts_with('$'))
    return false;
  return std::strtod(a.c_str(), nullptr) == std::strtod(b.c_str(), nullptr);
}

// Fills the table from the groups; the caller holds the registry lock.
void merge(DisciplineRegistry& r, Circuit* circuit) {
  for (const DisciplineGroup& group : r.groups) {
    for (const Discipline& d : group.disciplines) {
      // An existing entry stays, so the order of the groups decides the winner. Entries left from
      // an earlier lookup meet themselves here and compare equal.
      auto [it, inserted] = r.table.try_emplace(d.name.str(), d);
      if (!inserted && !it->second.sameDefinition(d))
        CKTwriteWarning(circuit, "Conflict with discipline '%s': definition from %s differs from definition at %s. Using %s",
                        d.name, it->second.source, group.source, it->second.source);
    }
  }
}

} // namespace

bool Discipline::sameDefinition(const Discipline& other) const {
  return name.equalsNoCase(other.name.view()) && potentialNature.equalsNoCase(other.potentialNature.view()) &&
         flowNature.equalsNoCase(other.flowNature.view()) && sameTolerance(potentialAbsTol, other.potentialAbsTol) &&
         sameTolerance(flowAbsTol, other.flowAbsTol);
}

double Discipline::absTolerance(Circuit* circuit, DisciplineSide side) const {
  return natureTolerance(side == DisciplineFlow ? flowAbsTol : potentialAbsTol, circuit);
}

void CKTregisterDisciplines(const DisciplineRow* rows, int count) {
  DisciplineRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  // Without clearing, a name merged earlier would keep its old definition even when a newer group
  // now comes first.
  r.table.clear();
  // Walking backwards with push_front keeps the row order: rows A and B of one source end as A, B,
  // ahead of what that source already had.
  for (int i = count; i-- > 0;) {
    Discipline d = fromRow(rows[i]);
    DisciplineGroup* group = nullptr;
    for (DisciplineGroup& g : r.groups)
      if (g.source.equalsNoCase(d.source.view())) {
        group = &g;
        break;
      }
    if (!group) {
      r.groups.push_front(DisciplineGroup{d.source, {}});
      group = &r.groups.front();
    }
    group->disciplines.push_front(std::move(d));
  }
}

int CKTfindDiscipline(Circuit* circuit, const char* name, Discipline* out) {
  DisciplineRegistry& r = registry();
  // The lock is held through the copy into out, because a registration on another thread clears
  // the table.
  std::lock_guard lock(r.mutex);
  merge(r, circuit);
  auto it = r.table.find(std::string_view(name ? name : ""));
  if (it == r.table.end())
    return E_NOTFOUND;
  *out = it->second;
  return OK;
}

double natureTolerance(const YString& text, Circuit* circuit) {
  // Only a text starting with '$' reads the circuit, which must then not be null; an unknown
  // reference gives 0.0.
  if (!text.str().starts_with('$'))
    return std::strtod(text.c_str(), nullptr);
  const OptionBlock* options = circuit->optionBlock;
  if (text == "$abstol")
    return options->abstol;
  if (text == "$vntol")
    return options->vntol;
  if (text == "$chgtol")
    return options->chgtol;
  if (text == "$fluxtol")
    return options->fluxtol;
  return 0.0;
}
