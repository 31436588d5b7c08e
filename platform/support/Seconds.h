// A monotonic clock in seconds for the load timers.
#pragma once

// Seconds since an arbitrary fixed point; never goes backwards.
double seconds();
