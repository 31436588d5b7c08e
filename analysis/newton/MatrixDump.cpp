// The matrix dump of a Newton iteration: the vectors and the solver's text
// form of the matrix, or the leading matrix elements as CSV lines.
#include <cstdio>
#include <memory>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/IterationData.h"
#include "analysis/newton/NewtonIteration.h"

namespace {

// An option string that is null or empty counts as not given.
bool hasText(const char* text) { return text && *text; }

// The dump file, made at the first dump; null when it cannot be made.
std::FILE* dumpFile(IterationData& data, const char* path) {
  // The path matters only at the first dump. The file object then stays in the iteration data, and
  // later dumps go on writing to the same file.
  if (!data.matrixDump)
    data.matrixDump = std::make_unique<ReplacingFile>(YString(path), "matrix file");
  return data.matrixDump->file();
}

void dumpText(Circuit* circuit, IterationData& data, const OptionBlock& options) {
  std::FILE* file = dumpFile(data, options.writeMatrixFile);
  if (!file)
    return;
  std::fprintf(file, "\n********************************\n");
  std::fprintf(file, "Iteration number %d, time=%g\n", data.iterationCount, circuit->time);
  std::fprintf(file, "********************************\n");
  for (int i = 0; i < circuit->nodeCount; ++i) {
    CKTnode* node = nullptr;
    // Numbers without a node are left out, so the numbers in the first column can have gaps.
    if (CKTfindNodeByNumber(circuit, &node, i) != OK || !node)
      continue;
    // When the step calls for the dump between load and factorisation, the third column is the
    // loaded right-hand side and the fourth the iterate the load started from.
    std::fprintf(file, "%d\t%s\t%.16g\t%.16g\n", i, node->name, static_cast<double>(circuit->rhs[i]),
                 static_cast<double>(circuit->solution[i]));
  }
  // Row 0 stands when no node is named or the name is not found.
  int row = 0;
  CKTnode* named = nullptr;
  if (hasText(options.writeMatrixNode) && CKTfindNodeByName(circuit, &named, options.writeMatrixNode) == OK && named)
    row = named->number;
  circuit->solver->writeMatrix(circuit->matrix, file, row);
}

void dumpSorted(Circuit* circuit, IterationData& data, const OptionBlock& options) {
  // This has to be read before dumpFile creates the file, or the CSV header would never be
  // written.
  const bool fresh = !data.matrixDump;
  std::FILE* file = dumpFile(data, options.sortedMatrixFile);
  if (!file)
    return;
  if (fresh)
    std::fprintf(file, "Iteration,time,row,col,value\n");
  circuit->solver->getElementList(circuit->matrix, data.elementList);
  // The caller has checked that the option is at least 1, so the cast cannot wrap. With 100 terms
  // asked for and 40 elements in the matrix, 40 lines are written.
  const std::size_t count =
      std::min(static_cast<std::size_t>(options.numSortedMatrixTerms), data.elementList.size());
  for (std::size_t k = 0; k < count; ++k) {
    const ElementReadback& e = data.elementList[k];
    std::fprintf(file, "%d,%.16g,%d,%d,%.16g\n", data.iterationCount, circuit->time, e.row, e.column,
                 e.value);
  }
}

} // namespace

void NIdumpMatrix(Circuit* circuit, IterationData& data) {
  const OptionBlock& options = *circuit->optionBlock;
  // The text form wins when both file options are set.
  if (hasText(options.writeMatrixFile))
    dumpText(circuit, data, options);
  else if (hasText(options.sortedMatrixFile) && options.numSortedMatrixTerms >= 1)
    dumpSorted(circuit, data, options);
}
