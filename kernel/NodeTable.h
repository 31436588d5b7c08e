// The per-circuit index of nodes by name and number, node aliases, names that
// must be visible, node parameters waiting for their node, and the node
// services that the netlist entry, device code and the analyses call.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/CktLocalData.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "platform/support/FlatNameMap.h"
#include "platform/support/FlatRecordIndex.h"
#include "platform/support/YString.h"

struct DEVinstance;
struct SigInfo;

struct NodeAlias {
  YString target;
  YString alias;
};

struct PendingNodeParam {
  YString nodeName;
  int paramId;
  IFparamValue value;
};

class NodeTable : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "NodeTable";
  explicit NodeTable(Circuit* circuit);
  ~NodeTable() override;
  NodeTable(const NodeTable&) = delete;
  NodeTable& operator=(const NodeTable&) = delete;

  // Applies the pending parameters whose node exists, in phases 0 and 1.
  bool onJobPhase(Circuit* circuit, JOB* job, int phase, MessageHandler* handler) override;

  void ensureIndexes(Circuit* circuit);
  int findOrCreate(Circuit* circuit, const char* name, const char* discipline, int kind, CKTnode** out,
                   int visibility);
  // Follows one alias step; null before the indexes exist.
  CKTnode* findByName(std::string_view name) const;
  // The hash a name is indexed under: NoCaseNames::hash, as in the symbol table.
  static std::uint32_t hashOf(std::string_view name) { return NodeIndex::hashOf(name); }
  // Starts loading the index slot a look-up of a name of that hash reads.
  void prefetch(std::uint32_t hash) const;
  CKTnode* findByNumber(int number) const;
  void renumber(Circuit* circuit, const int* newNumbers);
  void markVisible(Circuit* circuit, const char* name);
  int addAlias(const char* alias, const char* target);
  void addPending(const char* nodeName, int paramId, const IFparamValue& value);

  // Destroys every node made here and empties the circuit's node list.
  void destroyNodes(Circuit* circuit);

  const std::deque<NodeAlias>& aliases() const { return aliases_; }
  const std::list<PendingNodeParam>& pendingParams() const { return pendingParams_; }

private:
  // Raw room for one node; nodes are made in blocks that never move.
  struct alignas(CKTnode) NodeRoom {
    unsigned char bytes[sizeof(CKTnode)];
  };
  struct NodeBlock {
    std::unique_ptr<NodeRoom[]> rooms;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };

  struct NodeName {
    static const char* name(const CKTnode* node) { return node->name; }
  };

  using NodeIndex = FlatRecordIndex<CKTnode*, NoCaseNames, NodeName>;

  // findByName with the name's hash in the index given; the indexes exist.
  CKTnode* findByName(std::string_view name, std::uint32_t hash) const;
  void destroyAllNodes();
  CKTnode* makeNode(Circuit* circuit, const char* internedName, int kind, int visibility);
  void append(Circuit* circuit, CKTnode* node);
  void indexByNumber(CKTnode* node);

  bool indexed_ = false;
  NodeIndex nodesByName_; // keyed by the nodes' interned names
  std::vector<CKTnode*> nodesByNumber_; // by equation number; numbers are dense from 0
  std::unordered_set<std::string, NoCaseHash, NoCaseEqual> visibleNames_;
  std::list<PendingNodeParam> pendingParams_; // newest first
  std::deque<NodeAlias> aliases_;             // newest first
  CKTnode* tail_ = nullptr;
  std::vector<NodeBlock> nodeBlocks_;
};

// The node parameters by keyword: "nodeset" 1, "ic" 2, "noconv" 5, "abstol" 6.
const IFparamInfo* nodeParamTable(int* count);

NodeTable* CKTgetNodeTable(Circuit* circuit);
int CKTfindOrCreateNode(Circuit* circuit, const char* name, const char* discipline, CKTnode** out, int visibility);
// Starts loading the table slots that entering an instance's name and its
// node names will read (interning, name spaces, node index): in a large
// circuit each misses the cache, and entry has other work to do before it
// asks. Each name is hashed once for all the tables.
void CKTprefetchNames(Circuit* circuit, std::string_view instanceName, std::span<const YString> nodeNames);
int CKTfindOrCreateNodeOfKind(Circuit* circuit, const char* name, const char* discipline, int kind, CKTnode** out,
                              int visibility);
// Kind code 0 makes a branch current, 1 an internal voltage node. The name is
// the instance name, or the instance name, "#" and the suffix.
int devif_MakeInternalNode(Circuit* circuit, const char* instanceName, const char* suffix, const char* discipline,
                           int kindCode, int* outNumber, DEVinstance* instance);
int CKTfindNodeByName(Circuit* circuit, CKTnode** out, const char* name);
int devif_FindNode(Circuit* circuit, const char* name, int* outNumber);
int CKTfindNodeByNumber(Circuit* circuit, CKTnode** out, int number);
// The name of the first node with that equation number; "UNKNOWN NODE" when none.
const char* CKTnodeName(Circuit* circuit, int number);
int devif_FindNodeByNumber(Circuit* circuit, CKTnode** out, int number);
int CKTgetNodeCount(Circuit* circuit);
void CKTmarkNodeVisible(Circuit* circuit, const char* name);
int CKTaddNodeAlias(Circuit* circuit, const char* alias, const char* target);
// Queues a parameter for the node of that name until the next job; false for
// an unknown keyword.
bool CKTsetNodeParamByName(Circuit* circuit, const char* nodeName, const char* keyword, const IFparamValue& value);
int devif_SetNodeParam(Circuit* circuit, int nodeNumber, const char* keyword, IFparamValue value);
int CKTbindNodeDiagonals(Circuit* circuit);
int CKTrenumberNodes(Circuit* circuit, const int* newNumbers);
int CKTnumOutputVectors(Circuit* circuit);
int CKTnameOutputVectors(Circuit* circuit, SigInfo* signals);
int devif_FindBranch(Circuit* circuit, const char* instanceName);
