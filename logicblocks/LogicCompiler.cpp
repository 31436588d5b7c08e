// The rule actions of the logic-block grammar, the checks and the messages.
#include "logicblocks/LogicCompiler.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <strings.h>

#include "logicblocks/LogicOperators.h"
#include "platform/support/EngNumber.h"

namespace {

// Registers larger than this many elements are refused as too big.
constexpr std::uint32_t kMaxRegisterSize = 1u << 24;

// Expressions nested deeper than this are refused: the walks over them
// (checks, the instance copy, evaluation) recurse once per level.
constexpr std::uint32_t kMaxExpressionDepth = 10000;

// The parser-side description of one register qualifier: which id a name maps to, whether its
// constant form is a whole number, and which registers accept it.
struct QualifierInfo {
  const char* name;
  std::int32_t id;
  bool isInteger;
  unsigned kinds; // bit per RegisterKind that may carry it
};

// Must stay the same shift that applyQualifier uses when it tests a register's kind against the
// mask.
constexpr unsigned bit(RegisterKind kind) { return 1u << kind; }

// No row admits REG_LOCAL, so every qualifier on a local register is refused. The isInteger column
// also picks the parser for constants in qualifier(): "width" goes through integer(), "delay"
// through sp_ConvertEngToReal.
const QualifierInfo kQualifiers[] = {
    {"clock", Q_CLOCK, true, bit(REG_EDGE) | bit(REG_LEVEL)},
    {"bitwise", Q_BITWISE, true, bit(REG_EDGE) | bit(REG_LEVEL) | bit(REG_COMB)},
    {"width", Q_WIDTH, true, bit(REG_STATIC) | bit(REG_EDGE) | bit(REG_LEVEL) | bit(REG_COMB) | bit(REG_READONLY)},
    {"delay", Q_DELAY, false, bit(REG_EDGE) | bit(REG_LEVEL) | bit(REG_COMB)},
    {"minclock", Q_MINCLOCK, false, bit(REG_EDGE)},
    {"hold", Q_HOLD, false, bit(REG_EDGE)},
    {"setup", Q_SETUP, false, bit(REG_LEVEL)},
    {"asyncdelay", Q_ASYNCDELAY, false, bit(REG_EDGE) | bit(REG_LEVEL)},
    {"init", Q_INIT, true, bit(REG_EDGE) | bit(REG_LEVEL) | bit(REG_COMB) | bit(REG_STATIC)},
};

// Null means the id has no row. applyQualifier then returns without a message, because qualifier()
// has already reported the unknown name.
const QualifierInfo* qualifierInfo(std::int32_t id) {
  for (const QualifierInfo& info : kQualifiers)
    if (info.id == id)
      return &info;
  return nullptr;
}

// Used for fixed words such as qualifier, source and kind names; the port and register maps get
// the same effect by using lowered() keys.
bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Names compare without regard to case.
std::string lowered(const std::string& name) {
  std::string s = name;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a signed char can hold.
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The index found is returned as the RegisterKind itself, so this list must keep the order of the
// enumeration and of the list in registerKindName. An unmatched word gives REG_NONE, for which
// applyQualifier refuses every known qualifier.
std::int32_t kindOf(const std::string& word) {
  static const char* const names[] = {"local", "static", "edge", "level", "readonly", "comb"};
  for (std::int32_t k = 0; k < 6; ++k)
    if (sameName(word, names[k]))
      return k;
  return REG_NONE;
}

} // namespace

const char* registerKindName(std::int32_t kind) {
  static const char* const names[] = {"local", "static", "edge", "level", "readonly", "comb", "unknown"};
  // REG_NONE is the last index allowed through, so a new kind needs its name inserted before
  // "unknown".
  return kind >= 0 && kind <= REG_NONE ? names[kind] : "unknown";
}

LogicCompiler::LogicCompiler(LogicScanner& scanner)
    : scanner_(scanner), definition_(std::make_unique<LogicDefinition>()) {
  // Registering these two up front makes nameReference and indexed find read-only registers
  // instead of creating a local or reporting an undeclared name. With size 0 they have no element
  // that initValue could fill.
  for (const char* name : {"USER", "DEVICE"})
    registersByName_[lowered(name)] = newRegister(REG_READONLY, name, 0);
}

// Any reported error, or a parse that never reached makeDefinition, yields null. Success hands
// ownership to the caller and leaves definition_ empty, so no rule action may run afterwards.
std::unique_ptr<LogicDefinition> LogicCompiler::takeDefinition() {
  if (errorFlag_ || !made_)
    return nullptr;
  return std::move(definition_);
}

std::string LogicCompiler::errorText() const { return messages_; }

// The token text is kept in texts_ and the parser gets a pointer to it, so the container must keep
// its elements in place as it grows while earlier tokens are still in use.
int LogicCompiler::nextToken(std::string** text) {
  texts_.emplace_back();
  *text = &texts_.back();
  return scanner_.next(*text);
}

// Only sets a flag. albParseDefinition turns it into a message, and so into a refusal, when no
// more specific message was recorded.
void LogicCompiler::syntaxError() { syntaxError_ = true; }

// Fills up to two "%s" places and queues the line until flush(). With "hold" and "comb", for
// example, the qualifier message names the qualifier first and the register kind second. The error
// flag is set even when the line turns out to be a repeat.
void LogicCompiler::report(const char* message, const std::string& argument, const std::string& second) {
  errorFlag_ = true;
  std::string line = message;
  std::size_t at = line.find("%s");
  if (at != std::string::npos) {
    line.replace(at, 2, argument);
    // The search resumes behind the inserted text, so a "%s" inside the argument itself is not
    // taken for the second place.
    at = line.find("%s", at + argument.size());
    if (at != std::string::npos)
      line.replace(at, 2, second);
  }
  line += '\n';
  // Repeats are dropped only among the lines still waiting; after a flush the same line can be
  // recorded again.
  if (std::find(pending_.begin(), pending_.end(), line) == pending_.end())
    pending_.push_back(line);
}

// Moves the waiting lines into messages_ as one group. Each line already ends in a newline, so the
// extra one added before a later group leaves a blank line between groups.
void LogicCompiler::flush(bool withStatementText) {
  if (pending_.empty())
    return;
  if (!messages_.empty())
    messages_ += '\n';
  if (withStatementText)
    messages_ += '"' + scanner_.lastStatementText() + "\"\n";
  // The lines come out newest first: reports A, then B, are written as B, then A.
  for (auto line = pending_.rbegin(); line != pending_.rend(); ++line)
    messages_ += *line;
  pending_.clear();
}

// made_ records that the grammar reached its top rule, and is set even when the statement list is
// null.
void LogicCompiler::makeDefinition(LogicNode* statements) {
  definition_->statements = statements;
  made_ = true;
}

// Returns the head of the list. A refused first statement leaves the list null, and the next
// statement then becomes the head. The tail cache holds for one list at a time; appending to a
// different head starts the walk from that head.
LogicNode* LogicCompiler::append(LogicNode* list, LogicNode* statement) {
  if (!list)
    return statement;
  // The walk to the end starts where the last append to this list ended.
  LogicNode* last = list == statementsHead_ && statementsTail_ ? statementsTail_ : list;
  // The cached node is the one before the last appended statement. After A, B, the cache holds A;
  // appending C steps once to B, links C and caches B. This keeps long lists from being walked
  // from the start each time.
  while (last->next)
    last = last->next;
  last->next = statement;
  statementsHead_ = list;
  // Caching last rather than statement keeps the pointer usable when the statement is null because
  // it was refused.
  statementsTail_ = last;
  return list;
}

// Ports and registers live in separate maps, so the order in which a caller asks them decides what
// a shared name means; nameReference asks for the port first.
LogicPort* LogicCompiler::findPort(const std::string& name) const {
  const auto at = portsByName_.find(lowered(name));
  return at == portsByName_.end() ? nullptr : at->second;
}

LogicRegister* LogicCompiler::findRegister(const std::string& name) const {
  const auto at = registersByName_.find(lowered(name));
  return at == registersByName_.end() ? nullptr : at->second;
}

// The register is created through the definition but not entered in registersByName_; callers do
// that themselves where the name should be found later. All elements start at zero.
LogicRegister* LogicCompiler::newRegister(std::int32_t kind, const std::string& name, std::uint32_t size) {
  LogicRegister* reg = definition_->newRegister(kind);
  reg->name = name;
  reg->size = size;
  reg->initValues.assign(size, 0);
  return reg;
}

// Reads up to the first character that is not a digit, so an empty string gives 0. In hex, "0x1f"
// becomes 1 * 16 + 15 = 31. The arithmetic is unsigned 32-bit and wraps on overflow.
std::uint32_t LogicCompiler::integer(const std::string& number) const {
  std::uint32_t value = 0;
  if (number.size() > 2 && number[0] == '0' && number[1] == 'x') {
    for (std::size_t i = 2; i < number.size() && std::isxdigit(static_cast<unsigned char>(number[i])); ++i) {
      const char d = number[i];
      value = value * 16 + static_cast<std::uint32_t>(d <= '9' ? d - '0' : d - 'a' + 10);
    }
    return value;
  }
  for (std::size_t i = 0; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
    value = value * 10 + static_cast<std::uint32_t>(number[i] - '0');
  return value;
}

// Gives a port its direction once; a port that already has a type is left alone. Errors are
// reported but a type is still set, so parsing can go on and collect further messages. The names
// are matched exactly, in lower case.
void LogicCompiler::applyPins(LogicPort* port, const std::string& name) {
  if (port->type != PORT_UNSET)
    return;
  if (port->lastPin < port->firstPin)
    report("   Invalid pin numbers: First must be less than or equal to last");
  // Pins must share one 32-bit word: 30 to 33 fails because 30 / 32 is 0 and 33 / 32 is 1. This
  // has to be computed before the input case reduces the pin numbers.
  const bool straddles = port->firstPin / 32 != port->lastPin / 32;
  if (name == "out") {
    port->type = PORT_OUTPUT;
    if (straddles)
      report("   Invalid pin numbers: Must not straddle 32 bit boundaries");
  } else if (name == "in") {
    port->type = PORT_INPUT;
    if (straddles)
      report("   Invalid pin numbers: Must not straddle 32 bit boundaries");
    // Inputs are split into a word and bit positions, so pins 35 to 37 become word 1, bits 3 to 5.
    // The word must be taken before firstPin is reduced. Outputs keep their full pin numbers.
    port->word = static_cast<std::int32_t>(port->firstPin / 32);
    port->firstPin %= 32;
    port->lastPin %= 32;
  } else {
    port->type = PORT_INVALID;
    report("   '%s' is not a valid port type. Must be 'in', or 'out'", name);
  }
}

LogicPort* LogicCompiler::pinPort(const std::string& name, PinRange range) {
  LogicPort* port = definition_->newPort(range.first, range.last);
  applyPins(port, name);
  return port;
}

// Attaches a name, and at most a delay, to a port. Without a pin specification a port for pin 0 is
// made and applyPins is not run on it here.
void LogicCompiler::declarePort(const std::string& name, QualifierSpec* qualifier, LogicPort* port) {
  if (!port)
    port = definition_->newPort(0, 0);
  port->name = name;
  // try_emplace keeps the first port under a repeated name, so later references still resolve to
  // that one.
  if (!name.empty() && !portsByName_.try_emplace(lowered(name), port).second)
    report("   Port '%s' already defined", name);
  if (!qualifier)
    return;
  if (qualifier->id != Q_DELAY) {
    report("   Invalid port qualifier");
    return;
  }
  switch (qualifier->source) {
  case QS_CONSTANT:
    port->delay = {QV_CONSTANT, 0, qualifier->time};
    break;
  case QS_USER:
    port->delay = {QV_USER, qualifier->integer, 0.0};
    break;
  case QS_IN:
  case QS_DEVICE:
    report("   Invalid parameter specification");
    break;
  // An unrecognised source lands here silently, since qualifier() has already reported it.
  default:
    break;
  }
}

// Builds the specification without touching a register. A null source means the number is the
// value itself; otherwise the number is an index into the named source. The result is non-null
// even after an error, so callers must look at id and source.
QualifierSpec* LogicCompiler::qualifier(const std::string& name, const std::string* source, const std::string& number) {
  QualifierSpec& spec = qualifiers_.emplace_back();
  spec.name = name;
  for (const QualifierInfo& info : kQualifiers)
    if (sameName(name, info.name)) {
      spec.id = info.id;
      spec.isInteger = info.isInteger;
    }
  if (!source)
    spec.source = QS_CONSTANT;
  else if (sameName(*source, "in"))
    spec.source = QS_IN;
  else if (sameName(*source, "user"))
    spec.source = QS_USER;
  else if (sameName(*source, "device"))
    spec.source = QS_DEVICE;
  else
    spec.source = QS_OTHER;
  // An index is a whole number whatever the qualifier, so only a constant for a non-integer
  // qualifier is read as a real value into time.
  if (source || spec.isInteger)
    spec.integer = static_cast<std::int32_t>(integer(number));
  else
    spec.time = sp_ConvertEngToReal(number.c_str());
  if (spec.id == Q_UNKNOWN || spec.source == QS_OTHER)
    report("   '%s' is not a valid register qualifier", source ? name + "[" + *source + "]" : name);
  return &spec;
}

// The first call passes null and gets a list held in qualifierLists_; later calls extend that same
// list. The compiler owns both lists and specifications, and the parser only passes pointers
// around.
QualifierList* LogicCompiler::qualifierList(QualifierList* list, QualifierSpec* qualifier) {
  if (!list)
    list = &qualifierLists_.emplace_back();
  list->push_back(qualifier);
  return list;
}

// Checks the qualifier against the register's kind, then stores it in the matching slot. Applying
// the same qualifier again overwrites the earlier value.
void LogicCompiler::applyQualifier(LogicRegister* reg, const QualifierSpec& spec) {
  const QualifierInfo* info = qualifierInfo(spec.id);
  if (!info)
    return;
  if (reg->kind == REG_NONE || !(info->kinds & (1u << reg->kind))) {
    report("   The qualifier '%s' cannot be used with '%s' registers", spec.name, registerKindName(reg->kind));
    return;
  }
  // A clock is an input pin, not a value, so it becomes a one-pin port. Pin 40, for example, is
  // split by applyPins into word 1, bit 8.
  if (spec.id == Q_CLOCK) {
    if (spec.source == QS_USER || spec.source == QS_DEVICE || spec.source == QS_CONSTANT) {
      report("   Invalid clock specification");
      return;
    }
    const std::uint32_t pin = static_cast<std::uint32_t>(spec.integer);
    LogicPort* clock = definition_->newPort(pin, pin);
    applyPins(clock, "in");
    reg->clock = clock;
    return;
  }
  QualifierValue* slot = nullptr;
  switch (spec.id) {
  case Q_BITWISE: slot = &reg->bitwise; break;
  case Q_WIDTH: slot = &reg->width; break;
  case Q_DELAY: slot = &reg->delay; break;
  case Q_MINCLOCK: slot = &reg->minclock; break;
  case Q_HOLD: slot = &reg->hold; break;
  case Q_SETUP: slot = &reg->setup; break;
  case Q_ASYNCDELAY: slot = &reg->asyncdelay; break;
  // Only Q_INIT is left here: unknown ids returned at the top and Q_CLOCK was handled above.
  default: slot = &reg->init; break;
  }
  // A parameter reference stores its index in the second field, while a constant goes into the
  // third as a double, so a width of 4 is held as 4.0.
  switch (spec.source) {
  case QS_USER:
  case QS_DEVICE:
    *slot = {spec.source == QS_USER ? QV_USER : QV_DEVICE, spec.integer, 0.0};
    break;
  case QS_CONSTANT:
    *slot = {QV_CONSTANT, 0, spec.isInteger ? static_cast<double>(spec.integer) : spec.time};
    break;
  // An input pin is a valid source for a clock only, and that case has already returned.
  case QS_IN:
    report("   Invalid parameter specification");
    break;
  default:
    break;
  }
}

// Creates the register and its declaration node before the name and size are known; registerHead
// fills those in. Qualifiers are applied from the back of the list, so when one is repeated the
// entry pushed first wins.
LogicNode* LogicCompiler::kindSpec(const std::string& kindWord, QualifierList* qualifiers) {
  LogicRegister* reg = newRegister(kindOf(kindWord), std::string(), 0);
  LogicNode* node = definition_->newNode(NODE_DECL);
  node->reg = reg;
  if (qualifiers)
    for (auto q = qualifiers->rbegin(); q != qualifiers->rend(); ++q)
      applyQualifier(reg, **q);
  // Tested after all qualifiers, since the clock may be anywhere in the list. A clock that was
  // refused leaves the pointer unset and leads here as well.
  if ((reg->kind == REG_EDGE || reg->kind == REG_LEVEL) && !reg->clock)
    report("   No clock specified for edge or level triggered register");
  return node;
}

// Completes the declaration from kindSpec. A missing size and a size of 0 both mean one element.
LogicNode* LogicCompiler::registerHead(LogicNode* declaration, const std::string& name, const std::string* size) {
  LogicRegister* reg = declaration->reg;
  std::uint32_t n = size ? integer(*size) : 1;
  if (n == 0)
    n = 1;
  if (reg->kind == REG_COMB && n != 1)
    report("   Combinational variables may not be arrays");
  reg->size = n;
  if (n > kMaxRegisterSize) {
    report("   Array register '%s' too big. Insufficient memory to allocate", name);
    // Size 0 keeps size in step with the empty initValues, so initValue cannot write past the end.
    // The register still gets its name below, which spares later references an undeclared message.
    reg->size = 0;
  } else {
    try {
      reg->initValues.assign(n, 0);
    } catch (const std::bad_alloc&) {
      report("   Array register '%s' too big. Insufficient memory to allocate", name);
      reg->size = 0;
    }
  }
  reg->name = name;
  // This replaces any entry of the same name. Later references see the new register, while nodes
  // already built keep the pointer they hold.
  if (!name.empty())
    registersByName_[lowered(name)] = reg;
  // Remembered so that an initialiser, whose rule does not receive the declaration, can find it.
  lastDeclared_ = declaration;
  return declaration;
}

// Takes the remembered declaration and clears it, so one declaration cannot be picked up by two
// initialisers. Further values go straight to initValue with the node returned here.
LogicNode* LogicCompiler::firstInitValue(const std::string& number) {
  LogicNode* declaration = lastDeclared_;
  lastDeclared_ = nullptr;
  return initValue(declaration, number);
}

// Values fill the elements in order, with initCount as the next free index. For size 2, a third
// value finds initCount at 2 and is reported; elements without a value stay zero.
LogicNode* LogicCompiler::initValue(LogicNode* declaration, const std::string& number) {
  if (!declaration || declaration->kind != NODE_DECL)
    return declaration;
  LogicRegister* reg = declaration->reg;
  if (reg->initCount >= reg->size)
    report("   Array register '%s' has too many initialisers", reg->name);
  else
    reg->initValues[reg->initCount++] = integer(number);
  return declaration;
}

// Reuses the qualifier path, so this initialiser obeys the same kind and source rules as an "init"
// qualifier. A bad source was already reported by qualifier() and is not applied.
LogicNode* LogicCompiler::initFromParameter(const std::string& source, const std::string& index) {
  LogicNode* declaration = lastDeclared_;
  lastDeclared_ = nullptr;
  QualifierSpec* spec = qualifier("init", &source, index);
  if (declaration && declaration->kind == NODE_DECL && spec->source != QS_OTHER)
    applyQualifier(declaration->reg, *spec);
  return declaration;
}

LogicNode* LogicCompiler::constant(const std::string& number) {
  LogicNode* node = definition_->newNode(NODE_CONST);
  node->constant = integer(number);
  return node;
}

// Null operands stand for refused expressions and pass upward. Two constants are folded into the
// left node: 2 and 3 under addition leave one constant 5 and add no depth. Otherwise the operator
// function is stored on the new node.
LogicNode* LogicCompiler::binary(int token, LogicNode* left, LogicNode* right) {
  if (!left || !right)
    return nullptr;
  const LogicOperator op = logicBinaryOperator(token);
  if (left->kind == NODE_CONST && right->kind == NODE_CONST) {
    left->constant = op(left->constant, right->constant);
    return left;
  }
  LogicNode* node = definition_->newNode(NODE_BINARY);
  node->op = op;
  node->left = left;
  node->right = right;
  return nested(node, {left, right});
}

// A node is one level deeper than its deepest operand: depths 3 and 5 give 6. Past the limit it
// returns null and queues no message; albParseDefinition adds the general one.
LogicNode* LogicCompiler::nested(LogicNode* node, std::initializer_list<const LogicNode*> operands) {
  for (const LogicNode* operand : operands)
    node->depth = std::max(node->depth, operand->depth + 1);
  if (node->depth <= kMaxExpressionDepth)
    return node;
  // Refused as a parse that runs out of nesting is: the definition as a whole.
  errorFlag_ = nestedTooDeeply_ = true;
  return nullptr;
}

LogicNode* LogicCompiler::unary(int token, LogicNode* operand) {
  if (!operand)
    return nullptr;
  const LogicOperator op = logicUnaryOperator(token);
  if (operand->kind == NODE_CONST) {
    // Unary operators share the two-argument function type, so a 0 fills the second place.
    operand->constant = op(operand->constant, 0);
    return operand;
  }
  LogicNode* node = definition_->newNode(NODE_UNARY);
  node->op = op;
  node->left = operand;
  return nested(node, {operand});
}

LogicNode* LogicCompiler::conditional(LogicNode* condition, LogicNode* then, LogicNode* otherwise) {
  if (!condition || !then || !otherwise)
    return nullptr;
  // Only the chosen branch survives a constant condition. The other never reaches checkValue, so
  // an unassigned local in it is not reported.
  if (condition->kind == NODE_CONST)
    return condition->constant ? then : otherwise;
  LogicNode* node = definition_->newNode(NODE_COND);
  node->condition = condition;
  node->left = then;
  node->right = otherwise;
  return nested(node, {condition, then, otherwise});
}

// Resolves a bare name as a port, then as a register. An unknown name quietly becomes a
// one-element local, and checkLocals later reports it if it is read before being assigned.
LogicNode* LogicCompiler::nameReference(const std::string& name) {
  if (LogicPort* port = findPort(name)) {
    LogicNode* node = definition_->newNode(NODE_PORT);
    node->port = port;
    return node;
  }
  LogicRegister* reg = findRegister(name);
  if (!reg) {
    reg = newRegister(REG_LOCAL, name, 1);
    registersByName_[lowered(name)] = reg;
  }
  LogicNode* node = definition_->newNode(NODE_REGISTER);
  node->reg = reg;
  // A bare register name gets a constant index node of its own, so register references have the
  // same shape with or without brackets. The depth of 2 counts the register and that index.
  node->left = definition_->newNode(NODE_CONST);
  node->depth = 2;
  return node;
}

LogicNode* LogicCompiler::indexed(const std::string& name, LogicNode* index) {
  if (name == "in" || name == "out") {
    // The index need not be a literal, only folded to a constant by now: a pin written as 2 + 3 is
    // accepted as pin 5.
    if (!index || index->kind != NODE_CONST) {
      report("   Incorrect syntax for pin numbers");
      return nullptr;
    }
    return pinRangeReference(name, index->constant, index->constant);
  }
  LogicRegister* reg = findRegister(name);
  if (!reg) {
    report("   Register '%s' has not been declared", name);
    // The placeholder lets parsing continue. Its kind is REG_NONE, so checkLocals does not add a
    // second complaint, and it is not entered in the name map.
    reg = newRegister(REG_NONE, name, 1);
  }
  LogicNode* node = definition_->newNode(NODE_REGISTER);
  node->reg = reg;
  node->left = index;
  return index ? nested(node, {index}) : node;
}

LogicNode* LogicCompiler::pinRangeReference(const std::string& name, std::uint32_t first, std::uint32_t last) {
  LogicNode* node = definition_->newNode(NODE_PORT);
  node->port = pinPort(name, PinRange{first, last});
  return node;
}

// Searches the whole expression, including the index of a register reference, for a port typed as
// output.
bool LogicCompiler::readsOutput(const LogicNode* node) const {
  if (!node)
    return false;
  switch (node->kind) {
  case NODE_PORT:
    return node->port->type == PORT_OUTPUT;
  case NODE_BINARY:
    return readsOutput(node->left) || readsOutput(node->right);
  case NODE_UNARY:
    return readsOutput(node->left);
  case NODE_COND:
    return readsOutput(node->condition) || readsOutput(node->left) || readsOutput(node->right);
  case NODE_REGISTER:
    return readsOutput(node->left);
  default:
    return false;
  }
}

// Relies on statements being checked in the order they are parsed: a local counts as assigned once
// an earlier assign() has marked it. Other register kinds may be read at any point.
void LogicCompiler::checkLocals(const LogicNode* node) {
  if (!node)
    return;
  switch (node->kind) {
  case NODE_BINARY:
    checkLocals(node->left);
    checkLocals(node->right);
    break;
  case NODE_UNARY:
    checkLocals(node->left);
    break;
  case NODE_COND:
    checkLocals(node->condition);
    checkLocals(node->left);
    checkLocals(node->right);
    break;
  case NODE_REGISTER:
    if (node->reg->kind == REG_LOCAL && !node->reg->assigned)
      report("   Local variable '%s' has not been assigned", node->reg->name);
    checkLocals(node->left);
    break;
  default:
    break;
  }
}

// A null value is an expression that was refused earlier, so only the error flag is set here.
// Every assignment form sends its expressions through this check.
void LogicCompiler::checkValue(LogicNode* value) {
  if (!value) {
    errorFlag_ = true;
    return;
  }
  if (readsOutput(value))
    report("   Attempt to read output pin");
  checkLocals(value);
}

// A register reference is turned into the statement itself, with its index in left and the value
// in right. A port needs a new node that shares the target's port. The value is checked even when
// the target is invalid, so both errors can be reported.
LogicNode* LogicCompiler::assign(LogicNode* target, LogicNode* value) {
  LogicNode* statement = nullptr;
  if (target && target->kind == NODE_REGISTER) {
    statement = target;
    statement->right = value;
  } else if (target && target->kind == NODE_PORT) {
    statement = definition_->newNode(NODE_PORT_ASSIGN);
    statement->port = target->port;
    statement->left = value;
    if (target->port->type == PORT_INPUT)
      report("   Attempt to assign input");
  } else {
    report("   Invalid left hand side of assignment");
  }
  checkValue(value);
  // Marked only after checkValue, so "x = x + 1" as the first use of a local x reports x as
  // unassigned.
  if (statement && statement->kind == NODE_REGISTER)
    statement->reg->assigned = true;
  return statement;
}

LogicNode* LogicCompiler::enableAssign(const std::string& name, LogicNode* value) {
  LogicNode* target = nameReference(name);
  // A name that is not a port has no enable, so the statement becomes an ordinary register
  // assignment.
  if (target->kind != NODE_PORT)
    return assign(target, value);
  LogicNode* statement = definition_->newNode(NODE_PORT_ENABLE);
  statement->port = target->port;
  statement->left = value;
  // Records on the shared port that some statement drives its enable, so the fact is available
  // without searching the statements.
  target->port->hasEnable = true;
  if (target->port->type == PORT_INPUT)
    report("   Attempt to assign input");
  checkValue(value);
  return statement;
}

// The target node becomes the statement, and its right side points to a NODE_ASYNC holding the
// condition and the value. Only edge and level registers qualify.
LogicNode* LogicCompiler::asyncAssign(LogicNode* target, LogicNode* condition, LogicNode* value) {
  LogicNode* statement = nullptr;
  if (!target || target->kind != NODE_REGISTER ||
      (target->reg->kind != REG_EDGE && target->reg->kind != REG_LEVEL)) {
    report("   Left hand side of async assign must be edge or level triggered");
  } else {
    LogicNode* async = definition_->newNode(NODE_ASYNC);
    async->condition = condition;
    async->left = value;
    target->right = async;
    LogicRegister* reg = target->reg;
    // The two flags tell the errors apart: assigned alone means an ordinary assignment came first,
    // while asyncAfterAssign as well means an earlier asynchronous one. Setting both below
    // prepares the test for the next statement.
    if (reg->assigned)
      report(reg->asyncAfterAssign ? "   There is more than one asynchronous assignment to register '%s'"
                                   : "   Asynchronous assignments must always precede other assignments to the same "
                                     "register",
             reg->name);
    reg->assigned = reg->asyncAfterAssign = true;
    target->kind = NODE_REGISTER_ASYNC;
    statement = target;
  }
  checkValue(value);
  checkValue(condition);
  return statement;
}

// Runs a whole parse and returns null on any error, with the reasons in errorText, which must not
// be null. A syntax error alone does not set the error flag; the general message reported here
// does, and so makes takeDefinition refuse.
std::unique_ptr<LogicDefinition> albParseDefinition(const char* text, std::FILE* file, std::string* errorText) {
  LogicScanner scanner(text, file);
  LogicCompiler compiler(scanner);
  compiler.parse();
  // A token overflow ends the input early: what was read is not the definition.
  if (((compiler.syntaxErrorSeen() || scanner.overflowed()) && !compiler.messageRecorded()) ||
      compiler.nestedTooDeeply())
    compiler.report("   Bad logic definition");
  // Must come before errorText(), which returns only flushed lines. No statement is quoted, as
  // what remains concerns the definition as a whole.
  compiler.flush(false);
  *errorText = compiler.errorText();
  return compiler.takeDefinition();
}
