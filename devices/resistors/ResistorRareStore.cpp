// The storage of the resistors' rare fields: one record per instance that
// needs them, held by the circuit, so that an instance record only points
// to its record and nothing has to free it when the instance goes.
#include <deque>

#include "kernel/CktLocalData.h"
#include "devices/resistors/Resistor.h"

namespace {

class ResistorRareStore : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "ResistorRareStore";
  explicit ResistorRareStore(Circuit*) {}

  // A deque keeps every record in place as more are added.
  std::deque<ResistorRareFields> records;
};

} // namespace

ResistorRareFields* resEnsureRare(DEVinstance* instance) {
  RESinstance& r = resInstance(instance);
  if (r.rare)
    return r.rare;
  ResistorRareStore* store = instance->ext ? CKTlocalData<ResistorRareStore>(instance->ext->circuit) : nullptr;
  if (!store)
    return nullptr;
  r.rare = &store->records.emplace_back();
  return r.rare;
}
