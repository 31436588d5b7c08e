// Expressions over the vectors of a result group, as print requests write
// them: numbers, vector names (plain, ":name", "Vec('name')", "V(node)",
// "V(node,node)" for the difference of two, "I(device)"), the operators + - * / ^
// with parentheses, the comparisons < > <= >= == != (1 or 0) and the
// conditional c ? a : b, and the functions Mag, Phase (degrees), Re, Im, dB
// (20 log10 of the magnitude) and GroupDelay (seconds, from the phase over
// the group's frequencies). Over the steps of a multi-step run (the group's
// divisions): coll(expression), the expression's value at each step of one
// point, and getgroupstepvals('group'), the division values of the named
// group's steps. The reductions give one value per step (the whole group
// when it has no divisions) from the step's points over the group's x
// values (its reference vector): max, min, pp (max - min), mean and rms
// (over x, by the trapezoidal rule), integ (the integral over x),
// valueat(expression, x) (interpolated) and cross(expression, level[,
// rise|fall|either]) (the x where it first crosses the level). Names and
// functions ignore letter case.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "platform/support/YString.h"

struct ResultGroup;
class VectorValueCache;

struct VectorValue {
  std::vector<std::complex<double>> values; // one value is a constant
  bool isComplex = false;
  bool perStep = false; // one value per step, as a reduction gives
};

// False when the text does not parse, names a vector the group does not
// have, or combines vectors of different lengths; `why`, when given, then
// receives the cause where it is known (else it is left empty).
bool vec_EvaluateExpression(const ResultGroup& group, const YString& expression, VectorValue& result,
                            std::string* why = nullptr);
// The same, taking the stored vectors' values from `cache`.
bool vec_EvaluateExpression(VectorValueCache& cache, const YString& expression, VectorValue& result,
                            std::string* why = nullptr);
// Adds to `indexes` the stored vectors that the expression reads, so that
// the values of several expressions can be gathered together; false when
// it does not parse or names a vector the group does not have.
bool vec_ExpressionVectors(const ResultGroup& group, const YString& expression, std::vector<int>& indexes);
