// The targets of parameter entry: one narrow interface through which model
// and device lines set their parameters, implemented by the model and
// instance records of the circuit and by receivers that only collect the
// values a device needs to choose among the bins of a model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/support/YString.h"

class Circuit;
class DeviceDatabaseInterface;
class IFparamValue;
struct IFparamInfo;
struct DEVinstance;
struct DEVmodel;
struct SPICEdev;
struct ParamTarget;

class AbstractSimulatorObject {
public:
  virtual ~AbstractSimulatorObject() = default;
  // Sets a parameter (`index` -1 for a whole value, else one vector element);
  // 0 or an error code.
  virtual int setParam(Circuit* circuit, const IFparamInfo& descriptor, IFparamValue& value, int index) = 0;
  // The wrapped model or instance record, or null.
  virtual void* getTarget() = 0;
  // Finds the named parameter; its descriptor goes to `target.descriptor`.
  virtual bool findParam(DeviceDatabaseInterface* devices, const char* name, ParamTarget& target) = 0;
  // Nothing more needs to be read.
  virtual bool allParamsGiven() { return false; }
  virtual bool isReceiver() const { return false; }
  // The name used in messages and expression contexts.
  virtual YString getName() const = 0;
};

// What travels with one parameter being entered.
enum ParamTextKind : int { ptDeviceLine = 0, ptModelLine = 1, ptParamDefinition = 2 };

struct ParamTarget {
  const IFparamInfo* descriptor = nullptr;
  const char* referencePath = nullptr; // relative file names are resolved against its folder
  int textKind = ptDeviceLine;
  bool positional = false;
  int dialect = 0;
  int typeIndex = -1;
  AbstractSimulatorObject* target = nullptr;
};

class ModelSimulatorObject : public AbstractSimulatorObject {
public:
  explicit ModelSimulatorObject(DEVmodel* model) : model_(model) {}
  int setParam(Circuit* circuit, const IFparamInfo& descriptor, IFparamValue& value, int index) override;
  void* getTarget() override { return model_; }
  bool findParam(DeviceDatabaseInterface* devices, const char* name, ParamTarget& target) override;
  YString getName() const override;

private:
  DEVmodel* model_;
};

class InstanceSimulatorObject : public AbstractSimulatorObject {
public:
  InstanceSimulatorObject(DEVinstance* instance, int typeIndex) : instance_(instance), typeIndex_(typeIndex) {}
  int setParam(Circuit* circuit, const IFparamInfo& descriptor, IFparamValue& value, int index) override;
  void* getTarget() override { return instance_; }
  bool findParam(DeviceDatabaseInterface* devices, const char* name, ParamTarget& target) override;
  YString getName() const override;

private:
  DEVinstance* instance_;
  int typeIndex_;
};

// Collects the constant values of the parameters a device names as relevant
// for its bin-fit test; a parameter given as an expression makes the test
// impossible.
class ParamReceiver : public AbstractSimulatorObject {
public:
  int setParam(Circuit* circuit, const IFparamInfo& descriptor, IFparamValue& value, int index) override;
  void* getTarget() override { return nullptr; }
  bool allParamsGiven() override;
  bool isReceiver() const override { return true; }
  YString getName() const override { return YString(); }

  bool canTestFit() const { return !hasExpression_; }
  // The device provides the names and the fit test.
  bool hasBinFitTest() const;
  const std::vector<double>& getValues() const { return values_; }
  const SPICEdev* device() const { return device_; }

protected:
  ParamReceiver(DeviceDatabaseInterface* devices, int typeIndex);
  // Takes the names the device lists as relevant for models (or instances).
  void takeNames(bool modelNames);
  bool isListed(const char* name) const;

  const SPICEdev* device_ = nullptr;
  int typeIndex_;
  bool hasExpression_ = false;
  std::vector<std::string> names_;
  std::vector<double> values_;
  std::vector<bool> given_;
};

class ModelParamReceiver : public ParamReceiver {
public:
  ModelParamReceiver(DeviceDatabaseInterface* devices, int typeIndex);
  bool findParam(DeviceDatabaseInterface* devices, const char* name, ParamTarget& target) override;
};

class InstanceParamReceiver : public ParamReceiver {
public:
  InstanceParamReceiver(DeviceDatabaseInterface* devices, int typeIndex);
  bool findParam(DeviceDatabaseInterface* devices, const char* name, ParamTarget& target) override;
};
