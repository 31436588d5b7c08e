// The program of a compiled logic-block definition: expression and statement
// nodes, ports (groups of the block's pins), registers with their qualifiers
// and run-time state, and the definition that owns all of them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct LogicPort;
struct LogicRegister;

enum LogicNodeKind : std::int32_t {
  NODE_CONST = 0,
  NODE_PORT = 1,
  NODE_BINARY = 2,
  NODE_UNARY = 3,
  NODE_PORT_ASSIGN = 4,
  NODE_PORT_ENABLE = 5,
  NODE_COND = 6,
  NODE_REGISTER = 7,
  NODE_REGISTER_ASYNC = 8,
  NODE_ASYNC = 9,
  NODE_DECL = 10,
};

// One operator; unary operators ignore the second operand.
using LogicOperator = std::uint32_t (*)(std::uint32_t, std::uint32_t);

// One record for expressions and statements; which fields mean what depends
// on the kind (see the kinds above).
struct LogicNode {
  LogicNode* left = nullptr;
  LogicNode* right = nullptr;
  LogicNode* next = nullptr;
  std::uint32_t constant = 0;
  LogicOperator op = nullptr;
  LogicPort* port = nullptr;
  LogicRegister* reg = nullptr;
  LogicNode* condition = nullptr;
  LogicNodeKind kind = NODE_CONST;
  std::uint32_t depth = 1; // of the expression below and including this node
};

enum QualifierSourceKind : std::int32_t { QV_CONSTANT = 0, QV_USER = 1, QV_DEVICE = 2, QV_UNSET = 3 };

// A qualifier slot of a register, or the delay of a port.
struct QualifierValue {
  std::int32_t source = QV_UNSET;
  std::int32_t index = 0;
  double value = 0.0;
};

enum PortType : std::int32_t { PORT_INPUT = 0, PORT_OUTPUT = 1, PORT_INVALID = 2, PORT_UNSET = 3 };

struct LogicPort {
  std::uint32_t firstPin = 0;
  std::uint32_t lastPin = 0;
  std::uint32_t value = 0;  // last value written by the definition
  std::uint32_t enable = 0; // last enable bits
  std::int32_t word = 0;    // input word of an input port
  std::int32_t type = PORT_UNSET;
  QualifierValue delay;
  double resolvedDelay = 0.0;
  bool resend = true;       // the next value is sent even when unchanged
  bool resendEnable = true; // likewise the next enable bits
  bool hasEnable = false;   // an enable statement exists
  std::string name;         // empty for a pin range written in place
};

enum RegisterKind : std::int32_t {
  REG_LOCAL = 0,
  REG_STATIC = 1,
  REG_EDGE = 2,
  REG_LEVEL = 3,
  REG_READONLY = 4,
  REG_COMB = 5,
  REG_NONE = 6,
};

// A change of one element, kept until the time point is accepted so that a
// roll-back can restore the element.
struct RegisterHistoryRecord {
  std::uint32_t index = 0;
  double time = 0.0;
  std::uint32_t value = 0;
  std::uint32_t nextValue = 0;
  std::vector<double> changeTimes;
  bool latched = false;
};

struct LogicRegister {
  // Compile time.
  std::int32_t kind = REG_LOCAL;
  LogicPort* clock = nullptr;
  std::vector<std::uint32_t> initValues; // one per element, zero-filled
  std::uint32_t initCount = 0;           // initial values supplied so far
  std::uint32_t size = 0;
  QualifierValue delay, minclock, width, bitwise, setup, hold, asyncdelay, init;
  std::string name;
  bool assigned = false;
  bool asyncAfterAssign = false;

  // Run time.
  bool allocated = false;
  std::vector<std::uint32_t> values;
  std::vector<std::uint32_t> nextValues; // unused (values stand in) without delay
  std::vector<double> changeTimes;       // per element, or per bit when bitwise
  std::vector<char> latched;
  std::vector<char> asserted;
  std::vector<std::uint32_t> assertedList;
  std::vector<char> saved;
  std::vector<std::uint32_t> savedList;
  std::vector<RegisterHistoryRecord> history; // oldest first
  std::vector<RegisterHistoryRecord> freeRecords;
  bool overrunReported = false;
  bool readonlyReported = false;
  double rDelay = 0.0, rMinclock = 0.0, rHold = 0.0, rSetup = 0.0, rAsyncdelay = 0.0;
  std::int32_t rWidth = 32;
  bool rBitwise = false;
  bool hasDelay() const { return rDelay != 0.0 || rAsyncdelay != 0.0; }
};

// A compiled definition, or an instance's copy of one; it owns every node,
// port and register its statements reach.
struct LogicDefinition {
  std::string name;
  std::FILE* traceFile = nullptr; // the instance's open trace file (not owned)
  LogicNode* statements = nullptr;
  std::vector<std::unique_ptr<LogicNode>> nodes;
  std::vector<std::unique_ptr<LogicPort>> ports;
  std::vector<std::unique_ptr<LogicRegister>> registers;

  LogicNode* newNode(LogicNodeKind kind) {
    nodes.push_back(std::make_unique<LogicNode>());
    nodes.back()->kind = kind;
    return nodes.back().get();
  }
  LogicPort* newPort(std::uint32_t first, std::uint32_t last) {
    ports.push_back(std::make_unique<LogicPort>());
    ports.back()->firstPin = first;
    ports.back()->lastPin = last;
    return ports.back().get();
  }
  LogicRegister* newRegister(std::int32_t kind) {
    registers.push_back(std::make_unique<LogicRegister>());
    registers.back()->kind = kind;
    return registers.back().get();
  }
};
