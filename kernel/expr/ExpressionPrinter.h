// Turns expression trees back into text with the fewest parentheses the
// operator precedences need, optionally mapping parameter, node, device and
// function names; and re-writes expression texts through such mappings.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/expr/ParseTree.h"
#include "kernel/expr/StackSpace.h"
#include "platform/support/YString.h"

class Circuit;

struct ExpressionPrintOptions {
  // Dialect handed to the parser when a text is parsed for substitution.
  std::int32_t dialect = 0;
  // The function mapper also maps the probe names "v" and "i", and a text is
  // parsed with every call kept by name.
  bool mapProbeNames = false;
  // The function mapper also maps operator texts.
  bool mapOperators = false;
};

// Writes the mapped form of `name` into `out`.
using ExprNameMapper = void (*)(YString& out, const char* name, void* callerData);

struct ExprNameMappers {
  ExprNameMapper parameter = nullptr;
  ExprNameMapper node = nullptr;
  ExprNameMapper device = nullptr;
  ExprNameMapper function = nullptr;
};

// INPparseTree::printNode (INPparseTree.h) prints a sub-tree with mappers.
// A sub-tree without mappers and with default options.
void printExpression(YString& out, const INPparseNode* node);
// The same for listings and asks, which must not fail: a tree deeper than
// this thread's stack can print (it may have been built on a thread with
// more) reads "Expression too large"; a null node the empty text.
YString printedOrTooLarge(const INPparseNode* node);

// Parses `text` and prints it through the mappers; the given text and `error`
// set when it does not parse, has trailing characters, or cannot be printed.
void CKTsubstituteExpression(YString& out, Circuit* circuit, void* callerData, const char* text,
                             const ExprNameMappers& mappers, const ExpressionPrintOptions& options, bool* error);
// The same, then the result evaluated as a constant when it is one: `out` is
// the value ("%.15g") and `evaluated` set.
void CKTsubstituteAndEvaluate(YString& out, Circuit* circuit, void* callerData, const char* text,
                              const ExprNameMappers& mappers, const ExpressionPrintOptions& options, double* value,
                              bool* evaluated, bool* error);
