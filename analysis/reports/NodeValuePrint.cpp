// The node values as text: the node table of the operating-point report or
// ".nodeset" lines that a later run can read back.
#include <cfloat>
#include <cmath>
#include <string>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "analysis/reports/DumpBlock.h"
#include "platform/support/EngFormat.h"

namespace {

constexpr std::size_t kValueColumn = 30;
constexpr std::size_t kWriteBlock = 64 * 1024;

double reportValue(Real80 value) {
  if (std::isnan(value))
    return static_cast<double>(value);
  return value > DBL_MAX ? DBL_MAX : value < -DBL_MAX ? -DBL_MAX : static_cast<double>(value);
}

} // namespace

// The solution holds the converged values in both the standard and the
// incremental iteration (where the right-hand side holds the last increment).
void CKTprintNodeValues(Circuit* circuit, std::FILE* file, bool nodesetForm) {
  if (!circuit || !file)
    return;
  const int digits = circuit->optionBlock->numdgt;
  if (nodesetForm)
    std::fputs(".nodeset\n", file);
  std::string text; // lines gathered and written a block at a time
  for (CKTnode* node = circuit->nodeList; node; node = node->next) {
    if (node->number <= 0)
      continue;
    const Real80 value = circuit->solution[node->number];
    if (nodesetForm) {
      if (node->kind != NodeBranch)
        std::fprintf(file, "+v(%s)=%g\n", node->name, static_cast<double>(value));
      continue;
    }
    const std::size_t lineStart = text.size();
    text.append(node->name);
    const std::size_t nameLength = text.size() - lineStart;
    text.append(nameLength < kValueColumn ? kValueColumn - nameLength : 1, ' ');
    sp_AppendJSEng(text, reportValue(value), digits, false);
    text += '\n';
    if (text.size() >= kWriteBlock) {
      std::fwrite(text.data(), 1, text.size(), file);
      text.clear();
    }
  }
  std::fwrite(text.data(), 1, text.size(), file);
}
