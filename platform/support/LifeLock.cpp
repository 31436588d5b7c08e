// Locks held for a process's life.
#include "platform/support/LifeLock.h"

#include <fcntl.h>

bool sp_TakeLifeLock(int descriptor) {
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
}
