// The processor's cache line size in bytes, a multiple of 16, for padding
// per-thread data apart.
#pragma once

extern const int global_CacheLineSize;

// The line size the system reports (64 when it reports none), rounded up to a
// multiple of 16.
int sp_QueryCacheLineSize();
