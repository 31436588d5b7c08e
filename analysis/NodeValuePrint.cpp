// The node values as text: the node table of the operating-point report or
// ".nodeset" lines that a later run can read back.
#include <cfloat>
#include <cmath>
#include <string>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "analysis/DumpBlock.h"
#include "platform/kelvar/EngFormat.h"

namespace {

constexpr std::size_t kValueColumn = 30;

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
  std::string line; // one buffer for every line of the table
  for (CKTnode* node = circuit->nodeList; node; node = node->next) {
    if (node->number <= 0)
      continue;
    const Real80 value = circuit->solution[node->number];
    if (nodesetForm) {
      if (node->kind != NodeBranch)
        std::fprintf(file, "+v(%s)=%g\n", node->name, static_cast<double>(value));
      continue;
    }
    line.assign(node->name);
    line.append(line.size() < kValueColumn ? kValueColumn - line.size() : 1, ' ');
    line += sp_ConvertRealToJSEng(reportValue(value), digits, false).view();
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file);
  }
}
