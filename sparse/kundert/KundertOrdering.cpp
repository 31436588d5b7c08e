// Ordering of the Kundert matrix: Markowitz counts, the pivot searches with
// threshold pivoting and a preference for the diagonal, row and column
// exchanges, and the elimination step that creates fill-ins.
#include <cassert>
#include <cstdlib>
#include <limits>
#include <utility>

#include "kernel/SimErrorCode.h"
#include "sparse/kundert/KundertArithmetic.h"
#include "sparse/kundert/KundertMatrix.h"

// Factors the matrix in place while choosing its pivots. orderAndFactor keeps the existing order
// as long as each pivot is large enough against the elements below it, and from the first step
// that fails this test it hands over to reorderFrom. There a step runs search, exchange,
// elimination and count update, in that order, and the rows and columns before the step are
// finished. The searches share the Markowitz counts, their products and the number of singletons,
// so exchanges and fill-ins must keep these current. Failures travel through the error field.
template <class Entry>
int KundertMatrix<Entry>::markowitzProduct(int rowCount, int colCount) {
  // Counts up to 32766 multiply to at most 1073610756, which fits an int. Larger ones go through
  // double: 40000 by 60000 gives 2400000000, which is returned as 2147483646.
  if ((rowCount > countLimit && colCount != 0) || (colCount > countLimit && rowCount != 0)) {
    const double product = static_cast<double>(rowCount) * colCount;
    return product >= productCeiling ? productCeiling : static_cast<int>(product);
  }
  return rowCount * colCount;
}

// Translates the failing step to external numbers, since the internal ones change with each
// exchange, and returns the code so that a caller can leave with it directly.
template <class Entry>
int KundertMatrix<Entry>::singularAt(int step) {
  singularRow = extOfRow[step];
  singularCol = extOfCol[step];
  error = E_SINGULAR;
  return E_SINGULAR;
}

// Allocates only the arrays that are still null, so a call after a partial failure completes the
// set instead of leaking what was obtained before.
template <class Entry>
bool KundertMatrix<Entry>::allocateWorkVectors() {
  if (!markowitzRow)
    markowitzRow = static_cast<int*>(std::calloc(size + 1, sizeof(int)));
  if (!markowitzCol)
    markowitzCol = static_cast<int*>(std::calloc(size + 1, sizeof(int)));
  // One slot longer than the other arrays, because the pivot searches copy the product of the
  // current step to index size + 1.
  if (!markowitzProd)
    markowitzProd = static_cast<int*>(std::calloc(size + 2, sizeof(int)));
  if (!realDirect)
    realDirect = static_cast<int*>(std::calloc(size + 1, sizeof(int)));
  if (complexBuild && !complexDirect)
    complexDirect = static_cast<int*>(std::calloc(size + 1, sizeof(int)));
  if (!work)
    work = static_cast<Entry*>(std::calloc(size + 1, sizeof(Entry)));
  if (!workCells)
    workCells = static_cast<Entry**>(std::calloc(size + 1, sizeof(Entry*)));
  const bool all = markowitzRow && markowitzCol && markowitzProd && realDirect &&
                   (!complexBuild || complexDirect) && work && workCells;
  if (!all)
    error = E_NOMEM;
  workAllocated = all;
  return all;
}

// Elements above the step belong to finished rows and do not compete. The result is 0 when the
// candidate stands alone in the active part of its column.
template <class Entry>
Real80 KundertMatrix<Entry>::largestOtherInColumn(const Element* candidate, int step) const {
  Real80 largest = 0;
  for (const Element* e = firstInCol[candidate->col]; e; e = e->nextInCol)
    if (e->row >= step && e != candidate) {
      const Real80 m = magnitude(*e);
      if (m > largest)
        largest = m;
    }
  return largest;
}

// Both comparisons are strict, so a zero element fails even when both thresholds are zero.
template <class Entry>
bool KundertMatrix<Entry>::acceptable(const Element* candidate, int step) const {
  const Real80 m = magnitude(*candidate);
  return m > absThreshold && m > relThreshold * largestOtherInColumn(candidate, step);
}

// Counts start at -1 so that the possible pivot itself is left out: a row with three active
// elements gets 2, a singleton 0 and an empty row -1. Needs linked rows.
template <class Entry>
void KundertMatrix<Entry>::countFrom(int step) {
  for (int i = step; i <= size; ++i) {
    int count = -1;
    for (Element* e = firstInRow[i]; e; e = e->nextInRow)
      if (e->col >= step)
        ++count;
    markowitzRow[i] = count;
  }
  for (int j = step; j <= size; ++j) {
    int count = -1;
    for (Element* e = firstInCol[j]; e; e = e->nextInCol)
      if (e->row >= step)
        ++count;
    markowitzCol[j] = count;
  }
}

// A product is zero when the row or the column holds just one active element; eliminating with
// such a pivot creates no fill-in. An empty row with column count 2 gives -2 and is not counted.
template <class Entry>
void KundertMatrix<Entry>::recountProducts(int step) {
  singletons = 0;
  for (int i = step; i <= size; ++i) {
    markowitzProd[i] = markowitzProduct(markowitzRow[i], markowitzCol[i]);
    if (markowitzProd[i] == 0)
      ++singletons;
  }
}

// Scans the products downwards for zeros and tests each find numerically. Index size + 1 stands
// for the step itself, which is thus tried first and, if accepted, needs no exchange.
template <class Entry>
typename KundertMatrix<Entry>::Element* KundertMatrix<Entry>::singletonPivot(int step) {
  markowitzProd[size + 1] = markowitzProd[step];
  // The slot belongs to a finished step, or is the unused index 0 at step 1, so it can be
  // overwritten. Without the mark the inner scan could run off the front of the array.
  markowitzProd[step - 1] = 0; // stop mark
  const int candidates = singletons;
  // Taken off in advance for the pivot about to leave the active part, and put back below when no
  // candidate is accepted.
  --singletons;
  int scan = size + 2;
  for (int tries = 0; tries < candidates; ++tries) {
    while (markowitzProd[--scan] != 0) {
    }
    int index = scan;
    if (index < step)
      break;
    if (index > size)
      index = step;
    Element* candidate = diag[index];
    // A singleton may lie off the diagonal. A column count of 0 means the column holds the single
    // active element; otherwise the zero product must come from the row count. Finished elements
    // at the head of the list are skipped.
    if (!candidate) {
      if (markowitzCol[index] == 0) {
        for (candidate = firstInCol[index]; candidate && candidate->row < step; candidate = candidate->nextInCol) {
        }
      } else {
        for (candidate = firstInRow[index]; candidate && candidate->col < step; candidate = candidate->nextInRow) {
        }
      }
    }
    if (candidate && acceptable(candidate, step))
      return candidate;
  }
  ++singletons;
  return nullptr;
}

// Looks for the diagonal element with the smallest product and tests it against its column only at
// the end. That saves column walks, but when this one candidate fails the result is null and
// carefulDiagonalPivot has to search again.
template <class Entry>
typename KundertMatrix<Entry>::Element* KundertMatrix<Entry>::quickDiagonalPivot(int step) {
  markowitzProd[size + 1] = markowitzProd[step];
  // An existing diagonal element has counts of at least 0, so the minimum never drops below 0 and
  // -1 stops the scan.
  markowitzProd[step - 1] = -1; // stop mark
  int minimum = productCeiling;
  Element* chosen = nullptr;
  int scan = size + 2;
  for (;;) {
    while (markowitzProd[--scan] >= minimum) {
    }
    int index = scan;
    if (index < step)
      break;
    if (index > size)
      index = step;
    Element* d = diag[index];
    if (!d || magnitude(*d) <= absThreshold)
      continue;
    // Product 1 means one other element in the row and one in the column. If they mirror each
    // other at (i, j) and (j, i), the elimination touches only (j, j), so a pivot at least as
    // large as both is taken at once.
    if (markowitzProd[index] == 1) {
      Element* otherInRow = d->nextInRow;
      Element* otherInCol = d->nextInCol;
      // The links from the diagonal reach only larger indices. If both are null, the partners lie
      // before it and are sought from the list heads. If just one is null, the partners lie on
      // opposite sides and cannot mirror each other.
      if (!otherInRow && !otherInCol) {
        for (otherInRow = firstInRow[index]; otherInRow; otherInRow = otherInRow->nextInRow)
          if (otherInRow->col >= step && otherInRow->col != index)
            break;
        for (otherInCol = firstInCol[index]; otherInCol; otherInCol = otherInCol->nextInCol)
          if (otherInCol->row >= step && otherInCol->row != index)
            break;
      }
      if (otherInRow && otherInCol && otherInRow->col == otherInCol->row) {
        const Real80 m = magnitude(*d);
        const Real80 a = magnitude(*otherInRow), b = magnitude(*otherInCol);
        if (m >= (a > b ? a : b))
          return d;
      }
    }
    minimum = markowitzProd[index];
    chosen = d;
  }
  if (chosen && magnitude(*chosen) > relThreshold * largestOtherInColumn(chosen, step))
    return chosen;
  return nullptr;
}

// Tests each diagonal candidate against its column before it may lower the minimum, so one
// unsuitable element does not hide the others. The loop ends above the step because index size + 1
// already covers it.
template <class Entry>
typename KundertMatrix<Entry>::Element* KundertMatrix<Entry>::carefulDiagonalPivot(int step) {
  markowitzProd[size + 1] = markowitzProd[step];
  long long minimum = productCeiling;
  Element* chosen = nullptr;
  // Starting at infinity lets a candidate whose product is saturated at productCeiling win as a
  // tie, although it is not below the initial minimum.
  Real80 acceptedRatio = std::numeric_limits<Real80>::infinity();
  long long ties = 0;
  for (int j = size + 1; j > step; --j) {
    const long long product = markowitzProd[j];
    if (product > minimum)
      continue;
    const int index = j > size ? step : j;
    Element* d = diag[index];
    if (!d)
      continue;
    const Real80 m = magnitude(*d);
    if (m <= absThreshold)
      continue;
    const Real80 largest = largestOtherInColumn(d, step);
    if (m <= relThreshold * largest)
      continue;
    const Real80 ratio = largest / m;
    if (product < minimum) {
      chosen = d;
      minimum = product;
      acceptedRatio = ratio;
      ties = 0;
    } else {
      ++ties;
      if (ratio < acceptedRatio) {
        chosen = d;
        acceptedRatio = ratio;
      }
      // Bounds the search among equal products: with a minimum of 2 it ends at the tenth tie, with
      // 0 at the first. The wide type keeps five times a saturated product from overflowing.
      if (ties >= 5 * minimum)
        return chosen;
    }
  }
  return chosen;
}

// Last resort, which visits the whole active part. The largest magnitude of a column is found
// first, because the threshold test of its elements depends on it. Equal products are decided by
// the smaller ratio of that maximum to the element.
template <class Entry>
typename KundertMatrix<Entry>::Element* KundertMatrix<Entry>::wholeMatrixPivot(int step) {
  Element* chosen = nullptr;
  Element* largestElement = nullptr;
  Real80 largestMagnitude = 0;
  long long minimum = productCeiling;
  Real80 acceptedRatio = std::numeric_limits<Real80>::infinity();
  long long ties = 0;
  for (int col = step; col <= size; ++col) {
    Element* top = firstInCol[col];
    while (top && top->row < step)
      top = top->nextInCol;
    Real80 largestInCol = 0;
    for (Element* e = top; e; e = e->nextInCol) {
      const Real80 m = magnitude(*e);
      if (m > largestInCol)
        largestInCol = m;
    }
    if (largestInCol == 0)
      continue;
    for (Element* e = top; e; e = e->nextInCol) {
      const Real80 m = magnitude(*e);
      if (m > largestMagnitude) {
        largestElement = e;
        largestMagnitude = m;
      }
      const long long product = markowitzProduct(markowitzRow[e->row], markowitzCol[col]);
      if (product > minimum || m <= relThreshold * largestInCol || m <= absThreshold)
        continue;
      const Real80 ratio = largestInCol / m;
      if (product < minimum) {
        chosen = e;
        minimum = product;
        acceptedRatio = ratio;
        ties = 0;
      } else {
        ++ties;
        if (ratio < acceptedRatio) {
          chosen = e;
          acceptedRatio = ratio;
        }
        if (ties >= 5 * minimum)
          return chosen;
      }
    }
  }
  if (chosen)
    return chosen;
  // Only zeros are left; the null result makes reorderFrom record the singular row and column.
  if (largestMagnitude == 0) {
    error = E_SINGULAR;
    return nullptr;
  }
  // No candidate passes the thresholds: the largest element is taken silently.
  error = 0;
  return largestElement;
}

namespace {

// Removes e from a singly linked list given by its head and link member.
template <class Element, Element* Element::*Next>
void unlink(Element** head, Element* e) {
  // Walking the address of the link treats the head like any other position. The element must be
  // in the list, since the loop has no end test.
  Element** link = head;
  while (*link != e)
    link = &((*link)->*Next);
  *link = e->*Next;
}

// Inserts e into a list sorted by the key member.
template <class Element, Element* Element::*Next, int Element::*Key>
void insertSorted(Element** head, Element* e) {
  Element** link = head;
  while (*link && (*link)->*Key < e->*Key)
    link = &((*link)->*Next);
  e->*Next = *link;
  *link = e;
}

} // namespace

// Leaves diag and markowitzProd alone, which movePivot has to correct afterwards. Whole rows move,
// including the factor elements left of the step, so finished columns stay consistent.
template <class Entry>
void KundertMatrix<Entry>::swapRows(int a, int b) {
  assert(a < b && rowsLinked);
  // Every element of the two rows changes its row, so its column is re-sorted.
  for (int which : {a, b})
    for (Element* e = firstInRow[which]; e; e = e->nextInRow)
      unlink<Element, &Element::nextInCol>(&firstInCol[e->col], e);
  for (Element* e = firstInRow[a]; e; e = e->nextInRow)
    e->row = b;
  for (Element* e = firstInRow[b]; e; e = e->nextInRow)
    e->row = a;
  // Insertion starts only after both rows are unlinked and renumbered, because it relies on each
  // column list being sorted. The row links walked here are not changed by it.
  for (int which : {a, b})
    for (Element* e = firstInRow[which]; e; e = e->nextInRow)
      insertSorted<Element, &Element::nextInCol, &Element::row>(&firstInCol[e->col], e);
  // Column numbers did not change, so both row lists are still sorted and exchanging their heads
  // is enough.
  std::swap(firstInRow[a], firstInRow[b]);
  if (markowitzRow)
    std::swap(markowitzRow[a], markowitzRow[b]);
  std::swap(extOfRow[a], extOfRow[b]);
  rowOfExt[extOfRow[a]] = a;
  rowOfExt[extOfRow[b]] = b;
}

// Mirror image of swapRows: row lists are re-sorted, column lists only change heads, and diag and
// markowitzProd are again left to movePivot.
template <class Entry>
void KundertMatrix<Entry>::swapColumns(int a, int b) {
  assert(a < b && rowsLinked);
  for (int which : {a, b})
    for (Element* e = firstInCol[which]; e; e = e->nextInCol)
      unlink<Element, &Element::nextInRow>(&firstInRow[e->row], e);
  for (Element* e = firstInCol[a]; e; e = e->nextInCol)
    e->col = b;
  for (Element* e = firstInCol[b]; e; e = e->nextInCol)
    e->col = a;
  for (int which : {a, b})
    for (Element* e = firstInCol[which]; e; e = e->nextInCol)
      insertSorted<Element, &Element::nextInRow, &Element::col>(&firstInRow[e->row], e);
  std::swap(firstInCol[a], firstInCol[b]);
  if (markowitzCol)
    std::swap(markowitzCol[a], markowitzCol[b]);
  std::swap(extOfCol[a], extOfCol[b]);
  colOfExt[extOfCol[a]] = a;
  colOfExt[extOfCol[b]] = b;
}

// Brings the pivot to (step, step) and repairs the diagonal pointers, products and singleton count
// that the exchanges leave stale.
template <class Entry>
void KundertMatrix<Entry>::movePivot(Element* pivot, int step) {
  const int r = pivot->row;
  const int c = pivot->col;
  if (r == step && c == step)
    return;
  // A diagonal pivot takes its row and column counts along, so products and diagonal pointers just
  // trade places and the number of singletons stays the same.
  if (r == c) {
    swapRows(step, r);
    swapColumns(step, c);
    std::swap(markowitzProd[step], markowitzProd[r]);
    std::swap(diag[step], diag[r]);
    return;
  }
  // Saved before the exchanges overwrite them. A pivot at (5, 3) in step 2 exchanges rows 2 and 5,
  // then columns 2 and 3, so the diagonals and products of 2, 3 and 5 all change.
  const int oldProdStep = markowitzProd[step];
  const int oldProdR = markowitzProd[r];
  const int oldProdC = markowitzProd[c];
  auto adjustSingletons = [&](int oldProduct, int newProduct) {
    if (oldProduct == 0 && newProduct != 0)
      --singletons;
    else if (oldProduct != 0 && newProduct == 0)
      ++singletons;
  };
  if (r != step) {
    swapRows(step, r);
    markowitzProd[r] = markowitzProduct(markowitzRow[r], markowitzCol[r]);
  }
  if (c != step) {
    swapColumns(step, c);
    markowitzProd[c] = markowitzProduct(markowitzRow[c], markowitzCol[c]);
  }
  if (c != step) {
    diag[c] = findInColumn(&firstInCol[c], c, c, false);
    adjustSingletons(oldProdC, markowitzProd[c]);
  }
  if (r != step) {
    diag[r] = findInColumn(&firstInCol[r], r, r, false);
    adjustSingletons(oldProdR, markowitzProd[r]);
  }
  diag[step] = findInColumn(&firstInCol[step], step, step, false);
  markowitzProd[step] = markowitzProduct(markowitzRow[step], markowitzCol[step]);
  adjustSingletons(oldProdStep, markowitzProd[step]);
}

// Without work vectors there are no counts to keep, which can happen while orderAndFactor follows
// an existing order. A count going from 0 to 1 ends a singleton only if the other count is
// nonzero: 0 by 3 becomes 1 by 3.
template <class Entry>
void KundertMatrix<Entry>::createFillinCounts(int row, int col) {
  if (!workAllocated)
    return;
  ++markowitzRow[row];
  markowitzProd[row] = markowitzProduct(markowitzRow[row], markowitzCol[row]);
  if (markowitzRow[row] == 1 && markowitzCol[row] != 0)
    --singletons;
  ++markowitzCol[col];
  markowitzProd[col] = markowitzProduct(markowitzRow[col], markowitzCol[col]);
  if (markowitzCol[col] == 1 && markowitzRow[col] != 0)
    --singletons;
}

// Stores the reciprocal pivot, scales the pivot row by it and subtracts the products from the
// active part. With pivot 4, right element 8, lower element 2 and target 10, it stores 0.25 and u
// = 2, and the target becomes 10 - 2 * 2 = 6.
template <class Entry>
template <class Ops>
void KundertMatrix<Entry>::eliminateWith(int step) {
  Element* pivot = diag[step];
  if (Ops::isZero(Ops::get(*pivot))) {
    singularAt(step);
    return;
  }
  const auto reciprocal = Ops::cut(Ops::reciprocal(Ops::get(*pivot)));
  Ops::put(*pivot, reciprocal);
  for (Element* upper = pivot->nextInRow; upper; upper = upper->nextInRow) {
    const auto u = Ops::cut(Ops::get(*upper) * reciprocal);
    Ops::put(*upper, u);
    const int col = upper->col;
    // The elements below the pivot come in rising row order, so the search resumes at the last
    // place and passes each column once.
    Element* place = upper;
    for (Element* lower = pivot->nextInCol; lower; lower = lower->nextInCol) {
      const int row = lower->row;
      Element** link = &place->nextInCol;
      while (*link && (*link)->row < row)
        link = &(*link)->nextInCol;
      if (!*link || (*link)->row != row) {
        if (!insertElement(link, row, col, true)) {
          error = E_NOMEM;
          return;
        }
        createFillinCounts(row, col);
      }
      place = *link;
      Ops::put(*place, Ops::cut(Ops::get(*place) - Ops::cut(u * Ops::get(*lower))));
    }
  }
}

// In complex mode the truncated flag has no effect.
template <class Entry>
void KundertMatrix<Entry>::eliminate(int step, bool truncated) {
  if constexpr (complexBuild)
    if (complex) {
      eliminateWith<KundertComplexArithmetic<Entry>>(step);
      return;
    }
  if (truncated)
    eliminateWith<KundertRealArithmetic<Entry, true>>(step);
  else
    eliminateWith<KundertRealArithmetic<Entry, false>>(step);
}

// Takes the pivot row and column out of the remaining counts once fill-ins have been added.
template <class Entry>
void KundertMatrix<Entry>::updateCounts(int step) {
  Element* pivot = diag[step];
  for (Element* e = pivot->nextInCol; e; e = e->nextInCol) {
    const int i = e->row;
    --markowitzRow[i];
    markowitzProd[i] = markowitzProduct(markowitzRow[i], markowitzCol[i]);
    if (markowitzRow[i] == 0)
      ++singletons;
  }
  for (Element* e = pivot->nextInRow; e; e = e->nextInRow) {
    const int j = e->col;
    --markowitzCol[j];
    markowitzProd[j] = markowitzProduct(markowitzRow[j], markowitzCol[j]);
    // With a row count of 0 the product was zero already, so the index must not be counted again.
    if (markowitzCol[j] == 0 && markowitzRow[j] != 0)
      ++singletons;
  }
}

// Row lists must exist before counting. The searches then run from the cheapest to the most
// expensive, each used only when the ones before it found nothing.
template <class Entry>
int KundertMatrix<Entry>::reorderFrom(int step, bool diagonalPivoting, bool truncated) {
  if (!rowsLinked)
    linkRows();
  if (!workAllocated && !allocateWorkVectors())
    return E_NOMEM;
  countFrom(step);
  recountProducts(step);
  for (int k = step; k <= size; ++k) {
    Element* pivot = nullptr;
    if (singletons > 0)
      pivot = singletonPivot(k);
    if (!pivot && diagonalPivoting) {
      pivot = quickDiagonalPivot(k);
      if (!pivot)
        pivot = carefulDiagonalPivot(k);
    }
    if (!pivot)
      pivot = wholeMatrixPivot(k);
    if (!pivot)
      return singularAt(k);
    movePivot(pivot, k);
    assert(diag[k] == pivot);
    eliminate(k, truncated);
    if (error == E_NOMEM || error == E_SINGULAR)
      return error;
    updateCounts(k);
  }
  needsOrdering = 0;
  factored = 1;
  return error;
}

template <class Entry>
int KundertMatrix<Entry>::orderAndFactor(Real80 relative, Real80 absolute, bool diagonalPivoting, bool truncated) {
  error = 0;
  // Values out of range keep the stored threshold: a relative value of 0 or 1.5 is ignored, while
  // an absolute value of 0 is accepted.
  if (relative > 0 && relative <= 1)
    relThreshold = relative;
  if (absolute >= 0)
    absThreshold = absolute;
  if (!needsOrdering) {
    // Keep the existing order as long as its pivots stay acceptable.
    for (int k = 1; k <= size; ++k) {
      Element* pivot = diag[k];
      if (!pivot)
        return singularAt(k);
      Real80 largest = 0;
      for (Element* e = pivot->nextInCol; e; e = e->nextInCol) {
        const Real80 m = magnitude(*e);
        if (m > largest)
          largest = m;
      }
      // With a relative threshold of 0.001 and 5000 below it, a pivot of 4 fails because the limit
      // is 5. Steps before k are already eliminated and stay; ordering resumes at k.
      if (magnitude(*pivot) <= relThreshold * largest)
        return reorderFrom(k, diagonalPivoting, truncated);
      eliminate(k, truncated);
      if (error)
        return error;
    }
    needsOrdering = 0;
    factored = 1;
    return error;
  }
  return reorderFrom(1, diagonalPivoting, truncated);
}

template class KundertMatrix<KundertRealEntry>;
template class KundertMatrix<KundertComplexEntry>;
