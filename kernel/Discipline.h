// Disciplines of nodes: a potential and a flow nature with their tolerances,
// registered process-wide from device files and looked up by name.
#pragma once

#include <cstdint>

#include "platform/support/YString.h"

class Circuit;

// One discipline definition as a device-file loader hands it over (72 bytes).
struct DisciplineRow {
  const char* name;
  const char* source; // where the loader found the definition
  std::int32_t unused;
  std::uint8_t reserved[4];
  const char* potentialAbsTol;
  const char* flowAbsTol;
  const char* potentialNature;
  const char* flowNature;
  std::uint8_t reserved2[16];
};
static_assert(sizeof(DisciplineRow) == 72, "discipline rows are 72 bytes");

enum DisciplineSide : int { DisciplinePotential = 0, DisciplineFlow = 1 };

struct Discipline {
  YString name;
  YString source;
  YString potentialNature;
  YString flowNature;
  YString potentialAbsTol = "0"; // a number or "$abstol", "$vntol", "$chgtol", "$fluxtol"
  YString flowAbsTol = "0";

  const YString& natureName(DisciplineSide side) const { return side == DisciplineFlow ? flowNature : potentialNature; }
  double absTolerance(Circuit* circuit, DisciplineSide side) const;
  // Same name and natures (ignoring case) and equal tolerances; the source is not compared.
  bool sameDefinition(const Discipline& other) const;
};

// Registers the rows of one device file; rows of one source form a group.
void CKTregisterDisciplines(const DisciplineRow* rows, int count);
// 0 with a copy of the discipline, or E_NOTFOUND. Conflicting definitions are
// reported as warnings of `circuit`; the first in merge order wins.
int CKTfindDiscipline(Circuit* circuit, const char* name, Discipline* out);
// The value of a tolerance text: a leading number, or an option reference.
double natureTolerance(const YString& text, Circuit* circuit);
