// Snapshots: the complete solution state of a circuit at one moment, kept in
// a file of the run's output folder so that later analyses can start from
// it. The transient stores them at its snapshot times; the snapshot sweep
// steps over them and the swept runner restores one before solving a point.
#pragma once

#include <cstdio>

#include "kernel/CktLocalData.h"
#include "analysis/multistep/SnapshotFile.h"
#include "platform/support/YString.h"

class Circuit;
class RunContext;

// The circuit's snapshot file and the records read from it.
class SnapshotLocalData : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "SnapshotLocalData";
  explicit SnapshotLocalData(Circuit*) {}
  ~SnapshotLocalData() override;
  SnapshotLocalData(const SnapshotLocalData&) = delete;
  SnapshotLocalData& operator=(const SnapshotLocalData&) = delete;

  SnapshotList snapshots;
  YString fileName;
  std::FILE* file = nullptr; // open while records are appended
};

// The snapshot file of the jobs that follow: option "snapshotFile" (relative
// to the output folder unless absolute), else the netlist's base name with
// the extension "snapshot" in the output folder. Called at the start of a job.
void CKTsetSnapshotFile(Circuit* circuit, RunContext* context);
// Appends the circuit's present state to the snapshot file (opened, and
// emptied, on the first write after a read); a file that cannot be written
// stores nothing. Answers 0.
int CKTwriteSnapshot(Circuit* circuit, RunContext* context);
// The circuit's snapshots in file order; read from the file on the first call
// after writing. A record that is cut short or whose counts do not fit the
// file ends the list with a warning naming the file.
SnapshotList CKTgetSnapshots(Circuit* circuit, RunContext* context);
// Puts snapshot `index` into the circuit's solution and first state vector
// and loads the devices from it; 34 with a message for an index out of range
// or data of another circuit.
int CKTrestoreSnapshot(Circuit* circuit, int index, RunContext* context);
