// Compiling the report data of a statistical run from its index file, and
// writing them back as the run's result file.
#include <set>
#include <string>
#include <vector>

#include "platform/support/Base64.h"
#include "platform/support/PathNames.h"
#include "platform/support/UserInputFile.h"
#include "platform/support/XmlDocument.h"
#include "statistics/MeritFunctionElement.h"
#include "statistics/StatisticalReport.h"

namespace {

// A parameter log writes its values in Base64, a sensitivity file as numbers.
double valueOf(const YDomElement& element, const char* name, bool base64) {
  // A Base64 text that does not decode falls through to the plain reading, so the flag is only a
  // first try.
  double value = 0;
  if (base64 && sp_DecodeBase64Double(element.attribute(name).view(), &value))
    return value;
  return sp_ReadElemRealValue(element, name);
}

// Appends one step to the report, so steps keep the order in which files and elements are read.
// Child elements other than "parameter" are skipped.
void readStep(const YDomElement& element, bool base64, StatisticalReport& report) {
  ReportStep step;
  step.name = element.attribute("name");
  step.caseNumber = sp_ReadElemIntValue(element, "case");
  step.seed = element.attribute("seed");
  step.description = element.attribute("description");
  for (const YRef<YDomElement>& child : element.children()) {
    if (!child->tag().equalsNoCase("parameter"))
      continue;
    ReportParameter parameter;
    parameter.name = child->attribute("name");
    parameter.nominal = valueOf(*child, "nom", base64);
    parameter.used = valueOf(*child, "usedvalue", base64);
    // Presence is taken from the attribute's text, since a tolerance of 0 could not be told from a
    // missing one. The writer leaves "tol" out when this is false.
    parameter.hasTolerance = !child->attribute("tol").isEmpty();
    parameter.tolerance = sp_ReadElemRealValue(*child, "tol");
    step.parameters.push_back(std::move(parameter));
  }
  report.steps.push_back(std::move(step));
}

// The first header that gives a field wins. The index file's header is read before the files it
// lists, so its title stands, and a listed file only fills fields that are still empty.
void readHeader(const YDomElement& header, StatisticalReport& report) {
  auto take = [&](YString& field, const char* name) {
    if (field.isEmpty())
      field = header.attribute(name);
  };
  take(report.title, "title");
  take(report.analysis, "analysis");
  take(report.group, "group");
  take(report.date, "date");
}

// Reads the file and those it lists into the report; false, with a message
// naming the file (as `what`) in `problems`, when it cannot be read. A file
// listed by it that cannot be read has its own message.
bool readFile(const YString& fileName, const char* what, StatisticalReport& report, std::set<std::string>& read,
              std::vector<YString>& problems) {
  if (YString refusal = sp_UserInputRefusal(fileName, what); !refusal.isEmpty()) {
    problems.push_back(std::move(refusal));
    return false;
  }
  // Full paths are compared, so two spellings of one path count as one file. The path is entered
  // before the file is loaded, which ends the recursion when two files list each other: the second
  // visit returns true and adds nothing.
  if (!read.insert(sp_GetFullPath(fileName).str()).second)
    return true;
  const std::string named = std::string(what) + " '" + fileName.str() + "'";
  YRef<YDomDocument> document = sp_CreateXMLDocument();
  if (!document) {
    problems.push_back(YString("Cannot read " + named + ": " + sp_LastXmlError().str()));
    return false;
  }
  if (!document->load(fileName)) {
    const YString cause = document->errorText();
    problems.push_back(cause.isEmpty() ? YString("Cannot read " + named) : cause);
    return false;
  }
  YRef<YDomElement> root = document->root();
  if (!root || !sp_TestMswVersion(*root)) {
    problems.push_back(YString("Cannot read " + named + ": it is no msw file of a version this program reads"));
    return false;
  }
  // Headers are taken in a pass of their own, because the file type must be known before any step
  // is read, wherever the header stands among the elements. The flag is local to the call, so each
  // listed file is read by its own type.
  const std::vector<YRef<YDomElement>> children = root->children();
  bool base64 = false;
  for (const YRef<YDomElement>& child : children)
    if (child->tag().equalsNoCase("header")) {
      readHeader(*child, report);
      const YString type = child->attribute("filetype");
      base64 = type.equalsNoCase("mclog") || type.equalsNoCase("wc");
    }
  for (const YRef<YDomElement>& child : children) {
    const YString tag = child->tag();
    if (tag.equalsNoCase("append")) {
      // Listed files are read here, depth first, so their steps land before those of later
      // elements of this file. The result is ignored on purpose: a listed file that fails leaves
      // its message in `problems`, and this file still counts as read.
      for (const YRef<YDomElement>& file : child->children())
        if (file->tag().equalsNoCase("file"))
          readFile(file->attribute("path"), "statistical data file", report, read, problems);
    } else if (tag.equalsNoCase("steps")) {
      for (const YRef<YDomElement>& step : child->children())
        readStep(*step, base64, report);
    } else if (tag.equalsNoCase("meritfunction")) {
      std::vector<YRef<YDomElement>> values = child->children();
      MeritFunctionDef merit{child->attribute("name"), child->attribute("value"), YRef<YVector<MeritResult>>::make()};
      for (const YRef<YDomElement>& value : values)
        if (value->tag().equalsNoCase("sensval"))
          merit.results->push_back(MeritResult{sp_ReadElemRealValue(*value, "value"), sp_ReadElemIntValue(*value, "case")});
      // Merit functions are not merged by name: two files that define the same one leave two
      // entries, each with its own result vector.
      report.merits.push_back(std::move(merit));
    }
  }
  return true;
}

} // namespace

// The set of read paths lasts for one call. The report is added to and not cleared, so a caller
// wanting only this run's data passes an empty one.
bool compileStatisticalReport(const YString& indexFile, StatisticalReport& report, std::vector<YString>& problems) {
  std::set<std::string> read;
  return readFile(indexFile, "index file", report, read, problems);
}

YString writeStatisticalResultFile(const YString& fileName, const StatisticalReport& report) {
  YRef<YDomDocument> document = sp_CreateXMLDocument();
  if (!document)
    return sp_XmlModuleFailure(fileName, "result file");
  YRef<YDomElement> root = document->createRoot("msw");
  sp_DecorateMswRoot(*root);
  YRef<YDomElement> header = root->appendChild("header");
  header->setAttribute("title", report.title);
  header->setAttribute("analysis", report.analysis);
  header->setAttribute("group", report.group);
  // With this type readFile leaves its Base64 flag off, which matches the plain numbers written
  // below.
  header->setAttribute("filetype", YString("sensitivity"));
  YRef<YDomElement> steps = root->appendChild("steps");
  for (const ReportStep& step : report.steps) {
    YRef<YDomElement> element = steps->appendChild("step");
    element->setAttribute("name", step.name);
    element->setAttribute("case", step.caseNumber);
    if (!step.seed.isEmpty())
      element->setAttribute("seed", step.seed);
    if (!step.description.isEmpty())
      element->setAttribute("description", step.description);
    for (const ReportParameter& parameter : step.parameters) {
      YRef<YDomElement> p = element->appendChild("parameter");
      if (parameter.hasTolerance)
        sp_WriteElemRealValue(*p, "tol", parameter.tolerance);
      sp_WriteElemRealValue(*p, "nom", parameter.nominal);
      p->setAttribute("name", parameter.name);
      sp_WriteElemRealValue(*p, "usedvalue", parameter.used);
    }
  }
  // Merit functions are children of the root beside "steps", where readFile looks for them.
  for (const MeritFunctionDef& merit : report.merits)
    appendMeritFunctionElement(*root, merit);
  return document->save(fileName, "result file");
}
