// Merit functions on the random-variable table: their definitions, their
// evaluation over a statistical run's stored results, and the directions
// that worst-case runs take from the merit values of a sensitivity run.
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/job/RunContext.h"
#include "statistics/RandomVarTable.h"
#include "statistics/StoredResultEvaluation.h"

namespace {

// In these messages the merit function is identified by its expression, since its name is the
// sensitivity identifier, which several functions may share.
constexpr const char* kEvaluationFailed = "%s analysis: Merit function '%s': evaluation failed";
constexpr const char* kEvaluationFailedBecause = "%s analysis: Merit function '%s': evaluation failed: %s";
constexpr const char* kNoCaseNumbers = "%s analysis: Merit function '%s': cannot determine case numbers from data";
constexpr const char* kInconsistentData = "%s analysis: Merit function '%s': inconsistent data";
constexpr const char* kMissingData =
    "Sensitivity analysis: Merit function '%s': missing data. This might be because one or more steps failed. A "
    "sensitivity data file has still been created and a worst case-analysis may still be run. However becausesome "
    "steps may have failed, the worst case run may not be complete";
constexpr const char* kUnknownCase = "Sensitivity analysis: Merit function '%s': inconsistent data: case number %d "
                                     "found in data but no matching case number found in simulation";

// Names match without regard to case, and entries with the same name count separately, since one
// identifier may own several merit functions.
std::int32_t countNamed(const std::vector<MeritFunctionDef>& list, const YString& name) {
  std::int32_t count = 0;
  for (const MeritFunctionDef& entry : list)
    if (entry.name.equalsNoCase(name.view()))
      ++count;
  return count;
}

// A case number read back as a real, truncated toward zero; one that no
// integer holds is 0, which no step has.
std::int32_t caseNumberOf(double value) {
  // The test is negated so that NaN, for which every comparison is false, also gives 0. 3.9
  // becomes 3 and -3.9 becomes -3, while 2147483647 itself is already refused.
  if (!(std::fabs(value) < static_cast<double>(std::numeric_limits<std::int32_t>::max())))
    return 0;
  return static_cast<std::int32_t>(std::trunc(value));
}

} // namespace

// The results stay null until evaluateMeritFunctions runs.
void RandomVarTable::addMeritFunction(const YString& name, const YString& expression) {
  meritFunctions_.push_back(MeritFunctionDef{name, expression, YRef<YVector<MeritResult>>()});
}

// These definitions are kept apart from those evaluated here; setWorstCaseStep and
// CKTworstCaseDivision read this list.
void RandomVarTable::addFileMeritFunction(const MeritFunctionDef& definition) {
  fileMeritFunctions_.push_back(definition);
}

std::int32_t RandomVarTable::countMeritFunctions(const YString& name) const {
  return countNamed(meritFunctions_, name);
}

std::int32_t RandomVarTable::countFileMeritFunctions(const YString& name) const {
  return countNamed(fileMeritFunctions_, name);
}

// Evaluates each merit function whose name matches sensitivityId and stores a value and case
// number per step. Returns false for an empty group or after any failure that clears the flag
// below; a null message handler means the default one.
bool RandomVarTable::evaluateMeritFunctions(const YString& group, const YString& sensitivityId, RunContext* context,
                                            int expectedCount, YRef<MessageHandler> messages, bool worstCase,
                                            bool direct) {
  if (group.isEmpty())
    return false;
  MessageHandler& report = messages ? *messages : *sp_GetDefaultMessageHandler();
  const char* kind = worstCase ? "Worst-case" : "Sensitivity";
  const YString linkName = context ? context->sourceName : YString();
  // One flag for the call: after a failure, later functions are still
  // evaluated and reported, but their results are not kept.
  bool ok = true;
  for (MeritFunctionDef& entry : meritFunctions_) {
    // Done before the name is tested, so functions of other identifiers also lose their old
    // results, and no entry has null results after this loop.
    entry.results = YRef<YVector<MeritResult>>::make();
    if (!entry.name.equalsNoCase(sensitivityId.view()))
      continue;
    // The steps are the points of the analysis' own sweep, whose swept
    // quantity is the case number; or the divisions of an outer sweep job.
    const YString valuesText =
        direct ? entry.expression : YString("coll(" + entry.expression.str() + ")");
    // Gives the case number of each value, in the same order. In a group named g1, an outer sweep
    // uses getgroupstepvals('g1') together with coll(expression), so both lists have one entry per
    // step.
    const YString casesText = direct ? YString(worstCase ? ":wc" : ":case")
                                     : YString("getgroupstepvals('" + group.str() + "')");
    std::vector<double> values, cases;
    YString why, casesMessage;
    // In the run's group, whichever group is current.
    evaluateStoredResults(valuesText, group, 0, values, linkName, why);
    evaluateStoredResults(casesText, group, 0, cases, linkName, casesMessage);
    // An empty value list is what marks a failed evaluation; the reason is added only if there is
    // one.
    if (values.empty()) {
      if (why.isEmpty())
        report.error(kEvaluationFailed, kind, entry.expression);
      else
        report.error(kEvaluationFailedBecause, kind, entry.expression, why);
      ok = false;
    } else if (cases.empty()) {
      report.error(kNoCaseNumbers, kind, entry.expression);
      ok = false;
    } else if (values.size() != cases.size()) {
      report.error(kInconsistentData, kind, entry.expression);
      ok = false;
    } else if (!worstCase && values.size() != static_cast<std::size_t>(expectedCount)) {
      // Too few or too many values are reported but do not clear the flag, so a sensitivity run
      // that yields 8 of 10 steps still keeps its 8 results.
      report.error(kMissingData, entry.expression);
    }
    if (!ok)
      continue;
    YVector<MeritResult>& results = *entry.results;
    // Sized before the loop, so if an unknown case stops it, the remaining positions hold zero
    // results and the call returns false.
    results.resize(values.size());
    for (std::size_t j = 0; j < values.size(); ++j) {
      const std::int32_t caseNumber = caseNumberOf(cases[j]);
      // Only a sensitivity run must match the table's steps. A case number that could not be
      // converted arrives here as 0 and is reported as unknown.
      if (!worstCase && caseToStep(caseNumber) == -1) {
        report.error(kUnknownCase, entry.expression, caseNumber);
        ok = false;
        break;
      }
      results[j] = MeritResult{values[j], caseNumber};
    }
  }
  return ok;
}

// Returns the index of the match number n, counting from 0, or the list size if there is none or n
// is negative. With names A, B, A and identifier A, n = 1 passes over index 0, skips B and returns
// 2.
std::int32_t RandomVarTable::findFileMeritFunction(int n, const YString& sensitivityId) const {
  const auto size = static_cast<std::int32_t>(fileMeritFunctions_.size());
  int seen = 0;
  for (std::int32_t k = 0; k < size && n >= 0; ++k)
    if (fileMeritFunctions_[static_cast<std::size_t>(k)].name.equalsNoCase(sensitivityId.view()) && seen++ == n)
      return k;
  return size;
}

// Steps go in pairs, one pair per merit function: even steps raise the function and odd steps
// lower it. Step 5 thus lowers the third matching function. Without such a function or its
// results, the directions stay as they were.
void RandomVarTable::setWorstCaseStep(int step, const YString& sensitivityId) {
  const std::int32_t m = findFileMeritFunction(step / 2, sensitivityId);
  if (m < 0 || m >= static_cast<std::int32_t>(fileMeritFunctions_.size()))
    return;
  const YRef<YVector<MeritResult>>& results = fileMeritFunctions_[static_cast<std::size_t>(m)].results;
  if (!results)
    return;
  // Positions with no result read as the zero result.
  const auto resultAt = [&results](int position) {
    return position >= 0 && static_cast<std::size_t>(position) < results->size()
               ? (*results)[static_cast<std::size_t>(position)]
               : MeritResult{};
  };
  // The result at the step of case 1 is the baseline that the others are compared with.
  const double nominal = resultAt(caseToStep(1)).value;
  const bool raise = step % 2 == 0;
  for (int i = 0; i < stepCount(); ++i) {
    const MeritResult result = resultAt(i);
    const double difference = result.value - nominal;
    // With a nominal of 10, a result of 12 gives +1 when raising and -1 when lowering; a result of
    // 8 gives the reverse. No change counts as an increase, so it gives +1 when raising, and a NaN
    // difference gives -1 either way.
    double direction = -1.0;
    if (!std::isnan(difference))
      direction = (raise ? difference >= 0.0 : difference < 0.0) ? 1.0 : -1.0;
    // The direction goes to the step of the result's own case number, not to position i. A
    // position with no result has case 0, which matches no step and is ignored.
    setStepDirection(result.caseNumber, direction);
  }
}

void RandomVarTable::setStepDirection(int caseNumber, double direction) {
  const int index = caseToStep(caseNumber);
  if (index < 0)
    return;
  RandomVarStep& target = steps_[static_cast<std::size_t>(index)];
  target.worstCaseValue = direction;
  // The flag separates a direction that was set from the initial value.
  target.worstCaseSet = true;
}

void CKTaddMeritFunction(Circuit* circuit, const YString& name, const YString& expression) {
  CKTgetRandomVarTable(circuit)->addMeritFunction(name, expression);
}

// Describes a worst-case step with the same pairing as setWorstCaseStep, and the two must stay
// alike or labels would name the wrong run. Step 3 belongs to the second matching function and
// gives case 4, labelled "Minimise:" with its expression in brackets. With no matching function
// the label is empty.
DivisionData CKTworstCaseDivision(Circuit* circuit, int step, const YString& sensitivityId) {
  const RandomVarTable* table = CKTgetRandomVarTable(circuit);
  const std::int32_t m = table->findFileMeritFunction(step / 2, sensitivityId);
  YString label;
  if (m >= 0 && m < static_cast<std::int32_t>(table->fileMeritFunctions().size())) {
    label = YString(step % 2 == 0 ? "Maximise:" : "Minimise:");
    label += " [";
    label += table->fileMeritFunctions()[static_cast<std::size_t>(m)].expression.view();
    label += "]";
  }
  return DivisionData("case", step + 1, 1, label);
}
