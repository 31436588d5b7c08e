// .PRINT, .GRAPH and .TRACE requests, and the vectors they keep.
#include "reader/circ/CircuitDescription.h"
#include "platform/results/VecSubstitution.h"

namespace {

// Keeps every vector an expression reads and changes nothing.
class EnterProbeSubstExpressionObject : public VecSubstExpressionObject {
public:
  explicit EnterProbeSubstExpressionObject(KeepList& keeps) : keeps_(keeps) {}
  YString substituteName(const YString& name) override {
    keeps_.add(name);
    return name;
  }
  YString substituteFunction(const YString&, const std::vector<YString>&) override { return YString(); }

private:
  KeepList& keeps_;
};

} // namespace

void CircuitDescription::addPrintValue(const YString& name, std::int32_t analysisCode, const YString& expression) {
  // The first request for a name and analysis code wins; a later one is dropped even if its
  // expression differs.
  for (const PrintValue& value : printValues_)
    if (value.analysisCode == analysisCode && value.name.equalsNoCase(name.view()))
      return;
  printValues_.push_back({name, analysisCode, expression});
}

void CircuitDescription::getPrintValues(std::int32_t analysisCode, std::list<PrintValue>& values) const {
  for (const PrintValue& value : printValues_)
    if (value.analysisCode == analysisCode)
      values.push_back(value);
}

void CircuitDescription::addGraph(const std::vector<YString>& words, NetlistLine&, bool isExpression,
                                  const YString& contextPath, int fromGraphLine) {
  if (words.empty())
    return;
  GraphRecord record;
  record.expression = words[0];
  record.contextPath = contextPath;
  record.isExpression = isExpression;
  record.fromGraphLine = fromGraphLine != 0;
  // Words after the first are name and value pairs, and a last name without a value is ignored.
  // "v(out) color red noexpand 1 x" gives the single property color = red.
  for (std::size_t i = 1; i + 1 < words.size(); i += 2)
    if (!words[i].equalsNoCase("noexpand"))
      record.properties.push_back({words[i], words[i + 1]});
  graphs_.push_back(record);
  if (isExpression) {
    // Run for its effect on keepList_: each name the expression reads is added there, and the
    // returned text is discarded. A plain item is itself added as the pattern.
    EnterProbeSubstExpressionObject keeper(keepList_);
    vec_SubstituteExpression(record.expression, keeper);
  } else {
    keepList_.add(record.expression);
  }
}

void CircuitDescription::addTraceRequests(const std::vector<YString>& words, NetlistLine&) {
  if (words.size() < 2)
    return;
  // The last word names the graph and each word before it gets its own record, so "v(1) v(2) plot"
  // makes two records with Graphname "plot". Unlike addGraph, this adds no keeps.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    GraphRecord record;
    record.expression = words[i];
    record.properties.push_back({YString("Graphname"), words.back()});
    graphs_.push_back(record);
  }
}
