// Connections by node name, the split of mixed nodes, the merging of
// families and the implicit bridges.
#include "eventdriven/SignalTable.h"

#include <algorithm>
#include <cctype>

#include "eventdriven/EventEngine.h"
#include "eventdriven/LogicFamilies.h"
#include "kernel/CktErrorList.h"
#include "platform/support/YString.h"

namespace {

// Records which ports meet at each node name, ignoring case, and tells every port the node it
// should really use. While a name is purely analogue or purely digital it has one connection; when
// the other kind arrives, the digital side is placed on nodes named with "#_in" and "#_out" and
// the analogue side keeps the plain name. Families are merged as ports arrive. Once all ports are
// connected, collectBridges reports the compatibility results and lists a bridge for each digital
// part of a mixed node.
std::string lowerCase(const std::string& s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Any kind other than SIGNAL_ANALOG counts as digital.
bool isDigital(const SignalConnection& c) { return c.kind != SIGNAL_ANALOG; }

std::string inputNode(const SignalEntry& e) { return e.name + "#_in"; }
std::string outputNode(const SignalEntry& e) { return e.name + "#_out"; }

// Merges a digital candidate's family into the connection.
void mergeFamilies(SignalConnection& c, const SignalConnection& candidate) {
  if (candidate.kind == SIGNAL_DIGITAL_IN) {
    // Equal families, two empty ones included, need no table lookup.
    if (sp_EqualNoCase(c.inFamily, candidate.inFamily))
      return;
    // An empty input family on a connection begun by an output means that no input has come yet,
    // so the first one is adopted without judgement. On a connection begun by an input, an empty
    // family is that input's own and goes through the tables.
    if (c.inFamily.empty() && c.kind == SIGNAL_DIGITAL_OUT)
      c.inFamily = candidate.inFamily;
    else
      resolveInputFamilies(c.inFamily, candidate.inFamily, c.status);
  } else {
    if (sp_EqualNoCase(c.outFamily, candidate.outFamily))
      return;
    if (c.outFamily.empty() && c.kind == SIGNAL_DIGITAL_IN)
      c.outFamily = candidate.outFamily;
    else
      resolveOutputFamilies(c.outFamily, candidate.outFamily, c.status);
  }
}

// Keeps the first instance of each direction of a node.
void noteInstance(SignalEntry& entry, int kind, const char* instanceName) {
  std::string& first = kind == SIGNAL_DIGITAL_IN ? entry.firstReader : entry.firstDriver;
  if (kind != SIGNAL_ANALOG && first.empty() && instanceName)
    first = instanceName;
}

} // namespace

std::string SignalTable::connect(EvtCircuitData& data, const char* nodeName, int kind, const std::string& family,
                                 const char* instanceName) {
  SignalConnection candidate;
  candidate.nodeName = nodeName ? nodeName : "";
  candidate.kind = kind;
  if (kind == SIGNAL_DIGITAL_IN)
    candidate.inFamily = family;
  else if (kind == SIGNAL_DIGITAL_OUT)
    candidate.outFamily = family;
  // Only the key is in lower case; the entry keeps the spelling of the first use, and that is the
  // name handed back.
  const std::string key = lowerCase(candidate.nodeName);
  const auto found = byName_.find(key);
  if (found == byName_.end()) {
    // The map stores an index and not a pointer, as `entries_` may move its elements when it
    // grows. The size before the push_back is the place of the new entry.
    byName_.emplace(key, entries_.size());
    entries_.push_back(SignalEntry{candidate.nodeName, {candidate}, {}, {}});
    noteInstance(entries_.back(), kind, instanceName);
    return candidate.nodeName;
  }
  SignalEntry& entry = entries_[found->second];
  noteInstance(entry, kind, instanceName);
  if (SignalConnection* c = findConnection(entry, candidate))
    return c->nodeName;
  return addConnection(data, entry, std::move(candidate));
}

bool SignalTable::knows(const char* nodeName) const { return byName_.count(lowerCase(nodeName ? nodeName : "")) != 0; }

SignalConnection* SignalTable::findConnection(SignalEntry& entry, const SignalConnection& candidate) {
  // With a single connection, inputs and outputs of a digital node share it and only the
  // analogue/digital difference matters. A null result tells connect to add a connection.
  if (entry.connections.size() == 1) {
    SignalConnection& c = entry.connections.front();
    if (isDigital(candidate) != isDigital(c))
      return nullptr;
    if (isDigital(candidate))
      mergeFamilies(c, candidate);
    return &c;
  }
  // After a split, inputs and outputs have connections of their own, so the exact kind has to
  // match.
  for (auto c = entry.connections.rbegin(); c != entry.connections.rend(); ++c)
    if (c->kind == candidate.kind) {
      if (isDigital(candidate))
        mergeFamilies(*c, candidate);
      return &*c;
    }
  return nullptr;
}

std::string SignalTable::addConnection(EvtCircuitData& data, SignalEntry& entry, SignalConnection candidate) {
  // This can happen only once per name, as the entry has at least two connections afterwards. If
  // the analogue side came first, there are no digital ports to move and the split is skipped.
  if (entry.connections.size() == 1 && isDigital(entry.connections.front())) {
    // The first analogue connection on a digital node: its ports move to
    // the input and output nodes.
    int readers = 0, drivers = 0;
    evtSplitNode(data, entry.name.c_str(), outputNode(entry).c_str(), inputNode(entry).c_str(), &readers, &drivers);
    SignalConnection& c = entry.connections.front();
    SignalConnection other;
    // The existing connection keeps the direction it began with; the counts from evtSplitNode
    // decide whether the opposite direction needs one too. A node "a" begun by an input and also
    // driven becomes "a#_in" and "a#_out", and "a" is then added for the analogue side.
    if (c.kind == SIGNAL_DIGITAL_IN) {
      c.nodeName = inputNode(entry);
      if (drivers > 0)
        other = SignalConnection{0, outputNode(entry), SIGNAL_DIGITAL_OUT, std::string(), c.outFamily};
      // Cleared only after it was copied into `other`; from here on each connection carries the
      // family of its own direction alone.
      c.outFamily.clear();
    } else {
      c.nodeName = outputNode(entry);
      if (readers > 0)
        other = SignalConnection{0, inputNode(entry), SIGNAL_DIGITAL_IN, c.inFamily, std::string()};
      c.inFamily.clear();
    }
    // An empty name means that no second direction was found. The push_back may move the
    // connections, so `c` must not be used after it.
    if (!other.nodeName.empty())
      entry.connections.push_back(std::move(other));
  }
  if (candidate.kind == SIGNAL_DIGITAL_IN)
    candidate.nodeName = inputNode(entry);
  else if (candidate.kind == SIGNAL_DIGITAL_OUT)
    candidate.nodeName = outputNode(entry);
  else
    candidate.nodeName = entry.name;
  entry.connections.push_back(candidate);
  return candidate.nodeName;
}

bool SignalTable::collectBridges(Circuit* circuit) {
  bridges_.clear();
  bool ok = true;
  for (SignalEntry& entry : entries_) {
    // Only an unsplit digital node can have inputs and outputs joined directly; on a split node
    // they meet through bridges and are not judged against each other.
    if (entry.connections.size() == 1) {
      SignalConnection& c = entry.connections.front();
      if (!c.inFamily.empty() && !c.outFamily.empty() && !sp_EqualNoCase(c.inFamily, c.outFamily))
        checkInputOutputFamilies(c.inFamily, c.outFamily, c.status);
    }
    for (const SignalConnection& c : entry.connections) {
      const char* name = entry.name.c_str();
      switch (c.status) {
      case COMPAT_POOR_IN_OUT:
        CKTwriteWarning(circuit, "Poor compatibility between inputs and outputs at node '%s'", name);
        break;
      case COMPAT_BAD_INPUTS:
        CKTwriteError(circuit, "Incompatible inputs at node '%s'", name);
        break;
      case COMPAT_BAD_OUTPUTS:
        CKTwriteError(circuit, "Incompatible outputs at node '%s'", name);
        break;
      case COMPAT_BAD_IN_OUT:
        CKTwriteError(circuit, "Incompatible inputs and outputs at node '%s'", name);
        break;
      default:
        break;
      }
      // A warning (3) lets the result stand, while 4 and above make it false. The loop goes on
      // either way, so every faulty node is reported in one run.
      ok = ok && c.status < COMPAT_BAD_INPUTS;
    }
    // One connection means the node is not mixed and needs no bridge.
    if (entry.connections.size() < 2)
      continue;
    if (!isBridgeableNodeName(entry.name)) {
      CKTwriteError(circuit,
                    "Error making implicit interface bridge. Illegal character in node name '%s'. The characters %s "
                    "may not start a node name and ']' may not be used to end a node name used to connect analog "
                    "and digital nodes.",
                    entry.name.c_str(), "'[', ']', '%' and '~'");
      ok = false;
      continue;
    }
    for (auto c = entry.connections.rbegin(); c != entry.connections.rend(); ++c) {
      // Inputs get a bridge from the analogue node to the digital one, outputs one the other way
      // round. An input family "HC" on node "a" asks for "HC_adc" from "a" to "a#_in". The
      // analogue connection itself adds nothing.
      if (c->kind == SIGNAL_DIGITAL_IN)
        bridges_.push_back(ExtSimBridgeRequest{YString(c->inFamily + "_adc"), YString(entry.name),
                                               YString(c->nodeName), YString(entry.firstReader)});
      else if (c->kind == SIGNAL_DIGITAL_OUT)
        bridges_.push_back(ExtSimBridgeRequest{YString(c->outFamily + "_dac"), YString(c->nodeName),
                                               YString(entry.name), YString(entry.firstDriver)});
    }
  }
  // The pointers are taken only when `bridges_` is complete, since its growth could move the
  // elements. They hold until the next collectBridges.
  bridgePointers_.clear();
  for (ExtSimBridgeRequest& b : bridges_)
    bridgePointers_.push_back(&b);
  return ok;
}

bool isBridgeableNodeName(const std::string& name) {
  if (name.empty() || std::string_view("[]%~").find(name.front()) != std::string_view::npos)
    return false;
  if (name.back() != ']')
    return true;
  // A final ']' is allowed only if it closes a '[': "a[1]" passes, "a]" and "a[1]]" do not.
  int depth = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '[')
      ++depth;
    else if (name[i] == ']') {
      // An unmatched ']' before the end is passed over, so "a]b[1]" is accepted.
      if (depth == 0 && i == name.size() - 1)
        return false;
      if (depth > 0)
        --depth;
    }
  }
  return true;
}
