// Gathering, selecting and slotting the vectors of a result group.
#include "Fte/NeededVectorSet.h"

#include <list>

#include "Ckt/Circuit.h"
#include "Ckt/InstanceLookup.h"
#include "Ckt/InstanceTerminals.h"
#include "Ckt/Readback.h"
#include "Ckt/SimErrorCode.h"
#include "Ckt/device/DEVinstance.h"
#include "Ckt/device/IFparamInfo.h"
#include "Ckt/device/IFterminalInfo.h"
#include "Fte/NewSimData.h"
#include "Ri/Circ/CircuitDescription.h"
#include "Ri/Keep/KeepList.h"
#include "analysis/engine/AnalysisOutput.h"
#include "platform/kelvar/PhysType.h"

namespace {

constexpr const char* kZeroName = "$$zero";

// A candidate of the keep selection.
class NeededVector : public KeepObject {
public:
  // Copies what the keep selection needs to judge a candidate, so the verdict collects here and
  // reaches the entry only when selectKept copies it back.
  NeededVector(const VectorEntry& entry) {
    name = entry.name;
    type = entry.physType;
    internal = entry.isInternal;
  }
  void markNeeded() override { needed_ = true; }
  bool isNeeded() const override { return needed_; }

private:
  bool needed_ = false;
};

// Names with operator characters stand in an expression inside Vec('...').
YString vectorReference(const YString& name) {
  // A plain name such as R1#n becomes :R1#n, because '#' is not in this set; a name such as a+b
  // becomes Vec(':a+b').
  static constexpr std::string_view special = "\"&+-*/^<>' @{}[]%!()";
  if (name.view().find_first_of(special) != std::string_view::npos)
    return YString("Vec(':" + name.str() + "')");
  return YString(":" + name.str());
}

} // namespace

// The cast gives null when the description is of another type. The keep steps then do nothing, and
// only the zero and reference vectors, which build marks itself, stay kept.
NeededVectorSet::NeededVectorSet(const AnalysisOutput& output)
    : circ_(dynamic_cast<CircuitDescription*>(output.description)) {}

// The index is taken before the push, so it is the new entry's position. The returned reference,
// like a pointer from find, may dangle after the next insert because the vector can reallocate.
VectorEntry& NeededVectorSet::insert(VectorEntry entry) {
  byName_.emplace(entry.name.str(), entries_.size());
  entries_.push_back(std::move(entry));
  return entries_.back();
}

VectorEntry* NeededVectorSet::find(const YString& name) {
  const auto it = byName_.find(name.str());
  return it == byName_.end() ? nullptr : &entries_[it->second];
}

// The order of the steps matters: all automatic candidates must exist before the patterns select
// among them, keep-line names are looked up against that set, and negated currents are resolved
// last, when it is known what is kept.
void NeededVectorSet::build(const AnalysisOutput& output, bool* isComplex) {
  VectorEntry zero;
  zero.name = kZeroName;
  zero.isKept = true;
  zero.isZeroMarker = true;
  insert(zero);

  const bool complex = output.dataTypes[1] == 8;
  *isComplex = complex;
  // Runs backwards, so three signals are entered as 2, 1, 0. Slots follow entry order, while
  // sourceIndex still holds the position in the analysis's own list.
  for (std::size_t i = output.signals.size(); i-- > 0;) {
    const SigInfo& signal = output.signals[i];
    VectorEntry entry;
    entry.name = signal.name;
    entry.isHidden = signal.hidden;
    entry.isInternal = signal.internal;
    entry.physType = signal.valueType;
    entry.sourceIndex = static_cast<int>(i);
    entry.isComplex = complex;
    insert(entry);
  }
  if (!output.independentName.isEmpty()) {
    VectorEntry reference;
    reference.name = output.independentName;
    // If a signal already has the reference's name, a suffix is counted up from the original name:
    // x, then x_1, then x_2, until one is free.
    for (int n = 1; find(reference.name); ++n)
      reference.name = YString(output.independentName.str() + "_" + std::to_string(n));
    reference.physType = output.analysisType == 0 ? PT_SECOND : output.analysisType == 3 ? PT_HERTZ : PT_VOLT;
    reference.isReference = true;
    reference.isKept = true;
    // Tested separately from the signals, since the reference can be real while the values are
    // complex.
    reference.isComplex = output.dataTypes[0] == 8;
    insert(reference);
  }
  addTerminalCurrents(output, complex);
  selectKept();
  addKeepLineNames(output);
  deriveNegatedCurrents();
}

void NeededVectorSet::addTerminalCurrents(const AnalysisOutput& output, bool complex) {
  Circuit* circuit = output.circuit;
  DEVinstance* instance = nullptr;
  DEVinstance* next = nullptr;
  const BaseSPICEdev* device = nullptr;
  const char* instanceName = nullptr;
  std::vector<IFterminalInfo> terminals;
  while (CKTnextInstance(circuit, instance, &next, &device, &instanceName) == OK) {
    instance = next;
    int count = 0;
    // The first call, with a null array, only asks for the count; the second fills an array of
    // that size. Instances without terminals are passed over.
    if (CKTgetTerminalInfo(circuit, instance, &count, nullptr) != OK || count <= 0)
      continue;
    terminals.assign(static_cast<std::size_t>(count), IFterminalInfo{});
    CKTgetTerminalInfo(circuit, instance, &count, terminals.data());
    const bool hidden = instance->isProtected();
    for (int t = 0; t < count; ++t) {
      const IFterminalInfo& terminal = terminals[static_cast<std::size_t>(t)];
      if (!terminal.name || terminal.currentParam == 0)
        continue;
      const bool pair = terminal.flags & IF_TERMINAL_PAIR;
      const std::string prefix = std::string(instanceName) + "#";
      VectorEntry entry;
      entry.name = YString(prefix + terminal.name + (pair ? "p" : ""));
      // An earlier candidate of this name wins, for instance a solution vector; the comparison
      // ignores case.
      if (find(entry.name))
        continue;
      entry.kind = VectorEntry::DeviceQuantity;
      entry.physType = PT_AMP;
      entry.isComplex = complex;
      entry.quantityId = terminal.currentParam;
      entry.instance = instance;
      entry.isHidden = hidden;
      if (!pair && terminal.returnName) {
        entry.isNegatedAlias = true;
        entry.aliasTarget = YString(prefix + terminal.returnName);
      }
      if (pair) {
        // Both halves of a pair read the same device quantity and name each other as target. Only
        // the "n" half is flagged to be written negated, so either one can be stored and the other
        // derived from it.
        VectorEntry twin = entry;
        twin.name = YString(prefix + terminal.name + "n");
        twin.isNegativeTwin = true;
        entry.isNegatedAlias = true;
        entry.aliasTarget = twin.name;
        twin.isNegatedAlias = true;
        twin.aliasTarget = entry.name;
        insert(entry);
        insert(twin);
      } else {
        insert(entry);
      }
    }
  }
}

void NeededVectorSet::selectKept() {
  if (!circ_)
    return;
  // A std::list keeps its elements in place while it grows, so the pointers collected in this loop
  // stay valid.
  std::list<NeededVector> candidates;
  std::list<KeepObject*> pointers;
  for (const VectorEntry& entry : entries_) {
    candidates.emplace_back(entry);
    pointers.push_back(&candidates.back());
  }
  circ_->selectNeeded(pointers);
  // Candidates were made in entry order, so the two lists are walked in step. Marks are only
  // added, which leaves the zero and reference vectors kept whatever the patterns say.
  auto candidate = candidates.begin();
  for (VectorEntry& entry : entries_) {
    if (candidate->isNeeded())
      entry.isKept = true;
    ++candidate;
  }
}

void NeededVectorSet::addKeepLineNames(const AnalysisOutput& output) {
  if (!circ_)
    return;
  std::list<YString> names;
  circ_->collectUnaliasedKeepNames(names);
  for (const YString& name : names) {
    if (VectorEntry* entry = find(name)) {
      entry->isNamedInKeep = true;
      entry->isKept = true;
      continue;
    }
    // Only names of the form instance#quantity can be made into new candidates: R1#pwr is split at
    // the first '#' into R1 and pwr. Names without '#', or that the circuit cannot resolve, are
    // dropped silently.
    const std::size_t hash = name.view().find('#');
    if (hash == std::string_view::npos)
      continue;
    const std::string instanceName(name.view().substr(0, hash));
    const std::string quantity(name.view().substr(hash + 1));
    DEVinstance* instance = nullptr;
    IFparamInfo info{};
    bool negate = false;
    if (!CKTlookupInstanceParam(output.circuit, instanceName.c_str(), quantity.c_str(), &instance, &info, &negate))
      continue;
    VectorEntry entry;
    entry.name = name;
    entry.kind = VectorEntry::DeviceQuantity;
    entry.quantityId = info.id;
    entry.instance = instance;
    entry.physType = info.physicalType ? sp_GetPhysTypeFromString(info.physicalType) : PT_UNKNOWN;
    entry.isKept = true;
    entry.isNamedInKeep = true;
    insert(entry);
  }
}

void NeededVectorSet::deriveNegatedCurrents() {
  for (VectorEntry& entry : entries_) {
    // A current that the keep lines name is stored in its own right instead of being derived.
    if (!entry.isKept || !entry.isNegatedAlias || (circ_ && circ_->isKeptName(entry.name)))
      continue;
    VectorEntry* target = find(entry.aliasTarget);
    if (!target)
      continue;
    // The derived vector needs its target's data, so the target is kept even if no pattern chose
    // it. Clearing its alias mark stops a pair from deriving each half from the other: with R1#p
    // handled first, R1#n is stored and R1#p becomes -:R1#n.
    target->isKept = true;
    target->isNegatedAlias = false;
    entry.kind = VectorEntry::Derived;
    entry.aliasTarget = YString("-" + vectorReference(target->name).str());
  }
}

bool NeededVectorSet::isWritten(const VectorEntry& entry) const {
  return entry.isKept && entry.kind != VectorEntry::Derived && !entry.isHidden;
}

int NeededVectorSet::countWritten() const {
  int count = 0;
  for (const VectorEntry& entry : entries_)
    count += isWritten(entry);
  return count;
}

// Both arrays must already hold at least countWritten() elements. That count and this loop share
// isWritten, so the slots run from 0 without gaps.
void NeededVectorSet::assignOutputs(NewSimData& sink, std::vector<OutputVector>& vectors,
                                    std::vector<OutputVectorDesc>& descs, bool appendingToTarget) {
  int slot = 0;
  for (VectorEntry& entry : entries_) {
    if (entry.kind == VectorEntry::Derived) {
      // Derived vectors take no slot; they exist only as expressions in the sink, and are not made
      // again when the run appends to a group.
      if (!appendingToTarget && entry.isKept && !entry.isHidden) {
        VectorDefinition alias;
        alias.name = entry.name.c_str();
        alias.text = entry.aliasTarget.c_str();
        alias.physType = PT_AMP;
        alias.kind = VectorDefinition::Alias;
        sink.makeAliasVector(alias);
      }
      continue;
    }
    if (!isWritten(entry))
      continue;
    entry.outputSlot = slot;
    OutputVectorDesc& desc = descs[static_cast<std::size_t>(slot)];
    OutputVector& vector = vectors[static_cast<std::size_t>(slot)];
    ++slot;
    desc.name = entry.name;
    // The same codes that build tests in the analysis's data types: 8 for complex, 4 for real.
    desc.valueType = entry.isComplex ? 8 : 4;
    desc.physType = static_cast<std::uint32_t>(entry.physType);
    desc.ownBufferSize = entry.isNamedInKeep;
    if (entry.isNegativeTwin)
      vector.flags |= OutNegate;
    if (entry.kind == VectorEntry::AnalysisVector) {
      vector.source = entry.sourceIndex;
      if (entry.isReference)
        vector.setKind(entry.isComplex ? OutComplexReference : OutRealReference);
      else if (entry.isZeroMarker)
        vector.setKind(OutZero);
      else
        vector.setKind(entry.isComplex ? OutComplexSignal : OutRealSignal);
    } else {
      vector.instance = entry.instance;
      vector.parameterId = entry.quantityId;
      vector.setKind(entry.isComplex ? OutComplexQuantity : OutRealQuantity);
    }
  }
}
