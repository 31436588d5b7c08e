// Thread placement through the scheduler's affinity mask.
#include "platform/support/ThreadPlacement.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

// Both functions replace the calling thread's whole affinity mask and drop the call's result, so a
// core the system refuses leaves the placement as it was.
void sp_SetThreadCore(int core) {
  if (core < 0 || core >= CPU_SETSIZE)
    return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

void sp_SetThreadAll() {
  const long cores = sysconf(_SC_NPROCESSORS_CONF);
  cpu_set_t set;
  CPU_ZERO(&set);
  // CPU_SETSIZE is the capacity of the fixed-size set.
  for (long core = 0; core < cores && core < CPU_SETSIZE; ++core)
    CPU_SET(core, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}
