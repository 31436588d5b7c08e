// Readback evaluation and the resolution of instance quantities.
#include "kernel/Readback.h"

#include <cstring>
#include <string>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitLookups.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFterminalInfo.h"
#include "kernel/device/SPICEdev.h"

namespace {

constexpr std::int32_t kComplexKind = 3;
// The descriptor type for quantities that come out real or complex depending on the analysis. The
// 0x8 bit alone marks a node voltage resolved during AC.
constexpr std::int32_t kRealOrComplex = IF_REAL | 0x8;

struct Complex {
  double re = 0.0;
  double im = 0.0;
};

// Copies the raw bytes of the two doubles into payload words 0 and 1. complexOf reads the same
// layout, so the two must change together.
void setComplex(IFparamValue* out, double re, double im) {
  out->kind = kComplexKind;
  std::memcpy(&out->payload.words[0], &re, sizeof re);
  std::memcpy(&out->payload.words[1], &im, sizeof im);
}

// Real and integer values get an imaginary part of 0; a kind not tested here yields 0 + 0i.
Complex complexOf(const IFparamValue& v) {
  Complex c;
  if (v.kind == kComplexKind) {
    std::memcpy(&c.re, &v.payload.words[0], sizeof c.re);
    std::memcpy(&c.im, &v.payload.words[1], sizeof c.im);
  } else if (v.kind == IF_VALUE_INTEGER) {
    c.re = v.payload.integer;
  } else if (v.kind == IF_VALUE_REAL) {
    c.re = v.payload.real;
  }
  return c;
}

bool isAC(const Circuit* circuit) { return circuit->sweepAnalysisType == AnalysisAC; }

// A missing vector or a negative index reads as 0, which is how node2 = -1 acts as ground. The
// upper bound is not checked, so an index must come from a node of this circuit.
Real80 cellOf(const Real80* cells, int index) { return cells && index >= 0 ? cells[index] : Real80(0); }

// Asks an instance parameter as a complex value; false when the ask fails.
bool askComplex(Circuit* circuit, DEVinstance* instance, int id, Complex* out) {
  IFparamValue value;
  // On failure *out stays untouched, so a caller that ignores the result keeps the zero it started
  // with.
  if (CKTaskInstance(circuit, instance, id, &value, nullptr) != OK)
    return false;
  *out = complexOf(value);
  return true;
}

// Divides by the "$multiplier" and "M" values whose ask succeeds.
void divideByMultipliers(Circuit* circuit, DEVinstance* instance, int multiplierId, int mId, Complex* value) {
  for (int id : {multiplierId, mId}) {
    Complex divisor;
    // An id of -1 means the device has no such parameter, and it then counts as a factor of 1.
    // Only the real part of the divisor is used: a current of 6 with "$multiplier" 2 and "M" 3
    // becomes 1.
    if (id != -1 && askComplex(circuit, instance, id, &divisor)) {
      value->re /= divisor.re;
      value->im /= divisor.re;
    }
  }
}

void write(Circuit* circuit, const Complex& value, IFparamValue* out) {
  if (isAC(circuit))
    setComplex(out, value.re, value.im);
  else
    out->setReal(value.re);
}

// Gives -1 when the device type has no such parameter, the value divideByMultipliers skips.
int paramIdByName(Circuit* circuit, int type, const char* name) {
  const IFparamInfo* info = nullptr;
  return circuit->deviceDatabase->instanceParamByName(name, type, &info) && info ? info->id : -1;
}

// Two rows of a device may share a name but for its case ("ic" set only and
// "IC" asked only): a readback takes the row that can be asked.
const IFparamInfo* askableRow(Circuit* circuit, int type, const char* name, const IFparamInfo* found) {
  if (found->isAskable())
    return found;
  const SPICEdev* device = circuit->deviceDatabase->device(type);
  for (int k = 0; device && device->instanceParms && k < device->numInstanceParms; ++k) {
    const IFparamInfo& row = device->instanceParms[k];
    if (row.keyword && row.isAskable() && sp_EqualNoCase(row.keyword, name))
      return &row;
  }
  // Without an askable twin the row found first is handed back, so the caller can dereference the
  // result without a null test.
  return found;
}

Readback& emptyReadback() {
  static Readback base;
  return base;
}

// Reached through DEVask of the hidden device, with the index that add() returned as id. The cast
// holds only for instances created as ReadbackHolder. An id outside the list still returns OK,
// with the empty value of the base readback.
int askReadback(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue*) {
  const auto& list = static_cast<ReadbackHolder*>(instance)->readbacks;
  const Readback& r = id >= 0 && static_cast<std::size_t>(id) < list.size() ? *list[id] : emptyReadback();
  r.evaluate(circuit, out);
  return OK;
}

// Only the instance ask: it evaluates the readback chosen by the parameter id.
struct ReadbackDescriptor : SPICEdev {
  ReadbackDescriptor() {
    // LookupInstanceParamData finds the device type by this exact name.
    name = "$internal1";
    description = "$internal1";
    DEVask = askReadback;
  }
};

// Callers pass a literal or an interned name as keyword, because the quantity string they hold is
// a local that ends with the lookup.
IFparamInfo descriptor(const char* keyword, int id, int type, const char* physicalType) {
  IFparamInfo info{};
  info.keyword = keyword;
  info.id = id;
  info.type = type;
  info.physicalType = physicalType;
  info.givenOffset = -1;
  info.description = "";
  return info;
}

// Index of the instance terminal with that name (case-blind); -1 when none.
int terminalIndex(Circuit* circuit, DEVinstance* instance, std::string_view name) {
  const int count = CKTinstanceTerminalCount(circuit, circuit->deviceDatabase, instance, -1);
  for (int i = 0; i < count; ++i)
    if (CKTterminalNodeName(circuit, circuit->deviceDatabase, instance, -1, i).equalsNoCase(name))
      return i;
  return -1;
}

// The result code is ignored: a name that is not found shows as the null the pointer starts with,
// and callers test for that.
CKTnode* nodeNamed(Circuit* circuit, const YString& name) {
  CKTnode* node = nullptr;
  CKTfindNodeByName(circuit, &node, name.c_str());
  return node;
}

// Finds one or two terminals from the letters after "v", maps them to nodes through the instance's
// node names, and registers a NodeReadback. Nothing is added to the holder when it returns false.
bool voltageReadback(Circuit* circuit, DEVinstance* instance, const std::string& q, LookupInstanceParamData* data,
                     DEVinstance** outInstance, IFparamInfo* outInfo) {
  if (q.empty() || (q[0] != 'v' && q[0] != 'V') || q.size() > 3)
    return false;
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  const int terminals = CKTinstanceTerminalCount(circuit, database, instance, -1);
  auto nameOf = [&](int i) { return CKTterminalNodeName(circuit, database, instance, -1, i); };
  int first = -1, second = -1;
  if (q.size() == 3) {
    // Matches on first letters: with terminals d, g, s, b, "vgs" sets first = 1 and second = 2,
    // then stops. Until both are set, a later terminal with the same letter replaces an earlier
    // match.
    for (int i = 0; i < terminals && (first == -1 || second == -1); ++i) {
      const YString name = nameOf(i);
      if (name.isEmpty())
        continue;
      // With two equal letters, as in "vdd", this branch takes every match and second stays -1, so
      // the name falls through to the whole-name search below.
      if (sp_EqualNoCase(name.view().substr(0, 1), std::string_view(&q[1], 1)))
        first = i;
      else if (sp_EqualNoCase(name.view().substr(0, 1), std::string_view(&q[2], 1)))
        second = i;
    }
  } else if (sp_EqualNoCase(q, "vd") && terminals == 2) {
    // On a two-terminal device "vd" is the voltage across it, not that of a terminal named "d"
    // against ground.
    first = 0;
    second = 1;
  }
  if (first == -1 || second == -1) {
    // Drops a half match from the letter search; a leftover second would otherwise become the
    // reference node. The text after "v" is now taken as one full terminal name measured to
    // ground, so "vg" on d, g, s, b gives first = 1.
    second = -1;
    for (int i = 0; i < terminals; ++i)
      if (nameOf(i).equalsNoCase(std::string_view(q).substr(1))) {
        first = i;
        break;
      }
  }
  if (first == -1)
    return false;
  std::vector<YString> nodeNames;
  CKTgetInstanceNodeNames(circuit, database, instance, &nodeNames);
  CKTnode* n1 = static_cast<std::size_t>(first) < nodeNames.size() ? nodeNamed(circuit, nodeNames[first]) : nullptr;
  if (!n1)
    return false;
  // An unresolved first node fails the lookup, but an unresolved second one becomes -1 and reads
  // as 0 V.
  CKTnode* n2 = second >= 0 && static_cast<std::size_t>(second) < nodeNames.size()
                    ? nodeNamed(circuit, nodeNames[second])
                    : nullptr;
  // The descriptor's type is fixed by the analysis active now, whereas evaluate() checks the
  // analysis again at each ask.
  const int id = data->add(std::make_unique<NodeReadback>(n1->number, n2 ? n2->number : -1));
  *outInfo = descriptor(CKTinternName(circuit, q.c_str()), id, isAC(circuit) ? 0x8 : kRealOrComplex, "PT_VOLT");
  *outInstance = data->holder;
  return true;
}

// Builds a list of node and current pairs, one per terminal that counts, which
// PowerReadback::evaluate later sums as voltage times current.
bool powerReadback(Circuit* circuit, DEVinstance* instance, bool scaled, LookupInstanceParamData* data,
                   DEVinstance** outInstance, IFparamInfo* outInfo) {
  std::vector<YString> nodeNames;
  CKTgetInstanceNodeNames(circuit, circuit->deviceDatabase, instance, &nodeNames);
  int count = 0;
  // The first call, with a null array, only obtains the count; the second fills the array sized
  // from it.
  CKTgetTerminalInfo(circuit, instance, &count, nullptr);
  std::vector<IFterminalInfo> terminals(static_cast<std::size_t>(count));
  if (count > 0)
    CKTgetTerminalInfo(circuit, instance, &count, terminals.data());

  std::unique_ptr<PowerReadback> readback;
  if (scaled) {
    auto s = std::make_unique<ScaledPowerReadback>();
    s->instance = instance;
    s->multiplierId = paramIdByName(circuit, instance->model->type, "$multiplier");
    s->mId = paramIdByName(circuit, instance->model->type, "M");
    readback = std::move(s);
  } else {
    readback = std::make_unique<PowerReadback>();
  }
  bool ok = true;
  for (const IFterminalInfo& t : terminals) {
    if (t.flags & IF_TERMINAL_GROUND_RETURN)
      continue;
    const std::string base(t.name ? t.name : "");
    std::vector<std::string> names;
    if (t.flags & IF_TERMINAL_PAIR)
      names = {base + "p", base + "n"};
    else
      names = {base};
    // A pair shares one current, entering at "p" and leaving at "n". The signs +1 and -1 make the
    // two items add up to (V(p) - V(n)) * I.
    int sign = 1;
    for (const std::string& visited : names) {
      const int k = terminalIndex(circuit, instance, visited);
      // A terminal the instance does not have is skipped without failing, and the sign still flips
      // for the next name.
      if (k >= 0 && static_cast<std::size_t>(k) < nodeNames.size()) {
        CKTnode* node = nodeNamed(circuit, nodeNames[k]);
        if (!node) {
          // One unresolvable node rejects the whole quantity, since a sum lacking a term would be
          // a wrong power. The break leaves just the inner loop; ok carries the failure out.
          ok = false;
          break;
        }
        // Node 0 is ground in SPICE: at 0 V it adds no power, so it needs no item.
        if (node->number != 0) {
          PowerItem item;
          item.node = node->number;
          // word1: the terminal current is carried by the node "<instance>#<terminal>".
          CKTnode* carrier = t.word1 ? nodeNamed(circuit, YString(std::string(instance->name) + "#" + visited))
                                     : nullptr;
          if (carrier) {
            // The current is read straight from the solution at this node. Leaving item.instance
            // null is what tells evaluate() so, and item.sign is then not used.
            item.currentNode = carrier->number;
          } else {
            item.instance = instance;
            item.currentId = t.currentParam;
            item.sign = sign;
          }
          readback->items.push_back(item);
        }
      }
      sign = -sign;
    }
  }
  if (!ok)
    return false;
  const int id = data->add(std::move(readback));
  *outInfo = descriptor(scaled ? "pow_m" : "pow", id, kRealOrComplex, "PT_WATT");
  *outInstance = data->holder;
  return true;
}

} // namespace

// One object shared by all callers, built on the first call and owned here.
SPICEdev* readbackDevice() {
  static ReadbackDescriptor device;
  return &device;
}

void Readback::evaluate(Circuit*, IFparamValue* out) const { *out = IFparamValue(); }

void NodeReadback::evaluate(Circuit* circuit, IFparamValue* out) const {
  if (isAC(circuit)) {
    // Subtracts in 80-bit precision and rounds to double last, which keeps more digits when two
    // large voltages are nearly equal.
    const Real80 re = cellOf(circuit->rhs, node1) - cellOf(circuit->rhs, node2);
    const Real80 im = cellOf(circuit->rhsImag, node1) - cellOf(circuit->rhsImag, node2);
    setComplex(out, static_cast<double>(re), static_cast<double>(im));
  } else {
    out->setReal(static_cast<double>(cellOf(circuit->solution, node1) - cellOf(circuit->solution, node2)));
  }
}

void ScaledCurrentReadback::evaluate(Circuit* circuit, IFparamValue* out) const {
  Complex current;
  // When the current cannot be asked, out is left as the caller passed it.
  if (!askComplex(circuit, instance, currentId, &current))
    return;
  if (negate) {
    current.re = -current.re;
    current.im = -current.im;
  }
  divideByMultipliers(circuit, instance, multiplierId, mId, &current);
  write(circuit, current, out);
}

// Adds voltage times current over the items, from the solution vector or, in AC, from the rhs and
// rhsImag pair.
void PowerReadback::evaluate(Circuit* circuit, IFparamValue* out) const {
  Complex sum;
  const bool ac = isAC(circuit);
  for (const PowerItem& item : items) {
    if (!ac) {
      const double v = static_cast<double>(cellOf(circuit->solution, item.node));
      if (item.instance) {
        Complex current;
        // A failed ask leaves the current at 0, so the item adds nothing and the others still
        // count.
        askComplex(circuit, item.instance, item.currentId, &current);
        sum.re += v * current.re * item.sign;
      } else {
        sum.re += v * static_cast<double>(cellOf(circuit->solution, item.currentNode));
      }
      continue;
    }
    const double vr = static_cast<double>(cellOf(circuit->rhs, item.node));
    const double vi = static_cast<double>(cellOf(circuit->rhsImag, item.node));
    Complex current;
    int sign = 1;
    if (item.instance) {
      askComplex(circuit, item.instance, item.currentId, &current);
      sign = item.sign;
    } else {
      current.re = static_cast<double>(cellOf(circuit->rhs, item.currentNode));
      current.im = static_cast<double>(cellOf(circuit->rhsImag, item.currentNode));
    }
    // The plain complex product V * I: 1+2i volts and 3+4i amperes give 3-8 = -5 and 4+6 = 10.
    sum.re += (vr * current.re - vi * current.im) * sign;
    sum.im += (vr * current.im + vi * current.re) * sign;
  }
  write(circuit, sum, out);
}

void ScaledPowerReadback::evaluate(Circuit* circuit, IFparamValue* out) const {
  // The base class leaves its sum in out, which is read back, divided and written again in the
  // same form.
  PowerReadback::evaluate(circuit, out);
  Complex value = complexOf(*out);
  divideByMultipliers(circuit, instance, multiplierId, mId, &value);
  write(circuit, value, out);
}

LookupInstanceParamData::LookupInstanceParamData(Circuit* circuit) {
  const int type = circuit->deviceDatabase->findDevice("$internal1");
  // The holder is constructed on this model, so the model comes first here and goes last in the
  // destructor. The hidden device must already be in the database.
  holderModel = new DEVmodel(circuit, type, nullptr);
  holder = new ReadbackHolder(circuit, holderModel);
  // The list may grow past 50: ids are indexes, so they stay valid when the vector moves its
  // elements.
  holder->readbacks.reserve(50);
}

LookupInstanceParamData::~LookupInstanceParamData() {
  // Frees the readbacks too, so ids handed out earlier must not be asked afterwards.
  delete holder;
  delete holderModel;
}

int LookupInstanceParamData::add(std::unique_ptr<Readback> readback) {
  // Equal readbacks are not merged: resolving the same quantity twice gives two ids.
  holder->readbacks.push_back(std::move(readback));
  return static_cast<int>(holder->readbacks.size() - 1);
}

// Tries in order the device's own parameter, a terminal current, a scaled current "i<terminal>_m",
// power, and last a terminal voltage. The first match wins. On false, *outInstance may still be
// set, because the instance can exist without having the quantity.
bool CKTlookupInstanceParam(Circuit* circuit, const char* instanceName, const char* quantity, DEVinstance** outInstance,
                            IFparamInfo* outInfo, bool* negate) {
  if (negate)
    *negate = false;
  *outInstance = nullptr;
  DEVinstance* instance = nullptr;
  if (CKTfindInstance(circuit, nullptr, &instance, instanceName, false) != OK || !instance->model)
    return false;
  *outInstance = instance;
  const std::string q(quantity ? quantity : "");
  const int type = instance->model->type;

  const IFparamInfo* own = nullptr;
  // Own parameters come first, so a device that defines its own "pow" hides the computed one.
  if (circuit->deviceDatabase->instanceParamByName(q.c_str(), type, &own) && own) {
    *outInfo = *askableRow(circuit, type, q.c_str(), own);
    return true;
  }

  IFterminalInfo terminal{};
  bool negative = false;
  // A sign is requested only if the caller can receive it, and a currentParam below 1 means there
  // is no current to ask for.
  if (CKTfindTerminal(circuit, instance, q.c_str(), &terminal, negate ? &negative : nullptr) == OK &&
      terminal.currentParam >= 1) {
    // word2: the terminal reports complex values.
    *outInfo = descriptor(CKTinternName(circuit, q.c_str()), terminal.currentParam, terminal.word2 ? kRealOrComplex : IF_REAL,
                          "PT_AMP");
    if (negate)
      *negate = negative;
    return true;
  }

  LookupInstanceParamData* data = CKTlocalData<LookupInstanceParamData>(circuit);
  if (q.size() > 3 && (q[0] == 'i' || q[0] == 'I') && sp_EqualNoCase(std::string_view(q).substr(q.size() - 2), "_m")) {
    // Strips the leading "i" and the trailing "_m": "ib_m" has 4 characters, so substr(1, 1) gives
    // "b".
    const std::string terminalName = q.substr(1, q.size() - 3);
    // Cleared again because the terminal search above may have set it.
    negative = false;
    if (CKTfindTerminal(circuit, instance, terminalName.c_str(), &terminal, negate ? &negative : nullptr) == OK &&
        terminal.currentParam >= 1) {
      auto readback = std::make_unique<ScaledCurrentReadback>();
      readback->instance = instance;
      readback->multiplierId = paramIdByName(circuit, type, "$multiplier");
      readback->mId = paramIdByName(circuit, type, "M");
      readback->currentId = terminal.currentParam;
      readback->negate = negative;
      const int id = data->add(std::move(readback));
      *outInfo = descriptor(CKTinternName(circuit, terminalName.c_str()), id,
                            terminal.word2 ? kRealOrComplex : IF_REAL, "PT_AMP");
      if (negate)
        *negate = negative;
      *outInstance = data->holder;
      return true;
    }
  }
  if (sp_EqualNoCase(q, "pow") || sp_EqualNoCase(q, "pow_m"))
    return powerReadback(circuit, instance, sp_EqualNoCase(q, "pow_m"), data, outInstance, outInfo);
  return voltageReadback(circuit, instance, q, data, outInstance, outInfo);
}
