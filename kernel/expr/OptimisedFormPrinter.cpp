// Writes a tree's optimised form for the parameter definition listing.
#include "kernel/expr/OptimisedFormPrinter.h"

#include "kernel/expr/ExpressionPrinter.h"
#include "kernel/expr/INPparseTree.h"
#include "platform/support/MessageHandler.h"

// Prints the main expression of a tree and then its derivatives to the listing. A tree split into
// shared sub-expressions is printed from that list, and any other tree from its root.
void printOptimisedForm(FILE* file, const INPparseTree* tree) {
  if (!tree->subExpressions.empty()) {
    qz_fprintf(file, "Main expression, sub-expressions:\n");
    for (std::int32_t i = 0; i < tree->numSub; ++i)
      qz_fprintf(file, "sub%d %s\n", i, printedOrTooLarge(tree->subExpressions[static_cast<std::size_t>(i)]));
    // The main expression sits right behind the shared ones: with numSub 2, entries 0 and 1 print
    // as sub0 and sub1, and entry 2 is the main one.
    qz_fprintf(file, "%s\n", printedOrTooLarge(tree->subExpressions[static_cast<std::size_t>(tree->numSub)]));
  } else {
    qz_fprintf(file, "Main expression:\n");
    qz_fprintf(file, "%s\n", printedOrTooLarge(tree->root));
  }
  qz_fprintf(file, "\n");
  if (tree->numVars == 0 || tree->derivatives.empty())
    return;
  qz_fprintf(file, "Derivatives:\n");
  // Derivative i belongs to variable i, so the shorter list ends the loop.
  for (std::size_t i = 0; i < tree->vars.size() && i < tree->derivatives.size(); ++i) {
    const DerivativeVariable& v = tree->vars[i];
    YString label = v.type == DerivativeVariable::NodeVoltage     ? YString("Node:").concat(v.name.view())
                    : v.type == DerivativeVariable::BranchCurrent ? YString("Branch:").concat(v.name.view())
                                                                  : YString("***UNKNOWN***");
    qz_fprintf(file, "%s\t%s\n", label, printedOrTooLarge(tree->derivatives[i]));
  }
  qz_fprintf(file, "\n\n");
}
