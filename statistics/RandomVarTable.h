// The circuit's random-variable table: the steps of a statistical run that
// numbers its steps by random variable, the nominal step (case 1) and one step
// per variable (cases 2, 3, ...) in the order of the set-up pass's key table,
// each sharing the use list of its variable.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kernel/CktLocalData.h"
#include "kernel/expr/RandomKeyTable.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"
#include "platform/results/DivisionData.h"

class Circuit;

struct RandomVarStep {
  YString name;                // the variable's name, or "nominal"
  std::int32_t caseNumber = 0; // the value of the step's result division "case"
  YRef<ToleranceUseList> uses; // empty for the nominal step and for steps read from a file
  bool worstCaseSet = false;   // a worst-case direction has been given
  double worstCaseValue = 0;   // that direction, +1 or -1
};

// A merit function's value in the step of that case number.
struct MeritResult {
  double value = 0;
  std::int32_t caseNumber = 0;
};

// A merit function: the sensitivity identifier it belongs to, its expression
// over the results, and its values per step once evaluated or read.
struct MeritFunctionDef {
  YString name;
  YString expression;
  YRef<YVector<MeritResult>> results;
};

// What an "msw" file written from the table holds.
enum class RandomVarFileContent { Steps = 0, MeritFunctions = 1, All = 2 };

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
  // The step of that name, compared without regard to case; null when none.
  RandomVarStep* stepByName(std::string_view name);

  // Writes the "msw" file: with `Steps` or `All` the current job's header and
  // the steps from `first` (at most `count` of them, clamped to the table),
  // with `MeritFunctions` or `All` the merit functions of `merit` that hold
  // results. False when the file cannot be written.
  bool writeFile(Circuit* circuit, const std::vector<MeritFunctionDef>& merit, const YString& fileName, int first,
                 int count, RandomVarFileContent content);
  // The same with the netlist's merit functions.
  bool writeSensitivityFile(Circuit* circuit, const YString& fileName, int first, int count,
                            RandomVarFileContent content) {
    return writeFile(circuit, meritFunctions, fileName, first, count, content);
  }
  // Reads a sensitivity data file (and the files it lists): its merit
  // functions join `fileMeritFunctions`; when its steps name the circuit's
  // random variables they replace the table's steps. False, with the
  // message on the circuit's error list, otherwise.
  bool loadSensitivityFile(Circuit* circuit, const YString& fileName);
  // Whether `read` names the same variables as the table, without regard to
  // case, order or case numbers; reports when it does not.
  bool matchesFileSteps(Circuit* circuit, const std::vector<RandomVarStep>& read, const YString& fileName);

  // The number of file merit functions of that sensitivity identifier.
  int countFileMeritFunctions(std::string_view name) const;
  // The index in `fileMeritFunctions` of the n-th (from 0) one of the
  // identifier; the list's length when there are fewer.
  int findFileMeritFunction(int n, std::string_view name) const;
  // Gives every step its direction for worst-case step `step`: up the merit
  // function step / 2 of the identifier for an even step, down for an odd one.
  void setWorstCaseStep(int step, std::string_view sensitivityId);
  void setStepDirection(int caseNumber, double direction);

  std::vector<MeritFunctionDef> meritFunctions;     // defined in the netlist
  std::vector<MeritFunctionDef> fileMeritFunctions; // read from sensitivity data files

private:
  std::vector<RandomVarStep> steps_;
};

RandomVarTable* CKTgetRandomVarTable(Circuit* circuit);
// The name of step `index`; "Dummy:allRevised" out of range.
YString CKTrandomVarName(Circuit* circuit, int index);
// The division of worst-case step `step`: "case" = step + 1, labelled with the
// direction and the merit function's expression.
DivisionData CKTworstCaseDivision(Circuit* circuit, int step, const YString& sensitivityId);
