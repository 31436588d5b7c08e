// A recursive-descent evaluator of vector expressions over a result group.
#include "platform/results/VectorExpression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <numbers>
#include <string>
#include <strings.h>

#include "platform/support/EngNumber.h"
#include "platform/results/ResultStore.h"
#include "platform/results/StepReductions.h"

namespace {

using Complex = std::complex<double>;

// Nesting beyond this is refused rather than risking the stack.
constexpr int kDeepestNesting = 200;

// The characters a name may hold, ':' among them. Evaluator::nameChar() narrows this inside a
// conditional, while argumentName() uses it as it stands.
bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '.' || c == '$' || c == '@' ||
         c == '!' || c == ':';
}

bool sameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::string numberText(double number) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", number);
  return text;
}

// The points of the group, counted as its divisions count them: those of the
// reference vector, else of its first vector.
std::size_t groupPoints(const ResultGroup& group) {
  // A negative index means that the group has no reference vector.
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
    // Starts are held to the points present. With 25 points and divisions starting at 0, 10 and
    // 10, the ranges are 0 to 10, 10 to 10 and 10 to 25; the empty second one is dropped, and the
    // third keeps its index 2, so messages still call it step 3.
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
  // The text is held by reference and must outlive the evaluator.
  Evaluator(VectorValueCache& cache, const std::string& text, std::vector<int>* reads = nullptr)
      : cache_(cache), group_(cache.group()), text_(text), reads_(reads) {}

  bool run(VectorValue& result) {
    if (!expression(result, 0))
      return false;
    skipBlanks();
    // A complete expression followed by more text is an error: "1 2" stops behind the 1 and
    // reports the rest.
    return at_ == text_.size() || fail("cannot read '" + text_.substr(at_) + "'");
  }

  // Empty when a failure recorded no cause, as for a missing ')'.
  const std::string& error() const { return error_; }

private:
  // Records the first cause found; always false.
  bool fail(const std::string& why) {
    // An inner method fails before its callers do, so the first cause is the closest to the
    // trouble.
    if (error_.empty())
      error_ = why;
    return false;
  }

  // A ':' belongs to a name unless it closes a conditional.
  bool nameChar(char c) const { return isNameChar(c) && (c != ':' || openConditionals_ == 0); }

  void skipBlanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
      ++at_;
  }

  bool accept(char c) {
    // Blanks are skipped even when the character is not found; the cursor then rests on the next
    // visible character.
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // Whether two values pair value by value: of one length, or one a
  // constant; a value per step never pairs with a value per point.
  bool pairable(const VectorValue& a, const VectorValue& b) {
    const std::size_t n = a.values.size(), m = b.values.size();
    // This comes before the test of kinds, so a single value pairs with anything, even when it is
    // the one value of a single step.
    if (n == 1 || m == 1)
      return true;
    if (a.perStep != b.perStep)
      return fail("a value per step meets a value per point");
    return n == m || fail("vectors of different lengths meet");
  }

  // Whether what two pairable values give is one value per step: a
  // constant takes the kind of the other.
  static bool pairedPerStep(const VectorValue& a, const VectorValue& b) {
    const std::size_t n = a.values.size(), m = b.values.size();
    return (a.perStep && (n > 1 || m == 1)) || (b.perStep && (m > 1 || n == 1));
  }

  // Applies `op` value by value; a constant pairs with every value of the other.
  template <typename Op>
  bool combine(VectorValue& left, const VectorValue& right, Op op) {
    if (!pairable(left, right))
      return false;
    const std::size_t n = left.values.size(), m = right.values.size();
    std::vector<Complex> out(std::max(n, m));
    // With one value on the left and three on the right, left value 0 meets right values 0, 1 and
    // 2 in turn.
    for (std::size_t k = 0; k < out.size(); ++k)
      out[k] = op(left.values[n == 1 ? 0 : k], right.values[m == 1 ? 0 : k]);
    left.values = std::move(out);
    left.isComplex = left.isComplex || right.isComplex;
    left.perStep = pairedPerStep(left, right);
    return true;
  }

  // condition ? a : b, value by value; both branches are evaluated.
  bool expression(VectorValue& value, int depth) {
    // A plain value comes back from here unchanged when no '?' follows. Each branch is itself an
    // expression, so "a ? b : c ? d : e" groups as "a ? b : (c ? d : e)".
    if (depth > kDeepestNesting || !comparison(value, depth))
      return false;
    if (!accept('?'))
      return true;
    VectorValue whenTrue, whenFalse;
    // Only the first branch is read with the count raised, since only there does a ':' end a name.
    // The count is lowered before the result is looked at, so it is back in step on failure too.
    ++openConditionals_;
    const bool first = expression(whenTrue, depth + 1);
    --openConditionals_;
    if (!first)
      return false;
    if (!accept(':'))
      return fail("a conditional lacks its ':'");
    if (!expression(whenFalse, depth + 1))
      return false;
    // The checks wait until both branches are read, so the cursor is behind the whole conditional
    // and, when listing, the vectors of both branches have been noted.
    if (value.isComplex)
      return fail("a condition is complex");
    // All three pairs are tested: a constant condition pairs with either branch, and would not
    // reveal that the branches differ in length.
    if (!pairable(value, whenTrue) || !pairable(value, whenFalse) || !pairable(whenTrue, whenFalse))
      return false;
    const std::size_t n = std::max({value.values.size(), whenTrue.values.size(), whenFalse.values.size()});
    const auto at = [](const VectorValue& v, std::size_t k) { return v.values[v.values.size() == 1 ? 0 : k]; };
    std::vector<Complex> out(n);
    // Any value but zero selects the first branch, and so does a NaN, since it compares unequal to
    // zero. Condition 1, 0 with constant branches 5 and 7 gives 5, 7.
    for (std::size_t k = 0; k < n; ++k)
      out[k] = at(value, k).real() != 0.0 ? at(whenTrue, k) : at(whenFalse, k);
    // The longest operands give the kind; pairable() made them agree.
    value.perStep = std::ranges::any_of(std::initializer_list<const VectorValue*>{&value, &whenTrue, &whenFalse},
                                        [n](const VectorValue* v) { return v->values.size() == n && v->perStep; });
    value.isComplex = whenTrue.isComplex || whenFalse.isComplex;
    value.values = std::move(out);
    return true;
  }

  // The comparison operator at the cursor, taken; empty when there is none.
  std::string comparisonOperator() {
    skipBlanks();
    // The two-character symbols come first; with "<" ahead of "<=", the '=' would be left behind
    // for sum() to stumble on.
    for (const char* symbol : {"<=", ">=", "==", "!=", "<", ">"})
      if (text_.compare(at_, std::strlen(symbol), symbol) == 0) {
        at_ += std::strlen(symbol);
        return symbol;
      }
    return std::string();
  }

  // With a NaN on either side only "!=" holds.
  static bool holds(const std::string& symbol, double a, double b) {
    if (symbol == "<=")
      return a <= b;
    if (symbol == ">=")
      return a >= b;
    if (symbol == "==")
      return a == b;
    if (symbol == "!=")
      return a != b;
    return symbol == "<" ? a < b : a > b;
  }

  // The comparisons give 1 where they hold, else 0, of real values.
  bool comparison(VectorValue& value, int depth) {
    if (!sum(value, depth))
      return false;
    // Comparisons group from the left and feed their 1 or 0 onward: "3 > 2 > 1" becomes "1 > 1"
    // and gives 0.
    for (;;) {
      const std::string symbol = comparisonOperator();
      if (symbol.empty())
        return true;
      VectorValue right;
      if (!sum(right, depth))
        return false;
      // Complex numbers have no order, and comparing their real parts alone would mislead, so even
      // "==" is refused for them.
      if (value.isComplex || right.isComplex)
        return fail("'" + symbol + "' compares complex values");
      if (!combine(value, right, [&symbol](Complex a, Complex b) {
            return Complex(holds(symbol, a.real(), b.real()) ? 1.0 : 0.0, 0.0);
          }))
        return false;
    }
  }

  bool sum(VectorValue& value, int depth) {
    if (depth > kDeepestNesting || !term(value, depth))
      return false;
    // The loop makes equal operators group from the left: "8 - 3 - 2" is 5 - 2 = 3. `right` is a
    // new value in each round, so nothing carries over from the operand before.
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
    // Operands are read by unary(), so a sign may follow an operator, as in "2 * -3".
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
    // The sign applies to all that unary() reads next, powers included: "-2^2" is -(2^2) = -4.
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
    // The exponent is read by unary(), which allows "2^-1" and makes powers group from the right:
    // "2^3^2" is 2^9 = 512. A negative base with a whole exponent takes the real path, so (-2)^3
    // is exactly real.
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
    // The depth grows with every parenthesis, which is what stops a long run of "(((" at the
    // limit.
    if (accept('('))
      return expression(value, depth + 1) && accept(')');
    const char c = text_[at_];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      const char* start = text_.c_str() + at_;
      const char* end = start;
      const double number = sp_ConvertEngToReal(start, &end);
      // Nothing was converted, as may happen with a lone '.'; going on would leave the cursor
      // where it is.
      if (end == start)
        return false;
      at_ += static_cast<std::size_t>(end - start);
      value.values.assign(1, Complex(number, 0.0));
      value.isComplex = false;
      return true;
    }
    if (!nameChar(c))
      return false;
    const std::size_t start = at_;
    while (at_ < text_.size() && nameChar(text_[at_]))
      ++at_;
    std::string name = text_.substr(start, at_ - start);
    // Only the '(' tells a function from a vector, and blanks may stand before it. A plain name
    // loses one leading ':' before the lookup; a lone ':' thus becomes empty, which vectorNamed()
    // refuses.
    if (!accept('('))
      return vectorNamed(name[0] == ':' ? name.substr(1) : name, value);
    return call(name, value, depth + 1);
  }

  // Called with the '(' already taken. Functions whose arguments are names or quoted texts, or
  // that take several arguments, read their own; the others share the single expression read
  // below. Names match in any case, so "mag" and "Mag" are one function.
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
    if (sameName(function, "valueat") || sameName(function, "cross"))
      return measure(function, value, depth);
    // From here on the function has exactly one argument, and its value is replaced in place.
    if (!expression(value, depth) || !accept(')'))
      return false;
    // The reduction is wrapped to return an optional because reduceSteps() also serves measures
    // that may find nothing; these always give a value.
    if (const auto reduction = reductionNamed(function))
      return reduceSteps(function, value, reduction->kind,
                         [&reduction](StepX x, StepY y) { return std::optional<Complex>(reduction->apply(x, y)); });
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
    // A value of zero gives minus infinity here, not an error.
    if (sameName(function, "dB"))
      return realOf(value, [](Complex v) { return 20.0 * std::log10(std::abs(v)); });
    if (sameName(function, "GroupDelay"))
      return groupDelay(value);
    return fail("unknown function '" + function + "'");
  }

  // What a reduction takes and gives.
  struct ReductionKind {
    bool needsX;       // over the x values
    bool realOnly;     // of real values only
    bool keepsComplex; // complex values give a complex value
  };

  struct Reduction {
    ReductionKind kind;
    // A plain function pointer, which the lambdas of the table convert to because they capture
    // nothing.
    Complex (*apply)(StepX, StepY);
  };

  static std::optional<Reduction> reductionNamed(const std::string& function) {
    static const struct {
      const char* name;
      Reduction reduction;
    } table[] = {
        {"max", {{false, true, false}, [](StepX, StepY y) { return Complex(vec_StepMax(y)); }}},
        {"min", {{false, true, false}, [](StepX, StepY y) { return Complex(vec_StepMin(y)); }}},
        {"pp", {{false, true, false}, [](StepX, StepY y) { return Complex(vec_StepPeakToPeak(y)); }}},
        {"mean", {{true, false, true}, [](StepX x, StepY y) { return vec_StepMean(x, y); }}},
        {"rms", {{true, false, false}, [](StepX x, StepY y) { return Complex(vec_StepRms(x, y)); }}},
        {"integ", {{true, false, true}, [](StepX x, StepY y) { return vec_StepIntegral(x, y); }}},
    };
    for (const auto& entry : table)
      if (sameName(function, entry.name))
        return entry.reduction;
    return std::nullopt;
  }

  // A real constant argument of a measure, after its ','.
  bool constantArgument(const std::string& function, double& number, int depth) {
    VectorValue argument;
    if (!accept(',') || !expression(argument, depth))
      return false;
    // The argument may be an expression, such as "2*3", as long as it comes to one real value.
    // When listing, a vector passes too, being one zero then.
    if (argument.values.size() != 1 || argument.isComplex)
      return fail(function + "() takes a real constant as its second argument");
    number = argument.values[0].real();
    return true;
  }

  // valueat(expression, x) and cross(expression, level[, rise|fall|either]).
  bool measure(const std::string& function, VectorValue& value, int depth) {
    double number = 0.0;
    if (!expression(value, depth) || !constantArgument(function, number, depth))
      return false;
    if (sameName(function, "valueat")) {
      if (!accept(')'))
        return false;
      // The '(' and every argument are behind the cursor by now; the message names the x asked for
      // and reduceSteps() adds the step.
      return reduceSteps(function, value, ReductionKind{true, false, true},
                         [number](StepX x, StepY y) { return vec_StepValueAt(x, y, number); },
                         "x " + numberText(number) + " lies outside the x values");
    }
    CrossDirection direction = CrossDirection::Either;
    if (accept(',')) {
      // The direction is a bare word, read as a name and not evaluated, so a vector called "rise"
      // does not interfere.
      std::string word;
      if (!argumentName(word))
        return false;
      if (sameName(word, "rise"))
        direction = CrossDirection::Rise;
      else if (sameName(word, "fall"))
        direction = CrossDirection::Fall;
      else if (!sameName(word, "either"))
        return fail("cross() takes rise, fall or either, not '" + word + "'");
    }
    if (!accept(')'))
      return false;
    const std::string how = direction == CrossDirection::Rise   ? " rising"
                            : direction == CrossDirection::Fall ? " falling"
                                                                : "";
    return reduceSteps(function, value, ReductionKind{true, true, false},
                       [number, direction](StepX x, StepY y) -> std::optional<Complex> {
                         const std::optional<double> crossing = vec_StepCrossing(x, y, number, direction);
                         return crossing ? std::optional<Complex>(*crossing) : std::nullopt;
                       },
                       "it never crosses " + numberText(number) + how);
  }

  // Reduces the values of each step's points to one value through `reduce`,
  // over the step's x values when the kind needs them; a step it gives
  // nothing for fails with `missing`. A constant stands for its value at
  // every point.
  template <typename Reduce>
  bool reduceSteps(const std::string& function, VectorValue& value, ReductionKind kind, Reduce reduce,
                   const std::string& missing = std::string()) {
    const bool needsX = kind.needsX;
    const int reference = group_.referenceVector();
    if (needsX && reference < 0)
      return fail(function + "() needs x values, which the group does not have");
    VectorValue x;
    // The x values are fetched by name, as any vector is; when listing, this also notes the
    // reference vector, which the text of the expression need not mention.
    if (needsX && !vectorNamed(std::string(group_.vectorName(static_cast<std::size_t>(reference))), x))
      return false;
    const bool wasComplex = value.isComplex;
    // A second reduction, as in "max(max(v))", is refused, as there are no points left to reduce.
    // It passes when listing, where no values are at hand to judge.
    if (value.perStep && !reads_)
      return fail(function + "() of values that are one per step already");
    value.perStep = true;
    if (reads_)
      return true;
    // Kept from before the reduction, since a largest or smallest complex value has no meaning.
    if (kind.realOnly && wasComplex)
      return fail(function + "() takes real values: take mag(), re() or db() of complex ones");
    const std::size_t points = groupPoints(group_);
    if (points == 0)
      return fail(function + "(): the group holds no points");
    // "mean(3)" becomes 3 at each point, so the steps below can be cut from it like from a vector.
    if (value.values.size() == 1)
      value.values.assign(points, value.values[0]);
    if (value.values.size() != points || (needsX && x.values.size() != points))
      return fail(function + "() takes a value per point of the group");
    // The reductions take x as plain doubles, so the real parts are copied out once for all steps.
    // The copy stays empty when no x is needed.
    std::vector<double> xs(x.values.size());
    for (std::size_t k = 0; k < xs.size(); ++k)
      xs[k] = x.values[k].real();
    std::vector<StepPoints> steps = stepPoints(group_);
    // Without divisions the whole group is one step, from its first point to its last.
    if (group_.divisions.empty())
      steps.push_back(StepPoints{0, 0, points});
    std::vector<Complex> out;
    for (const StepPoints& step : steps) {
      // The views point into `xs` and `value.values`, so the results are gathered in `out` and put
      // in place only after the last step.
      const StepX stepX = needsX ? StepX(xs).subspan(step.begin, step.end - step.begin) : StepX();
      const std::optional<Complex> one =
          reduce(stepX, StepY(value.values).subspan(step.begin, step.end - step.begin));
      // One step without a result fails the whole call; leaving it out would shift the later
      // values against their steps. The step is counted from 1 in the message.
      if (!one)
        return fail(function + "(): " + missing +
                    (group_.divisions.empty() ? std::string() : " in step " + std::to_string(step.division + 1)));
      out.push_back(*one);
    }
    value.values = std::move(out);
    value.isComplex = wasComplex && kind.keepsComplex;
    return true;
  }

  bool quoted(std::string& name) {
    if (!accept('\''))
      return false;
    const std::size_t end = text_.find('\'', at_);
    // A missing closing quote and an empty name are both refused, so callers may look at name[0].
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
    // Takes ':' even inside the first branch of a conditional, unlike nameChar(): here a ',' or
    // ')' ends the name, so "c ? V(a:b) : 0" reads the node "a:b".
    while (at_ < text_.size() && isNameChar(text_[at_]))
      ++at_;
    name = text_.substr(start, at_ - start);
    if (!name.empty() && name[0] == ':')
      name.erase(0, 1);
    return !name.empty();
  }

  bool vectorNamed(const std::string& name, VectorValue& value) {
    // Listing stops here, before the cache is asked for anything, and one zero stands in for the
    // vector.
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
      return fail("no vector '" + name + "' in the group");
    value.isComplex = isComplex;
    value.values.clear();
    // Complex values arrive as pairs, real part then imaginary part: 1, 2, 3, 4 become 1+2i and
    // 3+4i.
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
    // Changes the values in place, so their number and whether they are one per step stay as they
    // were.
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
    // The group named here need not be the one evaluated, and its values come from its divisions,
    // not from vectors, so there is nothing to list.
    if (reads_)
      return true;
    const ResultGroup* target = vec_FindGroup(YString(name));
    if (!target || target->divisions.empty())
      return false;
    value.values.clear();
    // The division index comes from stepPoints(), so a step without results is missing here just
    // as it is from the reductions, and the two lists pair for the same group.
    for (const StepPoints& step : stepPoints(*target))
      value.values.emplace_back(target->divisions[step.division].data.value, 0.0);
    value.perStep = true;
    return true;
  }

  // One value per step of the group: the value at the one point of each
  // division that holds results; a constant is the value of every step. A
  // group without divisions is one step. A step of several points has no
  // one value: refused.
  bool collect(VectorValue& value) {
    // Values already reduced pass through unchanged, so "coll(max(v))" is the same as "max(v)".
    if (reads_ || value.perStep)
      return true;
    const std::size_t count = value.values.size();
    if (group_.divisions.empty())
      return count == 1;
    if (count != 1 && count != groupPoints(group_))
      return false;
    std::vector<Complex> perStep;
    for (const StepPoints& step : stepPoints(group_)) {
      // With divisions starting at 0, 1 and 2 and three points, each step has one point and its
      // value is taken; a step of 50 points has no single value to stand for it.
      if (step.end - step.begin != 1)
        return fail("step " + std::to_string(step.division + 1) + " holds " + std::to_string(step.end - step.begin) +
                    " points: reduce them to one value, with max, min, pp, mean, rms, integ, valueat or cross");
      perStep.push_back(value.values[count == 1 ? 0 : step.begin]);
    }
    value.values = std::move(perStep);
    value.perStep = true;
    return true;
  }

  // -d(phase)/d(omega) with the phase unwrapped, by differences between
  // neighbouring frequencies of the group's reference vector.
  bool groupDelay(VectorValue& value) {
    const int reference = group_.referenceVector();
    if (reference < 0)
      return false;
    VectorValue frequency;
    // Each value needs its own frequency, so a constant is refused unless the group has just one
    // point.
    if (!vectorNamed(std::string(group_.vectorName(static_cast<std::size_t>(reference))), frequency) ||
        frequency.values.size() != value.values.size())
      return false;
    const std::size_t n = value.values.size();
    std::vector<double> phase(n);
    for (std::size_t k = 0; k < n; ++k) {
      phase[k] = std::arg(value.values[k]);
      // arg() jumps by a full turn at the edge of its range; the nearest whole number of turns
      // from the point before is taken off. After 3.0, a raw -3.0 differs by -6.0, about -0.95
      // turns, rounded to -1, and becomes 3.28.
      if (k > 0)
        phase[k] -= 2.0 * std::numbers::pi * std::round((phase[k] - phase[k - 1]) / (2.0 * std::numbers::pi));
    }
    for (std::size_t k = 0; k < n; ++k) {
      // Inner points use the neighbours on both sides, the end points only one. With a single
      // point lo and hi are equal, the difference is zero and so is the delay.
      const std::size_t lo = k > 0 ? k - 1 : 0, hi = k + 1 < n ? k + 1 : n - 1;
      const double dw = 2.0 * std::numbers::pi * (frequency.values[hi].real() - frequency.values[lo].real());
      // Writing in place is possible because the phases were all taken in the loop before. Equal
      // frequencies give 0 instead of a division by zero.
      value.values[k] = Complex(dw != 0.0 ? -(phase[hi] - phase[lo]) / dw : 0.0, 0.0);
    }
    value.isComplex = false;
    return true;
  }

  VectorValueCache& cache_;
  const ResultGroup& group_;
  const std::string& text_;
  // Null when evaluating; otherwise the list that vectorNamed() adds to.
  std::vector<int>* reads_;
  std::size_t at_ = 0;
  int openConditionals_ = 0; // conditionals whose ':' is still to come
  std::string error_;
};

} // namespace

bool vec_EvaluateExpression(VectorValueCache& cache, const YString& expression, VectorValue& result,
                            std::string* why) {
  result = VectorValue();
  // A local copy, because the evaluator keeps only a reference to its text.
  const std::string text = expression.str();
  Evaluator evaluator(cache, text);
  const bool ok = evaluator.run(result);
  // The cause is dropped on success, since one may have been recorded on the way: I() can fail on
  // "name#p" and then find the plain name.
  if (why)
    *why = ok ? std::string() : evaluator.error();
  return ok;
}

bool vec_ExpressionVectors(const ResultGroup& group, const YString& expression, std::vector<int>& indexes) {
  // The evaluator takes its group from a cache, so one is made for that alone; no values are read
  // through it when listing.
  VectorValueCache unused(group);
  const std::string text = expression.str();
  VectorValue ignored;
  Evaluator lister(unused, text, &indexes);
  return lister.run(ignored);
}

bool vec_EvaluateExpression(const ResultGroup& group, const YString& expression, VectorValue& result,
                            std::string* why) {
  // The vectors it reads are gathered together first.
  std::vector<int> indexes;
  VectorValueCache cache(group);
  // If the listing fails, nothing is gathered but the evaluation still runs, so that its result
  // and the cause for `why` come from one place.
  if (vec_ExpressionVectors(group, expression, indexes))
    cache.gather(indexes);
  return vec_EvaluateExpression(cache, expression, result, why);
}
