// Shared pieces of the solver interface.
#include "kernel/solver/SparseSolver.h"

// Raises the counters in up to four linked lists, leaving the links alone.
static void countList(ReadbackRefNode* node) {
  for (; node; node = node->next)
    ++node->counter;
}

// A holder passed twice is counted twice.
void addReadbackRefCounts(ReadbackRefHolder* first, ReadbackRefHolder* second) {
  for (ReadbackRefHolder* holder : {first, second})
    if (holder) {
      countList(holder->first);
      countList(holder->second);
    }
}
