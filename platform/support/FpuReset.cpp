// Floating-point environment reset.
#include "platform/support/FpuReset.h"

#include <cfenv>

void sp_ResetFpu() { std::fesetenv(FE_DFL_ENV); }
