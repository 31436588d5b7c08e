// The circuit's random-variable table: the steps of a statistical run that
// numbers its steps by random variable, the nominal step (case 1) and one step
// per variable (cases 2, 3, ...) in the order of the set-up pass's key table,
// each sharing the use list of its variable.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/CktLocalData.h"
#include "kernel/expr/RandomKeyTable.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"

class Circuit;

struct RandomVarStep {
  YString name;                // the variable's name, or "nominal"
  std::int32_t caseNumber = 0; // the value of the step's result division "case"
  YRef<ToleranceUseList> uses; // empty for the nominal step
};

class RandomVarTable : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "RandomVarTable";
  explicit RandomVarTable(Circuit*) {}

  int stepCount() const { return static_cast<int>(steps_.size()); }
  // The step at `index`; null out of range.
  const RandomVarStep* step(int index) const;
  // The index of the step with that case number; -1 when there is none.
  int caseToStep(int caseNumber) const;
  // Starts the table again with the step "nominal": a job set up a second
  // time lists its variables once.
  void resetToNominal();
  // One step per variable of the key table, in its iteration order.
  void setVariables(const RandomKeyTable& keys);
  // Fills the used values of the step's uses with the values their parameter
  // expressions now hold.
  void recordUsedValues(Circuit* circuit, int index);

private:
  std::vector<RandomVarStep> steps_;
};

RandomVarTable* CKTgetRandomVarTable(Circuit* circuit);
// The name of step `index`; "Dummy:allRevised" out of range.
YString CKTrandomVarName(Circuit* circuit, int index);
