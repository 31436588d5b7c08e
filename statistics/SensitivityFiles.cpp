// Writing index files and reading sensitivity data files back into the
// random-variable table, with the test that the file fits the circuit.
#include "statistics/SensitivityFiles.h"

#include <fstream>
#include <set>
#include <string>
#include <unordered_set>

#include "kernel/CktErrorList.h"
#include "platform/support/PathNames.h"
#include "platform/support/RunFiles.h"
#include "platform/support/UserInputFile.h"
#include "platform/support/XmlDocument.h"
#include "statistics/XmlFailureCause.h"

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

// The canonical paths of the files read so far by one read, and the
// messages refusing the files it would not read.
struct ReadFiles {
  SensitivityFiles whose = SensitivityFiles::User;
  std::set<std::string> paths;
  std::vector<YString> refusals;
};

SensitivityReadResult readFile(const YString& fileName, std::vector<MeritFunctionDef>& merit,
                               std::vector<RandomVarStep>& steps, ReadFiles& read);

void readMeritFunction(const YDomElement& element, std::vector<MeritFunctionDef>& merit) {
  const std::vector<YRef<YDomElement>> children = element.children();
  MeritFunctionDef entry{element.attribute("name"), element.attribute("value"),
                         YRef<YVector<MeritResult>>::make(children.size())};
  // Children of another tag only lengthen the results, whose places stay {0, 0}.
  std::size_t next = 0;
  for (const YRef<YDomElement>& child : children)
    if (child->tag().equalsNoCase("sensval"))
      (*entry.results)[next++] = MeritResult{sp_ReadElemRealValue(*child, "value"), sp_ReadElemIntValue(*child, "case")};
  merit.push_back(std::move(entry));
}

void readSteps(const YDomElement& element, std::vector<RandomVarStep>& steps) {
  for (const YRef<YDomElement>& child : element.children()) {
    RandomVarStep step;
    step.name = child->attribute("name");
    step.caseNumber = sp_ReadElemIntValue(*child, "case");
    steps.push_back(std::move(step));
  }
}

SensitivityReadResult readDocument(YDomDocument& document, std::vector<MeritFunctionDef>& merit,
                                   std::vector<RandomVarStep>& steps, ReadFiles& read) {
  YRef<YDomElement> root = document.root();
  if (!root || !sp_TestMswVersion(*root))
    return SensitivityReadResult::WrongVersion;
  for (const YRef<YDomElement>& child : root->children()) {
    const YString tag = child->tag();
    if (tag.equalsNoCase("append")) {
      for (const YRef<YDomElement>& file : child->children())
        if (file->tag().equalsNoCase("file"))
          readFile(file->attribute("path"), merit, steps, read);
    } else if (tag.equalsNoCase("meritfunction")) {
      readMeritFunction(*child, merit);
    } else if (tag.equalsNoCase("steps")) {
      readSteps(*child, steps);
    }
  }
  return SensitivityReadResult::Read;
}

SensitivityReadResult readFile(const YString& fileName, std::vector<MeritFunctionDef>& merit,
                               std::vector<RandomVarStep>& steps, ReadFiles& read) {
  // Only plain files: a listed device, pipe or /proc file would be read
  // without end.
  if (YString refusal = sp_UserInputRefusal(fileName, "sensitivity file"); !refusal.isEmpty()) {
    read.refusals.push_back(std::move(refusal));
    return SensitivityReadResult::NotLoaded;
  }
  if (!read.paths.insert(sp_GetFullPath(fileName).str()).second)
    return SensitivityReadResult::Read;
  if (YString refusal = read.whose == SensitivityFiles::User ? sp_RecordRunInput(fileName, "sensitivity file")
                                                              : YString();
      !refusal.isEmpty()) {
    read.refusals.push_back(YString("Cannot open sensitivity file '" + fileName.str() + "': " + refusal.str()));
    return SensitivityReadResult::NotLoaded;
  }
  YRef<YDomDocument> document = sp_CreateXMLDocument();
  if (!document)
    return SensitivityReadResult::NotLoaded;
  if (!document->load(fileName))
    return std::ifstream(fileName.str()).is_open() ? SensitivityReadResult::NotWellFormed
                                                   : SensitivityReadResult::NotLoaded;
  return readDocument(*document, merit, steps, read);
}

} // namespace

SensitivityReadResult readSensitivityFile(const YString& fileName, std::vector<MeritFunctionDef>& merit,
                                          std::vector<RandomVarStep>& steps, std::vector<YString>* refusals,
                                          SensitivityFiles whose) {
  ReadFiles read;
  read.whose = whose;
  const SensitivityReadResult result = readFile(fileName, merit, steps, read);
  if (refusals)
    *refusals = std::move(read.refusals);
  return result;
}

SensitivityReadResult readSensitivityText(const char* text, std::size_t length, std::vector<MeritFunctionDef>& merit,
                                          std::vector<RandomVarStep>& steps, std::vector<YString>* refusals) {
  YRef<YDomDocument> document = sp_CreateXMLDocument();
  if (!document || !document->parse(text, length))
    return SensitivityReadResult::NotLoaded;
  ReadFiles read;
  const SensitivityReadResult result = readDocument(*document, merit, steps, read);
  if (refusals)
    *refusals = std::move(read.refusals);
  return result;
}

bool RandomVarTable::loadSensitivityFile(Circuit* circuit, const YString& fileName, SensitivityFiles whose) {
  std::vector<RandomVarStep> read;
  std::vector<YString> refusals;
  const SensitivityReadResult result = readSensitivityFile(fileName, fileMeritFunctions_, read, &refusals, whose);
  for (const YString& refusal : refusals)
    CKTwriteError(circuit, "%s", refusal);
  if (!refusals.empty())
    return false;
  switch (result) {
  case SensitivityReadResult::NotLoaded:
    reportXmlFailureCause(circuit);
    CKTwriteError(circuit, "Cannot open sensitivity file '%s'", fileName);
    return false;
  case SensitivityReadResult::NotWellFormed:
    reportXmlFailureCause(circuit);
    CKTwriteError(circuit, "Cannot open sensitivity file '%s': it is not well-formed XML", fileName);
    return false;
  case SensitivityReadResult::WrongVersion:
    CKTwriteError(circuit, "Sensitivity file '%s': file version not recognised, file", fileName);
    return false;
  case SensitivityReadResult::Read:
    break;
  }
  if (!matchesFileSteps(circuit, read, fileName))
    return false;
  steps_ = std::move(read);
  return true;
}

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
    CKTwriteError(circuit, "Sensitivity file '%s': file contents do not match circuit. Cannot run worst case analysis",
                  fileName);
  return matches;
}
