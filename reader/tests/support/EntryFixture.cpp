// The circuit-entry fixture.
#include "reader/tests/support/EntryFixture.h"

#include "kernel/InstanceLookup.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "reader/models/ModelVariantText.h"
#include "kernel/device/ParameterExpression.h"

// The node "0" is made before any line is entered. The description is given the address of the
// device database. It is declared after `devices` in the class, so it is destroyed before that
// database.
EntryFixture::EntryFixture() {
  circ = std::make_unique<CircuitDescription>("entry test", &devices.database, 10, false);
  CKTnode* ground = nullptr;
  CKTfindOrCreateNode(circ->circuit(), "0", nullptr, &ground, 0);
}

// The settings log outlives the fixture, so it is emptied here to keep one test's values out of
// the next.
EntryFixture::~EntryFixture() { entrytest::clearSettings(); }

// A second call with the same name, compared without regard to case, and the same line kind adds a
// variant to the existing definition. Calling with "nch" and then "NCH" for one kind leaves one
// entry in `models`. A different kind makes a new entry.
ModelDefRef EntryFixture::defineModel(const char* name, LineKind kind, const char* text, const char* bin) {
  ModelDefRef ref;
  for (const ModelDefRef& existing : models)
    if (existing.getName().equalsNoCase(name) && existing.getLineKind() == kind)
      ref = existing;
  if (ref.isNull()) {
    ref = ModelDefRef::create(name, "", kind, false, "");
    models.push_back(ref);
  }
  addVariant(ref, &devices.database, devices.map, text, "/lib/models.cir", bin, false, nullptr);
  return ref;
}

// The line lives only for this call, so its messages are copied out before it goes.
std::string EntryFixture::enter(const std::string& text, SubcktCallContext* context) {
  NetlistLine line{YString(text)};
  for (const ModelDefRef& model : models)
    line.modelRefs.push_back(model);
  circ->enterInstance(line, context ? *context : top, &devices.map, false, expanded, modelListing);
  return line.messages.str();
}

std::string EntryFixture::options(const std::string& text) {
  // The flag is true only when the text starts with ".optforce" in lower case: ".optforce x=1"
  // gives true, ".options x=1" gives false.
  NetlistLine line{YString(text)};
  circ->enterOptionsLine(line, text.rfind(".optforce", 0) == 0, nullptr);
  return line.messages.str();
}

// A failed lookup gives an empty list, so a misspelled instance name shows up as a size mismatch
// in the test.
std::vector<std::string> EntryFixture::nodesOf(const char* instanceName) {
  DEVinstance* instance = nullptr;
  int type = -1;
  std::vector<std::string> names;
  if (CKTfindInstance(circ->circuit(), &type, &instance, instanceName, false) != 0 || !instance)
    return names;
  // The lookup filled in `type`, and the terminal count of that device type bounds the reads of
  // the node numbers.
  const int count = CKTdeviceTerminalCount(&devices.database, type);
  for (int i = 0; i < count; ++i) {
    CKTnode* node = nullptr;
    CKTfindNodeByNumber(circ->circuit(), &node, CKTinstanceNodeNumbers(instance)[i]);
    // A node without a name still takes its place as "?", so positions keep matching the
    // terminals.
    names.push_back(node && node->name ? node->name : "?");
  }
  return names;
}

// Both an unknown instance and one without an expression list give an empty result.
std::vector<std::string> EntryFixture::expressionsOf(const char* instanceName) {
  DEVinstance* instance = nullptr;
  int type = -1;
  std::vector<std::string> texts;
  if (CKTfindInstance(circ->circuit(), &type, &instance, instanceName, false) != 0 || !instance)
    return texts;
  const ExpressionParamList* list = DEVinstanceExpressions(instance);
  if (!list)
    return texts;
  for (const YRef<ParameterExpression>& expression : list->entries()) {
    const IFparamInfo* info = nullptr;
    devices.database.instanceParamById(expression->paramId, type, &info);
    std::string text = info ? info->keyword : "?";
    // A negative index marks a parameter that is not a vector element. Index 2 of "coeffs" gives
    // "coeffs[2]={...}".
    if (expression->vectorIndex >= 0)
      text += "[" + std::to_string(expression->vectorIndex) + "]";
    texts.push_back(text + "={" + expression->expressionText + "}");
  }
  return texts;
}

std::vector<std::string> EntryFixture::errors() const {
  std::vector<std::string> texts;
  for (const YString& e : circ->errors())
    texts.push_back(e.str());
  return texts;
}

std::vector<std::string> EntryFixture::warnings() const {
  std::vector<std::string> texts;
  for (const YString& w : circ->warnings())
    texts.push_back(w.str());
  return texts;
}
