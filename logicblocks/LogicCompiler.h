// The compiler of the logic-block language: the rule actions that build a
// definition's ports, registers and statements while the grammar parses, the
// checks with their messages, and the collection of those messages under the
// text of the statement they belong to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "logicblocks/LogicProgram.h"
#include "logicblocks/LogicScanner.h"

enum QualifierId : std::int32_t {
  Q_UNKNOWN = 0,
  Q_CLOCK = 1,
  Q_BITWISE = 2,
  Q_WIDTH = 3,
  Q_DELAY = 4,
  Q_MINCLOCK = 5,
  Q_HOLD = 6,
  Q_SETUP = 7,
  Q_ASYNCDELAY = 8,
  Q_INIT = 9,
};

enum QualifierSource : std::int32_t { QS_IN = 0, QS_USER = 1, QS_DEVICE = 2, QS_CONSTANT = 3, QS_OTHER = 4 };

// One qualifier as written: name = value, or name = source[index].
struct QualifierSpec {
  std::int32_t id = Q_UNKNOWN;
  std::int32_t source = QS_CONSTANT;
  bool isInteger = false;
  std::int32_t integer = 0; // an index, or the value of an integer qualifier
  double time = 0.0;        // the value of a time qualifier
  std::string name;
};

using QualifierList = std::vector<QualifierSpec*>;

struct PinRange {
  std::uint32_t first;
  std::uint32_t last;
};

// The name of a register kind in messages.
const char* registerKindName(std::int32_t kind);

class LogicCompiler {
public:
  explicit LogicCompiler(LogicScanner& scanner);

  // Runs the grammar over the scanner's input; false when the parse failed.
  bool parse();
  // The definition, or null when a message was recorded; the messages.
  std::unique_ptr<LogicDefinition> takeDefinition();
  std::string errorText() const;

  // Glue for the grammar.
  int nextToken(std::string** text);
  void syntaxError();
  bool syntaxErrorSeen() const { return syntaxError_; }
  bool messageRecorded() const { return errorFlag_; }
  // An expression was nested deeper than the walks over it may go.
  bool nestedTooDeeply() const { return nestedTooDeeply_; }
  int lastStatementParenBalance() const { return scanner_.lastStatementParenBalance(); }

  // Messages.
  // Records a message for the current statement; "%s" in it takes the
  // arguments in order. A line already pending is not repeated.
  void report(const char* message, const std::string& argument = std::string(),
              const std::string& second = std::string());
  void flush(bool withStatementText);

  // Rule actions.
  void makeDefinition(LogicNode* statements);
  LogicNode* append(LogicNode* list, LogicNode* statement);
  void declarePort(const std::string& name, QualifierSpec* qualifier, LogicPort* port);
  LogicPort* pinPort(const std::string& name, PinRange range);
  LogicNode* kindSpec(const std::string& kindWord, QualifierList* qualifiers);
  LogicNode* registerHead(LogicNode* declaration, const std::string& name, const std::string* size);
  LogicNode* firstInitValue(const std::string& number);
  LogicNode* initValue(LogicNode* declaration, const std::string& number);
  LogicNode* initFromParameter(const std::string& source, const std::string& index);
  QualifierSpec* qualifier(const std::string& name, const std::string* source, const std::string& number);
  QualifierList* qualifierList(QualifierList* list, QualifierSpec* qualifier);
  LogicNode* assign(LogicNode* target, LogicNode* value);
  LogicNode* enableAssign(const std::string& name, LogicNode* value);
  LogicNode* asyncAssign(LogicNode* target, LogicNode* condition, LogicNode* value);
  LogicNode* conditional(LogicNode* condition, LogicNode* then, LogicNode* otherwise);
  LogicNode* binary(int token, LogicNode* left, LogicNode* right);
  LogicNode* unary(int token, LogicNode* operand);
  LogicNode* nameReference(const std::string& name);
  LogicNode* constant(const std::string& number);
  LogicNode* indexed(const std::string& name, LogicNode* index);
  LogicNode* pinRangeReference(const std::string& name, std::uint32_t first, std::uint32_t last);
  std::uint32_t integer(const std::string& number) const;

private:
  // The node with its depth set from its operands; null (reported) when
  // the expression is nested too deeply.
  LogicNode* nested(LogicNode* node, std::initializer_list<const LogicNode*> operands);
  LogicPort* findPort(const std::string& name) const;
  LogicRegister* findRegister(const std::string& name) const;
  LogicRegister* newRegister(std::int32_t kind, const std::string& name, std::uint32_t size);
  void applyPins(LogicPort* port, const std::string& name);
  void applyQualifier(LogicRegister* reg, const QualifierSpec& spec);
  void checkValue(LogicNode* value);
  bool readsOutput(const LogicNode* node) const;
  void checkLocals(const LogicNode* node);

  LogicScanner& scanner_;
  std::unique_ptr<LogicDefinition> definition_; // owns everything built
  bool made_ = false;
  bool syntaxError_ = false;
  bool errorFlag_ = false;
  bool nestedTooDeeply_ = false;
  // Named ports and registers by lower-cased name; a later register of a
  // name hides an earlier one.
  std::unordered_map<std::string, LogicPort*> portsByName_;
  std::unordered_map<std::string, LogicRegister*> registersByName_;
  // The last statement of the list that `append` extends.
  LogicNode* statementsHead_ = nullptr;
  LogicNode* statementsTail_ = nullptr;
  LogicNode* lastDeclared_ = nullptr;
  std::vector<std::string> pending_;
  std::string messages_;
  std::deque<std::string> texts_;
  std::deque<QualifierSpec> qualifiers_;
  std::deque<QualifierList> qualifierLists_;
};

// Compiles a definition from `text`, else from the open `file`. The
// definition is null when any message was recorded; the messages (each line
// beginning with three spaces, grouped under the quoted statement text) go to
// `errorText`, empty when there are none.
std::unique_ptr<LogicDefinition> albParseDefinition(const char* text, std::FILE* file, std::string* errorText);
