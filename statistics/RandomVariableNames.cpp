// Numbering of the random variables of a circuit.
#include "statistics/RandomVariableNames.h"

std::int32_t RandomVariableNames::numberOf(const YString& name) {
  if (const std::int32_t* number = numbers_.find(name))
    return *number;
  numbers_.add(name, count_);
  return count_++;
}

RandomVariableNames* CKTgetRandomVariableNames(Circuit* circuit) {
  return CKTlocalData<RandomVariableNames>(circuit);
}
