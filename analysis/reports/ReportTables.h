// The device tables of the list-file reports: parameter sets per device type,
// and the blocks that list one row per parameter with one column per
// instance or model.
#pragma once

#include <cstdio>
#include <vector>

#include "kernel/device/IFparamInfo.h"

class Circuit;
struct DEVinstance;
struct DEVmodel;

// A set of parameter descriptors, one per id.
class ParamSet {
public:
  void add(const IFparamInfo& info);
  bool empty() const { return params_.empty(); }
  // The plain real descriptors, sorted by keyword ignoring case.
  std::vector<IFparamInfo> sortedReals() const;

private:
  std::vector<IFparamInfo> params_;
};

// Which parameters a table lists.
enum class ParamSelection {
  AllInstance,        // plain real, ask-and-set instance parameters
  AllModel,           // plain real, ask-and-set model parameters
  GivenModel,         // those given in at least one model of the type
  ExpressionInstance, // instance parameters given as expressions
  ExpressionModel,    // model parameters given as expressions
  InstanceOutputs,    // plain real, ask-only instance parameters
  ModelOutputs,       // plain real, ask-only model parameters
};

ParamSet CKTcollectParamSet(Circuit* circuit, int type, ParamSelection selection);

// The instances of a device type that the reports list (all but the
// protected ones), sorted by name ignoring case.
std::vector<DEVinstance*> CKTlistedInstances(Circuit* circuit, int type);

// The text and a line of "=" as long as it.
void writeUnderlined(std::FILE* file, const char* text);
// The instance or model table of a device type under its heading; nothing
// when the set is empty or nothing qualifies. With `expressionsOnly` only
// items with an expression-valued parameter are listed.
void CKTwriteInstanceTable(Circuit* circuit, int type, std::FILE* file, const ParamSet& params, bool expressionsOnly);
void CKTwriteModelTable(Circuit* circuit, int type, std::FILE* file, const ParamSet& params, bool expressionsOnly);
// The blocks of every listed instance (or model) of the type, without heading.
void CKTwriteInstanceBlocks(Circuit* circuit, int type, std::FILE* file, const ParamSet& params, bool expressionsOnly);
void CKTwriteModelBlocks(Circuit* circuit, int type, std::FILE* file, const ParamSet& params, bool expressionsOnly);

