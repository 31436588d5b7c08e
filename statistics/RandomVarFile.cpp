// Writing the random-variable table as an "msw" XML file: the current job's
// header, the steps with the parameters their variables reach, and the merit
// functions with their values per case.
#include <algorithm>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/expr/ExpressionObject.h"
#include "platform/support/XmlDocument.h"
#include "statistics/MeritFunctionElement.h"
#include "statistics/RandomVarTable.h"

namespace {

// Builds an XML document in memory and saves it as the last act. RandomVarTable::writeFile creates
// the root, then adds the job header and a range of steps unless only merit functions are wanted,
// then the merit functions unless only steps are wanted. For each use of a step's variable,
// writeParameter adds one element, looking the expression up by its id. Without a current job the
// header is left out and the rest is still written.
void writeHeader(Circuit* circuit, YDomElement& root) {
  const JOB* job = circuit ? circuit->currentJob : nullptr;
  if (!job)
    return;
  YRef<YDomElement> header = root.appendChild("header");
  header->setAttribute("analysis", YString(job->analysisLine));
  header->setAttribute("group", YString(job->groupName));
  header->setAttribute("filetype", YString("sensitivity"));
}

void writeParameter(Circuit* circuit, YDomElement& step, const ToleranceUse& use) {
  YRef<YDomElement> parameter = step.appendChild("parameter");
  sp_WriteElemRealValue(*parameter, "tol", use.tolerance);
  // The id is resolved at the time of writing; when it is not found, the parameter element stays
  // with its tolerance alone.
  ExpressionObject* object = ExpressionObject::findById(static_cast<std::uint32_t>(use.expressionId));
  if (!object)
    return;
  // The nominal value is evaluated now, whereas the used value below is the number already stored
  // in the use.
  sp_WriteElemRealValue(*parameter, "nom", object->evaluate(circuit));
  parameter->setAttribute("name", object->describe(circuit));
  sp_WriteElemRealValue(*parameter, "usedvalue", use.usedValue);
}

} // namespace

bool RandomVarTable::writeFile(Circuit* circuit, const std::vector<MeritFunctionDef>& merit, const YString& fileName,
                               int first, int count, RandomVarFileContent content, YString* failure) {
  const char* what = content == RandomVarFileContent::MeritFunctions ? "merit file" : "sensitivity data file";
  YRef<YDomDocument> document = sp_CreateXMLDocument();
  if (!document) {
    if (failure)
      *failure = sp_XmlModuleFailure(fileName, what);
    return false;
  }
  YRef<YDomElement> root = document->createRoot("msw");
  sp_DecorateMswRoot(*root);
  if (content != RandomVarFileContent::MeritFunctions) {
    writeHeader(circuit, *root);
    YRef<YDomElement> steps = root->appendChild("steps");
    // A range reaching past the table writes the steps it has.
    const int begin = std::max(first, 0);
    // With 5 steps, first 3 and count 10, the count is cut to 5 and the end to 5, so steps 3 and 4
    // are written. A negative count writes none.
    const int end = std::min(stepCount(), begin + std::max(std::min(count, stepCount()), 0));
    for (int k = begin; k < end; ++k) {
      const RandomVarStep& step = steps_[static_cast<std::size_t>(k)];
      YRef<YDomElement> element = steps->appendChild("step");
      element->setAttribute("name", step.name);
      element->setAttribute("case", step.caseNumber);
      if (step.uses)
        for (const ToleranceUse& use : *step.uses)
          writeParameter(circuit, *element, use);
    }
  }
  // A merit function without results is left out.
  if (content != RandomVarFileContent::Steps)
    for (const MeritFunctionDef& entry : merit)
      if (entry.results && !entry.results->empty())
        appendMeritFunctionElement(*root, entry);
  const YString message = document->save(fileName, what);
  // Assigned on success too, so the caller's text then becomes empty.
  if (failure)
    *failure = message;
  return message.isEmpty();
}
