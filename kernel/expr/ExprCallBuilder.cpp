// Turns a call written in an expression into a node: probes v() and i(),
// n(), the built-in rows with their argument checks and padding, the
// rewriting functions, inline tables, user-defined functions, and unknown
// names.
#include <charconv>
#include <string>

#include "kernel/SimErrorCode.h"
#include "kernel/expr/ArbLookUpTable.h"
#include "kernel/expr/BuiltinFunctionTable.h"
#include "kernel/expr/ConstantFolding.h"
#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/MultiArgumentFunctions.h"
#include "kernel/expr/OperatorTable.h"
#include "kernel/expr/PowerRewrites.h"
#include "kernel/expr/UserFunctionContext.h"

namespace {

constexpr const char* WrongArgumentCount = "Incorrect number of arguments to function '%s'";

using RewriteBuilder = INPparseNode* (*)(Circuit*, INPparseNode*, ParserState&, std::string_view);
struct RewriteFunction {
  const char* name;
  RewriteBuilder build;
};
// Matched without regard to case, and after the built-in rows. The matched name is passed to the
// builder, since "pwr" and "$pwr_n" share one.
constexpr RewriteFunction rewriteFunctions[] = {
    {"limit_old", &rewriteLimitOld},
    {"pwr", &rewritePwr},
    {"$pwr_n", &rewritePwr},
    {"pwrs", &rewritePwrs},
};

bool isList(const INPparseNode* node) { return node && node->kind == ArgumentList; }
// Argument lists nest to the left: a, b, c is the list ((a, b), c). A left side that is not itself
// a list therefore means exactly two items.
bool isTwoItemList(const INPparseNode* node) { return isList(node) && node->left && !isList(node->left); }

// A name usable as a probe argument: an unresolved name or a special variable.
const INPparseNode* probeName(const INPparseNode* node) {
  return node && (node->kind == Name || node->kind == SpecialVariable) ? node : nullptr;
}

// Keeps a call as it was written: the id says that the function is known by name, and no
// implementation is set here.
INPparseNode* genericCall(ParserState& state, std::string_view name, INPparseNode* arguments) {
  INPparseNode* node = state.newNode();
  node->kind = Call1;
  node->functionId = FunctionIdByName;
  node->name = name;
  node->left = arguments;
  return node;
}

INPparseNode* probe(ParserState& state, char kind, const INPparseNode* argument) {
  // Node "0" is ground, so its probe is the constant 0 and needs no controlling variable.
  if (argument->name == "0")
    return state.makeConstant(0);
  INPparseNode* node = state.newNode();
  node->kind = ControlVariable;
  node->index = 0;
  // name holds the kind of probe and text the node or device probed.
  node->name = kind == 'i' ? "i" : "v";
  node->text = argument->name;
  return node;
}

INPparseNode* makeProbe(ParserState& state, char kind, INPparseNode* arguments, Circuit* circuit) {
  if (const INPparseNode* single = probeName(arguments))
    return probe(state, kind, single);
  // v(a, b) becomes v(a) - v(b). With "0" second the subtraction is dropped, and v(0, b) becomes 0
  // - v(b).
  if (isTwoItemList(arguments) && probeName(arguments->left) && probeName(arguments->right)) {
    INPparseNode* first = probe(state, kind, arguments->left);
    if (arguments->right->name == "0")
      return first;
    return state.makeBinary(circuit, Sub, first, probe(state, kind, arguments->right));
  }
  state.addError(kind == 'i' ? "Illegal branch current in expression" : "Illegal node voltage in expression");
  // The error is already recorded; a node is still returned, so the caller does not get null for a
  // bad probe.
  return genericCall(state, kind == 'i' ? "i" : "v", arguments);
}

INPparseNode* oneArgumentCall(ParserState& state, const BuiltinFunctionDef& row, INPparseNode* argument,
                              const ParserOptions& options) {
  if (!argument || isList(argument)) {
    state.addError(WrongArgumentCount, row.name);
    return nullptr;
  }
  // The result is written into the argument's own node: for sqrt(9) the node 9 becomes 3 and is
  // returned in place of a call. acos(2) gives infinity, so it is not folded and stays a call that
  // fails when evaluated.
  if (argument->isConstant()) {
    EvalContext context = foldContext(options.circuit, &state.options.logic);
    if (const auto folded = foldedValue(row.unary->implDouble(argument->value, context), context)) {
      argument->value = *folded;
      return argument;
    }
  }
  // Id 36 is ln, 35 is exp and 93 is lnexp_1. The exp may stand on either side of the sum, so ln(1
  // + exp(x)) is caught as well, but the other side must already be a constant.
  if (row.id == 36 && argument->kind == Add) {
    // ln(exp(x) + c) is kept as lnexp_1(x, c), which stays accurate for large x.
    INPparseNode* l = argument->left;
    INPparseNode* r = argument->right;
    auto isExp = [](const INPparseNode* n) { return n->kind == Call1 && n->functionId == 35; };
    if (isExp(l) && r->isConstant())
      return state.makeBinaryCall(options.circuit, 93, l->left, r);
    if (isExp(r) && l->isConstant())
      return state.makeBinaryCall(options.circuit, 93, r->left, l);
  }
  INPparseNode* node = state.newNode();
  node->kind = Call1;
  node->functionId = static_cast<std::uint8_t>(row.id);
  node->left = argument;
  node->name = row.name;
  setImplementations(node, row.unary);
  return node;
}

INPparseNode* distributionCall(ParserState& state, const BuiltinFunctionDef& row, INPparseNode* arguments) {
  // One argument or two are accepted. A list that is not a two-item list is an error.
  if (!arguments || (isList(arguments) && !isTwoItemList(arguments))) {
    state.addError(WrongArgumentCount, row.name);
    return nullptr;
  }
  // A two-item list node becomes the call itself, as its left and right are already the operands.
  // A single argument gets a new node with 0 as its second operand, so f(a) is stored as f(a, 0).
  // Constant arguments are not folded, because the generator needs the scope of an evaluation.
  INPparseNode* node = arguments;
  if (!isList(arguments)) {
    node = state.newNode();
    node->left = arguments;
    node->right = state.makeConstant(0);
  }
  node->kind = Distribution;
  node->functionId = DistributionFunctionId;
  node->name = row.name;
  // Distributions run in double in every precision, so the wider entries stay null. A row without
  // a generator leaves all three null.
  node->implDouble = row.generator ? toAnyImpl(row.generator) : nullptr;
  node->implExtended = nullptr;
  node->implQuad = nullptr;
  return node;
}

INPparseNode* twoArgumentCall(ParserState& state, const BuiltinFunctionDef& row, INPparseNode* arguments) {
  if (!isTwoItemList(arguments)) {
    state.addError(WrongArgumentCount, row.name);
    return nullptr;
  }
  // The list node is turned into the call in place. For rows of this shape the id is also the node
  // kind, which picks the handler in the dispatch tables.
  arguments->kind = row.id;
  arguments->functionId = static_cast<std::uint8_t>(row.id);
  arguments->name = row.name;
  setImplementations(arguments, row.binary);
  return arguments;
}

INPparseNode* multiArgumentCall(ParserState& state, const BuiltinFunctionDef& row, INPparseNode* arguments,
                                std::string_view writtenName, const ParserOptions& options) {
  // Only the upper limit is checked; missing arguments are filled in below.
  const int count = countArguments(arguments);
  if (count > row.maxArgs) {
    state.addError("Too many arguments to function '%s'. Maximum is %d", writtenName, row.maxArgs);
    return nullptr;
  }
  if (!options.noArgumentPadding) {
    const int defaultCount = static_cast<int>(row.defaults.size());
    // With maxArgs 4, three defaults {1, 2, 3}, two hidden arguments and one argument written,
    // target is max(1, min(4, 3)) + 2 = 5. Positions 1 and 2 get the defaults 2 and 3, and
    // positions 3 and 4 get 0.
    const int target = std::max(count, std::min(row.maxArgs, defaultCount)) + row.hiddenArgs;
    for (int p = count; p < target; ++p) {
      const double value = p < row.maxArgs && p < defaultCount ? row.defaults[static_cast<std::size_t>(p)] : 0.0;
      INPparseNode* constant = state.makeConstant(value);
      // A call without arguments starts from the bare constant, since a single argument is not
      // wrapped in a list.
      if (!arguments) {
        arguments = constant;
        continue;
      }
      // The list so far becomes the left side, which keeps the left nesting that isTwoItemList
      // relies on.
      INPparseNode* link = state.newNode();
      link->kind = ArgumentList;
      link->name = ",";
      link->left = arguments;
      link->right = constant;
      arguments = link;
    }
  }
  INPparseNode* node = state.newNode();
  node->kind = CallN;
  node->functionId = static_cast<std::uint8_t>(row.id);
  node->left = arguments;
  // Index 0 asks for the value of the function; k would ask for its partial derivative by argument
  // k.
  node->derivIndex = 0;
  node->name = row.name;
  setImplementations(node, row.nary);
  return node;
}

// The inline table that a name "table<id>" refers to, among this state's tables.
LookupTableObject* inlineTable(const ParserState& state, std::string_view name) {
  // The length test rules out the bare word "table", which has no id.
  if (name.size() <= 5 || !sp_EqualNoCase(name.substr(0, 5), "table"))
    return nullptr;
  const std::string_view digits = name.substr(5);
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The whole rest must be a number: "table12" gives 12, while "table12x" or a number too large
  // for 32 bits is no inline table.
  if (error != std::errc() || end != digits.data() + digits.size())
    return nullptr;
  for (const auto& table : state.tables)
    if (table->id == id)
      return table.get();
  return nullptr;
}

constexpr const char* AmbiguousUserFunction =
    "User function '%s' uses ambiguous function call i.e. log() or pwr(). These functions have a different meaning "
    "depending on the language used (i.e. Hspice/PSpice/Quorvane). To resolve, use unambiguous functions (e.g. ln() "
    "or log10()) or declare language using *# syntax";

// A call of a user-defined function, expanded when the tree is built.
INPparseNode* userFunctionCall(ParserState& state, std::string_view name, INPparseNode* arguments,
                               const ParserOptions& options) {
  // Looks for the circuit's functions without creating them; with none, the call ends as an
  // unknown function.
  UserFunctionContext* functions = CKTexistingLocalData<UserFunctionContext>(options.circuit);
  const YString written(name);
  const int code = functions ? functions->check(options.circuit, written, options.dialect) : E_NOTFOUND;
  switch (code) {
  case 0:
    break;
  // E_EXISTS reports that the function is already being expanded. When recursion is allowed, the
  // call is built like any other.
  case E_EXISTS:
    if (options.allowRecursion)
      break;
    state.addError("User function '%s' is recursive", name);
    return nullptr;
  case E_WRONGLANG:
    state.addError(AmbiguousUserFunction, name);
    return nullptr;
  case E_NOTFOUND:
    state.addError("Unknown function '%s'", name);
    return nullptr;
  default:
    // quiet drops the message of this case alone; the call still fails.
    if (!state.quiet)
      state.addError("Problem with user defined function '%s'", name);
    return nullptr;
  }
  INPparseNode* node = state.newNode();
  node->kind = UserCall;
  // The arguments are attached as written, with no check of their number here.
  node->name = written;
  node->left = arguments;
  return node;
}

} // namespace

INPparseNode* ExpressionParser::makeCall(ParserState& state, std::string_view writtenName, INPparseNode* arguments,
                                         const ParserOptions& options, bool& usesAmbiguousFunction) {
  // Tested on the written name, before the dialect can turn "log" into "ln" below. The flag is set
  // but not cleared, so it can gather over all calls of an expression.
  if (sp_EqualNoCase(writtenName, "log") || sp_EqualNoCase(writtenName, "pwr"))
    usesAmbiguousFunction = true;
  std::string_view name = writtenName;
  // Dialects 1 to 3 read log as ln, and dialect 2 also reads pwr as pwrs. In other dialects the
  // name goes to the lookups unchanged.
  if (options.dialect >= 1 && options.dialect <= 3 && sp_EqualNoCase(name, "log"))
    name = "ln";
  else if (options.dialect == 2 && sp_EqualNoCase(name, "pwr"))
    name = "pwrs";

  // Probes come before the keepCallsByName test, so they become probe nodes even when other calls
  // are kept by name. Setting bit 0x20 puts the letter in lower case: 'V' (0x56) becomes 'v'
  // (0x76).
  if (sp_EqualNoCase(name, "v") || sp_EqualNoCase(name, "i"))
    return makeProbe(state, static_cast<char>(name[0] | 0x20), arguments, options.circuit);
  if (options.keepCallsByName)
    return genericCall(state, name, arguments);
  if (sp_EqualNoCase(name, "n")) {
    // n(node) is the name "n(node)", resolved later like any other name.
    if (!arguments || (!arguments->isConstant() && !probeName(arguments)))
      return nullptr;
    INPparseNode* node = state.newNode();
    node->kind = Name;
    std::string text = "n(";
    // A number in the brackets was parsed as a constant, so it is turned back into text: n(5)
    // gives the name "n(5)".
    text += arguments->isConstant() ? YString(arguments->value).str() : arguments->name.str();
    text += ')';
    node->name = YString(std::move(text));
    return node;
  }

  // Must come before the lookup by name; the tag found here goes onto the finished node below.
  const CallSiteName site = splitCallSiteSuffix(name);
  if (const int rowIndex = BuiltinFunctionTable::findByName(name); rowIndex >= 0) {
    const BuiltinFunctionDef& row = BuiltinFunctionTable::row(rowIndex);
    INPparseNode* node = nullptr;
    switch (row.shape) {
    case BuiltinShape::OneArgument:
      node = oneArgumentCall(state, row, arguments, options);
      break;
    case BuiltinShape::Distribution:
      node = distributionCall(state, row, arguments);
      break;
    case BuiltinShape::TwoArguments:
      node = twoArgumentCall(state, row, arguments);
      break;
    case BuiltinShape::MultiArgument:
      node = multiArgumentCall(state, row, arguments, name, options);
      break;
    }
    // A call folded to a constant has no intermediate value to tell apart, so it gets no tag. A
    // call f with tag 3 is named "f@3".
    if (node && site.tag > 0 && !node->isConstant()) {
      node->tag = site.tag;
      node->name += '@';
      node->name += std::to_string(site.tag);
    }
    // A built-in name ends the search even when its arguments were wrong, so a user function of
    // the same name is not tried.
    return node;
  }

  // When unmatched calls are to be kept, these names are not rewritten and end as generic calls
  // below.
  if (!options.keepUnmatchedCalls)
    for (const RewriteFunction& rewrite : rewriteFunctions)
      if (sp_EqualNoCase(name, rewrite.name))
        return rewrite.build(options.circuit, arguments, state, name);

  // Tables come before user functions, but a name such as "table3" matches only when this state
  // holds a table with id 3.
  if (LookupTableObject* table = inlineTable(state, name)) {
    if (!arguments || isList(arguments)) {
      state.addError(WrongArgumentCount, name);
      return nullptr;
    }
    INPparseNode* node = state.newNode();
    node->kind = TableCall;
    node->name = name;
    node->left = arguments;
    // The node points to the table held in the state's list; it does not copy it.
    node->object = table;
    return node;
  }

  if (options.keepUnmatchedCalls)
    return genericCall(state, name, arguments);
  // User functions are kept with the circuit, so without one the name can only be unknown.
  if (options.circuit)
    return userFunctionCall(state, name, arguments, options);
  state.addError("Unknown function '%s'", name);
  return nullptr;
}
