// Node parameters of .NODESET, .IC, .NOCONV and .ABSTOL lines.
#include <string>

#include "kernel/NodeTable.h"
#include "reader/circ/CircuitDescription.h"
#include "platform/support/EngNumber.h"

namespace {

// Sets one named parameter on a list of nodes, taking quoted or braced text as an expression and
// converting other text to a number at once.
bool isOpening(char c) { return c == '"' || c == '\'' || c == '{'; }
bool isClosing(char c) { return c == '"' || c == '\'' || c == '}'; }

} // namespace

void CircuitDescription::setNodeParams(const std::list<NodeParamValue>& values, const char* paramName) {
  for (const NodeParamValue& pair : values) {
    const std::string& text = pair.value.str();
    IFparamValue value;
    if (!text.empty() && isOpening(text[0])) {
      std::size_t first = 0, last = text.size();
      // Strips nested delimiters without matching their kinds: "{'a*2'}" becomes "a*2". The bounds
      // keep text made of delimiters alone from running past its end.
      while (first < last && isOpening(text[first]))
        ++first;
      while (last > first && isClosing(text[last - 1]))
        --last;
      value.setExpression(internString(YString(text.substr(first, last - first))));
    } else {
      value.setReal(sp_ConvertEngToReal(text.c_str()));
    }
    CKTsetNodeParamByName(circuit_, pair.node.c_str(), paramName, value);
  }
}
