// Generic construction and destruction of model records and their side records.
#include "kernel/device/DEVmodel.h"

#include <cstdlib>
#include <new>

#include "kernel/device/AlignedRecord.h"

// Builds model records through the aligned-record helpers, each with a separately allocated side
// record that the model's destructor deletes. Given flags are freed only when ownsGivenFlags is
// set, so a block assigned without it stays with its owner.
DEVmodelExt::~DEVmodelExt() {
  expressionParams.reset();
  if (ownsGivenFlags)
    std::free(givenFlags);
}

void DEVmodelExt::allocateGivenFlags(std::size_t count) {
  auto* block = static_cast<std::uint8_t*>(std::calloc(count ? count : 1, 1));
  if (!block)
    throw std::bad_alloc();
  // The old block goes only after the new one exists, so a throw leaves the flags intact.
  if (ownsGivenFlags)
    std::free(givenFlags);
  givenFlags = block;
  ownsGivenFlags = 1;
}

DEVmodel::DEVmodel(Circuit*, int typeIndex, const char* modelName)
    : ext(new DEVmodelExt), name(modelName), type(typeIndex) {}

DEVmodel::~DEVmodel() { delete ext; }

DEVmodel* DEVmodel::create(Circuit* circuit, int typeIndex, const char* modelName, std::size_t size) {
  return createAlignedRecord<DEVmodel>(size, circuit, typeIndex, modelName);
}

void DEVmodel::destroy(DEVmodel* model) { destroyAlignedRecord(model); }
