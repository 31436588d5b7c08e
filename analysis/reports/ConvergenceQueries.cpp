// The convergence-history queries.
#include "analysis/reports/ConvergenceQueries.h"

#include <string>
#include <string_view>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "analysis/newton/NIConvData.h"
#include "kernel/device/InternalNodeNames.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/DeviceDatabase.h"

namespace {

// Answers questions about convergence from the history that a circuit's NIConvData keeps: items
// with their own tests, and iterations with the indexes of the items that failed in them. The two
// sides are joined by convIteration, which historyPosition turns into a place in the iteration
// history, negative when that iteration is not there. Lookups by node or instance name end in
// CKTgetConvItemInfo. Results are appended to out without clearing it, so a caller can gather
// several answers in one vector.
NIConvData& convData(Circuit* circuit) { return *CKTlocalData<NIConvData>(circuit); }

int itemNames(Circuit* circuit, int kind, YVector<YString>& out) {
  for (const YRef<ConvTestItem>& item : convData(circuit).items)
    if (item && item->kind == kind)
      out.push_back(item->name);
  return OK;
}

// The offset of an internal node among its instance's internal nodes; -1 when
// the device names none or not this one.
int internalNodeOffset(Circuit* circuit, DEVinstance* instance, std::string_view nodeName) {
  const SPICEdev* device = circuit->deviceDatabase->device(instance->model->type);
  if (!device || !device->DEVinternalNodeNames)
    return -1;
  // The device fills a table of kInternalNodeNameRoom slots; slots may be null, hence the test
  // before the comparison. The slot number itself is the offset, so a match in the third slot
  // gives 2.
  YVector<const char*> names;
  names.resize(kInternalNodeNameRoom);
  device->DEVinternalNodeNames(circuit, instance, &names);
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] && sp_EqualNoCase(names[k], nodeName))
      return static_cast<int>(k);
  return -1;
}

} // namespace

// An index that is negative, past the end or at an empty slot adds nothing and still returns OK,
// so callers need not check it first. Delta, value and tolerance come from the item's test, the
// time and converged state from the iteration it belongs to.
int CKTgetConvItemInfo(Circuit* circuit, int itemIndex, YVector<ConvItemHistoryRecord>& out) {
  NIConvData& data = convData(circuit);
  if (itemIndex < 0 || static_cast<std::size_t>(itemIndex) >= data.items.size() || !data.items[itemIndex])
    return OK;
  const ConvTestItem& item = *data.items[static_cast<std::size_t>(itemIndex)];
  for (std::size_t age = 0; age < item.history.size(); ++age) {
    const CompactConvergenceData& test = item.history.at(age);
    // A test whose iteration is not in the history has no time to show and is left out, so out may
    // get fewer records than the item has tests.
    const long position = data.historyPosition(test.convIteration);
    if (position < 0)
      continue;
    const IterConvTestData& iteration = data.history.at(static_cast<std::size_t>(position));
    out.push_back({iteration.time, iteration.timeStep, test.delta, test.newValue, test.tol,
                   iteration.converged != 0, iteration.statIteration});
  }
  return OK;
}

int CKTgetNodeConvInfo(Circuit* circuit, const char* nodeName, YVector<ConvItemHistoryRecord>& out) {
  convData(circuit);
  CKTnode* node = nullptr;
  if (CKTfindNodeByName(circuit, &node, nodeName) != OK || !node)
    return OK;
  return CKTgetConvItemInfo(circuit, node->convIndex, out);
}

int CKTgetInstanceNodeConvInfo(Circuit* circuit, const char* text, YVector<ConvItemHistoryRecord>& out) {
  convData(circuit);
  DEVinstance* instance = nullptr;
  int offset = 0;
  // The whole text is tried as an instance name first, so an instance with "#" in its own name is
  // found before any split. Otherwise the last "#" separates: "x1#m2#d" means instance "x1#m2" and
  // internal node "d".
  if (CKTfindInstance(circuit, nullptr, &instance, text, false) != OK) {
    const std::string whole(text ? text : "");
    const std::size_t hash = whole.rfind('#');
    if (hash == std::string::npos)
      return E_NODEV;
    const int found = CKTfindInstance(circuit, nullptr, &instance, whole.substr(0, hash).c_str(), false);
    if (found != OK)
      return found;
    offset = internalNodeOffset(circuit, instance, std::string_view(whole).substr(hash + 1));
    if (offset < 0)
      return E_NODEV;
  }
  const DEVinstanceRare* rare = instance->ext ? instance->ext->rare() : nullptr;
  const ConvFailRecord* record = rare ? rare->convFailRecord : nullptr;
  // The items of one instance follow each other from baseIndex: with baseIndex 12 and offset 2,
  // item 14 is read. An instance named alone has offset 0. Without a record or with a negative
  // base there is no history, which is no error.
  if (record && record->baseIndex >= 0)
    return CKTgetConvItemInfo(circuit, record->baseIndex + offset, out);
  return OK;
}

int CKTgetNodeConvItemNames(Circuit* circuit, YVector<YString>& out) {
  return itemNames(circuit, ConvItemCircuitNode, out);
}

int CKTgetDeviceConvItemNames(Circuit* circuit, YVector<YString>& out) {
  return itemNames(circuit, ConvItemDeviceNode, out);
}

// Only the first recorded iteration with this number is answered; a number that is not recorded
// leaves out unchanged.
int CKTgetIterationNonConvergedNames(Circuit* circuit, int statIteration, YVector<YString>& out) {
  NIConvData& data = convData(circuit);
  for (std::size_t age = 0; age < data.history.size(); ++age) {
    const IterConvTestData& iteration = data.history.at(age);
    if (iteration.statIteration != statIteration)
      continue;
    for (std::int32_t index : *iteration.nonConvergedItems) {
      const ConvTestItem& item = *data.items[static_cast<std::size_t>(index)];
      if (item.kind == ConvItemCircuitNode) {
        out.push_back(item.name);
        continue;
      }
      // The iteration lists only item indexes. Whether the device failed in its load is kept in
      // the item's own test of the same convIteration; without such a test the plain mark is used.
      bool loadFailure = false;
      for (std::size_t k = 0; k < item.history.size(); ++k)
        if (item.history.at(k).convIteration == iteration.convIteration)
          loadFailure = item.history.at(k).loadFailure;
      out.push_back(item.name.concat(loadFailure ? " (Device,load)" : " (Device)"));
    }
    return OK;
  }
  return OK;
}

int CKTgetLastNonConvergedNodes(Circuit* circuit, YVector<YString>& out) {
  NIConvData& data = convData(circuit);
  if (data.history.isEmpty())
    return OK;
  for (std::int32_t index : *data.history.newest().nonConvergedItems) {
    const ConvTestItem& item = *data.items[static_cast<std::size_t>(index)];
    if (item.kind == ConvItemCircuitNode)
      out.push_back(item.name);
  }
  return OK;
}

int CKTgetConvergenceSummary(Circuit* circuit, YVector<YRef<ConvFailEntry>>& out) {
  NIConvData& data = convData(circuit);
  for (const YRef<ConvTestItem>& itemRef : data.items) {
    if (!itemRef)
      continue;
    const ConvTestItem& item = *itemRef;
    // The newest run of tests at one time point and time step.
    std::size_t runStart = item.history.size();
    const IterConvTestData* reference = nullptr;
    bool missing = false;
    // Walks back from the last test and moves runStart down while time and time step equal those
    // of the reference, the first usable test met. With tests at times 1, 1, 2, 2 and equal steps,
    // runStart ends at 2. Load failures carry no value for the run and are passed over.
    for (std::size_t k = item.history.size(); k-- > 0;) {
      const CompactConvergenceData& test = item.history.at(k);
      if (test.loadFailure)
        continue;
      const long position = data.historyPosition(test.convIteration);
      if (position < 0) {
        missing = true;
        break;
      }
      const IterConvTestData& iteration = data.history.at(static_cast<std::size_t>(position));
      if (!reference)
        reference = &iteration;
      else if (iteration.time != reference->time || iteration.timeStep != reference->timeStep)
        break;
      runStart = k;
    }
    // An item is dropped whole when the walk met a test without a recorded iteration, as the start
    // of its run is then unknown, or when it has no usable test.
    if (missing || !reference)
      continue;
    YRef<ConvFailEntry> entry = YRef<ConvFailEntry>::make();
    entry->kind = item.kind;
    entry->name = item.name;
    entry->flag = true;
    for (std::size_t k = runStart; k < item.history.size(); ++k)
      if (!item.history.at(k).loadFailure)
        entry->values.push_back(item.history.at(k).newValue);
    if (!item.history.at(item.history.size() - 1).loadFailure)
      entry->flag = !item.history.at(item.history.size() - 1).failed;
    out.push_back(entry);
  }
  return OK;
}
