// The result group that the current job opens for its points: what every
// analysis fills alike, with the few words in which the analyses differ.
#pragma once

#include <cstdint>

class Circuit;
class RunContext;
class RunDesc;
class Simulation;

struct ResultGroupShape {
  std::int32_t dataTypes[3];
  bool flags[3];
  std::int32_t dataKind;               // the output's second integer, kept by the job
  const char* independentName = nullptr; // the swept variable's name; none when null
};

// Opens the group for the current job, named after the job and typed by its
// descriptor, and records the run descriptor, the group's name and the data
// kind in the job; 0 or the output's failure code.
int CKTopenJobGroup(Circuit* circuit, RunContext* context, Simulation* simulation, RunDesc* runDesc,
                    const ResultGroupShape& shape);
