// Allocation and release of the numeric factor records (16-byte and complex
// entries), with every array the factorizations keep between calls.
#include "sparse/klu/KluNumericAllocT.h"

using namespace klu_detail;

KluNumeric* kluAllocNumeric(KluSymbolic* symbolic, KluCommon* common) {
  return allocNumeric<KluSlot16>(symbolic, common);
}

KluNumericComplex* kluAllocNumericComplex(KluSymbolic* symbolic, KluCommon* common) {
  return allocNumeric<Complex80>(symbolic, common);
}

int kluFreeNumeric(KluNumeric** numeric, KluCommon* common) { return freeNumeric(numeric, common); }

int kluFreeNumericComplex(KluNumericComplex** numeric, KluCommon* common) { return freeNumeric(numeric, common); }
