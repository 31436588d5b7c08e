// The choice of the vectors a result group holds: every candidate (the
// analysis's solution vectors, the reference and zero vectors, terminal
// currents, instance quantities named on .KEEP lines), the keep patterns'
// selection among them, and currents that are the negative of another turned
// into derived vectors. Then the write slots of the vectors to write.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Fte/OutputVector.h"
#include "platform/kelvar/YString.h"

class AnalysisOutput;
class CircuitDescription;
class NewSimData;
struct DEVinstance;

// One candidate vector.
struct VectorEntry {
  enum Kind : std::int32_t { Derived = 0, AnalysisVector = 1, DeviceQuantity = 2 };
  YString name;
  std::int32_t kind = AnalysisVector;
  std::int32_t physType = 2;
  bool isReference = false;
  bool isComplex = false;
  bool isKept = false;
  bool isNegatedAlias = false;
  bool isNegativeTwin = false; // the "n" half of a terminal pair: its data is written negated
  bool isNamedInKeep = false;
  bool isInternal = false;
  bool isZeroMarker = false;
  bool isHidden = false;
  int sourceIndex = -1;
  int quantityId = 0;
  YString aliasTarget; // the derived vector's expression, or the name of the vector it negates
  DEVinstance* instance = nullptr;
  int outputSlot = -1;
};

class NeededVectorSet {
public:
  explicit NeededVectorSet(const AnalysisOutput& output);

  // Gathers the candidates and marks those to keep; `isComplex` tells
  // whether the analysis's values are complex.
  void build(const AnalysisOutput& output, bool* isComplex);
  // The number of vectors to write.
  int countWritten() const;
  // Fills one record and description per written vector; the derived
  // vectors are made in the sink unless the run appends to a group.
  void assignOutputs(NewSimData& sink, std::vector<OutputVector>& vectors, std::vector<OutputVectorDesc>& descs,
                     bool appendingToTarget);

  const std::vector<VectorEntry>& entries() const { return entries_; }

private:
  VectorEntry& insert(VectorEntry entry);
  VectorEntry* find(const YString& name);
  bool isWritten(const VectorEntry& entry) const;
  void addTerminalCurrents(const AnalysisOutput& output, bool complex);
  void selectKept();
  void addKeepLineNames(const AnalysisOutput& output);
  void deriveNegatedCurrents();

  CircuitDescription* circ_;
  std::vector<VectorEntry> entries_; // in creation order, which orders the slots
  std::unordered_multimap<std::string, std::size_t, NoCaseHash, NoCaseEqual> byName_;
};
