// The per-circuit tables of the partitioned device load: the load table, the
// matrix and right-hand-side usage registered in binding pass 1, the shared-
// write tables, padding rows, the load thread count and a caught load failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "kernel/CktLocalData.h"
#include "kernel/Precision.h"
#include "kernel/QuorvaneException.h"
#include "platform/support/YHashTable.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

class Circuit;
struct DEVinstance;
struct SPICEdev;

// One registered (row, column) pair; column -1 marks a right-hand-side row.
struct MPUsageEntry {
  std::int32_t row = 0;
  std::int32_t column = 0;
  std::int32_t writeIndex = -1;
  YVector<bool> usedBy = YVector<bool>(1); // indexed by partition, grows on access
  std::int32_t userCount = 0;              // partitions whose usedBy flag is set

  bool isRhs() const { return column < 0; }
  // Sets the partition's flag; true when it was not set before.
  bool markUsedBy(int partition);
  bool isUsedBy(int partition) const;
  // Partitions below `partition` that use the entry.
  int rankOf(int partition) const;
  // The lowest partition that uses the entry; -1 when none does.
  int firstUser() const;
};

struct MPUsageKey {
  std::int32_t row;
  std::int32_t column;
  bool operator==(const MPUsageKey&) const = default;
};

// Bucket of a key: column x 1001 + row in unsigned 32-bit arithmetic.
struct MPUsageKeyHash {
  std::size_t operator()(const MPUsageKey& key) const {
    return static_cast<std::uint32_t>(key.column) * 1001u + static_cast<std::uint32_t>(key.row);
  }
};

using MPUsageTable = YHashTable<MPUsageKey, MPUsageEntry, MPUsageKeyHash, std::equal_to<MPUsageKey>>;

inline constexpr std::size_t kUsageTableBuckets = 101;

struct InstanceInfo {
  DEVinstance* instance = nullptr;
  SPICEdev* device = nullptr;
};

struct ThreadWorkDef {
  std::int32_t firstInstance = 0;
  std::int32_t instanceCount = 0;
};

// A matrix element written by more than one partition.
struct MPWriteElem {
  Real80* element = nullptr;  // the shared cell; its imaginary part is the next cell
  Quad* quadElement = nullptr; // the shared binary128 cell, null until first asked for
  std::int32_t firstPrivate = 0;
  std::int32_t privateCount = 0;
};

// The layout of a solver element cell, so that a device writes a private cell
// exactly as it writes a shared one.
struct SpElement {
  alignas(16) Real80 real;
  alignas(16) Real80 imag;
};
static_assert(sizeof(SpElement) == 32, "a complex element cell is two 16-byte slots");

struct MPWriteRhs {
  std::int32_t sharedRow = 0;
  std::int32_t privateRow = 0;
  std::int32_t unused = 0;
};

struct ThreadRhsBoundary {
  std::int32_t firstRow = 0;
  std::int32_t endRow = 0;
};

// An entry of the partition's instance list.
class PartitionInstance {
public:
  virtual ~PartitionInstance() = default;
  virtual double weight(Circuit* circuit) = 0;
  // Appends the instance's positive node numbers, each once; returns 1.
  virtual int collectNodes(Circuit* circuit, int type, YVector<int>& nodes) = 0;
};

class MpPartitionInstance final : public PartitionInstance {
public:
  MpPartitionInstance() = default;
  explicit MpPartitionInstance(DEVinstance* inst) : instance(inst) {}
  // The device's DEVweight, or 0.1 when the device has none.
  double weight(Circuit* circuit) override;
  int collectNodes(Circuit* circuit, int type, YVector<int>& nodes) override;

  DEVinstance* instance = nullptr;
};

// One line of the partition listing ("GetThreadInstances").
struct PartitionInstanceRecord {
  YString name;
  std::int32_t partition = 0;
};

class MPSetupData : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "MPSetupData";
  explicit MPSetupData(Circuit*) {}

  // Chooses the load thread count (once, at creation).
  void prepareThreads(Circuit* circuit) override;

  // The usage entry of a pair, or null when it was never registered.
  MPUsageEntry* findUsage(int row, int column) { return usageTable.find(MPUsageKey{row, column}); }
  MPUsageEntry& findOrAddUsage(int row, int column);

  YVector<MPWriteElem> writeElems;
  YVector<SpElement> privateCells;
  YVector<Quad> privateQuadCells;
  MPUsageTable usageTable{kUsageTableBuckets};
  YVector<MpPartitionInstance> partitionInstances;
  YVector<InstanceInfo> instanceTable;
  YVector<ThreadWorkDef> workDefs;
  std::int32_t extraRows = 0;
  YVector<MPWriteRhs> writeRhs;
  YVector<ThreadRhsBoundary> rhsBoundaries;
  std::int32_t failedPartition = -1;
  std::int32_t threadCount = 0;
  std::int32_t reservedElements = 0;
  QuorvaneException storedException{0, ""};
};

// The circuit's MPSetupData, created (and its thread count chosen) on first use.
MPSetupData* CKTmpSetupData(Circuit* circuit);
// The rows after the equations that the partitioned load clears; 0 before
// the partitions are built.
int CKTpartitionPaddingRows(Circuit* circuit);
