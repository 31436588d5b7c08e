// Steps of the KLU solver's factorization shared by the analysis trials and
// the factor operations: scaling modes, status mapping, the escalating
// factorization with its pivot-tolerance table.
#pragma once

#include "sparse/klu/KluMatrix.h"

// Core scaling for a full factorization and for a refactorization, from the
// solver's scale option.
int kluFullScaling(int32_t scale);
int kluRefactorScaling(int32_t scale);

// Result code (SimErrorCode) of a failed factorization from the core status.
int kluFailureCode(int32_t status);

// Extended-precision factorization of one record that raises the pivot
// tolerance while the reciprocal pivot growth stays below minRGrowth (0: one
// factorization, no test). Returns whether the record holds factors.
bool kluEscalatingFactor(KluMatrix& matrix, KluFactorRecord& record, double minRGrowth);
