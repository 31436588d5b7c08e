// Writing index files and loading sensitivity data files into the
// random-variable table, with the test that the file fits the circuit.
#include "statistics/SensitivityFiles.h"

#include <string>
#include <unordered_set>

#include "kernel/CktErrorList.h"
#include "platform/support/XmlDocument.h"
#include "statistics/XmlFailureCause.h"

// Writes the index that lists a run's files, and replaces a random-variable table's steps with
// those of a sensitivity data file. Loading collects the steps in a local list, reports failures
// through the circuit's error list and compares step names with the table before taking the steps
// over. The load reads steps_ to filter names and changes it only as its last act.
bool writeSensitivityIndexFile(const std::vector<YString>& fileNames, const YString& fileName, YString* failure) {
  YRef<YDomDocument> document = sp_CreateXMLDocument();
  if (!document) {
    if (failure)
      *failure = sp_XmlModuleFailure(fileName, "index file");
    return false;
  }
  YRef<YDomElement> root = document->createRoot("msw");
  sp_DecorateMswRoot(*root);
  YRef<YDomElement> append = root->appendChild("append");
  for (const YString& name : fileNames)
    append->appendChild("file")->setAttribute("path", name);
  const YString message = document->save(fileName, "index file");
  if (failure)
    *failure = message;
  return message.isEmpty();
}

namespace {

void reportMismatch(Circuit* circuit, const YString& fileName) {
  CKTwriteError(circuit, "Sensitivity file '%s': file contents do not match circuit. Cannot run worst case analysis",
                fileName);
}

} // namespace

// Merit functions go straight into fileMeritFunctions_ during the read, so an early return can
// leave some added there, while steps_ keeps its old contents.
bool RandomVarTable::loadSensitivityFile(Circuit* circuit, const YString& fileName, SensitivityFiles whose) {
  // A step that names none of the table's variables fails the match test:
  // the read ends there rather than hold a file of millions of such steps.
  std::unordered_set<std::string_view, NoCaseHash, NoCaseEqual> known;
  // The set holds views into the names in steps_, so steps_ must not change before the read ends.
  for (const RandomVarStep& step : steps_)
    known.insert(step.name.view());
  std::vector<RandomVarStep> read;
  std::vector<YString> failures;
  const SensitivityReadResult result = readSensitivityFile(
      fileName, fileMeritFunctions_, read, &failures, [&](std::string_view name) { return known.count(name) != 0; },
      whose);
  for (const YString& failure : failures)
    CKTwriteError(circuit, "%s", failure);
  // A listed file that could not be read fails the load even when the result is Read.
  if (!failures.empty())
    return false;
  switch (result) {
  case SensitivityReadResult::NotLoaded:
    reportXmlFailureCause(circuit);
    CKTwriteError(circuit, "Cannot open sensitivity file '%s'", fileName);
    return false;
  case SensitivityReadResult::NotWellFormed:
  case SensitivityReadResult::OutOfMemory:
    for (const YString& message : sensitivityReadFailure(result, fileName))
      CKTwriteError(circuit, "%s", message);
    return false;
  case SensitivityReadResult::WrongVersion:
    CKTwriteError(circuit, "Sensitivity file '%s': file version not recognised, file", fileName);
    return false;
  case SensitivityReadResult::UnknownStep:
    reportMismatch(circuit, fileName);
    return false;
  case SensitivityReadResult::Read:
    break;
  }
  if (!matchesFileSteps(circuit, read, fileName))
    return false;
  steps_ = std::move(read);
  return true;
}

// Compares the names as sets, so order and repeats do not count: a table with R1 and R2 accepts a
// file with R2, R1, R1 but not one with R1 alone. Case numbers are not compared.
bool RandomVarTable::matchesFileSteps(Circuit* circuit, const std::vector<RandomVarStep>& read,
                                      const YString& fileName) {
  std::unordered_set<std::string_view, NoCaseHash, NoCaseEqual> names;
  for (const RandomVarStep& step : read)
    names.insert(step.name.view());
  bool matches = true;
  for (const RandomVarStep& step : steps_)
    matches = matches && names.count(step.name.view()) != 0;
  for (std::string_view name : names)
    matches = matches && stepByName(name) != nullptr;
  if (!matches)
    reportMismatch(circuit, fileName);
  return matches;
}
