// Merging an "ako:" model with its base: the base's parameters that the
// derived text lacks are appended to it.
#include <set>
#include <string>

#include "reader/models/ModelVariantText.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/PrintfArg.h"
#include "platform/support/Tokenizer.h"

namespace {

// Completes a derived model's text from its base in two walks over tokens. The first collects the
// parameter names that the derived text gives, the second goes through the base's text and gathers
// what is missing. The result is appended, and the derived definition takes its device index and
// is marked resolved. Both walks have to step over values in line with the device's parameter
// table, or a value would be taken for a name.
constexpr const char* kDelimiters = " =(),\t";
constexpr const char* kGroups = "\"\"''{}[]";

const ModelVariant* unbinnedVariant(const ModelDef& def) {
  for (const ModelVariant& variant : def.variants)
    if (variant.bin.isEmpty())
      return &variant;
  return nullptr;
}

const IFparamInfo* modelParam(DeviceDatabaseInterface* devices, int deviceIndex, const YString& name) {
  const IFparamInfo* info = nullptr;
  return devices && devices->modelParamByName(name.c_str(), deviceIndex, &info) ? info : nullptr;
}

} // namespace

bool applyInheritance(const ModelDefRef& derived, DeviceDatabaseInterface* devices, const ModelDefRef& base,
                      std::list<YString>& errors) {
  ModelDef* d = derived.get();
  ModelDef* b = base.get();
  // The base has to be resolved, with a device, before the models derived from it; until then the
  // derived definition is left unchanged.
  if (!d || !b || !b->isResolved || b->deviceIndex == -1)
    return false;
  // A merge happens once, since the text already holds the base's parameters afterwards.
  if (d->isResolved)
    return true;
  const ModelVariant* baseVariant = unbinnedVariant(*b);
  // The derived model must be a single variant without a bin. The base may have bins too, but only
  // its unbinned variant is inherited from.
  if (d->variants.size() != 1 || !unbinnedVariant(*d) || !baseVariant)
    return false;
  ModelVariant& variant = d->variants.front();
  // A LEVEL in the derived text selects the derived model's own device, and the names of both
  // texts are then looked up against that device.
  const int deviceIndex = variant.levelGiven ? d->deviceIndex : b->deviceIndex;
  // A mismatch is reported but does not stop the merge; "$inherit" fits a base of whatever type.
  if (!variant.typeName.equalsNoCase(baseVariant->typeName.view()) && !variant.typeName.equalsNoCase("$inherit"))
    errors.push_back(YString(PrintfBuf::printf(
        "Inherited model '%s' type name ('%s') does not match base model ('%s') type name ('%s')",
        {d->name, variant.typeName, b->name, baseVariant->typeName})));

  // Compared without case, so a VTO in the derived text holds back the base's vto.
  std::set<std::string, decltype([](const std::string& x, const std::string& y) {
             return sp_CompareNoCase(x, y) < 0;
           })>
      given;
  const char* cursor = variant.text.c_str();
  for (YString token = sp_GetQuotedToken(cursor, kDelimiters, kGroups); !token.isEmpty();
       token = sp_GetQuotedToken(cursor, kDelimiters, kGroups)) {
    const IFparamInfo* info = modelParam(devices, deviceIndex, token);
    // The type name ends up here too and has no value behind it, so only the token itself is
    // passed over.
    if (!info)
      continue;
    given.insert(token.str());
    // A flag stands alone; another parameter's value is consumed here so that it is not looked up
    // as a name.
    if (!info->isFlag())
      sp_GetQuotedToken(cursor, kDelimiters, kGroups);
  }

  std::string addition;
  cursor = baseVariant->text.c_str();
  for (YString token = sp_GetQuotedToken(cursor, kDelimiters, kGroups); !token.isEmpty();
       token = sp_GetQuotedToken(cursor, kDelimiters, kGroups)) {
    if (token.equalsNoCase(baseVariant->typeName.view()))
      continue;
    if (token.equalsNoCase("level")) {
      addition += token.str() + "=" + sp_GetQuotedToken(cursor, kDelimiters, kGroups).str() + " ";
      continue;
    }
    const IFparamInfo* info = modelParam(devices, deviceIndex, token);
    if (!info) {
      // A base parameter that the chosen device does not know is dropped together with its value.
      sp_GetQuotedToken(cursor, kDelimiters, kGroups);
      continue;
    }
    const bool isGiven = given.contains(token.str());
    if (info->isFlag()) {
      if (!isGiven)
        addition += token.str() + " ";
      continue;
    }
    const YString value = sp_GetQuotedToken(cursor, kDelimiters, kGroups);
    if (!isGiven)
      addition += token.str() + "=" + value.str() + " ";
  }
  // With vto and kp known as valued parameters, a derived "nmos vto=1" and a base "nmos vto=0.7
  // kp=2e-5" give "nmos vto=1 kp=2e-5 ": vto is in the given set, so just kp is added.
  variant.text = YString(variant.text.str() + " " + addition);
  d->isResolved = true;
  d->deviceIndex = deviceIndex;
  return true;
}
