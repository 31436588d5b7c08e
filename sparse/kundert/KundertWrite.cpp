// Text dump of the Kundert matrix in external numbering: a header, then in
// real mode one line per row with each value after as many tabs as its column,
// in complex mode one line per element; a terminator line ends both.
#include <algorithm>
#include <cstdlib>

#include "sparse/kundert/KundertMatrix.h"

namespace {

struct WrittenEntry {
  int row;
  int col;
  double value;
};

} // namespace

template <class Entry>
bool KundertMatrix<Entry>::writeReal(FILE* stream) {
  int count = 0;
  for (int col = 1; col <= size; ++col)
    for (Element* e = firstInCol[col]; e; e = e->nextInCol)
      ++count;
  auto* entries = static_cast<WrittenEntry*>(std::malloc(sizeof(WrittenEntry) * (count > 0 ? count : 1)));
  if (!entries)
    return false;
  int n = 0;
  for (int col = 1; col <= size; ++col)
    for (Element* e = firstInCol[col]; e; e = e->nextInCol)
      entries[n++] = {extOfRow[e->row], extOfCol[col], static_cast<double>(e->value)};
  std::sort(entries, entries + n, [](const WrittenEntry& a, const WrittenEntry& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  bool ok = true;
  int previousCol = 0;
  for (int i = 0; i < n && ok; ++i) {
    if (i == 0 || entries[i].row != entries[i - 1].row) {
      ok = std::fputc('\n', stream) != EOF;
      previousCol = 0;
    }
    for (int t = previousCol; t < entries[i].col && ok; ++t)
      ok = std::fputc('\t', stream) != EOF;
    ok = ok && std::fprintf(stream, "%-.15g", entries[i].value) >= 0;
    previousCol = entries[i].col;
  }
  std::free(entries);
  if (ok && n > 0)
    ok = std::fputc('\n', stream) != EOF;
  return ok && std::fputs("0\t0\t0.0\n", stream) >= 0;
}

template <class Entry>
bool KundertMatrix<Entry>::writeComplex(FILE* stream) {
  if constexpr (complexBuild) {
    for (int col = 1; col <= size; ++col)
      for (Element* e = firstInCol[col]; e; e = e->nextInCol)
        if (std::fprintf(stream, "%d\t%d\t%-.15g\t%-.15g\n", extOfRow[e->row], extOfCol[col],
                         static_cast<double>(e->value), static_cast<double>(e->imag)) < 0)
          return false;
    return std::fputs("0\t0\t0.0\t0.0\n", stream) >= 0;
  }
  return true; // the real build writes only the header of a matrix marked complex
}

template <class Entry>
bool KundertMatrix<Entry>::write(FILE* stream, const char* label) {
  if (factored && std::fputs("Warning : The following matrix is factored in to LU form.\n", stream) < 0)
    return false;
  if (std::fprintf(stream, "%s\n", label ? label : "") < 0)
    return false;
  if (std::fprintf(stream, "%d\t%s\n", size, complex ? "complex" : "real") < 0)
    return false;
  return complex ? writeComplex(stream) : writeReal(stream);
}

template class KundertMatrix<KundertRealEntry>;
template class KundertMatrix<KundertComplexEntry>;
