// Device-quantity readbacks: resolving "instance, quantity" to a device
// parameter, a terminal current the device reports, or a readback computed
// from the solution (terminal voltages, scaled currents, instance power),
// asked through the hidden device "$internal1".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/CktLocalData.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"

class IFparamValue;
struct IFparamInfo;
struct SPICEdev;

class Readback {
public:
  virtual ~Readback() = default;
  // Writes the value as a real (kind 2) or complex (kind 3) value; the base
  // writes an empty value.
  virtual void evaluate(Circuit* circuit, IFparamValue* out) const;
};

// V(node1) - V(node2); node2 -1 stands for ground.
class NodeReadback : public Readback {
public:
  NodeReadback(int n1, int n2) : node1(n1), node2(n2) {}
  void evaluate(Circuit* circuit, IFparamValue* out) const override;
  std::int32_t node1;
  std::int32_t node2;
};

// A terminal current divided by the instance's "$multiplier" and "M".
class ScaledCurrentReadback : public Readback {
public:
  void evaluate(Circuit* circuit, IFparamValue* out) const override;
  DEVinstance* instance = nullptr;
  std::int32_t multiplierId = -1;
  std::int32_t mId = -1;
  std::int32_t currentId = 0;
  bool negate = false;
};

struct PowerItem {
  std::int32_t node = 0;
  DEVinstance* instance = nullptr; // null: the current is the solution at currentNode
  std::int32_t currentId = 0;
  std::int32_t sign = 1;
  std::int32_t currentNode = 0;
};

class PowerReadback : public Readback {
public:
  PowerReadback() { items.reserve(10); }
  void evaluate(Circuit* circuit, IFparamValue* out) const override;
  std::vector<PowerItem> items;
};

class ScaledPowerReadback : public PowerReadback {
public:
  void evaluate(Circuit* circuit, IFparamValue* out) const override;
  DEVinstance* instance = nullptr;
  std::int32_t multiplierId = -1;
  std::int32_t mId = -1;
};

// The hidden instance whose parameter ids are indexes into its readbacks.
struct ReadbackHolder : DEVinstance {
  ReadbackHolder(Circuit* circuit, DEVmodel* model) : DEVinstance(circuit, model, nullptr) {}
  std::vector<std::unique_ptr<Readback>> readbacks;
};

class LookupInstanceParamData : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "LookupInstanceParamData";
  explicit LookupInstanceParamData(Circuit* circuit);
  ~LookupInstanceParamData() override;

  // Appends a readback; its index is the parameter id it is asked under.
  int add(std::unique_ptr<Readback> readback);

  ReadbackHolder* holder = nullptr;
  DEVmodel* holderModel = nullptr;
};

// The descriptor of the hidden device "$internal1" (the process-wide
// database adds it first, so it has type index 0).
SPICEdev* readbackDevice();

// Resolves a quantity of an instance. True with the instance to ask (the
// device's own, or the hidden holder for readbacks) and the descriptor whose
// id to ask with `CKTaskInstance`.
bool CKTlookupInstanceParam(Circuit* circuit, const char* instanceName, const char* quantity, DEVinstance** outInstance,
                            IFparamInfo* outInfo, bool* negate);
