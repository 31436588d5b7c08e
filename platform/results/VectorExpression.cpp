// A recursive-descent evaluator of vector expressions over a result group.
#include "platform/results/VectorExpression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>
#include <strings.h>

#include "platform/support/EngNumber.h"
#include "platform/results/ResultStore.h"

namespace {

using Complex = std::complex<double>;

// Nesting beyond this is refused rather than risking the stack.
constexpr int kDeepestNesting = 200;

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '.' || c == '$' || c == '@' ||
         c == '!' || c == ':';
}

bool sameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The points of the group, counted as its divisions count them: those of the
// reference vector, else of its first vector.
std::size_t groupPoints(const ResultGroup& group) {
  const int reference = group.referenceVector();
  if (reference >= 0)
    return group.pointCount(static_cast<std::size_t>(reference));
  return group.vectors.empty() ? 0 : group.pointCount(0);
}

// The points of one division that holds results.
struct StepPoints {
  std::size_t division;
  std::size_t begin;
  std::size_t end;
};

// The divisions that hold results, in order: a step that failed before its
// first point has none and is left out.
std::vector<StepPoints> stepPoints(const ResultGroup& group) {
  const std::size_t points = groupPoints(group);
  std::vector<StepPoints> steps;
  for (std::size_t k = 0; k < group.divisions.size(); ++k) {
    const std::size_t begin = std::min(group.divisions[k].firstPoint, points);
    const std::size_t end =
        k + 1 < group.divisions.size() ? std::min(group.divisions[k + 1].firstPoint, points) : points;
    if (end > begin)
      steps.push_back(StepPoints{k, begin, end});
  }
  return steps;
}

// Evaluates the text over the values in `cache`; or, given `reads`, only
// lists the stored vectors it names there, every vector standing for a
// zero.
class Evaluator {
public:
  Evaluator(VectorValueCache& cache, const std::string& text, std::vector<int>* reads = nullptr)
      : cache_(cache), group_(cache.group()), text_(text), reads_(reads) {}

  bool run(VectorValue& result) {
    if (!expression(result, 0))
      return false;
    skipBlanks();
    return at_ == text_.size();
  }

private:
  void skipBlanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
      ++at_;
  }

  bool accept(char c) {
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // Applies `op` value by value; a constant pairs with every value of the other.
  template <typename Op>
  static bool combine(VectorValue& left, const VectorValue& right, Op op) {
    const std::size_t n = left.values.size(), m = right.values.size();
    if (n != m && n != 1 && m != 1)
      return false;
    std::vector<Complex> out(std::max(n, m));
    for (std::size_t k = 0; k < out.size(); ++k)
      out[k] = op(left.values[n == 1 ? 0 : k], right.values[m == 1 ? 0 : k]);
    left.values = std::move(out);
    left.isComplex = left.isComplex || right.isComplex;
    return true;
  }

  bool expression(VectorValue& value, int depth) {
    if (depth > kDeepestNesting || !term(value, depth))
      return false;
    for (;;) {
      VectorValue right;
      if (accept('+')) {
        if (!term(right, depth) || !combine(value, right, [](Complex a, Complex b) { return a + b; }))
          return false;
      } else if (accept('-')) {
        if (!term(right, depth) || !combine(value, right, [](Complex a, Complex b) { return a - b; }))
          return false;
      } else {
        return true;
      }
    }
  }

  bool term(VectorValue& value, int depth) {
    if (!unary(value, depth))
      return false;
    for (;;) {
      VectorValue right;
      if (accept('*')) {
        if (!unary(right, depth) || !combine(value, right, [](Complex a, Complex b) { return a * b; }))
          return false;
      } else if (accept('/')) {
        if (!unary(right, depth) || !combine(value, right, [](Complex a, Complex b) { return a / b; }))
          return false;
      } else {
        return true;
      }
    }
  }

  bool unary(VectorValue& value, int depth) {
    if (depth > kDeepestNesting)
      return false;
    if (accept('-')) {
      if (!unary(value, depth + 1))
        return false;
      for (Complex& v : value.values)
        v = -v;
      return true;
    }
    if (accept('+'))
      return unary(value, depth + 1);
    if (!primary(value, depth))
      return false;
    if (!accept('^'))
      return true;
    VectorValue exponent;
    return unary(exponent, depth + 1) && combine(value, exponent, [](Complex a, Complex b) {
             // Real powers of real values stay real where they exist.
             return a.imag() == 0.0 && b.imag() == 0.0 && (a.real() >= 0.0 || b.real() == std::round(b.real()))
                        ? Complex(std::pow(a.real(), b.real()), 0.0)
                        : std::pow(a, b);
           });
  }

  bool primary(VectorValue& value, int depth) {
    skipBlanks();
    if (at_ >= text_.size())
      return false;
    if (accept('('))
      return expression(value, depth + 1) && accept(')');
    const char c = text_[at_];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      const char* start = text_.c_str() + at_;
      const char* end = start;
      const double number = sp_ConvertEngToReal(start, &end);
      if (end == start)
        return false;
      at_ += static_cast<std::size_t>(end - start);
      value.values.assign(1, Complex(number, 0.0));
      value.isComplex = false;
      return true;
    }
    if (!isNameChar(c))
      return false;
    const std::size_t start = at_;
    while (at_ < text_.size() && isNameChar(text_[at_]))
      ++at_;
    std::string name = text_.substr(start, at_ - start);
    if (!accept('('))
      return vectorNamed(name[0] == ':' ? name.substr(1) : name, value);
    return call(name, value, depth + 1);
  }

  bool call(const std::string& function, VectorValue& value, int depth) {
    if (sameName(function, "Vec")) {
      std::string name;
      return quoted(name) && accept(')') && vectorNamed(name[0] == ':' ? name.substr(1) : name, value);
    }
    if (sameName(function, "V") || sameName(function, "I"))
      return nodeOrDevice(function, value);
    if (sameName(function, "getgroupstepvals")) {
      std::string name;
      return quoted(name) && accept(')') && stepValues(name, value);
    }
    if (!expression(value, depth) || !accept(')'))
      return false;
    if (sameName(function, "coll"))
      return collect(value);
    if (sameName(function, "Mag"))
      return realOf(value, [](Complex v) { return std::abs(v); });
    if (sameName(function, "Phase"))
      return realOf(value, [](Complex v) { return std::arg(v) * 180.0 / std::numbers::pi; });
    if (sameName(function, "Re"))
      return realOf(value, [](Complex v) { return v.real(); });
    if (sameName(function, "Im"))
      return realOf(value, [](Complex v) { return v.imag(); });
    if (sameName(function, "dB"))
      return realOf(value, [](Complex v) { return 20.0 * std::log10(std::abs(v)); });
    if (sameName(function, "GroupDelay"))
      return groupDelay(value);
    return false;
  }

  bool quoted(std::string& name) {
    if (!accept('\''))
      return false;
    const std::size_t end = text_.find('\'', at_);
    if (end == std::string::npos || end == at_)
      return false;
    name = text_.substr(at_, end - at_);
    at_ = end + 1;
    return true;
  }

  // V(node) is the node's vector and V(a,b) the difference of two; I(device)
  // the current into its first terminal ("device#p") where the group has
  // that, else the vector named.
  bool nodeOrDevice(const std::string& function, VectorValue& value) {
    std::string name;
    if (!argumentName(name))
      return false;
    if (sameName(function, "I"))
      return accept(')') && (vectorNamed(name + "#p", value) || vectorNamed(name, value));
    if (!vectorNamed(name, value))
      return false;
    if (accept(')'))
      return true;
    std::string other;
    VectorValue second;
    return accept(',') && argumentName(other) && accept(')') && vectorNamed(other, second) &&
           combine(value, second, [](Complex a, Complex b) { return a - b; });
  }

  bool argumentName(std::string& name) {
    skipBlanks();
    const std::size_t start = at_;
    while (at_ < text_.size() && isNameChar(text_[at_]))
      ++at_;
    name = text_.substr(start, at_ - start);
    if (!name.empty() && name[0] == ':')
      name.erase(0, 1);
    return !name.empty();
  }

  bool vectorNamed(const std::string& name, VectorValue& value) {
    if (reads_) {
      if (name.empty() || !vec_VectorsRead(group_, YString(name), *reads_))
        return false;
      value.values.assign(1, Complex(0.0, 0.0));
      value.isComplex = false;
      return true;
    }
    std::vector<double> raw;
    bool isComplex = false;
    if (name.empty() || !vec_EvaluateVector(cache_, YString(name), raw, &isComplex))
      return false;
    value.isComplex = isComplex;
    value.values.clear();
    if (isComplex)
      for (std::size_t k = 0; k + 1 < raw.size(); k += 2)
        value.values.emplace_back(raw[k], raw[k + 1]);
    else
      for (double v : raw)
        value.values.emplace_back(v, 0.0);
    return true;
  }

  template <typename F>
  static bool realOf(VectorValue& value, F f) {
    for (Complex& v : value.values)
      v = Complex(f(v), 0.0);
    value.isComplex = false;
    return true;
  }

  // The values of the divisions of the group named (the steps of a
  // multi-step run) that hold results; refused for a group without
  // divisions.
  bool stepValues(const std::string& name, VectorValue& value) {
    value.isComplex = false;
    value.values.assign(1, Complex(0.0, 0.0));
    if (reads_)
      return true;
    const ResultGroup* target = vec_FindGroup(YString(name));
    if (!target || target->divisions.empty())
      return false;
    value.values.clear();
    for (const StepPoints& step : stepPoints(*target))
      value.values.emplace_back(target->divisions[step.division].data.value, 0.0);
    return true;
  }

  // One value per step of the group: the value at the one point of each
  // division that holds results; a constant is the value of every step. A
  // group without divisions is one step. A step of several points has no
  // one value: refused.
  bool collect(VectorValue& value) {
    if (reads_)
      return true;
    const std::size_t count = value.values.size();
    if (group_.divisions.empty())
      return count == 1;
    if (count != 1 && count != groupPoints(group_))
      return false;
    std::vector<Complex> perStep;
    for (const StepPoints& step : stepPoints(group_)) {
      if (step.end - step.begin != 1)
        return false;
      perStep.push_back(value.values[count == 1 ? 0 : step.begin]);
    }
    value.values = std::move(perStep);
    return true;
  }

  // -d(phase)/d(omega) with the phase unwrapped, by differences between
  // neighbouring frequencies of the group's reference vector.
  bool groupDelay(VectorValue& value) {
    const int reference = group_.referenceVector();
    if (reference < 0)
      return false;
    VectorValue frequency;
    if (!vectorNamed(std::string(group_.vectorName(static_cast<std::size_t>(reference))), frequency) ||
        frequency.values.size() != value.values.size())
      return false;
    const std::size_t n = value.values.size();
    std::vector<double> phase(n);
    for (std::size_t k = 0; k < n; ++k) {
      phase[k] = std::arg(value.values[k]);
      if (k > 0)
        phase[k] -= 2.0 * std::numbers::pi * std::round((phase[k] - phase[k - 1]) / (2.0 * std::numbers::pi));
    }
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t lo = k > 0 ? k - 1 : 0, hi = k + 1 < n ? k + 1 : n - 1;
      const double dw = 2.0 * std::numbers::pi * (frequency.values[hi].real() - frequency.values[lo].real());
      value.values[k] = Complex(dw != 0.0 ? -(phase[hi] - phase[lo]) / dw : 0.0, 0.0);
    }
    value.isComplex = false;
    return true;
  }

  VectorValueCache& cache_;
  const ResultGroup& group_;
  const std::string& text_;
  std::vector<int>* reads_;
  std::size_t at_ = 0;
};

} // namespace

bool vec_EvaluateExpression(VectorValueCache& cache, const YString& expression, VectorValue& result) {
  result = VectorValue();
  const std::string text = expression.str();
  Evaluator evaluator(cache, text);
  return evaluator.run(result);
}

bool vec_ExpressionVectors(const ResultGroup& group, const YString& expression, std::vector<int>& indexes) {
  VectorValueCache unused(group);
  const std::string text = expression.str();
  VectorValue ignored;
  Evaluator lister(unused, text, &indexes);
  return lister.run(ignored);
}

bool vec_EvaluateExpression(const ResultGroup& group, const YString& expression, VectorValue& result) {
  // The vectors it reads are gathered together first.
  std::vector<int> indexes;
  VectorValueCache cache(group);
  if (vec_ExpressionVectors(group, expression, indexes))
    cache.gather(indexes);
  return vec_EvaluateExpression(cache, expression, result);
}
