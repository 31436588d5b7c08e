// Node renumbering of the leading node words of an instance.
#include "devices/support/NodeRenumbering.h"

#include <cstdint>

#include "kernel/InstanceTerminals.h"

namespace {

int renumberLeadingNodes(DEVinstance* instance, const int* table, int count) {
  std::int32_t* nodes = CKTinstanceNodeNumbers(instance);
  for (int k = 0; k < count; ++k)
    nodes[k] = table[nodes[k]];
  return 0;
}

} // namespace

int renumberTwoNodes(Circuit*, DEVinstance* instance, const int* table) {
  return renumberLeadingNodes(instance, table, 2);
}
int renumberThreeNodes(Circuit*, DEVinstance* instance, const int* table) {
  return renumberLeadingNodes(instance, table, 3);
}
int renumberFourNodes(Circuit*, DEVinstance* instance, const int* table) {
  return renumberLeadingNodes(instance, table, 4);
}
// The IGBT (three terminals, four internal nodes) and the VMOS (four
// terminals, three internal nodes).
int renumberSevenNodes(Circuit*, DEVinstance* instance, const int* table) {
  return renumberLeadingNodes(instance, table, 7);
}
// The MOS models and the bipolar transistor: up to four terminals, then their
// internal nodes.
int renumberEightNodes(Circuit*, DEVinstance* instance, const int* table) {
  return renumberLeadingNodes(instance, table, 8);
}
