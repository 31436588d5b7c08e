// The snapshot store: the file of records, written by appending and read
// whole, and the restore of one record into the circuit.
#include "analysis/multistep/Snapshots.h"

#include <new>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/Precision.h"
#include "kernel/SimErrorCode.h"
#include "analysis/job/RunContext.h"
#include "devices/load/LoadPass.h"
#include "loadservices/LoadMode.h"

namespace {

// Keeps a circuit's solution snapshots in one file and in a list read from it, both held in the
// circuit's SnapshotLocalData. CKTsetSnapshotFile must come first, because writing and reading
// both open the name it stores. The first write empties the file and the list, and later writes
// append through the handle that stays open. Asking for the list closes that handle and reads the
// file again. A restore takes its record from that list, checks it against the circuit, copies it
// in and ends with a device load.
SnapshotLocalData& storeOf(Circuit* circuit) { return *CKTlocalData<SnapshotLocalData>(circuit); }

// Clearing the handle matters beyond a second close: a null handle also tells CKTgetSnapshots that
// nothing was written since the last read.
void closeFile(SnapshotLocalData& store) {
  if (store.file)
    std::fclose(store.file);
  store.file = nullptr;
}

// A node without a name hashes as the empty string, so writing and restoring agree on it.
std::uint32_t nodeHash(Circuit* circuit, int equation) {
  const char* name = CKTnodeName(circuit, equation);
  return sp_HashValue(name ? name : "");
}

// Quad values are narrowed to long double, the type a record holds; a circuit with no solution
// array yields zeros.
long double solutionValue(Circuit* circuit, int equation) {
  if (circuit->precisionMode == PrecisionQuad && circuit->solutionQuad)
    return static_cast<long double>(circuit->solutionQuad[equation]);
  return circuit->solution ? circuit->solution[equation] : 0.0L;
}

// The records of the file; one that is cut short ends the list with a warning.
void readRecords(Circuit* circuit, SnapshotLocalData& store, std::FILE* file) {
  std::vector<unsigned char> data;
  unsigned char buffer[1 << 16];
  std::size_t got = 0;
  // Reading until fread gives 0 needs no file size: 150000 bytes arrive as 65536, 65536 and 18928.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    data.insert(data.end(), buffer, buffer + got);
  try {
    if (!decodeSnapshotRecords(data.data(), data.size(), store.snapshots))
      CKTwriteWarning(circuit, "Incompatible snapshot data in file '%s'", store.fileName);
  } catch (const std::bad_alloc&) {
    CKTwriteWarning(circuit, "Could not allocate memory for snapshot data");
  }
}

} // namespace

SnapshotLocalData::~SnapshotLocalData() { closeFile(*this); }

void CKTsetSnapshotFile(Circuit* circuit, RunContext* context) {
  SnapshotLocalData& store = storeOf(circuit);
  const YString folder = context ? context->outputDir : YString();
  const char* option = circuit->optionBlock->snapshotFile;
  std::string name;
  // With folder "out", "a.snap" becomes "out/a.snap" and "/tmp/a.snap" stays as it is; without the
  // option, netlist "amp" gives "out/amp.snapshot".
  if (option && *option)
    name = option[0] == '/' || folder.isEmpty() ? std::string(option) : folder.str() + "/" + option;
  else
    name = (folder.isEmpty() ? std::string(".") : folder.str()) + "/" +
           (context ? context->netlistName.str() : std::string()) + ".snapshot";
  store.fileName = YString(name);
}

int CKTwriteSnapshot(Circuit* circuit, RunContext*) {
  SnapshotLocalData& store = storeOf(circuit);
  // The mode "wb" empties the file, so it is opened once and the handle kept; opening at each
  // write would lose the earlier records.
  if (!store.file) {
    store.file = std::fopen(store.fileName.c_str(), "wb");
    if (!store.file)
      return OK;
    // The file starts again: records read from its earlier content are gone.
    store.snapshots.clear();
  }
  SnapshotRecord record;
  const auto n = static_cast<std::size_t>(circuit->nodeCount);
  record.values.resize(n);
  record.nodeHashes.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    record.values[i] = solutionValue(circuit, static_cast<int>(i));
    record.nodeHashes[i] = nodeHash(circuit, static_cast<int>(i));
  }
  if (circuit->states[0])
    record.states.assign(circuit->states[0], circuit->states[0] + circuit->numStates);
  record.time = circuit->time;
  const std::vector<unsigned char> bytes = encodeSnapshotRecord(record);
  std::fwrite(bytes.data(), 1, bytes.size(), store.file);
  // The file stays open between writes, so the flush hands each record to the system at once.
  std::fflush(store.file);
  return OK;
}

SnapshotList CKTgetSnapshots(Circuit* circuit, RunContext*) {
  SnapshotLocalData& store = storeOf(circuit);
  // An open handle means records were written that the list lacks. An empty list is read again at
  // each call.
  if (!store.snapshots.empty() && !store.file)
    return store.snapshots;
  closeFile(store);
  store.snapshots.clear();
  if (std::FILE* file = std::fopen(store.fileName.c_str(), "rb")) {
    readRecords(circuit, store, file);
    std::fclose(file);
  }
  return store.snapshots;
}

// Nothing is copied into the circuit until the counts and the node hashes match.
int CKTrestoreSnapshot(Circuit* circuit, int index, RunContext* context) {
  const auto snapshots = CKTgetSnapshots(circuit, context);
  if (index < 0 || static_cast<std::size_t>(index) >= snapshots.size()) {
    CKTwriteError(circuit, "Non-existent snapshot index: '%d'", index);
    return ER_GENERAL;
  }
  const SnapshotRecord& record = *snapshots[static_cast<std::size_t>(index)];
  const auto n = static_cast<std::size_t>(circuit->nodeCount);
  // A circuit that was not loaded yet may lack states: one load first.
  if (record.values.size() == n && static_cast<std::size_t>(circuit->numStates) < record.states.size())
    loadCircuit(circuit, -1, false, LoadMode(1, 1));
  // The state count is read again here, since the load above may have raised it.
  if (record.values.size() != n || record.states.size() != static_cast<std::size_t>(circuit->numStates)) {
    CKTwriteError(circuit, "Incompatible snapshot data");
    return ER_GENERAL;
  }
  // Equal counts do not prove the same circuit; the hashes also catch nodes that were renamed or
  // reordered.
  for (std::size_t i = n; i-- > 0;) {
    if (record.nodeHashes[i] != nodeHash(circuit, static_cast<int>(i))) {
      CKTwriteError(circuit, "Incompatible snapshot data");
      return ER_GENERAL;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    circuit->solution[i] = record.values[i];
    if (circuit->precisionMode == PrecisionQuad && circuit->solutionQuad)
      circuit->solutionQuad[i] = static_cast<Quad>(record.values[i]);
  }
  for (std::size_t j = 0; j < record.states.size(); ++j)
    circuit->states[0][j] = record.states[j];
  LoadMode restore(1, 1);
  restore.snapshotRestore = true;
  return loadCircuit(circuit, -1, false, restore);
}
