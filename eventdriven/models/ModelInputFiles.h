// Digital models that read a file their model names (a source's vectors, a
// state machine's table) read it at their first call; the file is recorded
// as an input of the run when the circuit is set up, before any model's
// first call, so that an output opened by an earlier first call (a logic
// block's trace file) is refused instead of emptying the file first.
#pragma once

#include <utility>

#include "codemodels/CodeModelOperations.h"
#include "eventdriven/models/DigitalModelTables.h"

// Records the file that the string parameter `param` of each model of the
// list names as the run's input `what`. A file the run writes is refused
// when its reader opens it, with the reader's message.
void recordModelInputFiles(DEVmodel* models, int param, const char* what);

// A digital model that reads the file its parameter `Param` names as the
// run's input `What`, recorded at set-up.
template <int Param, const char* What>
struct FileReadingModel : DigitalModel {
  template <typename... Args>
  explicit FileReadingModel(Args&&... args) : DigitalModel(std::forward<Args>(args)...) {
    device.DEVsetup = &setUp;
  }

  static int setUp(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount) {
    recordModelInputFiles(models, Param, What);
    return MIFsetup(matrix, models, circuit, stateCount);
  }
};
