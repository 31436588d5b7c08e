// The printer: each operand is parenthesised only when its precedence needs
// it; recursion stops with StackOverflowException when the stack runs short.
#include "Ckt/expr/ExpressionPrinter.h"

#include <cstdio>

#include "Ckt/expr/ArbLookUpTable.h"
#include "Ckt/expr/ExprInternalError.h"
#include "Ckt/expr/INPparseTree.h"
#include "Ckt/expr/StackSpace.h"

namespace {

// Turns a parse tree back into expression text by walking it recursively. Printer::print chooses
// the written form from the node's kind and hands operators and tables to their own methods, which
// call print again for the operands. Names pass through the caller's mappers along the way. All
// levels share one error flag by reference: an unprintable node sets it, and the levels above stop
// and return what they have, so the caller must clear it before starting.
constexpr const char* PrinterModule = "Ckt\\CKTparseTree";
// In bytes, compared with the remaining stack on each call of print.
constexpr std::size_t MinimumStack = 100000;

// Higher numbers bind tighter. Kinds not listed, among them names, constants and calls, get 9, so
// even a plain name is parenthesised as an operand of Pow.
int precedence(std::int32_t kind) {
  switch (kind) {
  case ArgumentList:
    return 0;
  case OrOr:
    return 1;
  case XorXor:
    return 2;
  case AndAnd:
    return 3;
  case Or:
    return 4;
  case And:
    return 5;
  case Eq:
  case Ne:
    return 6;
  case Lt:
  case Gt:
  case Le:
  case Ge:
    return 7;
  case Add:
  case Sub:
    return 8;
  case Pow:
  case PowAlt:
    return 10;
  default:
    return 9;
  }
}

// The range test depends on the numeric order of the kinds: one inserted between OrOr and Pow
// would be printed as an operator. An argument list counts as one too, with its node name as the
// separator.
bool isPrintedAsOperator(std::int32_t kind) {
  return (kind >= OrOr && kind <= Pow) || kind == ArgumentList || kind == AltDiv || kind == PowAlt;
}

bool isPrintedAsPair(std::int32_t kind) {
  return kind == Distribution || kind == Atan2 || kind == Max || kind == Min || kind == DLnExp1 || kind == DigOr ||
         kind == DigAnd || kind == LnExp1;
}

// Fifteen significant digits print 0.1 as 0.1 rather than with trailing noise, at the price that
// some doubles do not read back exactly. The longest result, such as -1.23456789012345e-308, fits
// the buffer easily.
std::string formatConstant(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

class Printer {
public:
  // Mappers, options and flag are held by reference, so a Printer must not outlive the call that
  // supplied them.
  Printer(void* data, const ExprNameMappers& mappers, const ExpressionPrintOptions& options, bool& error)
      : data_(data), mappers_(mappers), options_(options), error_(error) {}

  std::string print(const INPparseNode* node);

private:
  std::string map(ExprNameMapper mapper, const YString& name) const {
    if (!mapper)
      return name.str();
    YString out;
    mapper(out, name.c_str(), data_);
    return out.str();
  }
  std::string probeName(const INPparseNode* node) const {
    return options_.mapProbeNames ? map(mappers_.function, node->name) : node->name.str();
  }
  // The probe "i" names a device and any other probe a node, which decides the mapper.
  std::string probeTarget(const INPparseNode* node) const {
    return map(node->name.equalsNoCase("i") ? mappers_.device : mappers_.node, node->text);
  }
  // Both operands; false, with the left one's text kept, when printing failed.
  bool printOperands(const INPparseNode* node, std::string& left, std::string& right) {
    left = print(node->left);
    if (error_)
      return false;
    right = print(node->right);
    return !error_;
  }
  std::string printOperator(const INPparseNode* node);
  std::string printTable(const INPparseNode* node);

  void* data_;
  const ExprNameMappers& mappers_;
  const ExpressionPrintOptions& options_;
  bool& error_;
};

std::string Printer::print(const INPparseNode* node) {
  // Checked before anything else on each level, so a very deep tree ends in an exception instead
  // of a crash.
  if (stackBytesLeft() < MinimumStack)
    throw StackOverflowException();
  // A null operand prints as nothing, so a call without arguments becomes f() and an operator
  // without a left operand becomes a prefix.
  if (!node)
    return {};
  const std::int32_t kind = node->kind;
  if (kind == Name || kind == ParamRef)
    return map(mappers_.parameter, node->name);
  if (kind == SpecialVariable)
    return node->name.str();
  if (kind == Constant)
    return formatConstant(node->value);
  if (kind == ControlVariable)
    return probeName(node) + "(" + probeTarget(node) + ")";
  // Tested ahead of the operator branch so that v(a)-v(b) is written v(a,b). The node's kind
  // remains Sub, so an enclosing operator still parenthesises it like a difference.
  if (kind == Sub && node->left && node->right && node->left->kind == ControlVariable &&
      node->right->kind == ControlVariable && node->left->name.equalsNoCase("v") &&
      node->right->name.equalsNoCase("v"))
    return probeName(node->left) + "(" + probeTarget(node->left) + "," + probeTarget(node->right) + ")";
  if (isPrintedAsOperator(kind))
    return printOperator(node);
  if (kind == Call1 || kind == UserCall || kind == CallN) {
    std::string arguments = print(node->left);
    if (error_)
      return arguments;
    return map(mappers_.function, node->name) + "(" + arguments + ")";
  }
  if (kind == TableCall)
    return printTable(node);
  if (isPrintedAsPair(kind)) {
    std::string left = print(node->left);
    if (error_)
      return node->name.str() + "(" + left + ")";
    return node->name.str() + "(" + left + "," + print(node->right) + ")";
  }
  // Only the number is written, not the shared expression's content: index 4 gives sub4.
  if (kind == SubExpression)
    return "sub" + std::to_string(node->index);
  if (kind == PowDerivative) {
    std::string left, right;
    if (!printOperands(node, left, right))
      return left;
    // For operands x and 3 this gives ((x)^(3-1)*(3)), the derivative of x^3 with respect to x.
    return "((" + left + ")^(" + right + "-1)*(" + right + "))";
  }
  // Reached by kinds with no written form. The flag is set before reporting, and nothing in the
  // printer clears it.
  error_ = true;
  reportExprInternalError(PrinterModule, __LINE__);
  return {};
}

std::string Printer::printOperator(const INPparseNode* node) {
  std::string left, right;
  if (!printOperands(node, left, right))
    return left;
  const int own = precedence(node->kind);
  // Equal precedence needs no parentheses on the left, so (a-b)-c prints as a-b-c. Pow is the
  // exception and is always enclosed there, which keeps (a^b)^c distinct from a^(b^c).
  if (node->left && (precedence(node->left->kind) < own || node->left->kind == Pow))
    left = "(" + left + ")";
  // On the right, equal precedence does need them: a-(b-c) would otherwise read as a-b-c.
  if (node->right && precedence(node->right->kind) <= own)
    right = "(" + right + ")";
  const std::string text = options_.mapOperators ? map(mappers_.function, node->name) : node->name.str();
  return left + text + right;
}

// Unlike the other forms, a failed argument yields empty text here, not a partial one.
std::string Printer::printTable(const INPparseNode* node) {
  std::string argument = print(node->left);
  if (error_)
    return {};
  const auto* table = static_cast<const LookupTableObject*>(node->object);
  std::string text = "table[";
  bool first = true;
  // Points are written in their stored order, x before y, giving the form
  // table[x0,y0,x1,y1](argument).
  for (const ArbLookUpTableValues& point : table->points) {
    text += (first ? "" : ",") + YString(point.x).str() + "," + YString(point.y).str();
    first = false;
  }
  return text + "](" + argument + ")";
}

} // namespace

void INPparseTree::printNode(YString& out, const INPparseNode* node, void* callerData, const ExprNameMappers& mappers,
                             const ExpressionPrintOptions& options, bool& error) {
  // The output is assigned only after print returns: an exception leaves it unchanged, whereas an
  // error flag still comes with partial text.
  out = Printer(callerData, mappers, options, error).print(node);
}

void printExpression(YString& out, const INPparseNode* node) {
  bool error = false;
  INPparseTree::printNode(out, node, nullptr, ExprNameMappers{}, ExpressionPrintOptions{}, error);
}
