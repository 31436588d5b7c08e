// Construction and release of the code-model records.
#include "codemodels/CodeModelRecords.h"

#include <cstdlib>

#include "platform/support/AlignedMemory.h"

namespace {

// Releases the heap memory these records own: strings held in element vectors, and the static
// block of an instance. MIFvalue is a plain union, so the vectors cannot free a string themselves.
void freeStrings(std::vector<MIFvalue>& elements, int valueType, std::size_t from) {
  if (valueType != MIF_STRING)
    return;
  for (std::size_t i = from; i < elements.size(); ++i) {
    std::free(elements[i].stringValue);
    elements[i].stringValue = nullptr;
  }
}

} // namespace

MIFparamData::MIFparamData() : element(1, MIFvalue{}) {}

MIFparamData::~MIFparamData() { freeStrings(element, valueType, 0); }

void MIFparamData::resize(int n) {
  const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
  // The strings to be dropped are freed before the vector shrinks, while their pointers still
  // exist: going from 4 elements to 2 frees elements 2 and 3.
  if (count < element.size())
    freeStrings(element, valueType, count);
  element.resize(count, MIFvalue{});
  size = n;
}

MIFinstVarData::~MIFinstVarData() { freeStrings(element, valueType, 0); }

MIFinstance::MIFinstance(Circuit* circuit, DEVmodel* owner, const char* instanceName)
    : DEVinstance(circuit, owner, instanceName) {}

MIFinstance::~MIFinstance() { sp_FreeAlign(staticData); }

MIFmodel::MIFmodel(Circuit* circuit, int typeIndex, const char* modelName) : DEVmodel(circuit, typeIndex, modelName) {}
