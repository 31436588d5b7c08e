// Building the Kundert matrix: creation and destruction, recorded block
// allocation, element lookup with index translation and growth, row linking
// and clearing.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/SimErrorCode.h"
#include "platform/support/FpuReset.h"
#include "sparse/kundert/KundertMatrix.h"

namespace {

template <class T>
T* allocZeroed(int count) {
  return static_cast<T*>(std::calloc(static_cast<size_t>(count), sizeof(T)));
}

// Grows an array to newCount entries; the caller fills the new tail.
template <class T>
bool growArray(T*& array, int newCount) {
  // When realloc fails the old block stays valid, so array is replaced only on success.
  void* grown = std::realloc(array, static_cast<size_t>(newCount) * sizeof(T));
  if (!grown)
    return false;
  array = static_cast<T*>(grown);
  return true;
}

} // namespace

// Puts a block on the list that destroy frees and clear walks. count is its number of elements, or
// 0 for a block that holds none. On failure the block is already freed and error is set, so the
// caller must not touch it again.
template <class Entry>
bool KundertMatrix<Entry>::recordAllocation(void* block, int count) {
  if (allocRecordsLeft == 0) {
    auto* records = allocZeroed<KundertAllocRecord>(recordsPerBlock);
    if (!records) {
      // The block may be this matrix record itself: note the error first.
      error = E_NOMEM;
      std::free(block);
      return false;
    }
    // Records are chained in advance, so taking one later is a single step of allocTop. The first
    // links back to the last record of the preceding block.
    records[0].previous = allocTop;
    for (int i = 1; i < recordsPerBlock; ++i)
      records[i].previous = &records[i - 1];
    // The first record of a record block records the record block itself.
    records[0].block = records;
    records[0].count = 0;
    allocTop = &records[0];
    allocRecordsLeft = recordsPerBlock - 1;
  }
  ++allocTop;
  allocTop->block = block;
  allocTop->count = count;
  --allocRecordsLeft;
  return true;
}

// Returns null with E_BADMATRIX for a negative size or a complex matrix in a real-only build, and
// with E_NOMEM for a size above maximumSize or a failed allocation. Size 0 is accepted, since
// lookups grow the matrix.
template <class Entry>
KundertMatrix<Entry>* KundertMatrix<Entry>::create(int size, bool complex, int* status) {
  sp_ResetFpu();
  if (size < 0 || (complex && !complexBuild)) {
    *status = E_BADMATRIX;
    return nullptr;
  }
  void* memory = size <= maximumSize ? std::calloc(1, sizeof(KundertMatrix)) : nullptr;
  if (!memory) {
    *status = E_NOMEM;
    return nullptr;
  }
  auto* m = new (memory) KundertMatrix();
  const int allocated = size > minimumSize ? size : minimumSize;
  m->allocatedSize = m->allocatedExtSize = allocated;
  m->size = m->extSize = size;
  m->complex = m->wasComplex = complex;
  m->needsOrdering = 1;
  m->relThreshold = defaultRelThreshold;
  m->absThreshold = 0;
  *status = 0;

  // Works only once m is on the allocation list, because destroy frees m by walking that list.
  auto fail = [&]() {
    destroy(m);
    *status = E_NOMEM;
    return nullptr;
  };
  if (!m->recordAllocation(m, 0)) // frees m itself on failure
    return *status = E_NOMEM, nullptr;

  // Indices run from 1, hence the extra entry. These arrays stay off the allocation list because
  // growth can move them; destroy frees them by name.
  m->diag = allocZeroed<Element*>(allocated + 1);
  m->firstInCol = allocZeroed<Element*>(allocated + 1);
  m->firstInRow = allocZeroed<Element*>(allocated + 1);
  m->extOfCol = allocZeroed<int>(allocated + 1);
  m->extOfRow = allocZeroed<int>(allocated + 1);
  m->colOfExt = allocZeroed<int>(allocated + 1);
  m->rowOfExt = allocZeroed<int>(allocated + 1);
  if (!m->diag || !m->firstInCol || !m->firstInRow || !m->extOfCol || !m->extOfRow || !m->colOfExt || !m->rowOfExt)
    return fail();
  for (int i = 1; i <= allocated; ++i) {
    m->extOfCol[i] = m->extOfRow[i] = i;
    m->colOfExt[i] = m->rowOfExt[i] = -1;
  }

  const int initialElements = minimumSize * allocated;
  auto* elements = allocZeroed<Element>(initialElements);
  if (!elements || !m->recordAllocation(elements, initialElements))
    return fail();
  m->nextElement = elements;
  m->elementsLeft = initialElements;

  auto* fillins = allocZeroed<Element>(allocated);
  if (!fillins || !m->recordAllocation(fillins, allocated))
    return fail();
  m->nextFillin = fillins;
  m->fillinsLeft = allocated;
  // The first fill-in block gets its list node here, so newFillin can follow lastFillinBlock
  // without a null test.
  auto* node = allocZeroed<FillinBlock>(1);
  if (!node || !m->recordAllocation(node, 0))
    return fail();
  node->block = fillins;
  node->count = allocated;
  node->next = nullptr;
  m->firstFillinBlock = m->lastFillinBlock = node;
  return m;
}

// Null pointers keep a later destroy from freeing twice, and workAllocated 0 tells factor to
// allocate the vectors anew.
template <class Entry>
void KundertMatrix<Entry>::freeWorkVectors() {
  std::free(markowitzRow);
  std::free(markowitzCol);
  std::free(markowitzProd);
  std::free(realDirect);
  std::free(complexDirect);
  std::free(work);
  std::free(workCells);
  markowitzRow = markowitzCol = markowitzProd = realDirect = complexDirect = nullptr;
  work = nullptr;
  workCells = nullptr;
  workAllocated = 0;
}

template <class Entry>
void KundertMatrix<Entry>::destroy(KundertMatrix* m) {
  if (!m)
    return;
  std::free(m->extOfCol);
  std::free(m->extOfRow);
  std::free(m->colOfExt);
  std::free(m->rowOfExt);
  std::free(m->diag);
  std::free(m->firstInRow);
  std::free(m->firstInCol);
  m->freeWorkVectors();
  // The matrix record is itself on the list; nothing of it is read once the walk starts.
  KundertAllocRecord* record = m->allocTop;
  while (record) {
    // Read before the free, because a block's first record lies in the very memory being released.
    KundertAllocRecord* previous = record->previous;
    std::free(record->block); // a record block's first record names the record block
    record = previous;
  }
}

// Hands out elements in sequence from the current block and starts another when it is used up.
// Returns null with error set when memory runs out, leaving the pool as it was.
template <class Entry>
typename KundertMatrix<Entry>::Element* KundertMatrix<Entry>::newElement() {
  if (elementsLeft == 0) {
    auto* block = allocZeroed<Element>(elementsPerBlock);
    if (!block) {
      error = E_NOMEM;
      return nullptr;
    }
    if (!recordAllocation(block, elementsPerBlock))
      return nullptr;
    nextElement = block;
    elementsLeft = elementsPerBlock;
  }
  --elementsLeft;
  return nextElement++;
}

// Fill-ins have blocks of their own, listed separately so that they can be reused. lastFillinBlock
// is the block in use; those after it are spare.
template <class Entry>
typename KundertMatrix<Entry>::Element* KundertMatrix<Entry>::newFillin() {
  if (fillinsLeft == 0) {
    if (lastFillinBlock->next) {
      // Blocks kept by stripFillins are handed out again.
      lastFillinBlock = lastFillinBlock->next;
      nextFillin = lastFillinBlock->block;
      fillinsLeft = lastFillinBlock->count;
    } else {
      auto* block = allocZeroed<Element>(elementsPerBlock);
      if (!block) {
        error = E_NOMEM;
        return nullptr;
      }
      if (!recordAllocation(block, elementsPerBlock))
        return nullptr;
      // The allocation list owns the block by now, so the failures below return without freeing
      // it.
      auto* node = allocZeroed<FillinBlock>(1);
      if (!node) {
        error = E_NOMEM;
        return nullptr;
      }
      if (!recordAllocation(node, 0))
        return nullptr;
      node->block = block;
      node->count = elementsPerBlock;
      node->next = nullptr;
      lastFillinBlock->next = node;
      lastFillinBlock = node;
      nextFillin = block;
      fillinsLeft = elementsPerBlock;
    }
  }
  --fillinsLeft;
  return nextFillin++;
}

// Grows by half at least, within maximumSize, to keep growth rare: from 100, a need of 101 gives
// 150 and a need of 400 gives 400.
template <class Entry>
bool KundertMatrix<Entry>::growExternal(int needed) {
  const int grown = static_cast<int>(std::min(1.5 * allocatedExtSize, static_cast<double>(maximumSize)));
  const int n = needed > grown ? needed : grown;
  if (n > maximumSize || !growArray(rowOfExt, n + 1) || !growArray(colOfExt, n + 1)) {
    error = E_NOMEM;
    return false;
  }
  for (int i = allocatedExtSize + 1; i <= n; ++i)
    rowOfExt[i] = colOfExt[i] = -1;
  allocatedExtSize = n;
  return true;
}

// Follows the rule of growExternal for the arrays with internal indices. allocatedSize changes
// last, so after a failure partway some arrays are merely longer than recorded.
template <class Entry>
bool KundertMatrix<Entry>::growInternal(int needed) {
  const int grown = static_cast<int>(std::min(1.5 * allocatedSize, static_cast<double>(maximumSize)));
  const int n = needed > grown ? needed : grown;
  if (n > maximumSize || !growArray(extOfCol, n + 1) || !growArray(extOfRow, n + 1) || !growArray(diag, n + 1) ||
      !growArray(firstInCol, n + 1) || !growArray(firstInRow, n + 1)) {
    error = E_NOMEM;
    return false;
  }
  // realloc does not clear the new tail, and lookups follow these pointers until they meet null.
  for (int i = allocatedSize + 1; i <= n; ++i) {
    extOfCol[i] = extOfRow[i] = i;
    diag[i] = firstInCol[i] = firstInRow[i] = nullptr;
  }
  // The next ordering recreates the work vectors at the new size.
  freeWorkVectors();
  allocatedSize = n;
  return true;
}

// Numbers an external index at first sight, alike for row and column, in order of first use: if 7
// and then 3 arrive first, they become 1 and 2. The index must already fit allocatedExtSize.
template <class Entry>
bool KundertMatrix<Entry>::translate(int external) {
  if (rowOfExt[external] != -1)
    return true;
  const int internal = ++currentSize;
  rowOfExt[external] = colOfExt[external] = internal;
  if (internal > size) {
    size = internal;
    if (internal > allocatedSize && !growInternal(internal))
      return false;
  }
  extOfRow[internal] = extOfCol[internal] = external;
  return true;
}

// Returns null for a negative index, a failed allocation or, without create, an absent element.
// Translation precedes the search, so unseen indices are numbered even without create.
template <class Entry>
Real80* KundertMatrix<Entry>::findElement(int row, int column, bool create) {
  // Index 0 has no place in the matrix; the shared sink takes such writes, so callers need no test
  // of their own.
  if (row == 0 || column == 0)
    return &sink.value;
  if (row < 0 || column < 0)
    return nullptr;
  const int larger = row > column ? row : column;
  if (larger > allocatedExtSize && !growExternal(larger))
    return nullptr;
  if (larger > extSize)
    extSize = larger;
  if (!translate(row) || !translate(column))
    return nullptr;
  const int r = rowOfExt[row];
  const int c = colOfExt[column];
  if (r == c && diag[r])
    return &diag[r]->value;
  Element* e = findInColumn(&firstInCol[c], r, c, create);
  return e ? &e->value : nullptr;
}

// Columns are sorted by rising row. link ends as the pointer that leads to the element or to its
// place, so insertion needs no second search and no special case for the column's head.
template <class Entry>
typename KundertMatrix<Entry>::Element* KundertMatrix<Entry>::findInColumn(Element** link, int row, int col,
                                                                           bool create) {
  while (*link && (*link)->row < row)
    link = &(*link)->nextInCol;
  if (*link && (*link)->row == row)
    return *link;
  if (!create)
    return nullptr;
  return insertElement(link, row, col, false);
}

// link must be the sorted position of row in the column. Until the rows are linked, elements come
// from the ordinary pool whatever fillin says, and their row links wait for linkRows.
template <class Entry>
typename KundertMatrix<Entry>::Element* KundertMatrix<Entry>::insertElement(Element** link, int row, int col,
                                                                            bool fillin) {
  assert(row >= 1 && row <= size && col >= 1 && col <= size);
  Element* e;
  if (rowsLinked) {
    if (fillin) {
      e = newFillin();
      if (e)
        ++fillinCount;
    } else {
      e = newElement();
      // An element created after the first ordering forces a new ordering.
      needsOrdering = 1;
    }
  } else {
    e = newElement();
  }
  if (!e)
    return nullptr;
  if (row == col)
    diag[row] = e;
  e->row = row;
  e->col = col;
  e->value = 0;
  if constexpr (complexBuild)
    e->imag = 0;
  e->nextInCol = *link;
  *link = e;
  e->nextInRow = nullptr;
  // Once linked, the row list must stay sorted by column too.
  if (rowsLinked) {
    Element** rowLink = &firstInRow[row];
    while (*rowLink && (*rowLink)->col < col)
      rowLink = &(*rowLink)->nextInRow;
    e->nextInRow = *rowLink;
    *rowLink = e;
  }
  ++elementCount;
  return e;
}

// Going from the last column to the first and pushing at the head leaves each row sorted by
// column: for elements in columns 1 and 3, 3 is pushed first and 1 lands in front of it.
template <class Entry>
void KundertMatrix<Entry>::linkRows() {
  for (int i = 1; i <= size; ++i)
    firstInRow[i] = nullptr;
  for (int col = size; col >= 1; --col)
    for (Element* e = firstInCol[col]; e; e = e->nextInCol) {
      e->col = col;
      e->nextInRow = firstInRow[e->row];
      firstInRow[e->row] = e;
    }
  rowsLinked = 1;
}

// Zeroes whole blocks through the allocation list, elements not yet handed out included. The
// structure, index maps and pivot order stay for the next load.
template <class Entry>
void KundertMatrix<Entry>::clear() {
  // After a switch from complex to real, the imaginary parts are zeroed once more; later clears
  // skip them.
  const bool bothParts = complexBuild && (wasComplex || complex);
  for (KundertAllocRecord* record = allocTop; record; record = record->previous) {
    if (record->count == 0)
      continue;
    auto* block = static_cast<Element*>(record->block);
    for (int i = 0; i < record->count; ++i) {
      block[i].value = 0;
      if constexpr (complexBuild)
        if (bothParts)
          block[i].imag = 0;
    }
  }
  sink.value = 0;
  if constexpr (complexBuild)
    sink.imag = 0;
  error = 0;
  factored = 0;
  singularRow = singularCol = 0;
  wasComplex = complex;
}

// An index out of range counts as unused. create leaves entry 0 of both tables at 0, not -1, so
// index 0 counts as used.
template <class Entry>
bool KundertMatrix<Entry>::isRowInUse(int index) const {
  if (index < 0 || index > allocatedExtSize)
    return false;
  return rowOfExt[index] != -1 || colOfExt[index] != -1;
}

// The member templates are defined in .cpp files, so each such file must instantiate its own for
// both entry types.
template class KundertMatrix<KundertRealEntry>;
template class KundertMatrix<KundertComplexEntry>;
