// The printer: each operand is parenthesised only when its precedence needs
// it; recursion stops with StackOverflowException when the stack runs short,
// and the text reads back as the same tree.
#include "kernel/expr/ExpressionPrinter.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "kernel/expr/ArbLookUpTable.h"
#include "kernel/expr/ExprInternalError.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/StackSpace.h"

namespace {

constexpr const char* PrinterModule = "Ckt\\CKTparseTree";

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

bool isPrintedAsOperator(std::int32_t kind) {
  return (kind >= OrOr && kind <= Pow) || kind == ArgumentList || kind == AltDiv || kind == PowAlt;
}

bool isPrintedAsPair(std::int32_t kind) {
  return kind == Distribution || kind == Atan2 || kind == Max || kind == Min || kind == DLnExp1 || kind == DigOr ||
         kind == DigAnd || kind == LnExp1;
}

// "%.15g", except that an infinite constant (a number too large for a
// double, as written) prints as a number that reads back as infinite.
std::string formatConstant(double value) {
  if (std::isinf(value))
    return value > 0 ? "1e999" : "-1e999";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

// Table points print with every digit, so that two close abscissae stay apart.
std::string formatTablePoint(double value) {
  if (std::isinf(value))
    return formatConstant(value);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

bool isProbeCallName(std::string_view name) {
  return name.size() == 1 && ((name[0] | 0x20) == 'v' || (name[0] | 0x20) == 'i' || (name[0] | 0x20) == 'n');
}

// Plain names, or a list of them: what the tokeniser reads back unchanged
// inside the parentheses of v(...), i(...) and n(...).
bool isProbeArgument(const INPparseNode* node) {
  if (!node)
    return true;
  if (node->kind == ArgumentList)
    return isProbeArgument(node->left) && node->right &&
           (node->right->kind == Name || node->right->kind == ParamRef || node->right->kind == SpecialVariable);
  return node->kind == Name || node->kind == ParamRef || node->kind == SpecialVariable;
}

// Appends the text of a tree to one output string, so that a long chain of
// operators prints in time linear in its length.
class Printer {
public:
  Printer(std::string& out, void* data, const ExprNameMappers& mappers, const ExpressionPrintOptions& options,
          bool& error)
      : out_(out), data_(data), mappers_(mappers), options_(options), error_(error) {}

  void print(const INPparseNode* node);

private:
  std::string map(ExprNameMapper mapper, const YString& name) const {
    if (!mapper)
      return name.str();
    YString mapped;
    mapper(mapped, name.c_str(), data_);
    return mapped.str();
  }
  std::string probeName(const INPparseNode* node) const {
    return options_.mapProbeNames ? map(mappers_.function, node->name) : node->name.str();
  }
  std::string probeTarget(const INPparseNode* node) const {
    return map(node->name.equalsNoCase("i") ? mappers_.device : mappers_.node, node->text);
  }
  void fail() {
    error_ = true;
    reportExprInternalError(PrinterModule, __LINE__);
  }
  // An operand in parentheses when `parenthesise` says so.
  void printOperand(const INPparseNode* node, bool parenthesise) {
    if (parenthesise)
      out_ += '(';
    print(node);
    if (parenthesise && !error_)
      out_ += ')';
  }
  void printOperator(const INPparseNode* node);
  void printCall(const INPparseNode* node);
  void printTable(const INPparseNode* node);

  std::string& out_;
  void* data_;
  const ExprNameMappers& mappers_;
  const ExpressionPrintOptions& options_;
  bool& error_;
};

void Printer::print(const INPparseNode* node) {
  guardExpressionStack();
  if (!node)
    return;
  const std::int32_t kind = node->kind;
  if (kind == Name || kind == ParamRef) {
    out_ += map(mappers_.parameter, node->name);
  } else if (kind == SpecialVariable) {
    out_ += node->name.view();
  } else if (kind == Constant) {
    out_ += formatConstant(node->value);
  } else if (kind == ControlVariable) {
    out_ += probeName(node) + "(" + probeTarget(node) + ")";
  } else if (kind == Sub && node->left && node->right && node->left->kind == ControlVariable &&
             node->right->kind == ControlVariable && node->left->name.equalsNoCase("v") &&
             node->right->name.equalsNoCase("v")) {
    out_ += probeName(node->left) + "(" + probeTarget(node->left) + "," + probeTarget(node->right) + ")";
  } else if (isPrintedAsOperator(kind)) {
    printOperator(node);
  } else if (kind == Call1 || kind == UserCall || kind == CallN) {
    printCall(node);
  } else if (kind == TableCall) {
    printTable(node);
  } else if (isPrintedAsPair(kind)) {
    out_ += node->name.view();
    out_ += '(';
    print(node->left);
    if (error_)
      return;
    out_ += ',';
    // A list as the second operand keeps its parentheses, or it would read
    // back as more arguments.
    printOperand(node->right, node->right && node->right->kind == ArgumentList);
    if (!error_)
      out_ += ')';
  } else if (kind == SubExpression) {
    out_ += "sub" + std::to_string(node->index);
  } else if (kind == PowDerivative) {
    out_ += "((";
    print(node->left);
    if (error_)
      return;
    out_ += ")^(";
    const std::size_t rightStart = out_.size();
    print(node->right);
    if (error_)
      return;
    const std::string right = out_.substr(rightStart);
    out_ += "-1)*(" + right + "))";
  } else {
    fail();
  }
}

void Printer::printOperator(const INPparseNode* node) {
  const int own = precedence(node->kind);
  const bool parenthesiseLeft = node->left && (precedence(node->left->kind) < own || node->left->kind == Pow);
  const std::size_t start = out_.size();
  printOperand(node->left, parenthesiseLeft);
  const bool leftFailed = error_;
  const std::size_t leftEnd = out_.size();
  if (!leftFailed) {
    out_ += options_.mapOperators ? map(mappers_.function, node->name) : node->name.str();
    printOperand(node->right, node->right && precedence(node->right->kind) <= own);
  }
  if (error_ && parenthesiseLeft) {
    // After a failure the text is the left operand's alone, unparenthesised.
    const std::size_t closing = leftFailed ? 0 : 1;
    const std::string left = out_.substr(start + 1, leftEnd - start - 1 - closing);
    out_.resize(start);
    out_ += left;
  } else if (error_) {
    out_.resize(leftEnd);
  }
}

void Printer::printCall(const INPparseNode* node) {
  const std::string name = map(mappers_.function, node->name);
  // Inside v(...), i(...) and n(...) the tokeniser reads names up to the first
  // ")": an argument made of anything but names would not read back.
  if (node->kind == Call1 && isProbeCallName(name) && !isProbeArgument(node->left)) {
    error_ = true;
    return;
  }
  out_ += name;
  out_ += '(';
  print(node->left);
  if (!error_)
    out_ += ')';
}

void Printer::printTable(const INPparseNode* node) {
  const std::size_t start = out_.size();
  std::string text = "table[";
  const auto* table = static_cast<const LookupTableObject*>(node->object);
  bool first = true;
  for (const ArbLookUpTableValues& point : table->points) {
    text += (first ? "" : ",") + formatTablePoint(point.x) + "," + formatTablePoint(point.y);
    first = false;
  }
  out_ += text + "](";
  print(node->left);
  if (error_) {
    out_.resize(start);
    return;
  }
  out_ += ')';
}

} // namespace

void INPparseTree::printNode(YString& out, const INPparseNode* node, void* callerData, const ExprNameMappers& mappers,
                             const ExpressionPrintOptions& options, bool& error) {
  std::string text;
  // A list printed on its own keeps its parentheses: "a,b" alone does not parse.
  if (node && node->kind == ArgumentList) {
    text += '(';
    Printer(text, callerData, mappers, options, error).print(node);
    if (!error)
      text += ')';
  } else {
    Printer(text, callerData, mappers, options, error).print(node);
  }
  out = YString(std::move(text));
}

void printExpression(YString& out, const INPparseNode* node) {
  bool error = false;
  INPparseTree::printNode(out, node, nullptr, ExprNameMappers{}, ExpressionPrintOptions{}, error);
}

YString printedOrTooLarge(const INPparseNode* node) {
  YString text;
  try {
    if (node)
      printExpression(text, node);
  } catch (const StackOverflowException&) {
    text = ExpressionTooLarge;
  }
  return text;
}
