// The arbitrary source's instances, parameters and asks, and its link groups.
#include <new>
#include <string>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/expr/ExpressionPrinter.h"
#include "kernel/expr/INPparseTree.h"
#include "devices/asrc/Asrc.h"

namespace {

// ASRCparam and ASRCask switch on these identifiers, but not on the same set. The scale, the m
// factor and the link can only be set; the tree, the type and the two currents can only be asked.
enum AsrcParam {
  asrcV = 0, asrcI = 2, asrcQ = 3, asrcFlux = 4, asrcMin = 5, asrcMax = 6, asrcDiff = 7, asrcInteg = 8,
  asrcNoConv = 9, asrcTree = 10, asrcMultiplier = 11, asrcScale = 12, asrcM = 13, asrcCurrent = 15,
  asrcNegCurrent = 16, asrcMaxSlew = 17, asrcTolOverride = 18, asrcLinkInst = 19, asrcType = 20,
};

// Every kind other than an integer is read from the real member, so the caller must pass a numeric
// value; the kind is not checked here.
double numberOf(const IFparamValue* value) {
  return value->kind == IF_VALUE_INTEGER ? value->payload.integer : value->payload.real;
}

// Parses the expression text of an expression parameter, or takes a built
// tree over; a text that does not parse leaves no expression and keeps its
// messages for setup to report.
void takeExpression(Circuit* circuit, ASRCinstance& a, const IFparamValue* value, const char* name) {
  // A second expression parameter replaces the first. The pointer is cleared at once, because a
  // text that fails to parse must not leave a deleted tree for ASRCfreeInstance to delete again.
  delete a.expression;
  a.expression = nullptr;
  a.parseMessages.clear();
  const char* text = value->kind == IF_VALUE_EXPRESSION || value->kind == IF_VALUE_STRING ? value->payload.text
                                                                                       : nullptr;
  if (value->kind == IF_VALUE_PARSETREE) {
    // A tree built by its caller (the internal source of a ddt or sdt call)
    // is taken over as it is.
    a.expression = dynamic_cast<INPparseTree*>(value->parseTree());
    // The cast gives null for a tree of another class. The tree is then deleted here, since this
    // function owns it from the moment it is passed in.
    if (!a.expression)
      delete value->parseTree();
  } else if (value->kind == IF_VALUE_REAL || value->kind == IF_VALUE_INTEGER) {
    const std::string constant = std::to_string(numberOf(value));
    INPparseTree::create(circuit, constant.c_str(), &a.expression, a.parseMessages, ParseTreeOptions(0, name));
  } else if (text) {
    INPparseTree::create(circuit, text, &a.expression, a.parseMessages, ParseTreeOptions(0, name));
  }
  // Messages are kept only beside a missing expression, which is the one case where
  // prepareExpression reads them.
  if (a.expression)
    a.parseMessages.clear();
}

const char* kindText(int kind) {
  switch (kind) {
  case ASRC_VOLTAGE:
    return "voltage";
  case ASRC_CURRENT:
    return "current";
  case ASRC_CHARGE:
    return "charge";
  case ASRC_FLUX:
    return "flux";
  default:
    return "unknown";
  }
}

// The expression as text, stored in the circuit, or null.
void askExpression(Circuit* circuit, const ASRCinstance& a, bool matches, IFparamValue* out) {
  // A source of another kind answers null rather than an error, so asking "v" of a charge source
  // succeeds with no text.
  if (!matches || !a.expression) {
    out->setExpression(nullptr);
    return;
  }
  out->setExpression(devif_InternString(circuit, printedOrTooLarge(a.expression->root).c_str()));
}

} // namespace

// Hashes the name from its last character to its first, wrapping at 32 bits. The cast through
// signed char gives bytes above 127 the same result whether plain char is signed or not. Dropping
// the top bit and shifting once keeps the result within 0 to 2^30 - 1. For "B1", 49 * 65599 + 66 =
// 3214417, which is halved to 1607208; an empty name gives 0.
std::int32_t ASRCnameGroup(const char* name) {
  std::uint32_t h = 0;
  for (std::size_t i = std::char_traits<char>::length(name); i-- > 0;)
    h = h * 65599u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(name[i])));
  h &= 0x7FFFFFFFu;
  return static_cast<std::int32_t>(h >> 1);
}

// The block is allocated by size, so members with constructors are built in place here, and a new
// member of that sort needs a line both here and in ASRCfreeInstance. The expression pointer is
// not set here although takeExpression deletes it, so the code relies on create to hand it over as
// null. When create fails, the two outputs stay untouched.
int ASRCnewInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size) {
  DEVinstance* instance = DEVinstance::create(circuit, model, name, sizeof(ASRCinstance));
  if (!instance)
    return E_NOMEM;
  ASRCinstance& a = asrc(instance);
  new (&a.controlEquations) YVector<std::int32_t>();
  new (&a.elements) YVector<Real80*>();
  new (&a.quadElements) YVector<Quad*>();
  new (&a.savedDerivatives) std::vector<double>();
  new (&a.values) std::vector<double>();
  new (&a.derivatives) std::vector<double>();
  new (&a.valuesExt) std::vector<Real80>();
  new (&a.derivativesExt) std::vector<Real80>();
  new (&a.valuesQuad) std::vector<Quad>();
  new (&a.derivativesQuad) std::vector<Quad>();
  new (&a.linkedInstances) YList<ASRCinstance*>();
  new (&a.convSources) ASRCconvSources();
  new (&a.parseMessages) std::vector<YString>();
  // Each instance starts in a group drawn from its own name; ASRClink later overwrites the group
  // of a linked one. Different names can still hash to the same group.
  a.groupId = ASRCnameGroup(name);
  *out = instance;
  *size = static_cast<int>(sizeof(ASRCinstance));
  return OK;
}

void ASRCfreeInstance(Circuit*, DEVinstance* instance) {
  ASRCinstance& a = asrc(instance);
  // The instance owns its expression tree. The members built by placement new then need explicit
  // destructor calls, made in reverse order, and all of this must come before destroy releases the
  // block that holds them.
  delete a.expression;
  a.parseMessages.~vector();
  a.convSources.~ASRCconvSources();
  a.linkedInstances.~YList();
  a.derivativesQuad.~vector();
  a.valuesQuad.~vector();
  a.derivativesExt.~vector();
  a.valuesExt.~vector();
  a.derivatives.~vector();
  a.values.~vector();
  a.savedDerivatives.~vector();
  a.quadElements.~YVector();
  a.elements.~YVector();
  a.controlEquations.~YVector();
  DEVinstance::destroy(instance);
}

// Links in one direction: the named source takes this instance's group and enters this instance's
// list, while its own list stays as it was. For both lists to be filled, the call must be repeated
// with the two sources exchanged.
void ASRClink(Circuit* circuit, DEVinstance* instance, const char* name) {
  DEVinstance* other = nullptr;
  int type = -1;
  // A name that is not found, or that names another kind of device, is ignored.
  if (!name || devif_FindInstance(circuit, &type, &other, name, false) != OK || !other || other == instance ||
      type != instance->model->type)
    return;
  ASRCinstance& a = asrc(instance);
  // The group is shared even when the option below turns the list off, so equal groups do not
  // imply a filled list.
  asrc(other).groupId = a.groupId;
  if (!circuit->optionBlock->disableCreeFix)
    a.linkedInstances.addHead(&asrc(other));
}

// Each expression parameter sets the kind and replaces the expression, so the last one given
// decides both. The differentiator and integrator flags are only ever set here, so "diff" followed
// by "i" leaves a current source that still has its differentiator flag.
int ASRCparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  ASRCinstance& a = asrc(instance);
  switch (id) {
  case asrcV:
  case asrcI:
  case asrcQ:
  case asrcFlux:
    a.kind = id == asrcV ? ASRC_VOLTAGE : id == asrcI ? ASRC_CURRENT : id == asrcQ ? ASRC_CHARGE : ASRC_FLUX;
    // The answer is OK even if the text does not parse; the failure comes to light in
    // prepareExpression during setup.
    takeExpression(circuit, a, value, instance->name);
    return OK;
  case asrcDiff:
    a.kind = ASRC_CHARGE;
    // The flag is what separates this form from a plain charge source: it makes ASRCbindMatrix
    // bind four more cells between the two nodes.
    a.differentiator = true;
    takeExpression(circuit, a, value, instance->name);
    return OK;
  case asrcInteg:
    a.kind = ASRC_CURRENT;
    a.integrator = true;
    takeExpression(circuit, a, value, instance->name);
    return OK;
  case asrcMin:
    a.minValue = numberOf(value);
    a.minGiven = true;
    return OK;
  case asrcMax:
    a.maxValue = numberOf(value);
    a.maxGiven = true;
    return OK;
  case asrcNoConv:
    a.noConv = numberOf(value) != 0;
    return OK;
  case asrcMultiplier:
    instance->multiplier = numberOf(value);
    instance->multiplierGiven = 1;
    return OK;
  case asrcScale:
    a.scale = numberOf(value);
    // The flag lets setup tell a given scale of 0, which is kept, from a missing one, which
    // becomes 1. The m factor works the same way, but a multiplier of 0 is replaced even when
    // given.
    a.scaleGiven = true;
    return OK;
  case asrcM:
    a.m = numberOf(value);
    a.mGiven = true;
    return OK;
  case asrcMaxSlew:
    a.maxSlew = numberOf(value);
    return OK;
  case asrcTolOverride:
    a.tolOverride = numberOf(value);
    return OK;
  case asrcLinkInst:
    // A value that is not a string is passed on as null, which ASRClink ignores, so a link that
    // cannot be made still returns OK.
    ASRClink(circuit, instance, value->kind == IF_VALUE_STRING ? value->payload.text : nullptr);
    return OK;
  default:
    return E_BADPARM;
  }
}

int ASRCask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue*) {
  ASRCinstance& a = asrc(instance);
  switch (id) {
  case asrcV:
    askExpression(circuit, a, a.kind == ASRC_VOLTAGE, out);
    return OK;
  case asrcI:
  // Only the kind is compared, not the integrator flag, so "integ" also answers for a plain
  // current source, and "diff" for a plain charge source.
  case asrcInteg:
    askExpression(circuit, a, a.kind == ASRC_CURRENT, out);
    return OK;
  case asrcQ:
  case asrcDiff:
    askExpression(circuit, a, a.kind == ASRC_CHARGE, out);
    return OK;
  case asrcFlux:
    askExpression(circuit, a, a.kind == ASRC_FLUX, out);
    return OK;
  case asrcTree:
    askExpression(circuit, a, true, out);
    return OK;
  case asrcMin:
    out->setReal(a.minValue);
    return OK;
  case asrcMax:
    out->setReal(a.maxValue);
    return OK;
  case asrcMaxSlew:
    out->setReal(a.maxSlew);
    return OK;
  case asrcTolOverride:
    out->setReal(a.tolOverride);
    return OK;
  case asrcMultiplier:
    out->setReal(instance->multiplier);
    return OK;
  case asrcNoConv:
    out->setReal(a.noConv ? 1.0 : 0.0);
    return OK;
  case asrcType:
    out->setString(kindText(a.kind));
    return OK;
  case asrcCurrent:
  case asrcNegCurrent: {
    const double sign = id == asrcCurrent ? 1.0 : -1.0;
    // Voltage and flux sources have their current as a solved unknown at the branch equation.
    // Current and charge sources do not stamp such an unknown, so their current has to come from
    // the device's own values.
    const bool currentKind = a.kind == ASRC_CURRENT || a.kind == ASRC_CHARGE;
    // With this sweep type the answer is complex; with any other it is a real number, so the
    // reader must check the kind of the value it gets.
    if (circuit->sweepAnalysisType == 3) {
      double re = 0, im = 0;
      if (currentKind) {
        ASRCacCurrent(circuit, instance, &re, &im);
      } else {
        re = static_cast<double>(circuit->rhs[a.branch]);
        im = static_cast<double>(circuit->rhsImag[a.branch]);
      }
      out->setComplex(sign * re, sign * im);
      return OK;
    }
    out->setReal(sign * (currentKind ? a.outputCurrent : static_cast<double>(circuit->solution[a.branch])));
    return OK;
  }
  default:
    return E_BADPARM; // "scale", "m", "$linkinst" and the unused identifiers
  }
}
