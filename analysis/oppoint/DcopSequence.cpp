// The checks behind the choice of operating-point strategies: the sequence
// text, the junction-GMIN rule and the singular-node message.
#include <cstring>
#include <string>
#include <string_view>

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "analysis/oppoint/OperatingPoint.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/DeviceDatabase.h"

namespace {

// Three independent checks that keep no state between calls: a scan of the strategy sequence text,
// a count of MOS instances that decides on junction GMIN, and the translation of the solver's
// singular row into a node name for the user. The device count selects types by the start of their
// category text, where a null category matches nothing.
bool categoryStarts(const char* category, const char* prefix) {
  return category && std::strncmp(category, prefix, std::strlen(prefix)) == 0;
}

int instanceCount(const DEVmodel* models) {
  int count = 0;
  for (const DEVmodel* model = models; model; model = model->next)
    for (const DEVinstance* instance = model->instances; instance; instance = instance->next)
      ++count;
  return count;
}

} // namespace

// Walks the entries between bars and accepts PTA, in either case, only as the last one: "GMIN|PTA"
// passes, while "PTA|GMIN" and "PTA|" fail because a bar follows. Other entries are not checked,
// and empty text passes.
bool CKTvalidateDcopSequence(const YString& text) {
  std::string_view rest = text.view();
  while (!rest.empty()) {
    const std::size_t bar = rest.find('|');
    const std::string_view entry = rest.substr(0, bar);
    if (sp_EqualNoCase(entry, "PTA") && bar != std::string_view::npos)
      return false;
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  return true;
}

bool CKTuseJunctionGmin(Circuit* circuit) {
  const bool newGmin = circuit->optionBlock->newGmin != 0;
  int count = 0;
  // Brings the list of active types up to date before typeIndices is read.
  circuit->activeDeviceTypes->update(circuit);
  for (int type : circuit->activeDeviceTypes->typeIndices) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    if (!device)
      continue;
    if (!categoryStarts(device->category, "semi;MOS;lat") &&
        !(newGmin && categoryStarts(device->category, "semi;MOS;oldlat")))
      continue;
    // The count runs across all matching types, so one instance in each of two types is enough for
    // true, while a single instance in total gives false.
    count += instanceCount(circuit->modelLists[type]);
    if (count > 1)
      return true;
  }
  return false;
}

void CKTreportSingularNode(Circuit* circuit) {
  int row = 0;
  int column = 0;
  circuit->solver->getSingularRowCol(circuit->matrix, &row, &column);
  CKTnode* node = nullptr;
  // If the row has no node the name stays empty, and the message is still written.
  const char* name = CKTfindNodeByNumber(circuit, &node, row) == OK && node ? node->name : "";
  CKTwriteError(circuit,
                "Singular matrix\nThis may be due to a floating node or a loop of voltage sources and/or "
                "inductors.\nIn particular, check node/pin %s. Check also that there is a ground node.\n",
                name);
}
