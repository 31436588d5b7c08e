// Evaluating an expression in a stored result group.
#include "platform/results/GroupEvaluation.h"

#include <algorithm>

#include "platform/results/ResultStore.h"
#include "platform/results/VectorExpression.h"

bool vec_EvaluateInGroup(const YString& expression, const YString& group, int mode, std::vector<double>& values,
                         YString& message) {
  values.clear();
  message = YString();
  // The group is looked up, not made current: the current group stays.
  const ResultGroup* target = vec_FindGroup(group.isEmpty() ? vec_GetCurrentGroupName() : group);
  VectorValue result;
  std::string why;
  if (!target || !vec_EvaluateExpression(*target, expression, result, &why)) {
    message = YString(why.empty() ? "Cannot evaluate '" + expression.str() + "'" : why);
    return false;
  }
  // The final division holds the points from its first one on; a constant
  // or a value per step is the same in every division.
  std::size_t first = 0;
  if (mode != 0 && !target->divisions.empty()) {
    const int reference = target->referenceVector();
    const std::size_t points = reference >= 0 ? target->pointCount(static_cast<std::size_t>(reference)) : 0;
    if (result.values.size() == points)
      first = std::min(target->divisions.back().firstPoint, points);
  }
  for (std::size_t k = first; k < result.values.size(); ++k) {
    values.push_back(result.values[k].real());
    if (result.isComplex)
      values.push_back(result.values[k].imag());
  }
  return true;
}
