// The model-creation hook that the device framework fills.
#include "kernel/device/ModelCreator.h"

#include <atomic>

#include "kernel/SimErrorCode.h"

namespace {

// Forwards kernel requests for a model to one process-wide creator, which a later installation
// replaces.
std::atomic<ModelCreator> installedCreator{nullptr};

} // namespace

void setModelCreator(ModelCreator creator) { installedCreator.store(creator); }

int CKTcreateModelThroughHook(Circuit* circuit, int type, DEVmodel** out, const char* name) {
  // A single load keeps the null test and the call on the same pointer.
  const ModelCreator create = installedCreator.load();
  return create ? create(circuit, type, out, name) : E_UNSUPPORTED;
}
