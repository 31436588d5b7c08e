// The choice of the vectors a result group holds: every candidate (the
// analysis's solution vectors, the reference and zero vectors, terminal
// currents, the vectors device types write themselves, instance quantities
// named on .KEEP lines, the node aliases of subcircuit calls), the keep patterns' selection among them, currents that
// are the negative of another and aliases that other vectors give turned into
// derived vectors, and pin currents summed from their members. Then the write
// slots of the vectors to write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runcontrol/OutputVector.h"
#include "reader/circ/NodeAliases.h"
#include "reader/keep/KeepList.h"
#include "platform/support/YString.h"
#include "platform/results/NameIndex.h"

class AnalysisOutput;
class CircuitDescription;
class NewSimData;
struct DEVinstance;

// One candidate vector; it is its own candidate of the keep selection, so
// that its name is held once. A run has millions of candidates: the record
// is kept small (flags in bits, the vector it negates by position).
struct VectorEntry : KeepObject {
  // The physical type and the internal flag are the candidate's own (type,
  // internal). The kind and the flags come first, in the base's tail padding.
  enum Kind { Derived = 0, AnalysisVector = 1, DeviceQuantity = 2, EventNode = 3, PinCurrent = 4, DeviceVector = 6 };
  void markNeeded() override { isSelected = true; }
  bool isNeeded() const override { return isSelected; }

  Kind kind : 3 = AnalysisVector;
  bool isReference : 1 = false;
  bool isComplex : 1 = false;
  bool isKept : 1 = false;
  bool isNegatedAlias : 1 = false;
  bool isNegativeTwin : 1 = false; // the "n" half of a terminal pair: its data is written negated
  bool isNamedInKeep : 1 = false;
  bool isZeroMarker : 1 = false;
  bool isHidden : 1 = false;
  bool isSumMember : 1 = false; // a member of a pin-current sum, or such a sum
  bool nameKept : 1 = false;    // the keep selection kept its name
  bool isSelected : 1 = false;  // the keep selection kept this candidate
  bool isShadowed : 1 = false;  // a later entry has the same name
  bool isAlwaysZero : 1 = false; // a terminal current that is always zero: derived from "$$zero"
  // Of an analysis vector: its index among the signals; of a device
  // quantity: the quantity's id; of an event node: its key; -1 none.
  int source = -1;
  int negates = -1; // of a negated alias: the entry whose current it negates; -1 none known
  DEVinstance* instance = nullptr;
};

// The alias vectors a group is to have, in the order they are made: they
// go to the sink once the candidates are let go, so that the sink's item
// table does not grow while the candidates are held.
struct AliasVectorList {
  NameList names;
  NameList expressions;
  std::vector<std::int32_t> physTypes;

  void reserve(std::size_t count, std::size_t nameChars, std::size_t expressionChars) {
    names.reserve(count, nameChars);
    expressions.reserve(count, expressionChars);
    physTypes.reserve(physTypes.size() + count);
  }
  void add(std::string_view name, std::string_view expression, std::int32_t physType) {
    names.add(name);
    expressions.add(expression);
    physTypes.push_back(physType);
  }
  std::size_t size() const { return names.size(); }
  void makeIn(NewSimData& sink) const;
};

// A large circuit has three candidates an element: nothing but the name
// beyond the base's own 48 bytes and two words and a pointer.
static_assert(sizeof(VectorEntry) <= 64);

class NeededVectorSet {
public:
  explicit NeededVectorSet(const AnalysisOutput& output);

  // Gathers the candidates and marks those to keep; the netlist's graphs go
  // to the sink unless the run appends to a group.
  void build(const AnalysisOutput& output, NewSimData& sink, bool appendingToTarget);
  // Fills one record, description and name per written vector, the
  // quantity and sum tables and the member table of the sums; the derived
  // vectors go to `aliases` unless the run appends to a group.
  void assignOutputs(OutputVectorTables& out, AliasVectorList& aliases, bool appendingToTarget);
  // Adds an alias vector for every kept alias whose vector the others give.
  void addAliasVectors(AliasVectorList& aliases);

  const std::vector<VectorEntry>& entries() const { return entries_; }
  // The index of the candidates' names, for its memory: the set finds no
  // name after it.
  NameIndex takeNameIndex() { return std::move(byName_); }

private:
  VectorEntry& insert(VectorEntry entry) {
    const unsigned hash = entry.name.hashValue();
    return insert(std::move(entry), hash);
  }
  // The same with the hash of the entry's name given.
  VectorEntry& insert(VectorEntry entry, unsigned hash);
  // Indexes the last entry, of a name of hash `hash`, as insert does.
  void indexLast(unsigned hash);
  // Hands every graph to the sink; a current shown in a graph is stored as data.
  void declareGraphs(const AnalysisOutput& output, NewSimData& sink);
  // Indexes the entry to be appended next under `name` (of hash `hash`)
  // unless an entry has that name: whether it was indexed (the caller then
  // appends it).
  bool claimName(std::string_view name, unsigned hash);
  VectorEntry* find(std::string_view name);
  VectorEntry* find(const YString& name) { return find(name.view()); }
  bool isWritten(const VectorEntry& entry) const;
  // A derived vector made as an alias of the negation of the one it negates.
  static bool isMadeAlias(const VectorEntry& entry, bool appendingToTarget);
  // Every terminal's current, or in selection mode 1 those of terminals
  // marked always-written, with their ACI marks.
  void addTerminalCurrents(const AnalysisOutput& output, bool complex);
  // The vectors that device types write as a whole, for groups of the types that hold them.
  void addDeviceVectors(const AnalysisOutput& output);
  // One vector per node of the co-simulators (the digital nodes), unless
  // another vector has its name.
  void addEventNodes(const AnalysisOutput& output);
  // The selection's flags of a node alias of the description.
  struct AliasState {
    const NodeMapEntry* alias;
    bool keptByName = false;
    bool needsOwnVector = false;
    bool resolvable = false;
    bool nameKept = false; // the keep selection kept its name
  };
  AliasState* aliasState(const YString& name);
  // Kept names are flags on the entry or alias of that name (a set holds
  // the others): a run keeps millions of names, and one copy is enough.
  bool isKeptName(const YString& name);
  // The same for a name whose latest entry is known not to keep it.
  bool isKeptOtherName(const YString& name);
  void keepName(const YString& name);

  void selectKept();
  void resolveGlobalAliases();
  void classifyPinCurrents(bool complex);
  void addKeepLineNames(const AnalysisOutput& output);
  void deriveNegatedCurrents();
  // With the output slot of each entry; -1 not written.
  void linkPinSums(OutputVectorTables& out, const std::vector<int>& slots);

  CircuitDescription* circ_;
  std::vector<VectorEntry> entries_; // in creation order, which orders the slots
  // Terminal currents that negate their device's return terminal current,
  // with that current's name: found when the negations are derived.
  std::vector<std::pair<std::size_t, std::string>> returnCurrents_;
  NameIndex byName_; // the latest entry of a name
  // The entries of one device quantity follow each other: each instance's
  // terminal currents are gathered together, and no quantity is named on
  // a .KEEP line.
  bool quantitiesGathered_ = true;
  std::unordered_set<std::string, NoCaseHash, NoCaseEqual> otherKeptNames_;
  std::vector<AliasState> aliases_;
  std::unordered_map<std::string, std::size_t, NoCaseHash, NoCaseEqual> aliasIndex_;
};
