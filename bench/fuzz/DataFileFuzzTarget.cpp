// Fuzz target of the data file reader: the bytes are a data file. A file is
// refused with a reason, or read whole: every variable named, a value for
// every variable of every point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/results/DataFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DataFileContents contents;
  std::string error;
  if (!vec_ParseDataFile(std::string_view(reinterpret_cast<const char*>(data), size), contents, error)) {
    if (error.empty())
      std::abort();
    return 0;
  }
  if (contents.values.size() != contents.pointCount * contents.pointWidth())
    std::abort();
  for (const DataFileVariable& variable : contents.variables)
    if (variable.name.isEmpty())
      std::abort();
  return 0;
}
