// The cache line size from sysconf.
#include "platform/support/CacheLineSize.h"

#include <unistd.h>

int sp_QueryCacheLineSize() {
  long size = -1;
#ifdef _SC_LEVEL1_DCACHE_LINESIZE
  size = sysconf(_SC_LEVEL1_DCACHE_LINESIZE);
#endif
  // sysconf gives 0 or -1 when the size is not known.
  if (size <= 0)
    size = 64;
  // Rounds up: 100 becomes 112, while 64 stays 64.
  return static_cast<int>((size + 15) / 16 * 16);
}

const int global_CacheLineSize = sp_QueryCacheLineSize();
