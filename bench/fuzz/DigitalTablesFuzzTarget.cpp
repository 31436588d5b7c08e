// Fuzz target of the two table files of the digital models: the state
// machine's state file and the digital source's vector file. A read either
// fails with a reason or gives a table whose arrays fit its widths and hold
// only known codes; vector times strictly increase.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "eventdriven/models/StateFileReader.h"
#include "eventdriven/models/VectorFileReader.h"

namespace {

std::FILE* open(const std::uint8_t* data, std::size_t size) {
  return fmemopen(const_cast<std::uint8_t*>(data), size, "r");
}

void checkState(const std::uint8_t* data, std::size_t size, int inWidth, int outWidth) {
  std::FILE* file = open(data, size);
  if (!file)
    return;
  StateFileTable table;
  std::string error;
  const bool read = readStateFile(file, inWidth, outWidth, &table, &error);
  std::fclose(file);
  if (!read) {
    if (error.empty())
      std::abort();
    return;
  }
  const std::size_t rows = table.rowState.size();
  if (rows == 0 || table.rowNext.size() != rows || table.outputCodes.size() != rows * outWidth ||
      table.inputCodes.size() != rows * inWidth)
    std::abort();
  for (std::uint8_t c : table.outputCodes)
    if (c > 11)
      std::abort();
  for (std::uint8_t c : table.inputCodes)
    if (c > 2)
      std::abort();
}

void checkVector(const std::uint8_t* data, std::size_t size, int outWidth) {
  std::FILE* file = open(data, size);
  if (!file)
    return;
  VectorFileTable table;
  std::string detail;
  const bool read = readVectorFile(file, outWidth, &table, &detail);
  std::fclose(file);
  if (!read) {
    if (detail.empty())
      std::abort();
    return;
  }
  if (table.codes.size() != table.times.size() * static_cast<std::size_t>(outWidth))
    std::abort();
  for (std::size_t k = 0; k < table.times.size(); ++k)
    if (!std::isfinite(table.times[k]) || (k > 0 && !(table.times[k] > table.times[k - 1])))
      std::abort();
  for (std::uint8_t c : table.codes)
    if (c > 11)
      std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1)
    return 0;
  // The first byte chooses the port widths; the rest is the file.
  const int inWidth = data[0] & 3, outWidth = 1 + ((data[0] >> 2) & 3);
  checkState(data + 1, size - 1, inWidth, outWidth);
  checkVector(data + 1, size - 1, outWidth);
  return 0;
}
