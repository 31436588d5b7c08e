// A sensitivity data file from the table and one given merit function.
#include "statistics/RandomVarTableFile.h"

#include <vector>

#include "statistics/RandomVarTable.h"

bool CKTwriteRandomVarFile(Circuit* circuit, const YString& name, const YString& expression,
                           const YRef<YVector<MeritResult>>& results, const YString& fileName) {
  const std::vector<MeritFunctionDef> merit{MeritFunctionDef{name, expression, results}};
  const int count = results ? static_cast<int>(results->size()) : 0;
  return CKTgetRandomVarTable(circuit)->writeFile(circuit, merit, fileName, 0, count, RandomVarFileContent::All);
}
