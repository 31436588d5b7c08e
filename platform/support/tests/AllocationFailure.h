// Makes one allocation through the global operator new of the calling thread
// fail, so that out-of-memory paths can be tested on any allocation.
#pragma once

// The allocation that follows `successes` more successful ones throws
// std::bad_alloc; later allocations succeed again.
void failAllocationAfter(int successes);
inline void failNextAllocation() { failAllocationAfter(0); }
