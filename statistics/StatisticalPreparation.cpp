// Instance tolerances and statistical model copies.
#include "statistics/StatisticalPreparation.h"

#include <atomic>
#include <string>

#include "kernel/Circuit.h"
#include "kernel/CKTmodParam.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/ParameterExpression.h"
#include "kernel/device/SPICEdev.h"
#include "kernel/SimErrorCode.h"
#include "devices/ModelCreation.h"
#include "platform/support/EngFormat.h"

namespace {

// The process's counter of model-copy names tried; runs in parallel threads
// share it.
std::atomic<int> modelCopyCounter{0};

// Used with 12 digits for base values and 6 for tolerances, whose text becomes part of an
// expression or a lot name.
std::string engineering(double value, int digits) { return sp_ConvertRealToJSEng(value, digits, false).str(); }

// The expression of the instance's value parameter: true when there is one;
// its text in parentheses when it has not been parsed yet.
bool valueExpressionText(const DEVinstance* instance, int valueId, std::string* text, std::int32_t* flags) {
  const ExpressionParamList* list = DEVinstanceExpressions(instance);
  if (!list)
    return false;
  for (const YRef<ParameterExpression>& expression : list->entries())
    if (expression->paramId == valueId) {
      // An expression that already has a tree leaves the text empty while the result is still
      // true; applyTolerances recognises a base it cannot extend by that pair.
      if (!expression->tree) {
        *text = std::string("(") + expression->expressionText + ")";
        *flags = expression->parseFlags;
      }
      return true;
    }
  return false;
}

// The value as a number with 12 digits, or a text value in parentheses;
// empty for a value of 0, which takes no tolerance. A value read from the
// instance record's field carries no kind.
std::string baseValueText(const IFparamValue& value) {
  // The parentheses make the distribution factor appended later multiply the whole text, not just
  // its last term.
  if (value.kind == IF_VALUE_STRING && value.payload.text && *value.payload.text)
    return std::string("(") + value.payload.text + ")";
  // Any other kind counts as 0 and so yields the empty text.
  const double number = value.kind == IF_VALUE_EMPTY || value.kind == IF_VALUE_REAL ? value.payload.real : 0.0;
  return number != 0 ? engineering(number, 12) : std::string();
}

// The factors to append to a base value, without their argument: one for the instance's own
// tolerance, one for its match tolerance.
struct DistributionTexts {
  std::string tol;
  std::string match;
};

// The two rect options choose uniform or Gaussian separately for each factor, while the linear
// option drops the E from both. With only mc_match_rect set, the texts are *GaussE and *UnifE.
DistributionTexts distributionTexts(const OptionBlock& options) {
  const std::string linear = options.mcUseLinearDistribution ? "*Unif" : "*UnifE";
  const std::string gaussian = options.mcUseLinearDistribution ? "*Gauss" : "*GaussE";
  return {options.mc_absolute_rect ? linear : gaussian, options.mc_match_rect ? linear : gaussian};
}

// Rewrites the instance's value as an expression, the base value times its distribution factors.
// Errors are reported and clear ok, which is never set back to true here.
void applyTolerances(Circuit* circuit, DEVinstance* instance, int type, int valueId, const DistributionTexts& texts,
                     bool* ok) {
  const DEVinstanceRare* rare = instance->ext ? instance->ext->rare() : nullptr;
  // A match tolerance alone counts only when the instance has a lot.
  if (!rare || !(rare->tolGiven || (rare->matchGiven && rare->lot)))
    return;
  if (valueId < 0) {
    CKTwriteError(circuit, "Device '%s': Tolerance parameters cannot be applied to this device", instance->name);
    *ok = false;
    return;
  }
  std::string base;
  std::int32_t flags = 0;
  // True with no text means an expression that is already parsed, so there is nothing to append a
  // factor to.
  if (valueExpressionText(instance, valueId, &base, &flags) && base.empty()) {
    CKTwriteError(circuit, "Device '%s': Tolerance parameters cannot be applied because the base value is an expression",
                  instance->name);
    *ok = false;
    return;
  }
  // No expression was found, so the base must come from a value the user gave; a default value is
  // refused with the parameter's keyword in the message.
  if (base.empty()) {
    bool given = false;
    devif_TestInstanceParamGiven(circuit, valueId, &given, instance, false);
    if (!given) {
      const IFparamInfo* info = nullptr;
      circuit->deviceDatabase->instanceParamById(valueId, type, &info);
      CKTwriteError(circuit,
                    "Device '%s': Tolerance parameters cannot be applied because the base value (%s) has not been "
                    "specified",
                    instance->name, info && info->keyword ? info->keyword : "");
      *ok = false;
      return;
    }
    IFparamValue value;
    if (CKTaskInstance(circuit, instance, valueId, &value, nullptr) != OK)
      return;
    base = baseValueText(value);
    // A base of 0 takes no tolerance and is not an error.
    if (base.empty())
      return;
  }
  if (rare->lot) {
    if (rare->tolGiven) {
      const std::string t = engineering(rare->tol, 6);
      // Adding the tolerance to the lot name sets apart instances of one lot that have different
      // tolerances.
      instance->ext->ensureRare().lot = CKTinternString(circuit, YString(std::string(rare->lot) + "/Tol:" + t));
      // With a lot and both tolerances, base B with Gaussian factors becomes
      // B*GaussEL(t)*GaussE(m), t being the tolerance and m the match.
      base += texts.tol + "L(" + t + ")";
    }
    if (rare->matchGiven)
      base += texts.match + "(" + engineering(rare->match, 6) + ")";
  } else {
    // Without a lot, the test at the top has already ensured that tolGiven is set.
    base += texts.tol + "(" + engineering(rare->tol, 6) + ")";
  }
  IFparamValue expression;
  expression.setExpression(CKTinternString(circuit, YString(base)));
  // Carries over the parse flags of an unparsed expression, since the new text contains it; they
  // are 0 when the base was a plain value.
  expression.payload.words[1] = static_cast<std::uint32_t>(flags);
  if (CKTsetInstanceParam(circuit, instance, valueId, &expression, -1) != OK) {
    CKTwriteError(circuit, "Device '%s': Tolerance parameters cannot be applied to this device", instance->name);
    *ok = false;
  }
}

// Only models with expression parameters and at least one instance are split. The flag is set on
// copies by split, which keeps a copy from being split again.
bool takesPart(const DEVmodel* model) {
  const ExpressionParamList* list = DEVmodelExpressions(model);
  return list && !list->empty() && !(model->ext && model->ext->flag) && model->instances;
}

// The source model's name, after the instance's own lot name when it has one.
void giveLotName(Circuit* circuit, DEVinstance* instance, const DEVmodel* source) {
  // The instance must have its ext record. Lot A with source model QN gives A.QN; without a lot
  // the name is QN.
  DEVinstanceRare& rare = instance->ext->ensureRare();
  rare.lot = rare.lot ? CKTinternString(circuit, YString(std::string(rare.lot) + "." + source->name))
                      : CKTinternName(circuit, source->name);
}

void switched(Circuit* circuit, DEVinstance* instance, const SPICEdev* device) {
  if (device && device->DEVmodelSwitched)
    device->DEVmodelSwitched(circuit, instance, device);
}

// A model of the source's type named after the instance, with the source's
// parameters; null (reported) when none can be made.
DEVmodel* copyFor(Circuit* circuit, DEVmodel* source, const DEVinstance* instance) {
  const std::string stem = std::string(source->name) + "." + instance->name;
  std::string name = stem;
  for (;;) {
    // The counter advances on each pass, even when the current name succeeds. For source QN,
    // instance Q1 and a counter at 4, the names tried are QN.Q1, QN.Q1.5, QN.Q1.6 and so on while
    // they exist.
    const std::string next = stem + "." + std::to_string(++modelCopyCounter);
    DEVmodel* made = nullptr;
    const int result = CKTcreateModel(circuit, source->type, &made, name.c_str(), "", "", false);
    if (result == OK && made) {
      CKTcopyModelParams(circuit, made, source);
      return made;
    }
    // Only a name clash is worth another try; any other result ends the loop.
    if (result != E_EXISTS) {
      CKTwriteError(circuit, "Device '%s': Cannot create a model of its own for statistical analysis",
                    instance->name);
      return nullptr;
    }
    name = next;
  }
}

// Leaves the first instance with the source and moves each further one to a copy of its own. The
// source must have an instance, which takesPart checks. With a single instance no copy is made and
// changed is left alone.
void split(Circuit* circuit, DEVmodel* source, const SPICEdev* device, bool* changed) {
  DEVinstance* first = source->instances;
  DEVinstance* instance = first->next;
  first->setNext(nullptr);
  DEVinstance* kept = first; // instances that stay with the source, when a copy fails
  for (; instance; ) {
    // The next link is read before the instance is cut from the list, or the rest of the list
    // would be lost.
    DEVinstance* following = instance->next;
    instance->setNext(nullptr);
    if (DEVmodel* copy = copyFor(circuit, source, instance)) {
      DEVmodelSetInstances(copy, instance);
      if (copy->ext)
        copy->ext->flag = 1;
      // The instance points to its new model before the device's switch hook runs.
      instance->model = copy;
      giveLotName(circuit, instance, source);
      switched(circuit, instance, device);
      *changed = true;
    } else {
      // An instance whose copy failed is linked back behind the first, in the original order. It
      // gets no lot name here; the caller's later loop supplies one.
      kept->setNext(instance);
      kept = instance;
    }
    instance = following;
  }
  giveLotName(circuit, first, source);
  switched(circuit, first, device);
}

} // namespace

// Visits every instance even after an error, so one call reports all of them; the result is false
// if any was reported.
bool CKTapplyInstanceTolerances(Circuit* circuit) {
  const DistributionTexts texts = distributionTexts(*circuit->optionBlock);
  bool ok = true;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    if (!circuit->modelLists[type])
      continue;
    const int valueId = CKTvalueParamId(circuit, type);
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        applyTolerances(circuit, instance, type, valueId, texts, &ok);
  }
  return ok;
}

// Gives instances the lot names that statistical runs group by, splitting models first unless
// mcHspice is set. applyTolerances chooses its form of expression by whether a lot is present, so
// the order of the two functions affects the result.
void CKTsplitStatisticalModels(Circuit* circuit, bool* changed) {
  const bool copies = !circuit->optionBlock->mcHspice;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    if (!circuit->modelLists[type])
      continue;
    const SPICEdev* device = circuit->deviceDatabase->deviceOrNull(type);
    // Copies go to the head of the list, ahead of the walk.
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next) {
      if (copies && takesPart(model))
        split(circuit, model, device, changed);
      // Runs after the split so that names given there are kept; only instances still without a
      // lot take the plain model name.
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        if (!(instance->ext && instance->ext->rare() && instance->ext->rare()->lot) && instance->ext)
          instance->ext->ensureRare().lot = CKTinternName(circuit, model->name);
    }
  }
}
