// Filling the host's vector of tested-quantity names without allocating it:
// the host hands room for kInternalNodeNameRoom names, which the plug-in
// overwrites and shortens to its own count.
#pragma once

#include <initializer_list>

#include "kernel/device/InternalNodeNames.h"
#include "platform/support/YVector.h"

// False, and nothing changed, when the vector has no room for the names.
inline bool fillQuantityNames(YVector<const char*>* names, std::initializer_list<const char*> values) {
  if (names->size() < values.size())
    return false;
  while (names->size() > values.size())
    names->pop_back();
  std::size_t k = 0;
  for (const char* value : values)
    (*names)[k++] = value;
  return true;
}
