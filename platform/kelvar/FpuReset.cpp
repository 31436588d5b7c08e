// Floating-point environment reset.
#include "platform/kelvar/FpuReset.h"

#include <cfenv>

void sp_ResetFpu() { std::fesetenv(FE_DFL_ENV); }
