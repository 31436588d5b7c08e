// The circuit description's substitution operations, as the deck calls them
// with the context of the current expansion.
#include "reader/circ/CircuitDescription.h"
#include "reader/subckt/ExpressionSubstitution.h"
#include "reader/subckt/SubcktCallContext.h"

namespace {

// Forwards the substitution operations of the circuit description to free functions of the same
// names, each given the description itself where it needs one. The deck passes the abstract
// context, and this helper turns it into the call context that holds the path, pins and parameter
// names. The cast is not checked at run time, so a context passed here must really be a
// SubcktCallContext.
SubcktCallContext& callContext(SubcktContext& context) { return static_cast<SubcktCallContext&>(context); }

} // namespace

void CircuitDescription::substituteParamDefinitions(std::list<ParamDefinition>& definitions, SubcktContext& context,
                                                    const std::list<YString>& names, int dialect) {
  ::substituteParamDefinitions(definitions, *this, callContext(context), names, dialect);
}

YString CircuitDescription::substituteSubcktExpression(const YString& expression, SubcktContext& context,
                                                       const std::list<YString>& names, int dialect) {
  // The leading :: is required: a plain name would find the member being defined and hide the free
  // function.
  return ::substituteSubcktExpression(*this, expression, callContext(context), names, dialect);
}

YString CircuitDescription::substituteProbeExpression(const YString& expression, SubcktContext& context, bool,
                                                      bool allowAnalysisNames) {
  // The unnamed flag has no effect here; a probe expression needs neither the circuit nor a
  // dialect.
  return ::substituteProbeExpression(expression, callContext(context), allowAnalysisNames);
}

YString CircuitDescription::mapExpressionNodes(const YString& expression, SubcktContext& context, int dialect) {
  // The context comes before the circuit in this one, unlike in the other functions that take
  // both.
  return ::mapExpressionNodes(callContext(context), *this, expression, dialect);
}
