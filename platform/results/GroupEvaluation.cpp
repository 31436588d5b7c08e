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
  // The final division holds the points from its first one on. A value per
  // step (a reduction) is one for each step that holds points: the final
  // division's is the last, and there is none when it holds no points. A
  // constant is the same in every division.
  std::size_t first = 0;
  if (mode != 0 && !target->divisions.empty()) {
    const int reference = target->referenceVector();
    const std::size_t points = reference >= 0 ? target->pointCount(static_cast<std::size_t>(reference)) : 0;
    const std::size_t finalFirst = std::min(target->divisions.back().firstPoint, points);
    if (result.perStep)
      first = finalFirst < points && !result.values.empty() ? result.values.size() - 1 : result.values.size();
    else if (result.values.size() == points)
      first = finalFirst;
  }
  for (std::size_t k = first; k < result.values.size(); ++k) {
    values.push_back(result.values[k].real());
    if (result.isComplex)
      values.push_back(result.values[k].imag());
  }
  return true;
}
