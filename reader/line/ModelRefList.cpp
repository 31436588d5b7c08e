// The rebinding of a line's model reference to the definition that replaces it.
#include "reader/line/ModelRefList.h"

void ModelRefList::rebind(const ModelDefRef& ref) {
  if (!refs_)
    return;
  for (ModelDefRef& existing : *refs_) {
    if (existing == ref) {
      existing = ref;
      return;
    }
  }
}
