// Allocation of the circuit's per-equation vectors at setup.
#include "kernel/SolutionVectors.h"

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/StateAlloc.h"
#include "platform/support/AlignedMemory.h"

namespace {

// The first real and the first complex factorization choose a new order;
// the vectors are bound.
constexpr std::uint32_t kVectorsReady = 0x211;

// The capacity of the imaginary solution, which the state allocator frees
// only with the circuit, so it is replaced only when it must grow.
class SolutionImagCapacity : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "SolutionImagCapacity";
  explicit SolutionImagCapacity(Circuit*) {}
  std::size_t cells = 0;
};

template <class T>
T* replaced(T*& storage, std::size_t cells) {
  sp_Free16(storage);
  storage = nullptr;
  storage = static_cast<T*>(allocAlignedZeroed(sizeof(T) * cells));
  return storage;
}

template <class T>
void released(T*& storage) {
  sp_Free16(storage);
  storage = nullptr;
}

} // namespace

int CKTsetupSolutionVectors(Circuit* circuit, int paddingRows) {
  const int n = circuit->solver->getSize(circuit->matrix);
  // Ground, the n equations, and the padding rows after them.
  const std::size_t padding = paddingRows > 0 ? static_cast<std::size_t>(paddingRows) : 0;
  const std::size_t cells = static_cast<std::size_t>(n > 0 ? n : 0) + 1 + padding;
  circuit->rhs = replaced(circuit->rhsStorage, cells);
  circuit->solution = replaced(circuit->solutionStorage, cells);
  circuit->rhsImag = replaced(circuit->rhsImagStorage, cells);
  if (circuit->precisionMode == 2) {
    circuit->rhsQuad = replaced(circuit->rhsQuadStorage, cells);
    circuit->solutionQuad = replaced(circuit->solutionQuadStorage, cells);
  } else {
    circuit->rhsQuad = circuit->solutionQuad = nullptr;
    released(circuit->rhsQuadStorage);
    released(circuit->solutionQuadStorage);
  }
  SolutionImagCapacity* imag = CKTlocalData<SolutionImagCapacity>(circuit);
  if (!circuit->solutionImag || imag->cells < cells) {
    circuit->solutionImag = static_cast<Real80*>(CKTallocAlignedBlock(circuit, cells));
    imag->cells = cells;
  } else {
    for (std::size_t i = 0; i < cells; ++i)
      circuit->solutionImag[i] = 0;
  }
  replaced(circuit->peakMagnitude, cells);
  if (circuit->optionBlock && circuit->optionBlock->outputConvInfo) {
    replaced(circuit->convTolerance, cells);
    replaced(circuit->convError, cells);
  }
  circuit->matrixFlags = kVectorsReady;
  return 0;
}
