// The directions of a worst-case step, taken from the merit functions read
// from a sensitivity data file: every variable goes the way that raised (or
// lowered) the merit function in its sensitivity step.
#include <cmath>

#include "platform/support/PhysType.h"
#include "statistics/RandomVarTable.h"

// Turns the sensitivity results of a merit function into one direction per step. Worst-case steps
// come in pairs: step / 2 picks among the merit functions with a matching name, in file order, and
// the remainder picks raising or lowering. setWorstCaseStep stores the directions in steps_, and
// CKTworstCaseDivision labels the run by the same numbering.
int RandomVarTable::countFileMeritFunctions(std::string_view name) const {
  int count = 0;
  for (const MeritFunctionDef& merit : fileMeritFunctions)
    count += merit.name.equalsNoCase(name) ? 1 : 0;
  return count;
}

// n counts matches, not positions: the short circuit lowers it on a matching name alone, so n = 1
// finds the second match. Without one the result is the table's size, which callers must test
// before indexing.
int RandomVarTable::findFileMeritFunction(int n, std::string_view name) const {
  const int size = static_cast<int>(fileMeritFunctions.size());
  for (int k = 0; k < size; ++k)
    if (fileMeritFunctions[static_cast<std::size_t>(k)].name.equalsNoCase(name) && n-- == 0)
      return k;
  return size;
}

void RandomVarTable::setStepDirection(int caseNumber, double direction) {
  const int found = caseToStep(caseNumber);
  if (found < 0)
    return;
  steps_[static_cast<std::size_t>(found)].worstCaseValue = direction;
  steps_[static_cast<std::size_t>(found)].worstCaseSet = true;
}

void RandomVarTable::setWorstCaseStep(int step, std::string_view sensitivityId) {
  const int m = findFileMeritFunction(step / 2, sensitivityId);
  if (m < 0 || m >= static_cast<int>(fileMeritFunctions.size()))
    return;
  const YRef<YVector<MeritResult>> results = fileMeritFunctions[static_cast<std::size_t>(m)].results;
  if (!results)
    return;
  auto resultAt = [&](int position) {
    return position >= 0 && position < static_cast<int>(results->size()) ? (*results)[static_cast<std::size_t>(position)]
                                                                         : MeritResult{};
  };
  const double nominal = resultAt(caseToStep(1)).value;
  const bool up = step % 2 == 0;
  for (int i = 0; i < stepCount(); ++i) {
    const MeritResult r = resultAt(i);
    const double d = r.value - nominal;
    // With nominal 5 and value 4, raising gives -1 and lowering +1. An unchanged value gives +1
    // and -1, so a pair stays opposite; a NaN gives -1 in both.
    const double direction = std::isnan(d) ? -1.0 : up ? (d >= 0 ? 1.0 : -1.0) : (d < 0 ? 1.0 : -1.0);
    setStepDirection(r.caseNumber, direction);
  }
}

// step counts from 0 but the division from 1: step 3 is the second match, minimised, shown as case
// 4.
DivisionData CKTworstCaseDivision(Circuit* circuit, int step, const YString& sensitivityId) {
  const RandomVarTable& table = *CKTgetRandomVarTable(circuit);
  YString label;
  const int m = table.findFileMeritFunction(step / 2, sensitivityId.view());
  if (m < static_cast<int>(table.fileMeritFunctions.size())) {
    label = step % 2 == 0 ? "Maximise:" : "Minimise:";
    label += " [";
    label += table.fileMeritFunctions[static_cast<std::size_t>(m)].expression.view();
    label += "]";
  }
  return DivisionData(YString("case"), step + 1, PT_NONE, label);
}
