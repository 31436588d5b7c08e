// The parameter log of Monte Carlo, sensitivity and worst-case runs, which
// the statistical runs install; the job driver opens it, records each step
// and closes it.
#pragma once

#include <cstdint>

#include "platform/support/InstalledTable.h"

class Circuit;
class RunContext;
class SweepIterator;

struct ParameterLog {
  void (*begin)(Circuit* circuit, RunContext* context, SweepIterator* iterator);
  void (*step)(Circuit* circuit, RunContext* context, SweepIterator* iterator, std::uint64_t seed);
  void (*end)(Circuit* circuit, RunContext* context);
};

// Installs the log while the object lives.
using ParameterLogRegistration = InstalledTable<ParameterLog>::Registration;

void CKTparamLogBegin(Circuit* circuit, RunContext* context, SweepIterator* iterator);
void CKTparamLogStep(Circuit* circuit, RunContext* context, SweepIterator* iterator, std::uint64_t seed);
void CKTparamLogEnd(Circuit* circuit, RunContext* context);
