// The circuit's random-variable table: the steps of a statistical run that
// numbers its steps by random variable, the nominal step (case 1) and one step
// per variable (cases 2, 3, ...) in the order of the set-up pass's key table,
// each sharing the use list of its variable.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kernel/CktLocalData.h"
#include "platform/support/MessageHandler.h"
#include "statistics/MeritFunction.h"
#include "kernel/expr/RandomKeyTable.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"
#include "platform/results/DivisionData.h"

class Circuit;
class RunContext;

struct RandomVarStep {
  YString name;                // the variable's name, or "nominal"
  std::int32_t caseNumber = 0; // the value of the step's result division "case"
  YRef<ToleranceUseList> uses; // empty for the nominal step and for steps read from a file
  // The direction (+1 or -1) a worst-case run drives the variable in; set
  // once worstCaseSet.
  double worstCaseValue = 0.0;
  bool worstCaseSet = false;
};

// What an "msw" file written from the table holds.
enum class RandomVarFileContent { Steps = 0, MeritFunctions = 1, All = 2 };

// Whose sensitivity files a read reads: the user's, each recorded as an
// input of the current run, or the run's own (the index file an earlier
// sensitivity analysis of the run wrote and the files it lists), read back
// unrecorded.
enum class SensitivityFiles { User, Run };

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
  // results. False when the file cannot be written, with the message in
  // `failure` when given.
  bool writeFile(Circuit* circuit, const std::vector<MeritFunctionDef>& merit, const YString& fileName, int first,
                 int count, RandomVarFileContent content, YString* failure = nullptr);
  // The same with the netlist's merit functions.
  bool writeSensitivityFile(Circuit* circuit, const YString& fileName, int first, int count,
                            RandomVarFileContent content, YString* failure = nullptr) {
    return writeFile(circuit, meritFunctions_, fileName, first, count, content, failure);
  }
  // Reads a sensitivity data file (and the files it lists): its merit
  // functions join `fileMeritFunctions`; when its steps name the circuit's
  // random variables they replace the table's steps. False, with the
  // message on the circuit's error list, otherwise.
  bool loadSensitivityFile(Circuit* circuit, const YString& fileName, SensitivityFiles whose);
  // Whether `read` names the same variables as the table, without regard to
  // case, order or case numbers; reports when it does not.
  bool matchesFileSteps(Circuit* circuit, const std::vector<RandomVarStep>& read, const YString& fileName);

  // Merit functions: those of the netlist, evaluated at the end of a run,
  // and those read from sensitivity data files, which worst-case runs follow.
  void addMeritFunction(const YString& name, const YString& expression);
  void addFileMeritFunction(const MeritFunctionDef& definition);
  const std::vector<MeritFunctionDef>& meritFunctions() const { return meritFunctions_; }
  const std::vector<MeritFunctionDef>& fileMeritFunctions() const { return fileMeritFunctions_; }
  std::vector<MeritFunctionDef>& meritFunctions() { return meritFunctions_; }
  std::vector<MeritFunctionDef>& fileMeritFunctions() { return fileMeritFunctions_; }
  // The merit functions whose name is `name`, without regard to case.
  std::int32_t countMeritFunctions(const YString& name) const;
  std::int32_t countFileMeritFunctions(const YString& name) const;
  // Evaluates the netlist's merit functions of `sensitivityId` over the
  // steps of result group `group`, through the run's data link, and keeps
  // their values with the steps' case numbers; failures go to `messages`.
  // `expectedCount` is the run's number of steps; `worstCase` words the
  // messages for a worst-case run and skips the checks of sensitivity runs;
  // `direct` when the steps are the points of the analysis' own sweep rather
  // than an outer sweep job. False when an evaluation failed, or `group` is
  // empty.
  bool evaluateMeritFunctions(const YString& group, const YString& sensitivityId, RunContext* context,
                              int expectedCount, YRef<MessageHandler> messages, bool worstCase, bool direct);
  // The index in the file merit functions of the n-th (from 0) of
  // `sensitivityId`; their count when there are not that many.
  std::int32_t findFileMeritFunction(int n, const YString& sensitivityId) const;
  // Gives every step the direction that worst-case step `step` drives it in:
  // step n raises (n even) or lowers (n odd) file merit function n / 2 of
  // `sensitivityId`.
  void setWorstCaseStep(int step, const YString& sensitivityId);
  // Sets the direction of the step with that case number, if there is one.
  void setStepDirection(int caseNumber, double direction);

private:
  std::vector<RandomVarStep> steps_;
  std::vector<MeritFunctionDef> meritFunctions_;
  std::vector<MeritFunctionDef> fileMeritFunctions_;
};

RandomVarTable* CKTgetRandomVarTable(Circuit* circuit);
// The name of step `index`; "Dummy:allRevised" out of range.
YString CKTrandomVarName(Circuit* circuit, int index);
// Adds a merit function of the netlist to the circuit's table.
void CKTaddMeritFunction(Circuit* circuit, const YString& name, const YString& expression);
// The division of worst-case step `step`: "case", step + 1, and the label
// "Maximise: [expression]" (even steps) or "Minimise: [expression]" of its
// merit function; no label when `sensitivityId` has no such function.
DivisionData CKTworstCaseDivision(Circuit* circuit, int step, const YString& sensitivityId);
