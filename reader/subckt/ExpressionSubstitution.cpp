// Expression substitution for subcircuit calls. The state of one
// substitution travels with the call as its caller data, so entries of
// several circuits may substitute at the same time.
#include "reader/subckt/ExpressionSubstitution.h"

#include <algorithm>

#include "kernel/expr/ExpressionPrinter.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/subckt/SubcktCallContext.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/ExpressionSubstitutor.h"
#include "platform/results/VecSubstitution.h"

namespace {

// Rewrites the names inside expressions for one subcircuit call. For circuit expressions, a scope
// on the stack goes through the expression kernel as a void pointer, and the mapper functions get
// it back to ask the call context for each flat name. Probe expressions take a second route,
// through an object whose methods the vector code calls. The functions for definition lists and
// for values build on the first route and decide which entries are rewritten and which become
// plain numbers. A scope holds only pointers, so what it points to must outlive the kernel call.
struct SubstitutionScope {
  SubcktCallContext* context;
  const std::list<YString>* paramNames;
  CircuitDescription* circ; // null: nodes are mapped without messages or aliases
  bool* substituted;        // set when a node or device is named
};

SubstitutionScope& scopeOf(void* data) { return *static_cast<SubstitutionScope*>(data); }

bool listed(const std::list<YString>& names, const char* name) {
  for (const YString& n : names)
    if (n.equalsNoCase(name))
      return true;
  return false;
}

// Only listed names belong to the call. In call X1 with W listed, W becomes X1.W, while a name
// that is not listed stays as written and can still be resolved elsewhere.
void mapParameter(YString& out, const char* name, void* data) {
  SubstitutionScope& scope = scopeOf(data);
  out = listed(*scope.paramNames, name) ? scope.context->qualifyName(name) : YString(name);
}

// The flag is set even when the mapped name equals the written one, as for a global node: it
// records that the expression depends on the circuit, not that its text changed.
void mapNode(YString& out, const char* name, void* data) {
  SubstitutionScope& scope = scopeOf(data);
  out = scope.context->mapNodeName(name, YString(), YString(), scope.circ, false);
  if (scope.substituted)
    *scope.substituted = true;
}

// Devices need no list: a device named in the body gets the instance path whether or not it
// exists.
void mapDevice(YString& out, const char* name, void* data) {
  SubstitutionScope& scope = scopeOf(data);
  out = scope.context->qualifyName(name);
  if (scope.substituted)
    *scope.substituted = true;
}

// No list is consulted here, because the context checks the name against its own local functions.
void mapFunction(YString& out, const char* name, void* data) { out = scopeOf(data).context->qualifyFunctionName(name); }

// Stands in for a mapper whose kind of name must come through unchanged.
void keepName(YString& out, const char* name, void*) { out = name; }

// Maps the vector names of a probe expression into the call.
class ProbeSubstExpressionObject : public VecSubstExpressionObject {
public:
  ProbeSubstExpressionObject(SubcktCallContext& context, bool allowAnalysisNames)
      : context_(context), allowAnalysisNames_(allowAnalysisNames) {}

  // A mapped name that cannot stand alone as a vector name is wrapped as a voltage. With path X1,
  // out maps to X1.out, and comes back as V(X1.out) if the name check rejects it.
  YString substituteName(const YString& name) override {
    const YString mapped = mapped_(name);
    return vec_StringIsAllowableName(mapped) ? mapped : YString("V(" + mapped.str() + ")");
  }

  // Rebuilds the call with its function name unchanged and its arguments mapped one by one.
  // Arguments of ordinary functions are expressions themselves, so they go back through the vector
  // substitution with this same object, which handles nesting.
  YString substituteFunction(const YString& name, const std::vector<YString>& arguments) override {
    std::string call = name.str() + "(";
    const bool probe = name.equalsNoCase("v") || name.equalsNoCase("i");
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      // The first argument of ComposeDigital may be a quoted name; it is mapped without its quotes
      // and quoted again. The length test keeps a single quote character from counting as both the
      // opening and the closing one.
      const std::string& argument = arguments[i].str();
      std::string text;
      if (probe)
        text = mapped_(arguments[i]).str();
      else if (i == 0 && name.equalsNoCase("ComposeDigital") && argument.size() >= 2 && argument.front() == '\'' &&
               argument.back() == '\'')
        text = "'" + substituteName(YString(argument.substr(1, argument.size() - 2))).str() + "'";
      else
        text = vec_SubstituteExpression(arguments[i], *this).str();
      call += (i ? ", " : "") + text;
    }
    return YString(call + ")");
  }

private:
  // Null is passed for the circuit, so mapping a probe reports no errors and adds no aliases.
  YString mapped_(const YString& name) {
    const std::string& text = name.str();
    // A leading colon is dropped before the lookup, so :n1 and n1 map to the same name.
    const YString bare = !text.empty() && text[0] == ':' ? YString(text.substr(1)) : name;
    return context_.mapNodeName(bare, YString(), YString(), nullptr, allowAnalysisNames_);
  }

  SubcktCallContext& context_;
  bool allowAnalysisNames_;
};

ExpressionPrintOptions printOptions(int dialect) {
  ExpressionPrintOptions options;
  options.dialect = dialect;
  return options;
}

} // namespace

// The scope has no flag to set, since callers of this form get only the text. Giving it the
// circuit lets node mapping report errors and record aliases.
YString substituteSubcktExpression(CircuitDescription& circ, const YString& expression, SubcktCallContext& context,
                                   const std::list<YString>& paramNames, int dialect) {
  SubstitutionScope scope{&context, &paramNames, &circ, nullptr};
  const ExprNameMappers mappers{mapParameter, mapNode, mapDevice, mapFunction};
  YString out;
  bool error = false;
  CKTsubstituteExpression(out, circ.circuit(), &scope, expression.c_str(), mappers, printOptions(dialect), &error);
  return out;
}

// The value is evaluated only when both number and isNumber are given; if either is null, only the
// text is rewritten. The substituted flag is only ever set here, never cleared, so the caller must
// initialize it.
YString substituteValueExpression(CircuitDescription& circ, const YString& text, SubcktCallContext& context,
                                  int dialect, double* number, bool* isNumber, bool& substituted) {
  // The address is that of the context's cached name list, which must not be rebuilt while the
  // scope is in use.
  SubstitutionScope scope{&context, &context.getParamNames(), &circ, &substituted};
  const ExprNameMappers mappers{mapParameter, mapNode, mapDevice, mapFunction};
  YString out;
  bool error = false;
  if (number && isNumber)
    CKTsubstituteAndEvaluate(out, circ.circuit(), &scope, text.c_str(), mappers, printOptions(dialect), number,
                             isNumber, &error);
  else
    CKTsubstituteExpression(out, circ.circuit(), &scope, text.c_str(), mappers, printOptions(dialect), &error);
  return out;
}

YString mapExpressionNodes(SubcktCallContext& context, CircuitDescription& circ, const YString& expression,
                           int dialect) {
  const std::list<YString> none;
  // The scope gets a null circuit although one is at hand: the kernel call needs the circuit, but
  // node mapping must stay silent.
  SubstitutionScope scope{&context, &none, nullptr, nullptr};
  const ExprNameMappers mappers{keepName, mapNode, keepName, keepName};
  YString out;
  bool error = false;
  CKTsubstituteExpression(out, circ.circuit(), &scope, expression.c_str(), mappers, printOptions(dialect), &error);
  return out;
}

YString substituteProbeExpression(const YString& expression, SubcktCallContext& context, bool allowAnalysisNames) {
  ProbeSubstExpressionObject substitution(context, allowAnalysisNames);
  return vec_SubstituteExpression(expression, substitution);
}

void substituteParamDefinitions(std::list<ParamDefinition>& definitions, CircuitDescription& circ,
                                SubcktCallContext& context, const std::list<YString>& names, int dialect) {
  // At the outermost level there is no path to put in front of names, so the definitions stay as
  // written.
  if (context.instancePath().isEmpty())
    return;
  for (ParamDefinition& definition : definitions)
    if (!definition.isNumeric() && definition.kind == paramPlain)
      definition.expression = substituteSubcktExpression(circ, definition.expression, context, names, dialect);
}

// For A=2 B={A*3} in call X1, the expression of B becomes one on X1.A. Names not yet seen stay
// bare, so the caller's scope can still claim them in a later pass.
void resolveInstanceParams(std::list<ParamDefinition>& definitions, CircuitDescription& circ,
                           SubcktCallContext& context, int dialect) {
  std::list<YString> earlier;
  for (ParamDefinition& definition : definitions) {
    // A list of one lets the shared function apply its own tests for numeric and non-plain
    // definitions.
    std::list<ParamDefinition> one{definition};
    substituteParamDefinitions(one, circ, context, earlier, dialect);
    definition = one.front();
    // The name is added after its own expression is done, so in W={W} the right-hand W is not
    // taken as the parameter being defined.
    earlier.push_back(definition.name);
  }
}

namespace {

// Rewrites word-valued parameters through a device's own substitution.
class SubcircuitExpressionSubstitutor : public ExpressionSubstitutor {
public:
  // Only parameter names change; the other kinds of name are handed back as they came. The context
  // is held by reference and must outlive the object.
  explicit SubcircuitExpressionSubstitutor(SubcktCallContext& context) : context_(context) {}
  YString substituteName(const char* name) override { return YString(name); }
  YString substituteParam(const char* name) override { return context_.qualifyParamName(YString(name)); }
  YString substituteNode(const char* name) override { return YString(name); }
  YString substituteFunction(const char* name) override { return YString(name); }

private:
  SubcktCallContext& context_;
};

constexpr int kNameValue = 0x40;
constexpr int kParseTree = 0x80;

} // namespace

// Tokens are rewritten in place while the listing text is built beside them. The value type of the
// descriptor is tested before the kind of the token, so a name or a parse tree is treated as such
// whatever its token kind.
YString substituteParamValues(ParamValueList& values, const IFparamInfo& descriptor, CircuitDescription& circ,
                              SubcktCallContext& context, int dialect, int typeIndex) {
  // The mask leaves only the value type, so other bits in the descriptor do not disturb the
  // comparisons.
  const int valueType = descriptor.type & IF_VALUETYPE_MASK;
  std::string listing;
  const bool anyExpression =
      std::any_of(values.begin(), values.end(), [](const ParamValueToken& t) { return t.kind == pvExpression; });
  // A real vector without expressions has nothing to rewrite, so it is only listed, with a space
  // after each value. One expression among the values sends the whole vector through the loop
  // below.
  if (valueType == IF_REALVEC && !anyExpression) {
    for (const ParamValueToken& token : values)
      listing += token.text.str() + " ";
    return YString(listing);
  }
  for (ParamValueToken& token : values) {
    if (valueType == kNameValue) {
      token.text = context.qualifyName(token.text);
    } else if (valueType == kParseTree) {
      // Null number pointers keep a parse tree as text: it must remain an expression even if it is
      // constant.
      token.text = substituteValueExpression(circ, token.text, context, dialect, nullptr, nullptr,
                                             token.refersToCircuit);
    } else if (token.kind == pvExpression) {
      double number = 0;
      bool isNumber = false;
      token.text = substituteValueExpression(circ, token.text, context, dialect, &number, &isNumber,
                                             token.refersToCircuit);
      // Only a constant that names no node or device becomes a number. If W*2 evaluates to 4, the
      // token turns from expression to number and is listed as 4 without braces; a value that
      // refers to the circuit keeps its kind.
      if (isNumber && !token.refersToCircuit)
        token.kind = pvNumber;
    } else if (token.kind == pvWord && circ.deviceDatabase()) {
      // Words are left alone when there is no database, no device for the index, or no
      // substitution hook on the device.
      const SPICEdev* device = circ.deviceDatabase()->deviceOrNull(typeIndex);
      if (device && device->DEVsubstituteExpression) {
        SubcircuitExpressionSubstitutor substitutor(context);
        // The hook gets the address of this pointer and may redirect it; if it ends up null, the
        // word stays as it was.
        const char* text = token.text.c_str();
        device->DEVsubstituteExpression(circ.circuit(), &substitutor, &text, descriptor.id);
        if (text)
          token.text = YString(text);
      }
    }
    // The kind is read again here because the step above may have changed it. Flag values that are
    // not expressions add nothing to the listing.
    if (token.kind == pvExpression)
      listing += " {" + token.text.str() + "}";
    else if (valueType != IF_FLAG)
      listing += " " + token.text.str();
  }
  return YString(listing);
}
