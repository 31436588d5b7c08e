// The device parameter report of option "paramLog": "none", "full" (every
// parameter, then the circuit parameters, with "logParamExpressions" their
// expressions and those of the behavioural sources), "brief"
// (expression-valued parameters) or anything else (given model and
// expression-valued instance parameters).
#include <string>

#include "kernel/Circuit.h"
#include "kernel/InstanceAsk.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/expr/VariableContext.h"
#include "analysis/reports/ReportTables.h"
#include "analysis/reports/RunReports.h"
#include "analysis/job/TemperaturePass.h"
#include "platform/support/BoxedText.h"
#include "platform/support/YString.h"

namespace {

// Turns the option text into a mode and the mode into a Variant, which then steers one pass over
// the device types. For each type the parameter sets are collected first and tables are attempted
// only if a set holds something; a flag shared across the pass keeps the heading box to a single
// print. Full mode alone runs the temperature pass beforehand and adds the circuit-wide sections
// afterwards.
constexpr int kDeviceBoxWidth = 80;

enum class ReportMode { None, Full, Brief, Given };

ReportMode reportMode(const OptionBlock& options) {
  const YString mode(options.paramLog ? options.paramLog : "");
  // Case is ignored, so "FULL" and "full" choose the same mode.
  if (mode.equalsNoCase("none"))
    return ReportMode::None;
  if (mode.equalsNoCase("full"))
    return ReportMode::Full;
  if (mode.equalsNoCase("brief"))
    return ReportMode::Brief;
  return ReportMode::Given;
}

// The selections choose the rows of the two tables; the flags decide whether the columns are
// limited to models or instances that have an expression of their own.
struct Variant {
  ParamSelection model;
  bool modelExpressionsOnly;
  ParamSelection instance;
  bool instanceExpressionsOnly;
};

Variant variantOf(ReportMode mode) {
  switch (mode) {
  case ReportMode::Full:
    return {ParamSelection::AllModel, false, ParamSelection::AllInstance, false};
  case ReportMode::Brief:
    return {ParamSelection::ExpressionModel, true, ParamSelection::ExpressionInstance, true};
  default:
    // The model flag stays false here, so a model without expressions still gets a column once
    // some model of its type has a given parameter. Instances are narrowed to those with
    // expressions.
    return {ParamSelection::GivenModel, false, ParamSelection::ExpressionInstance, true};
  }
}

// One device type's tables; the "Device parameters" box before the first
// type that writes anything.
void writeDeviceTables(Circuit* circuit, int type, std::FILE* file, const Variant& variant, bool* boxWritten) {
  const ParamSet models = CKTcollectParamSet(circuit, type, variant.model);
  const ParamSet instances = CKTcollectParamSet(circuit, type, variant.instance);
  if (models.empty() && instances.empty())
    return;
  std::fputs("\n", file);
  if (!*boxWritten) {
    sp_PrintBoxedText(file, "Device parameters", kDeviceBoxWidth);
    *boxWritten = true;
  }
  CKTwriteModelTable(circuit, type, file, models, variant.modelExpressionsOnly);
  // The gap belongs between two tables, so a type with expressions on its instances alone goes
  // straight to the instance table.
  if (!models.empty() && !instances.empty())
    std::fputs("\n\n", file);
  CKTwriteInstanceTable(circuit, type, file, instances, variant.instanceExpressionsOnly);
}

void writeSectionBox(std::FILE* file, const char* title, int width) {
  // The form feed starts a new page on a printer, which sets the section apart from the tables
  // before it.
  std::fputs("\f\n", file);
  sp_PrintBoxEdge(file, width);
  sp_PrintSides(file, width);
  sp_PrintLineCentred(file, title, width);
  sp_PrintSides(file, width);
  sp_PrintBoxEdge(file, width);
  std::fputs("\n", file);
}

// "Device: <name>" and the expression of every behavioural source whose
// "tree" can be asked, by name as in the tables; a protected source keeps its
// expression to itself.
void writeSourceExpressions(Circuit* circuit, std::FILE* file) {
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  // Without a database the type stays -1, and the test below then returns before it reaches the
  // database call.
  const int type = database ? database->findDevice("ASRC") : -1;
  const IFparamInfo* tree = nullptr;
  if (type < 0 || type >= circuit->numDeviceTypes || !database->instanceParamByName("tree", type, &tree) || !tree)
    return;
  for (DEVinstance* instance : CKTlistedInstances(circuit, type)) {
    IFparamValue value;
    // Both tests are needed: a successful ask may still leave no expression, and a null pointer
    // must not reach "%s".
    if (CKTaskInstance(circuit, instance, tree->id, &value, nullptr) == OK && value.expression())
      std::fprintf(file, "Device: %s\n%s\n\n", instance->name, value.expression());
  }
}

} // namespace

void CKTwriteParameterReport(Circuit* circuit, std::FILE* file) {
  const OptionBlock& options = *circuit->optionBlock;
  if (options.nomod || !file)
    return;
  const ReportMode mode = reportMode(options);
  if (mode == ReportMode::None)
    return;
  // This comes before any set is collected or value asked, so the tables show the state that the
  // temperature pass leaves.
  if (mode == ReportMode::Full)
    CKTtemperature(circuit);
  const Variant variant = variantOf(mode);
  bool boxWritten = false;
  // Instances hang off their models, so a type with an empty model list has nothing to show in
  // either table.
  for (int type = 0; type < circuit->numDeviceTypes; ++type)
    if (circuit->modelLists[type])
      writeDeviceTables(circuit, type, file, variant, &boxWritten);
  if (mode != ReportMode::Full)
    return;
  writeSectionBox(file, "Parameter Values", options.width);
  CKTprintParamValues(circuit, file, options.numdgt);
  // This option has an effect in full mode only, since the other modes have returned by now.
  if (options.logParamExpressions) {
    writeSectionBox(file, "Parameter Expressions", options.width);
    CKTprintParamDefinitions(circuit, file);
    writeSourceExpressions(circuit, file);
  }
}
