// The rebinding of a line's model reference to the definition that replaces it.
#include "reader/line/ModelRefList.h"

void ModelRefList::rebind(const ModelDefRef& ref) {
  std::vector<ModelDefRef>* refs = refs_.get();
  if (!refs)
    return;
  for (ModelDefRef& existing : *refs) {
    if (existing == ref) {
      existing = ref;
      return;
    }
  }
}
