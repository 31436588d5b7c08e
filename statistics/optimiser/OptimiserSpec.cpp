// Scanning of the optimiser's control lines, and the fit contribution of a
// goal from its measured value.
#include "statistics/optimiser/OptimiserSpec.h"

#include <cctype>
#include <cmath>
#include <string>

#include "analysis/job/RunContext.h"
#include "statistics/StoredResultEvaluation.h"
#include "platform/support/EngNumber.h"
#include "platform/support/Tokenizer.h"

namespace {

// Reads control lines as key and value words into parameters and goals, and turns results into a
// fit that the search makes as small as it can. List items belong to parameters by position,
// across all lines scanned. For a goal, scan stores the bounds, evaluate measures the quantity and
// rejects what cannot be graded, and contributionOf grades it; evaluateFitScript takes a script's
// first value instead.
constexpr const char* kDelimiters = " =(),\t";

// The words of a line; a group between the quote characters is one word
// (or part of one), without the quote characters.
std::vector<YString> wordsOf(const YString& text, char open, char close) {
  const char pairs[] = {open, close, 0};
  std::vector<YString> words;
  for (const ScannedToken& token : sp_ScanLine(text.c_str(), ScanSpec{kDelimiters, "", pairs})) {
    std::string word;
    bool inGroup = false;
    for (char c : token.text.str()) {
      // Goals use the same character for both ends, so inGroup decides: the first quote opens the
      // group and the next one closes it.
      if (!inGroup && c == open)
        inGroup = true;
      else if (inGroup && c == close)
        inGroup = false;
      else
        word += c;
    }
    words.push_back(YString(word));
  }
  return words;
}

bool isKey(const YString& word, const char* key) { return word.equalsNoCase(key); }

// The text with each list in parentheses after a list key turned into a list
// in brackets, so that both forms read alike.
YString bracketedLists(const YString& text) {
  std::string t = text.str();
  // Parentheses are delimiters to wordsOf and would split a list into loose words. For "optparams
  // = (R1, C1)" the scan walks back from "(" over the blanks and "=" to the key, giving "optparams
  // = [R1, C1]".
  for (std::size_t open = t.find('('); open != std::string::npos; open = t.find('(', open + 1)) {
    std::size_t end = open;
    while (end > 0 && (t[end - 1] == ' ' || t[end - 1] == '\t' || t[end - 1] == '='))
      --end;
    std::size_t start = end;
    while (start > 0 && std::isalpha(static_cast<unsigned char>(t[start - 1])))
      --start;
    const YString key(t.substr(start, end - start));
    const std::size_t close = t.find(')', open);
    // Parentheses after other words stay as they are. A list ends at the first ")", so it cannot
    // hold nested ones.
    if (close == std::string::npos || !(isKey(key, "optparams") || isKey(key, "optinitvals") ||
                                        isKey(key, "optminvals") || isKey(key, "optmaxvals")))
      continue;
    t[open] = '[';
    t[close] = ']';
  }
  return YString(t);
}

double numberOf(const YString& word) { return sp_ConvertEngToReal(word.c_str()); }

std::vector<YString> listItems(const YString& list) {
  std::vector<YString> items;
  for (const ScannedToken& token : sp_ScanLine(list.c_str(), ScanSpec{", \t", "", nullptr}))
    items.push_back(token.text);
  return items;
}

} // namespace

void OptimiserSpec::scanOptimiserLine(const YString& text) {
  const std::vector<YString> words = wordsOf(bracketedLists(text), '[', ']');
  // A key word counts only when a word follows it.
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    const YString& key = words[k];
    if (isKey(key, "optscript")) {
      script = words[++k];
      continue;
    }
    const bool names = isKey(key, "optparams");
    const bool starts = isKey(key, "optinitvals");
    const bool lower = isKey(key, "optminvals");
    const bool upper = isKey(key, "optmaxvals");
    if (!names && !starts && !lower && !upper)
      continue;
    const std::vector<YString> items = listItems(words[++k]);
    // The table grows to the longest list and does not shrink. A new entry has the default limits,
    // start 0 and no name, which problem() reports if no optparams item fills it.
    if (parameters.size() < items.size())
      parameters.resize(items.size());
    for (std::size_t j = 0; j < items.size(); ++j) {
      OptimiserParam& parameter = parameters[j];
      if (names)
        parameter.name = items[j];
      else if (starts)
        parameter.start = numberOf(items[j]);
      else if (lower)
        parameter.lowerLimit = numberOf(items[j]);
      else
        parameter.upperLimit = numberOf(items[j]);
    }
  }
  // Rebuilt from the whole table after each line, because a later line may add parameters or
  // change their starts. Code that changes parameters directly leaves both arrays out of step.
  startValues.assign(parameters.size(), 0.0);
  secondValues.assign(parameters.size(), 0.0);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    startValues[i] = parameters[i].start;
    // The second value must differ from the start, or the search has no extent along this
    // parameter: 5 gives 6 and -10 gives -12, but 0 x 1.2 would stay 0.
    secondValues[i] = parameters[i].start == 0.0 ? 0.01 : parameters[i].start * 1.2;
  }
}

void OptimiserSpec::addGoal(const YString& text) {
  OptimiserGoal goal;
  goal.scan(text);
  goals.push_back(goal);
}

YString OptimiserSpec::parameterName(int index) const { return parameter(index).name; }

OptimiserParam OptimiserSpec::parameter(int index) const {
  return index >= 0 && index < parameterCount() ? parameters[static_cast<std::size_t>(index)] : OptimiserParam();
}

OptimiserGoal OptimiserSpec::goal(int index) const {
  return index >= 0 && index < static_cast<int>(goals.size()) ? goals[static_cast<std::size_t>(index)]
                                                               : OptimiserGoal();
}

YString OptimiserSpec::problem() const {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const OptimiserParam& parameter = parameters[i];
    if (parameter.name.isEmpty())
      return YString("Optimiser parameter " + std::to_string(i + 1) + " has no name in optparams");
    if (!std::isfinite(parameter.start))
      return YString("Optimiser parameter '" + parameter.name.str() + "': start value is not a finite number");
    if (YString limits = optimiserLimitsProblem(parameter.name, parameter.lowerLimit, parameter.upperLimit);
        !limits.isEmpty())
      return limits;
  }
  return YString();
}

YString optimiserLimitsProblem(const YString& name, double lower, double upper) {
  // Equal limits pass and pin the parameter to one value.
  if (!(lower > upper))
    return YString();
  return YString("Optimiser parameter '" + name.str() + "': lower limit " + YString(lower).str() +
                 " lies above upper limit " + YString(upper).str());
}

void OptimiserGoal::scan(const YString& text) {
  // Quotes keep a measure with blanks, commas or parentheses together as one word.
  const std::vector<YString> words = wordsOf(text, '"', '"');
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    const YString& key = words[k];
    if (isKey(key, "op")) {
      useOperatingPoint = true;
      continue;
    }
    const YString& next = words[k + 1];
    if (isKey(key, "measure"))
      measure = next;
    else if (isKey(key, "max")) {
      max = numberOf(next);
      // A flag of its own, because 0 is a valid bound.
      hasMax = true;
    } else if (isKey(key, "min")) {
      min = numberOf(next);
      hasMin = true;
    } else if (isKey(key, "type"))
      type = isKey(next, "goal") ? 0 : 1;
    else if (isKey(key, "weight"))
      weight = numberOf(next);
    else if (isKey(key, "analysis"))
      analysis = next;
    else
      continue;
    // Steps over the value, so that a measure or label spelled like a key is not read as one.
    ++k;
  }
}

double OptimiserGoal::contributionOf(double v) const {
  // Bounds are inclusive, and the size of a miss does not matter: with max 3 and weight 2, a value
  // of 3 gives 0 and 3.1 gives 2.
  if (type != 0) {
    const bool passes = (!hasMin || v >= min) && (!hasMax || v <= max);
    return passes ? 0.0 : weight;
  }
  // The scale is the bound's size: with its sign, a negative bound would
  // penalise the good side and reward the bad one.
  const auto scaleOf = [](double bound) { return bound == 0.0 ? 1.0 : std::fabs(bound); };
  if (hasMin && hasMax) {
    // The cost is zero at the midpoint, so values at the bounds still cost something: min 4, max 6
    // and weight 1 give target 5, and v = 6 costs 1 / 5 / 5 = 0.04.
    const double target = (max + min) * 0.5;
    const double s = scaleOf(target);
    return (v - target) * (v - target) * weight / s / s;
  }
  if (hasMax) {
    const double s = scaleOf(max);
    // Above the bound the cost is quadratic; below it a linear gain goes on, so a fit can be
    // negative. With max 10 and weight 1, 12 gives 0.04 and 5 gives -0.5; both branches meet at 0.
    return v > max ? (v - max) * (v - max) * weight / s / s : (v - max) * weight / s;
  }
  const double s = scaleOf(min);
  // The mirror image for a lower bound: with min 10 and weight 1, 8 gives 0.04 and 12 gives -0.2.
  return v < min ? (v - min) * (v - min) * weight / s / s : -(v - min) * weight / s;
}

bool OptimiserGoal::evaluate(RunContext& context, int mode, double& contribution, double& value, YString* why) const {
  YString group;
  if (const StringTriple* groups = context.analysisGroups(analysis))
    group = useOperatingPoint ? groups->second : groups->first;
  std::vector<double> values;
  YString message;
  evaluateStoredResults(measure, group, mode, values, context.sourceName, message);
  if (values.empty()) {
    if (why)
      *why = YString("Goal '" + measure.str() + "' gives no value" +
                     (message.isEmpty() ? std::string() : ": " + message.str()));
    return false;
  }
  value = values.front();
  // One NaN or infinity would spoil the sum that the callers build over all goals.
  if (!std::isfinite(value)) {
    if (why)
      *why = YString("Goal '" + measure.str() + "' gives no value: it measures " +
                     (std::isnan(value) ? "not a number" : "an infinite value"));
    return false;
  }
  // Without this test contributionOf would grade a goal against the default min of 0, or let a
  // limit pass for any value.
  if (!hasMin && !hasMax) {
    contribution = 0.0;
    if (why)
      *why = YString("Goal '" + measure.str() + "' has neither min nor max");
    return false;
  }
  contribution = contributionOf(value);
  return true;
}

bool evaluateFitScript(const YString& script, const YString& linkName, double& fit, YString& message) {
  std::vector<double> values;
  evaluateStoredResults(YString("Execute('" + script.str() + "')"), YString(), 0, values, linkName, message);
  if (values.empty())
    return false;
  // The script's value is handed on as it is, without the finite check that a goal's value gets.
  fit = values.front();
  return true;
}
