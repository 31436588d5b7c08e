// Reading a sensitivity data file and the files its "append" elements list,
// one document at a time, in document order.
#include "statistics/SensitivityFiles.h"

#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>

#include "platform/support/PathNames.h"
#include "platform/support/RunFiles.h"
#include "platform/support/UserInputFile.h"
#include "platform/support/XmlDocument.h"

namespace {

// The canonical paths of the files read so far by one read, and the
// messages refusing the files it would not read or could not read.
struct ReadFiles {
  SensitivityFiles whose = SensitivityFiles::User;
  std::set<std::string> paths;
  std::vector<YString> failures;
};

// A document's contents cut where its "append" elements list files: the
// merit functions and steps before the first listed file, that file, what
// follows it, and so on. A listed file is read in its place.
struct Part {
  bool listed = false;
  YString listedFile;
  std::vector<MeritFunctionDef> merit;
  std::vector<RandomVarStep> steps;
};

// Steps the caller does not know end the read.
struct UnknownStep {};

void readMeritFunction(const YDomElement& element, std::vector<MeritFunctionDef>& merit) {
  std::size_t count = 0;
  element.forEachChild([&](const YDomElement&) { ++count; });
  MeritFunctionDef entry{element.attribute("name"), element.attribute("value"),
                         YRef<YVector<MeritResult>>::make(count)};
  // Children of another tag only lengthen the results, whose places stay {0, 0}.
  std::size_t next = 0;
  element.forEachChild([&](const YDomElement& child) {
    if (child.tag().equalsNoCase("sensval"))
      (*entry.results)[next++] = MeritResult{sp_ReadElemRealValue(child, "value"), sp_ReadElemIntValue(child, "case")};
  });
  merit.push_back(std::move(entry));
}

void readSteps(const YDomElement& element, std::vector<RandomVarStep>& steps, const SensitivityStepTest& known) {
  element.forEachChild([&](const YDomElement& child) {
    RandomVarStep step;
    step.name = child.attribute("name");
    if (known && !known(step.name.view()))
      throw UnknownStep();
    step.caseNumber = sp_ReadElemIntValue(child, "case");
    steps.push_back(std::move(step));
  });
}

// The parts of a document, first to last.
std::vector<Part> documentParts(const YDomElement& root, const SensitivityStepTest& known) {
  std::vector<Part> parts(1);
  root.forEachChild([&](const YDomElement& child) {
    const YString tag = child.tag();
    if (tag.equalsNoCase("append")) {
      child.forEachChild([&](const YDomElement& file) {
        if (file.tag().equalsNoCase("file")) {
          parts.push_back(Part{true, file.attribute("path"), {}, {}});
          parts.emplace_back();
        }
      });
    } else if (tag.equalsNoCase("meritfunction")) {
      readMeritFunction(child, parts.back().merit);
    } else if (tag.equalsNoCase("steps")) {
      readSteps(child, parts.back().steps, known);
    }
  });
  return parts;
}

// Puts the parts of a read document on `pending`, the first on top; the
// document is let go before the files it lists are read.
SensitivityReadResult takeDocument(YRef<YDomDocument> document, std::vector<Part>& pending,
                                   const SensitivityStepTest& known) {
  YRef<YDomElement> root = document->root();
  if (!root || !sp_TestMswVersion(*root))
    return SensitivityReadResult::WrongVersion;
  std::vector<Part> parts = documentParts(*root, known);
  root = YRef<YDomElement>();
  document = YRef<YDomDocument>();
  pending.insert(pending.end(), std::make_move_iterator(parts.rbegin()), std::make_move_iterator(parts.rend()));
  return SensitivityReadResult::Read;
}

SensitivityReadResult loadDocument(const YString& fileName, std::vector<Part>& pending, ReadFiles& read,
                                   const SensitivityStepTest& known) try {
  // Only plain files: a listed device, pipe or /proc file would be read
  // without end.
  if (YString refusal = sp_UserInputRefusal(fileName, "sensitivity file"); !refusal.isEmpty()) {
    read.failures.push_back(std::move(refusal));
    return SensitivityReadResult::NotLoaded;
  }
  if (!read.paths.insert(sp_GetFullPath(fileName).str()).second)
    return SensitivityReadResult::Read;
  if (YString refusal = read.whose == SensitivityFiles::User ? sp_RecordRunInput(fileName, "sensitivity file")
                                                              : YString();
      !refusal.isEmpty()) {
    read.failures.push_back(YString("Cannot open sensitivity file '" + fileName.str() + "': " + refusal.str()));
    return SensitivityReadResult::NotLoaded;
  }
  YRef<YDomDocument> document = sp_CreateXMLDocument();
  if (!document)
    return SensitivityReadResult::NotLoaded;
  if (!document->load(fileName)) {
    if (document->outOfMemory())
      return SensitivityReadResult::OutOfMemory;
    return std::ifstream(fileName.str()).is_open() ? SensitivityReadResult::NotWellFormed
                                                   : SensitivityReadResult::NotLoaded;
  }
  return takeDocument(std::move(document), pending, known);
} catch (const std::bad_alloc&) {
  return SensitivityReadResult::OutOfMemory;
}

// Takes the pending parts in order into the two lists, reading each listed
// file in its place. A listed file of another version adds nothing; one
// that cannot be read is reported in `read`.
void takeParts(std::vector<Part>& pending, std::vector<MeritFunctionDef>& merit, std::vector<RandomVarStep>& steps,
               ReadFiles& read, const SensitivityStepTest& known) {
  while (!pending.empty()) {
    Part part = std::move(pending.back());
    pending.pop_back();
    if (part.listed) {
      const SensitivityReadResult result = loadDocument(part.listedFile, pending, read, known);
      for (YString& message : sensitivityReadFailure(result, part.listedFile))
        read.failures.push_back(std::move(message));
      continue;
    }
    std::move(part.merit.begin(), part.merit.end(), std::back_inserter(merit));
    std::move(part.steps.begin(), part.steps.end(), std::back_inserter(steps));
  }
}

// Reads from the document that `load` gives, and the files it lists; out of
// memory anywhere in the read is a result of its own.
template <typename Load>
SensitivityReadResult readChain(Load load, std::vector<MeritFunctionDef>& merit, std::vector<RandomVarStep>& steps,
                                std::vector<YString>* failures, const SensitivityStepTest& known,
                                SensitivityFiles whose = SensitivityFiles::User) {
  ReadFiles read;
  read.whose = whose;
  SensitivityReadResult result;
  try {
    std::vector<Part> pending;
    result = load(pending, read);
    if (result == SensitivityReadResult::Read)
      takeParts(pending, merit, steps, read, known);
  } catch (const UnknownStep&) {
    result = SensitivityReadResult::UnknownStep;
  } catch (const std::bad_alloc&) {
    result = SensitivityReadResult::OutOfMemory;
  }
  if (failures)
    *failures = std::move(read.failures);
  return result;
}

} // namespace

std::vector<YString> sensitivityReadFailure(SensitivityReadResult result, const YString& fileName) {
  const std::string name = "'" + fileName.str() + "'";
  switch (result) {
  case SensitivityReadResult::NotWellFormed: {
    std::vector<YString> messages;
    if (const YString cause = sp_LastXmlError(); !cause.isEmpty())
      messages.push_back(cause);
    messages.push_back(YString("Cannot open sensitivity file " + name + ": it is not well-formed XML"));
    return messages;
  }
  case SensitivityReadResult::OutOfMemory:
    return {YString("Sensitivity file " + name + ": out of memory while reading it")};
  default:
    return {};
  }
}

SensitivityReadResult readSensitivityFile(const YString& fileName, std::vector<MeritFunctionDef>& merit,
                                          std::vector<RandomVarStep>& steps, std::vector<YString>* failures,
                                          const SensitivityStepTest& known, SensitivityFiles whose) {
  return readChain([&](std::vector<Part>& pending,
                       ReadFiles& read) { return loadDocument(fileName, pending, read, known); },
                   merit, steps, failures, known, whose);
}

SensitivityReadResult readSensitivityText(const char* text, std::size_t length, std::vector<MeritFunctionDef>& merit,
                                          std::vector<RandomVarStep>& steps, std::vector<YString>* failures) {
  return readChain(
      [&](std::vector<Part>& pending, ReadFiles&) {
        YRef<YDomDocument> document = sp_CreateXMLDocument();
        if (!document || !document->parse(text, length))
          return SensitivityReadResult::NotLoaded;
        return takeDocument(std::move(document), pending, {});
      },
      merit, steps, failures, {});
}

