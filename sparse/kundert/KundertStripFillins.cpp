// Removal of the fill-ins before a forced reordering: the matrix returns to
// the structure that the devices built, and the fill-in blocks are kept for
// the next ordering.
#include "sparse/kundert/KundertMatrix.h"

template <class Entry>
void KundertMatrix<Entry>::stripFillins() {
  if (fillinCount == 0)
    return;
  needsOrdering = 1;
  elementCount -= fillinCount;
  fillinCount = 0;

  lastFillinBlock = firstFillinBlock;
  nextFillin = firstFillinBlock->block;
  fillinsLeft = firstFillinBlock->count;
  for (FillinBlock* node = firstFillinBlock; node; node = node->next)
    for (int i = 0; i < node->count; ++i)
      node->block[i].row = 0;

  for (int col = 1; col <= size; ++col) {
    Element** link = &firstInCol[col];
    while (*link) {
      Element* e = *link;
      if (e->row == 0) {
        if (diag[col] == e)
          diag[col] = nullptr;
        *link = e->nextInCol;
      } else {
        link = &e->nextInCol;
      }
    }
  }
  for (int row = 1; row <= size; ++row) {
    Element** link = &firstInRow[row];
    while (*link) {
      if ((*link)->row == 0)
        *link = (*link)->nextInRow;
      else
        link = &(*link)->nextInRow;
    }
  }
}

template class KundertMatrix<KundertRealEntry>;
template class KundertMatrix<KundertComplexEntry>;
