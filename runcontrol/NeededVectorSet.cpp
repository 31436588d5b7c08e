// Gathering, selecting and slotting the vectors of a result group.
#include "runcontrol/NeededVectorSet.h"

#include <algorithm>
#include <cassert>
#include <list>
#include <span>

#include "kernel/AnalysisJob.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/Readback.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFterminalInfo.h"
#include "kernel/device/IFvectorInfo.h"
#include "runcontrol/NewSimData.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/keep/KeepList.h"
#include "analysis/job/AnalysisOutput.h"
#include "platform/support/PhysType.h"
#include "platform/results/AliasExpression.h"

namespace {

constexpr const char* kZeroName = "$$zero";
// The selection modes of a group that takes only the terminal currents
// marked always-written (small-signal groups), and of one that holds only its
// analysis's own vectors.
constexpr int kAlwaysWrittenOnly = 1;
constexpr int kOwnVectorsOnly = 2;
// The value-type bit of a complex quantity; with IF_REAL the quantity is
// real or complex as the analysis is.
constexpr int kComplexValue = 0x8;

// The mode a device type is asked for its own vectors with, by the result
// group's type; only operating-point (1), DC sweep (2) and transient (4)
// groups hold such vectors.
int deviceVectorMode(int groupType) {
  switch (groupType) {
  case 1:
    return 1;
  case 2:
    return 5;
  case 4:
    return 2;
  default:
    return 0;
  }
}

// A candidate of the keep selection.
class NeededVector : public KeepObject {
public:
  NeededVector(const YString& vectorName, std::int32_t physType, bool isInternal) {
    name = vectorName;
    type = physType;
    internal = isInternal;
  }
  void markNeeded() override { needed_ = true; }
  bool isNeeded() const override { return needed_; }

private:
  bool needed_ = false;
};

// An instance that has terminals, with its table of them; the table grows
// to the longest one asked for.
struct InstanceTerminals {
  DEVinstance* instance = nullptr;
  const char* name = nullptr;
  std::vector<IFterminalInfo> table = std::vector<IFterminalInfo>(4);
  std::size_t count = 0;

  std::span<const IFterminalInfo> terminals() const { return {table.data(), count}; }
};

// Moves `at` to the first instance after `after` (null: from the start)
// that has terminals: false when there is none.
bool loadNextInstance(Circuit* circuit, DEVinstance* after, InstanceTerminals& at) {
  DEVinstance* instance = after;
  DEVinstance* next = nullptr;
  const BaseSPICEdev* device = nullptr;
  const char* instanceName = nullptr;
  while (CKTnextInstance(circuit, instance, &next, &device, &instanceName) == OK) {
    instance = next;
    int count = static_cast<int>(at.table.size());
    if (CKTgetTerminalInfo(circuit, instance, &count, at.table.data()) != OK || count <= 0)
      continue;
    if (static_cast<std::size_t>(count) > at.table.size()) {
      at.table.resize(static_cast<std::size_t>(count));
      CKTgetTerminalInfo(circuit, instance, &count, at.table.data());
    }
    at.instance = instance;
    at.name = instanceName;
    at.count = static_cast<std::size_t>(count);
    return true;
  }
  return false;
}

// Calls visit(instance, name, terminals) for every instance of the circuit
// that has terminals.
template <class Visit>
void forEachInstanceTerminals(Circuit* circuit, Visit&& visit) {
  InstanceTerminals at;
  for (DEVinstance* after = nullptr; loadNextInstance(circuit, after, at); after = at.instance)
    visit(at.instance, at.name, at.terminals());
}

// The same as visit(at, next) with the instance after it (null after the
// last), for the visitor to start loading what that one needs.
template <class Visit>
void forEachInstanceTerminalsAhead(Circuit* circuit, Visit&& visit) {
  InstanceTerminals at, ahead;
  for (bool more = loadNextInstance(circuit, nullptr, at); more;) {
    more = loadNextInstance(circuit, at.instance, ahead);
    visit(at, more ? &ahead : nullptr);
    std::swap(at, ahead);
  }
}

// Whether the terminal has a current, and whether that is a pair's.
bool hasCurrent(const IFterminalInfo& terminal) { return terminal.name && terminal.currentParam != 0; }
bool isPair(const IFterminalInfo& terminal) { return terminal.flags & IF_TERMINAL_PAIR; }
// What the terminal record says of its current to the selection: flag 0x2,
// a current that is always zero (a controlling input draws none); the word
// after the current's id, a current written also in small-signal groups,
// where only terminals so marked are taken; the word after that, the ACI
// mark, which keeps the current out of wildcard keeps unless all-ACI is on.
bool isAlwaysZero(const IFterminalInfo& terminal) { return terminal.flags & IF_TERMINAL_GROUND_RETURN; }
bool isAlwaysWritten(const IFterminalInfo& terminal) { return terminal.word2 != 0; }
bool hasAciMark(const IFterminalInfo& terminal) { return terminal.word3 != 0; }

// Builds in `name` the name a terminal's current is claimed under, after
// the instance's prefix of `prefix` characters ("R1#"): a pair's first
// current ends in 'p'.
void setClaimedName(std::string& name, std::size_t prefix, const IFterminalInfo& terminal) {
  name.resize(prefix);
  name.append(terminal.name);
  if (isPair(terminal))
    name.push_back('p');
}

// The hashes of a terminal's current names: the one it is claimed under
// and, of a pair, its twin's; 0 where there is none.
struct CurrentHashes {
  unsigned claimed = 0;
  unsigned twin = 0;
};

// Per terminal of `at`, the hashes of its current names, built in `name`.
void currentNameHashes(const InstanceTerminals& at, std::string& name, std::vector<CurrentHashes>& hashes) {
  name.assign(at.name).push_back('#');
  const std::size_t prefix = name.size();
  hashes.assign(at.count, CurrentHashes{});
  for (std::size_t k = 0; k < at.count; ++k)
    if (hasCurrent(at.table[k])) {
      setClaimedName(name, prefix, at.table[k]);
      hashes[k].claimed = sp_HashValue(name);
      if (isPair(at.table[k])) {
        name.back() = 'n';
        hashes[k].twin = sp_HashValue(name);
      }
    }
}

// The terminal currents of every instance of the circuit, a pair's two
// counted: an upper bound of the terminal current entries.
std::size_t terminalCurrentCount(Circuit* circuit) {
  std::size_t total = 0;
  forEachInstanceTerminals(circuit, [&](DEVinstance*, const char*, std::span<const IFterminalInfo> terminals) {
    for (const IFterminalInfo& terminal : terminals)
      if (hasCurrent(terminal))
        total += isPair(terminal) ? 2 : 1;
  });
  return total;
}

// The characters a derived vector's expression adds to the name it
// negates: the sign and the quoting (-Vec(':name')).
constexpr std::size_t kMostReferenceChars = 9;

// Appends the reference to a vector in an alias expression; names with
// operator characters stand inside Vec('...').
void appendVectorReference(std::string& expression, std::string_view name) {
  const bool quoted = vec_AliasNameNeedsQuoting(name);
  expression += quoted ? "Vec(':" : ":";
  expression += name;
  if (quoted)
    expression += "')";
}

} // namespace

NeededVectorSet::NeededVectorSet(const AnalysisOutput& output)
    : circ_(dynamic_cast<CircuitDescription*>(output.description)) {
  if (!circ_)
    return;
  for (const auto& [name, alias] : circ_->nodeAliases()) {
    aliasIndex_.emplace(name, aliases_.size());
    aliases_.push_back(AliasState{&alias});
  }
}

NeededVectorSet::AliasState* NeededVectorSet::aliasState(const YString& name) {
  const auto it = aliasIndex_.find(name.str());
  return it == aliasIndex_.end() ? nullptr : &aliases_[it->second];
}

VectorEntry& NeededVectorSet::insert(VectorEntry entry, unsigned hash) {
  entries_.push_back(std::move(entry));
  indexLast(hash);
  return entries_.back();
}

void NeededVectorSet::indexLast(unsigned hash) {
  const int before =
      byName_.add(entries_.size() - 1, hash, [this](std::size_t i) { return entries_[i].name.view(); }, true);
  if (before >= 0)
    entries_[static_cast<std::size_t>(before)].isShadowed = true;
}

bool NeededVectorSet::claimName(std::string_view name, unsigned hash) {
  return byName_.addUnlessPresent(name, entries_.size(), hash,
                                  [this](std::size_t i) { return entries_[i].name.view(); }) < 0;
}

VectorEntry* NeededVectorSet::find(std::string_view name) {
  const int found = byName_.find(name, [this](std::size_t i) { return entries_[i].name.view(); });
  return found < 0 ? nullptr : &entries_[static_cast<std::size_t>(found)];
}

bool NeededVectorSet::isKeptName(const YString& name) {
  if (const VectorEntry* entry = find(name); entry && entry->nameKept)
    return true;
  return isKeptOtherName(name);
}

bool NeededVectorSet::isKeptOtherName(const YString& name) {
  // A flat circuit has no aliases and keeps no other names: no lookup then.
  if (!aliases_.empty())
    if (const AliasState* state = aliasState(name); state && state->nameKept)
      return true;
  return !otherKeptNames_.empty() && otherKeptNames_.contains(name.view());
}

void NeededVectorSet::keepName(const YString& name) {
  if (VectorEntry* entry = find(name))
    entry->nameKept = true;
  else if (AliasState* state = aliasState(name))
    state->nameKept = true;
  else
    otherKeptNames_.insert(name.str());
}

void NeededVectorSet::build(const AnalysisOutput& output, NewSimData& sink, bool appendingToTarget) {
  VectorEntry zero;
  zero.name = kZeroName;
  zero.isKept = true;
  zero.isZeroMarker = true;
  // Groups of an analysis's own vectors only (noise, transfer function)
  // hold no terminal and no pin currents. Terminal currents are not gathered
  // either when no keep pattern can keep a current: a large circuit has
  // millions of them.
  const bool withCurrents = output.integers[0] < kOwnVectorsOnly;
  const bool withTerminalCurrents = withCurrents && (!circ_ || circ_->resolvedKeeps().canMatchType(PT_AMP));
  // Every signal, the reference and every terminal current: the entries
  // never move while they are added.
  entries_.reserve(output.signals.size() + 2 + (withTerminalCurrents ? terminalCurrentCount(output.circuit) : 0));
  byName_.reserve(entries_.capacity());
  insert(std::move(zero));

  const bool complex = output.dataTypes[1] == 8;
  // The signals go in from the last one.
  const std::size_t signalCount = output.signals.size();
  NameHashesAhead signalHashes(
      signalCount, [&](std::size_t k) { return output.signals[signalCount - 1 - k].name.view(); },
      [this](unsigned hash) { byName_.prefetch(hash); });
  for (std::size_t i = signalCount; i-- > 0;) {
    const SigInfo& signal = output.signals[i];
    VectorEntry entry;
    entry.name = signal.name;
    entry.isHidden = signal.hidden;
    entry.internal = signal.internal;
    entry.type = signal.valueType;
    entry.source = static_cast<int>(i);
    entry.isComplex = complex;
    insert(std::move(entry), signalHashes.take(signalCount - 1 - i));
  }
  if (!output.independentName.isEmpty()) {
    VectorEntry reference;
    reference.name = output.independentName;
    for (int n = 1; find(reference.name); ++n)
      reference.name = YString(output.independentName.str() + "_" + std::to_string(n));
    // The third data type word is the reference's physical type, when the analysis gives one.
    reference.type = output.dataTypes[2] != 0                ? output.dataTypes[2]
                     : output.analysisType == DescriptorTran ? PT_SECOND
                     : output.analysisType == DescriptorAC   ? PT_HERTZ
                                                             : PT_VOLT;
    reference.isReference = true;
    reference.isKept = true;
    reference.isComplex = output.dataTypes[0] == 8;
    insert(std::move(reference));
  }
  if (withTerminalCurrents)
    addTerminalCurrents(output, complex);
  if (deviceVectorMode(output.integers[1]) != 0) {
    addEventNodes(output);
    addDeviceVectors(output);
  }
  selectKept();
  resolveGlobalAliases();
  if (withCurrents)
    classifyPinCurrents(complex);
  // A kept name marks the latest entry of that name, and no entry named
  // like an earlier one is added after the selection: an entry marked is
  // the one its name finds.
  // The latest entry of a name holds the name's flag itself, so only a
  // shadowed entry looks its name up.
  for (VectorEntry& entry : entries_)
    if (entry.nameKept || (entry.isShadowed ? isKeptName(entry.name) : isKeptOtherName(entry.name)))
      entry.isKept = true;
  if (!appendingToTarget)
    declareGraphs(output, sink);
  addKeepLineNames(output);
  deriveNegatedCurrents();
}

void NeededVectorSet::addTerminalCurrents(const AnalysisOutput& output, bool complex) {
  std::string name; // the current's name, built in place
  // The current names' hashes of the instance visited and of the next one,
  // whose index slots load while this one's currents are added.
  std::vector<CurrentHashes> hashes, aheadHashes;
  std::string aheadName;
  bool hashed = false;
  // A terminal not marked always-written keeps only the vector its name
  // already has (a branch of the analysis).
  const bool alwaysWrittenOnly = output.integers[0] == kAlwaysWrittenOnly;
  forEachInstanceTerminalsAhead(output.circuit, [&](const InstanceTerminals& at, const InstanceTerminals* next) {
    if (!hashed)
      currentNameHashes(at, name, hashes);
    if (next) {
      currentNameHashes(*next, aheadName, aheadHashes);
      for (const CurrentHashes& ahead : aheadHashes) {
        byName_.prefetch(ahead.claimed);
        if (ahead.twin != 0)
          byName_.prefetch(ahead.twin);
      }
    }
    const std::span<const IFterminalInfo> terminals = at.terminals();
    const bool hidden = at.instance->isProtected();
    int lastQuantity = 0; // the quantity of the instance's latest entry; 0 none
    name.assign(at.name).push_back('#');
    const std::size_t prefix = name.size();
    for (const IFterminalInfo& terminal : terminals) {
      if (!hasCurrent(terminal) || (alwaysWrittenOnly && !isAlwaysWritten(terminal)))
        continue;
      const bool pair = isPair(terminal);
      setClaimedName(name, prefix, terminal);
      const CurrentHashes& hash = hashes[static_cast<std::size_t>(&terminal - terminals.data())];
      // Looked up and indexed in one probe; the entry is appended next.
      if (!claimName(name, hash.claimed))
        continue;
      // A quantity taken up again after another one splits its entries (an
      // earlier terminal's quantity counts even when its name was taken).
      if (terminal.currentParam != lastQuantity &&
          std::any_of(terminals.data(), &terminal,
                      [&](const IFterminalInfo& earlier) { return earlier.currentParam == terminal.currentParam; }))
        quantitiesGathered_ = false;
      lastQuantity = terminal.currentParam;
      // Made in place: the entries never move while they are added.
      assert(entries_.size() + (pair ? 2 : 1) <= entries_.capacity());
      const std::size_t first = entries_.size();
      VectorEntry& entry = entries_.emplace_back();
      entry.name = YString(name);
      entry.kind = VectorEntry::DeviceQuantity;
      entry.type = PT_AMP;
      entry.isComplex = complex;
      entry.source = terminal.currentParam;
      entry.instance = at.instance;
      entry.isHidden = hidden;
      entry.aci = alwaysWrittenOnly && hasAciMark(terminal);
      // A current that is always zero is derived from the zero vector, not written.
      const bool zero = isAlwaysZero(terminal);
      if (zero) {
        entry.kind = VectorEntry::Derived;
        entry.isAlwaysZero = true;
      }
      if (pair) {
        entry.isNegatedAlias = !zero;
        entry.negates = zero ? -1 : static_cast<int>(first + 1);
        VectorEntry& twin = entries_.emplace_back(entry);
        name.back() = 'n';
        twin.name = YString(name);
        twin.isNegativeTwin = true;
        twin.negates = zero ? -1 : static_cast<int>(first);
        indexLast(hash.twin);
        continue;
      }
      if (terminal.returnName && !zero) {
        entry.isNegatedAlias = true;
        name.resize(prefix);
        name.append(terminal.returnName);
        returnCurrents_.emplace_back(first, name);
      }
    }
    hashes.swap(aheadHashes);
    hashed = true;
  });
}

void NeededVectorSet::addEventNodes(const AnalysisOutput& output) {
  std::vector<ExtSimOutput> nodes;
  if (!output.circuit)
    return;
  CKTextSimListOutputs(output.circuit, &nodes);
  for (const ExtSimOutput& node : nodes) {
    if (node.name.isEmpty() || find(node.name))
      continue;
    VectorEntry entry;
    entry.name = node.name;
    entry.kind = VectorEntry::EventNode;
    entry.type = PT_DIGITAL;
    entry.source = node.index;
    // A node that only protected instances connect is hidden, as their own nodes are.
    entry.isHidden = node.type != 0;
    insert(std::move(entry));
  }
}

void NeededVectorSet::addDeviceVectors(const AnalysisOutput& output) {
  DeviceDatabaseInterface* database = CKTdeviceDatabase(output.circuit);
  if (!database)
    return;
  const int mode = deviceVectorMode(output.integers[1]);
  YVector<IFvectorInfo> declared;
  for (int type = 0; type < database->deviceCount(); ++type) {
    const SPICEdev* device = database->deviceOrNull(type);
    if (!device || !device->DEVvectorInfo)
      continue;
    declared.clear();
    device->DEVvectorInfo(output.circuit, &declared, type, mode);
    for (const IFvectorInfo& info : declared) {
      if (info.name.isEmpty() || find(info.name))
        continue;
      VectorEntry entry;
      entry.name = info.name;
      entry.kind = VectorEntry::DeviceVector;
      entry.type = sp_GetPhysTypeFromString(info.unit.c_str());
      insert(std::move(entry));
    }
  }
}

void NeededVectorSet::selectKept() {
  if (!circ_)
    return;
  // The entries are candidates themselves; the aliases get candidates of
  // their own, reserved whole so that the pointers stay valid.
  std::vector<NeededVector> candidates;
  candidates.reserve(aliases_.size());
  std::vector<KeepObject*> pointers;
  pointers.reserve(entries_.size() + aliases_.size());
  // The entries are made unselected: the pointers are taken without
  // reading them.
  for (VectorEntry& entry : entries_)
    pointers.push_back(&entry);
  for (const AliasState& state : aliases_)
    pointers.push_back(&candidates.emplace_back(state.alias->name, state.alias->aliasKind, false));
  circ_->selectNeeded(pointers);
  // A name's flag is on its latest entry.
  for (VectorEntry& entry : entries_)
    if (entry.isSelected && !entry.isShadowed)
      entry.nameKept = true;
    else if (entry.isSelected)
      keepName(entry.name);
  for (const NeededVector& candidate : candidates)
    if (candidate.isNeeded())
      keepName(candidate.name);
}

// A kept global-node alias takes its voltage from its node, which is kept too.
void NeededVectorSet::resolveGlobalAliases() {
  for (AliasState& state : aliases_) {
    const NodeMapEntry& alias = *state.alias;
    if (alias.aliasKind != aliasGlobalNode)
      continue;
    const YString member = alias.memberNames.empty() ? YString() : alias.memberNames.front();
    const bool wanted = isKeptName(member) || state.keptByName || isKeptName(alias.name);
    if (!wanted)
      continue;
    state.keptByName = true;
    state.resolvable = true;
    keepName(member);
  }
}

// A kept pin current is the sum of its members' currents: an alias vector
// when every member is written anyway, else a vector of its own that the
// run descriptor sums from its members at every point.
void NeededVectorSet::classifyPinCurrents(bool complex) {
  std::vector<AliasState*> own;
  for (AliasState& state : aliases_) {
    const NodeMapEntry& alias = *state.alias;
    if (alias.aliasKind != aliasPinCurrent || !isKeptName(alias.name))
      continue;
    state.keptByName = true;
    bool membersWritten = !circ_->isKeptName(alias.name);
    for (const YString& member : alias.memberNames) {
      const VectorEntry* entry = find(member);
      const AliasState* memberAlias = aliasState(member);
      if ((entry && entry->isHidden) || !isKeptName(member) || (memberAlias && memberAlias->alias->isHidden))
        membersWritten = false;
    }
    state.resolvable = membersWritten;
    state.needsOwnVector = !membersWritten;
    if (state.needsOwnVector)
      own.push_back(&state);
  }
  // Members that are pin currents themselves need their own vectors too.
  for (std::size_t i = 0; i < own.size(); ++i)
    for (const YString& member : own[i]->alias->memberNames)
      if (AliasState* memberAlias = aliasState(member);
          memberAlias && memberAlias->alias->aliasKind == aliasPinCurrent && !memberAlias->needsOwnVector) {
        memberAlias->needsOwnVector = true;
        own.push_back(memberAlias);
      }
  for (AliasState* state : own) {
    for (const YString& member : state->alias->memberNames)
      if (VectorEntry* entry = find(member); entry && entry->kind != VectorEntry::PinCurrent) {
        entry->isSumMember = true;
        entry->isNegatedAlias = false;
        // A sum reads its members' written values: a zero current is written too.
        if (entry->isAlwaysZero)
          entry->kind = VectorEntry::DeviceQuantity;
      }
    VectorEntry* entry = find(state->alias->name);
    if (!entry) {
      VectorEntry made;
      made.name = state->alias->name;
      made.isHidden = state->alias->isHidden;
      entry = &insert(std::move(made));
    }
    entry->kind = VectorEntry::PinCurrent;
    entry->isSumMember = true;
    entry->isComplex = complex;
    entry->type = PT_AMP;
    entry->isNegatedAlias = false;
  }
}

void NeededVectorSet::declareGraphs(const AnalysisOutput& output, NewSimData& sink) {
  if (!circ_)
    return;
  // The user's run name ("a=1,b=2") adds the properties a graph does not set itself.
  std::vector<NameValuePair> runItems;
  const std::string_view runName = output.userRunName.view();
  for (std::size_t start = 0; start < runName.size();) {
    const std::size_t comma = std::min(runName.find(',', start), runName.size());
    const std::string_view item = runName.substr(start, comma - start);
    const std::size_t equals = item.find('=');
    if (equals != 0 && !item.empty())
      runItems.push_back({YString(std::string(item.substr(0, equals))),
                          equals == std::string_view::npos ? YString()
                                                           : YString(std::string(item.substr(equals + 1)))});
    start = comma + 1;
  }
  for (const GraphRecord& graph : circ_->graphs()) {
    std::vector<NameValuePair> properties = graph.properties;
    for (const NameValuePair& item : runItems)
      if (std::none_of(graph.properties.begin(), graph.properties.end(),
                       [&](const NameValuePair& p) { return p.name.equalsNoCase(item.name.view()); }))
        properties.push_back(item);
    sink.defineExpressionVector(graph.expression, properties.data(), static_cast<int>(properties.size()),
                                graph.isExpression, graph.contextPath, graph.fromGraphLine);
    if (VectorEntry* entry = find(graph.expression))
      entry->isNegatedAlias = false;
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
    entry.source = info.id;
    entry.instance = instance;
    entry.type = info.physicalType ? sp_GetPhysTypeFromString(info.physicalType) : PT_UNKNOWN;
    const int valueType = info.valueType() & (IF_REAL | kComplexValue);
    entry.isComplex =
        valueType == kComplexValue || (valueType == (IF_REAL | kComplexValue) && output.dataTypes[1] == 8);
    entry.isKept = true;
    entry.isNamedInKeep = true;
    insert(std::move(entry));
    quantitiesGathered_ = false;
  }
}

void NeededVectorSet::deriveNegatedCurrents() {
  for (const auto& [index, returnName] : returnCurrents_)
    if (VectorEntry* target = find(std::string_view(returnName)))
      entries_[index].negates = static_cast<int>(target - entries_.data());
  for (VectorEntry& entry : entries_) {
    if (!entry.isKept || !entry.isNegatedAlias || entry.negates < 0 || (circ_ && circ_->isKeptName(entry.name)))
      continue;
    VectorEntry& target = entries_[static_cast<std::size_t>(entry.negates)];
    target.isKept = true;
    target.isNegatedAlias = false;
    entry.kind = VectorEntry::Derived;
  }
}

bool NeededVectorSet::isMadeAlias(const VectorEntry& entry, bool appendingToTarget) {
  return entry.kind == VectorEntry::Derived && !appendingToTarget && entry.isKept && !entry.isHidden;
}

bool NeededVectorSet::isWritten(const VectorEntry& entry) const {
  return (entry.isKept || entry.isSumMember) && entry.kind != VectorEntry::Derived &&
         (!entry.isHidden || entry.isSumMember);
}

void NeededVectorSet::assignOutputs(OutputVectorTables& out, AliasVectorList& aliases, bool appendingToTarget) {
  // Every table is made anew, sized to this group: an earlier group may have been larger.
  std::size_t count = 0, chars = 0, quantities = 0;
  std::size_t derived = 0, derivedChars = 0, expressionChars = 0;
  bool pinSums = false;
  for (const VectorEntry& entry : entries_)
    if (isWritten(entry)) {
      ++count;
      chars += entry.name.length();
      quantities += entry.kind == VectorEntry::DeviceQuantity;
      pinSums = pinSums || entry.kind == VectorEntry::PinCurrent;
    } else if (isMadeAlias(entry, appendingToTarget)) {
      ++derived;
      derivedChars += entry.name.length();
      expressionChars += (entry.isAlwaysZero ? std::string_view(kZeroName).size()
                                             : entries_[static_cast<std::size_t>(entry.negates)].name.length()) +
                         kMostReferenceChars;
    }
  aliases.reserve(derived, derivedChars, expressionChars);
  out.vectors = std::vector<OutputVector>(count);
  out.physTypes = std::vector<std::int32_t>(count);
  out.names = NameList();
  out.names.reserve(count, chars);
  out.quantities = std::vector<OutputQuantity>();
  out.quantities.reserve(quantities);
  out.sums.clear();
  out.quantitiesGathered = quantitiesGathered_;
  int slot = 0;
  // Only the sums look up their members' slots: a circuit with none keeps no slot per entry.
  std::vector<int> slots(pinSums ? entries_.size() : 0, -1);
  std::string expression; // one buffer for every derived vector's expression
  for (VectorEntry& entry : entries_) {
    if (entry.kind == VectorEntry::Derived) {
      if (isMadeAlias(entry, appendingToTarget)) {
        // The derived vector is the zero vector, or the negation of the one it negates.
        expression.clear();
        if (entry.isAlwaysZero) {
          appendVectorReference(expression, kZeroName);
        } else {
          expression += '-';
          appendVectorReference(expression, entries_[static_cast<std::size_t>(entry.negates)].name.view());
        }
        aliases.add(entry.name.view(), expression, PT_AMP);
      }
      continue;
    }
    if (!isWritten(entry))
      continue;
    if (pinSums)
      slots[static_cast<std::size_t>(&entry - entries_.data())] = slot;
    OutputVector& vector = out.vectors[static_cast<std::size_t>(slot)];
    out.physTypes[static_cast<std::size_t>(slot)] = entry.type;
    ++slot;
    out.names.add(entry.name.view());
    if (entry.isComplex)
      vector.flags |= OutComplexValues;
    if (entry.isNegativeTwin)
      vector.flags |= OutNegate;
    if (!entry.isKept || entry.isHidden)
      vector.flags |= OutExcluded;
    if (entry.isNamedInKeep)
      vector.flags |= OutLargestBuffer;
    if (entry.kind == VectorEntry::AnalysisVector) {
      vector.source = entry.source;
      if (entry.isReference)
        vector.kind = entry.isComplex ? OutComplexReference : OutRealReference;
      else if (entry.isZeroMarker)
        vector.kind = OutZero;
      else
        vector.kind = entry.isComplex ? OutComplexSignal : OutRealSignal;
    } else if (entry.kind == VectorEntry::PinCurrent) {
      vector.kind = entry.isComplex ? OutComplexSum : OutRealSum;
    } else if (entry.kind == VectorEntry::DeviceVector) {
      vector.kind = OutWholeVector;
    } else if (entry.kind == VectorEntry::EventNode) {
      vector.source = entry.source;
      vector.kind = OutEvent;
    } else {
      vector.source = static_cast<int>(out.quantities.size());
      out.quantities.push_back(OutputQuantity{entry.instance, entry.source});
      vector.kind = entry.isComplex ? OutComplexQuantity : OutRealQuantity;
    }
  }
  linkPinSums(out, slots);
}

void NeededVectorSet::linkPinSums(OutputVectorTables& out, const std::vector<int>& slots) {
  out.sumMembers.clear();
  if (slots.empty())
    return;
  const auto slotOf = [&](const VectorEntry& entry) { return slots[static_cast<std::size_t>(&entry - entries_.data())]; };
  for (const VectorEntry& entry : entries_) {
    if (entry.kind != VectorEntry::PinCurrent || slotOf(entry) < 0)
      continue;
    OutputVector& sum = out.vectors[static_cast<std::size_t>(slotOf(entry))];
    const AliasState* state = aliasState(entry.name);
    if (!state) {
      sum.kind = OutNone;
      continue;
    }
    if (state->keptByName && state->resolvable)
      sum.flags |= OutExcluded; // the store gives it as an alias vector
    OutputSum members{static_cast<int>(out.sumMembers.size()), 0};
    for (const YString& member : state->alias->memberNames) {
      const VectorEntry* memberEntry = find(member);
      if (!memberEntry || slotOf(*memberEntry) < 0) {
        members.memberCount = -1;
        break;
      }
      out.sumMembers.push_back(slotOf(*memberEntry));
      ++members.memberCount;
    }
    if (members.memberCount < 0) {
      sum.kind = OutNone;
      out.sumMembers.resize(static_cast<std::size_t>(members.firstMember));
      continue;
    }
    sum.source = static_cast<int>(out.sums.size());
    out.sums.push_back(members);
  }
}

void NeededVectorSet::addAliasVectors(AliasVectorList& aliases) {
  for (const AliasState& state : aliases_) {
    const NodeMapEntry& alias = *state.alias;
    if (!state.keptByName || !state.resolvable || alias.isHidden)
      continue;
    std::string expression;
    bool complete = true;
    for (const YString& member : alias.memberNames) {
      complete = complete && isKeptName(member);
      if (!expression.empty())
        expression += '+';
      appendVectorReference(expression, member.view());
    }
    if (!complete || expression.empty())
      continue;
    aliases.add(alias.name.view(), expression, alias.aliasKind);
  }
}

void AliasVectorList::makeIn(NewSimData& sink) const {
  // Declared a batch at a time, so that the sink can look ahead through the
  // names without a definition held for each.
  constexpr std::size_t kBatch = 256;
  VectorDefinition batch[kBatch];
  for (std::size_t first = 0; first < names.size(); first += kBatch) {
    const std::size_t count = std::min(kBatch, names.size() - first);
    for (std::size_t k = 0; k < count; ++k) {
      VectorDefinition& definition = batch[k];
      definition.name = names.text(first + k);
      definition.text = expressions.text(first + k);
      definition.physType = physTypes[first + k];
      definition.kind = VectorDefinition::Alias;
    }
    sink.makeAliasVectors(batch, count);
  }
}
