// Resets the floating-point environment (rounding, exception flags and masks)
// to the default.
#pragma once

void sp_ResetFpu();
