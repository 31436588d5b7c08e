// Node creation and lookup by name, alias and number, visibility, pending node
// parameters and renumbering.
#include "kernel/NodeTable.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "kernel/Circuit.h"
#include "kernel/CircuitLookups.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"

namespace {

// Rows are matched by keyword in CKTsetNodeParamByName, and the id of the matching row is what
// gets queued and later handed to the node's setParam. nodeParamTable gives out this same static
// array, so callers may keep the pointer.
constexpr IFparamInfo kNodeParams[] = {
    {"nodeset", NodeParamNodeset, IF_REAL | IF_SET, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), 0, 0.0, 0.0, ""},
    {"ic", NodeParamIc, IF_REAL | IF_SET, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), 0, 0.0, 0.0, ""},
    {"noconv", NodeParamNoConv, IF_REAL | IF_SET, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), 0, 0.0, 0.0, ""},
    {"abstol", NodeParamAbsTol, IF_REAL | IF_SET, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), 0, 0.0, 0.0, ""},
};

} // namespace

const IFparamInfo* nodeParamTable(int* count) {
  *count = static_cast<int>(std::size(kNodeParams));
  return kNodeParams;
}

NodeTable::NodeTable(Circuit*) {}

// Only the first call has an effect: it sizes both indexes from nodeCountHint, for at least 10
// nodes, so a hint raised later changes nothing here. Until it has run, findByName by text returns
// null, prefetch does nothing and renumber does not fill the number index, which is why the entry
// points below call it first.
void NodeTable::ensureIndexes(Circuit* circuit) {
  if (indexed_)
    return;
  indexed_ = true;
  const std::size_t expected = static_cast<std::size_t>(std::max(10, circuit->nodeCountHint));
  nodesByName_.reserve(expected);
  nodesByNumber_.reserve(expected);
}

// Needs the node's final number, so it must follow append. The vector grows to number + 1 with
// null in the gaps: indexing number 5 into an empty table leaves slots 0 to 4 null. A second node
// with the same number takes over the slot.
void NodeTable::indexByNumber(CKTnode* node) {
  if (node->number < 0)
    return;
  const std::size_t number = static_cast<std::size_t>(node->number);
  if (number >= nodesByNumber_.size())
    nodesByNumber_.resize(number + 1, nullptr);
  nodesByNumber_[number] = node;
}

CKTnode* NodeTable::findByName(std::string_view name) const {
  return indexed_ ? findByName(name, NodeIndex::hashOf(name)) : nullptr;
}

// A node's own name wins over an alias of the same spelling. The alias target is looked up among
// node names only, never as another alias; addAlias makes that enough by storing targets already
// resolved. An alias whose target node does not exist yet gives null.
CKTnode* NodeTable::findByName(std::string_view name, std::uint32_t hash) const {
  if (CKTnode* node = nodesByName_.find(name, hash))
    return node;
  for (const NodeAlias& a : aliases_)
    if (a.alias.equalsNoCase(name))
      return nodesByName_.find(a.target.view());
  return nullptr;
}

void NodeTable::prefetch(std::uint32_t hash) const {
  if (indexed_)
    nodesByName_.prefetch(hash);
}

// Null means either a number outside the table or a gap that no node fills.
CKTnode* NodeTable::findByNumber(int number) const {
  if (number < 0 || static_cast<std::size_t>(number) >= nodesByNumber_.size())
    return nullptr;
  return nodesByNumber_[static_cast<std::size_t>(number)];
}

// Builds the node in place in the newest block and opens a new block when that one is full. With a
// hint of 100 the blocks hold 102, 204, 408 and so on, up to 65536; with a hint of 0 they start at
// 16. Growth of nodeBlocks_ moves only the owning pointers, not the rooms, so node pointers held
// by the list and the indexes stay valid.
CKTnode* NodeTable::makeNode(Circuit* circuit, const char* internedName, int kind, int visibility) {
  if (nodeBlocks_.empty() || nodeBlocks_.back().used == nodeBlocks_.back().capacity) {
    // The first block holds the expected nodes; later ones double, up to a bound.
    constexpr std::size_t kFirst = 16, kLargest = std::size_t{1} << 16;
    const std::size_t hint = static_cast<std::size_t>(std::max(0, circuit->nodeCountHint));
    const std::size_t expected = std::clamp<std::size_t>(hint + 2, kFirst, kLargest);
    const std::size_t capacity = nodeBlocks_.empty() ? expected : std::min(2 * nodeBlocks_.back().capacity, kLargest);
    nodeBlocks_.push_back(NodeBlock{std::make_unique_for_overwrite<NodeRoom[]>(capacity), capacity, 0});
  }
  NodeBlock& block = nodeBlocks_.back();
  return new (&block.rooms[block.used++]) CKTnode(internedName, kind, visibility);
}

NodeTable::~NodeTable() { destroyAllNodes(); }

// The indexes are emptied first because they point into the blocks. The rooms are raw bytes, so
// each node's destructor has to be called by hand for the used rooms before the blocks are
// released. The circuit's nodeList is not touched here; destroyNodes resets it, while the
// destructor has no circuit to reach.
void NodeTable::destroyAllNodes() {
  nodesByName_.clear();
  nodesByNumber_.clear();
  for (NodeBlock& block : nodeBlocks_)
    for (std::size_t i = 0; i < block.used; ++i)
      std::launder(reinterpret_cast<CKTnode*>(&block.rooms[i]))->~CKTnode();
  nodeBlocks_.clear();
  tail_ = nullptr;
}

void NodeTable::destroyNodes(Circuit* circuit) {
  destroyAllNodes();
  circuit->nodeList = nullptr;
}

// The first node of the list gets number 0 and leaves nodeCount as it is; each later one takes the
// current nodeCount and raises it. With nodeCount at 1, the second node becomes 1 and the count 2.
// tail_ spares a walk of the list and must be set whenever the list is not empty.
void NodeTable::append(Circuit* circuit, CKTnode* node) {
  if (!circuit->nodeList) {
    circuit->nodeList = node;
    node->number = 0;
  } else {
    assert(tail_);
    tail_->next = node;
    node->number = circuit->nodeCount++;
  }
  tail_ = node;
  node->next = nullptr;
}

// Returns the node that the name or an alias of it finds, or makes one. A found node keeps its
// kind, whatever kind is asked for, but its visibility may change and the discipline is applied to
// it again.
int NodeTable::findOrCreate(Circuit* circuit, const char* name, const char* discipline, int kind, CKTnode** out,
                            int visibility) {
  ensureIndexes(circuit);
  // A new node is indexed, and its name defined, under the hash it was
  // looked up with: the symbol table hashes names as the index does.
  const std::string_view text(name);
  const std::uint32_t hash = NodeIndex::hashOf(text);
  CKTnode* node = findByName(text, hash);
  if (node) {
    // Visible overrides any earlier state, while hidden settles only an undecided node, so a node
    // once visible is not hidden by a later request with NodeHidden. An undecided request changes
    // nothing.
    if (visibility == NodeVisible)
      node->visibility = NodeVisible;
    else if (visibility == NodeHidden) {
      if (node->visibility == NodeUndecided)
        node->visibility = NodeHidden;
    } else if (visibility != NodeUndecided)
      node->visibility = NodeHidden;
  } else {
    // The set is nearly always empty: a new node's name is hashed only when not.
    const bool markedVisible = !visibleNames_.empty() && visibleNames_.contains(text);
    // A name marked by markVisible before its node existed beats the visibility requested now,
    // even a hidden one.
    const int r = markedVisible ? NodeVisible : visibility;
    // The node gets the interned text, not the caller's, which may be short-lived:
    // devif_MakeInternalNode passes the text of a local string.
    const char* interned = CKTgetSymbolTable(circuit)->define(text, hash, NameSpaceNode).interned;
    node = makeNode(circuit, interned, kind, r);
    // append assigns the number that indexByNumber reads below, so this order matters.
    append(circuit, node);
    nodesByName_.put(node, hash);
    indexByNumber(node);
  }
  *out = node;
  // Asking for a branch clears both given flags on a found node as well as on a new one.
  if (kind == NodeBranch) {
    node->icGiven = 0;
    node->nodesetGiven = 0;
  }
  node->applyDiscipline(circuit, discipline);
  return OK;
}

// newNumbers is indexed by the old number and needs an entry for every number in use: {0, 2, 1}
// swaps nodes 1 and 2. The number index is emptied first so that no old position survives. List
// order and the name index are unaffected.
void NodeTable::renumber(Circuit* circuit, const int* newNumbers) {
  nodesByNumber_.clear();
  for (CKTnode* node = circuit->nodeList; node; node = node->next) {
    node->number = newNumbers[node->number];
    if (indexed_)
      indexByNumber(node);
  }
}

// A node that cannot be found yet has its name remembered, and findOrCreate consults that set when
// it makes the node.
void NodeTable::markVisible(Circuit*, const char* name) {
  if (CKTnode* node = findByName(name))
    node->visibility = NodeVisible;
  else
    visibleNames_.emplace(name);
}

// An alias name can be entered once, ignoring case; a second try gives E_EXISTS. The target need
// not exist. If b stands for a, adding c for b stores c for a, so one look-up step suffices later.
// Only aliases already present are resolved this way.
int NodeTable::addAlias(const char* alias, const char* target) {
  for (const NodeAlias& a : aliases_)
    if (a.alias.equalsNoCase(alias))
      return E_EXISTS;
  YString resolved(target);
  for (const NodeAlias& a : aliases_)
    if (a.alias.equalsNoCase(target)) {
      resolved = a.target;
      break;
    }
  aliases_.push_front(NodeAlias{resolved, YString(alias)});
  return OK;
}

void NodeTable::addPending(const char* nodeName, int paramId, const IFparamValue& value) {
  pendingParams_.push_front(PendingNodeParam{YString(nodeName), paramId, value});
}

// Entries whose node is still missing stay queued for a later phase or job. erase returns the
// following entry, so the iterator is advanced by hand only when nothing was removed.
bool NodeTable::onJobPhase(Circuit* circuit, JOB*, int phase, MessageHandler*) {
  if (phase != 0 && phase != 1)
    return true;
  for (auto it = pendingParams_.begin(); it != pendingParams_.end();) {
    if (CKTnode* node = findByName(it->nodeName.view())) {
      node->setParam(circuit, it->paramId, it->value);
      it = pendingParams_.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

NodeTable* CKTgetNodeTable(Circuit* circuit) { return CKTlocalData<NodeTable>(circuit); }

// Notes the name through CKTextSimNoteNode before the look-up, for new and existing nodes alike.
// Nodes made by devif_MakeInternalNode bypass this step.
int CKTfindOrCreateNode(Circuit* circuit, const char* name, const char* discipline, CKTnode** out, int visibility) {
  CKTextSimNoteNode(circuit, name);
  return CKTfindOrCreateNodeOfKind(circuit, name, discipline, NodeCircuit, out, visibility);
}

void CKTprefetchNames(Circuit* circuit, std::string_view instanceName, std::span<const YString> nodeNames) {
  // The tables of a circuit this small stay in the private caches, where the
  // prefetches would cost more than they save.
  constexpr std::int32_t kCachedNames = 1 << 15;
  if (circuit->nodeCountHint < kCachedNames)
    return;
  constexpr std::size_t kMostNames = 8;
  std::uint32_t hashes[kMostNames];
  std::size_t count = 0;
  // The instance name takes the first of the eight places, leaving seven for nodes. It is
  // prefetched only in the symbol table, not in the node index.
  hashes[count++] = CktSymbolTable::hashOf(instanceName);
  NodeTable* nodes = CKTgetNodeTable(circuit);
  nodes->ensureIndexes(circuit);
  // Devices of more terminals are rare: their further nodes go without.
  for (const YString& name : nodeNames) {
    if (count == kMostNames)
      break;
    const std::uint32_t hash = NodeTable::hashOf(name.view());
    assert(hash == CktSymbolTable::hashOf(name.view()));
    nodes->prefetch(hash);
    hashes[count++] = hash;
  }
  CKTgetSymbolTable(circuit)->prefetch(std::span(hashes, count));
}

int CKTfindOrCreateNodeOfKind(Circuit* circuit, const char* name, const char* discipline, int kind, CKTnode** out,
                              int visibility) {
  return CKTgetNodeTable(circuit)->findOrCreate(circuit, name, discipline, kind, out, visibility);
}

// Instance "M1" with suffix "d" gives "M1#d"; a null or empty suffix leaves "M1". Since creation
// goes through findOrCreate, a repeated call with the same name yields the same node and number.
int devif_MakeInternalNode(Circuit* circuit, const char* instanceName, const char* suffix, const char* discipline,
                           int kindCode, int* outNumber, DEVinstance* instance) {
  std::string name(instanceName ? instanceName : "");
  if (suffix && *suffix)
    name.append("#").append(suffix);
  // Codes other than 0 and 1 make an ordinary circuit node.
  const int kind = kindCode == 0 ? NodeBranch : kindCode == 1 ? NodeInternal : NodeCircuit;
  const int visibility = instance && instance->isProtected() ? NodeHidden : NodeVisible;
  CKTnode* node = nullptr;
  const int result = CKTfindOrCreateNodeOfKind(circuit, name.c_str(), discipline, kind, &node, visibility);
  if (node) {
    *outNumber = node->number;
    if (kind == NodeBranch)
      node->ensureRare().ownerInstance = instanceName;
  } else {
    *outNumber = -1;
  }
  return result;
}

// A null name is looked up as empty text.
int CKTfindNodeByName(Circuit* circuit, CKTnode** out, const char* name) {
  NodeTable* table = CKTgetNodeTable(circuit);
  table->ensureIndexes(circuit);
  *out = table->findByName(name ? name : "");
  return *out ? OK : E_NOTFOUND;
}

// outNumber is written only on success.
int devif_FindNode(Circuit* circuit, const char* name, int* outNumber) {
  CKTnode* node = nullptr;
  if (CKTfindNodeByName(circuit, &node, name) != OK)
    return E_NOTFOUND;
  *outNumber = node->number;
  return OK;
}

int CKTfindNodeByNumber(Circuit* circuit, CKTnode** out, int number) {
  NodeTable* table = CKTgetNodeTable(circuit);
  table->ensureIndexes(circuit);
  *out = nullptr;
  if (number < 0 || number > circuit->nodeCount)
    return E_NOTERM;
  *out = table->findByNumber(number);
  return *out ? OK : E_NOTERM;
}

int devif_FindNodeByNumber(Circuit* circuit, CKTnode** out, int number) {
  return CKTfindNodeByNumber(circuit, out, number);
}

int CKTgetNodeCount(Circuit* circuit) { return circuit->nodeCount; }

void CKTmarkNodeVisible(Circuit* circuit, const char* name) { CKTgetNodeTable(circuit)->markVisible(circuit, name); }

int CKTaddNodeAlias(Circuit* circuit, const char* alias, const char* target) {
  NodeTable* table = CKTgetNodeTable(circuit);
  table->ensureIndexes(circuit);
  return table->addAlias(alias, target);
}

// The keyword is compared without case, and a null one matches no row. The node need not exist:
// the value takes effect only when onJobPhase finds a node of that name.
bool CKTsetNodeParamByName(Circuit* circuit, const char* nodeName, const char* keyword, const IFparamValue& value) {
  NodeTable* table = CKTgetNodeTable(circuit);
  table->ensureIndexes(circuit);
  for (const IFparamInfo& p : kNodeParams)
    if (sp_EqualNoCase(p.keyword, keyword ? keyword : "")) {
      // The entry waits for a later job: an expression text must outlive the caller's.
      IFparamValue pending = value;
      if (value.expression())
        pending.setExpression(CKTinternName(circuit, value.expression()));
      table->addPending(nodeName, p.id, pending);
      return true;
    }
  return false;
}

// The value is queued under the node's name, so a renumbering before the next job does not send it
// to another node. The result is OK even when the number or the keyword is unknown, and nothing is
// queued then.
int devif_SetNodeParam(Circuit* circuit, int nodeNumber, const char* keyword, IFparamValue value) {
  CKTnode* node = nullptr;
  if (CKTfindNodeByNumber(circuit, &node, nodeNumber) == OK)
    CKTsetNodeParamByName(circuit, node->name, keyword, value);
  return OK;
}

// Only nodes with an initial condition or nodeset get a diagonal, and only if the matrix already
// holds that element; others keep their diagElement. The element is located by the current node
// number, and a later renumber does not update it.
int CKTbindNodeDiagonals(Circuit* circuit) {
  for (CKTnode* node = circuit->nodeList; node; node = node->next)
    if ((node->icGiven || node->nodesetGiven) &&
        circuit->solver->hasElement(circuit->matrix, node->number, node->number))
      node->diagElement = circuit->solver->getElement(circuit->matrix, node->number, node->number, false);
  return OK;
}

int devif_FindBranch(Circuit* circuit, const char* instanceName) { return CKTfindBranch(circuit, instanceName); }

int CKTrenumberNodes(Circuit* circuit, const int* newNumbers) {
  CKTgetNodeTable(circuit)->renumber(circuit, newNumbers);
  return OK;
}

// Walks the list instead of the number index, so it also works before the indexes exist, and it
// accepts a null circuit. The cost grows with the number of nodes.
const char* CKTnodeName(Circuit* circuit, int number) {
  for (CKTnode* node = circuit ? circuit->nodeList : nullptr; node; node = node->next)
    if (node->number == number)
      return node->name ? node->name : "";
  return "UNKNOWN NODE";
}
