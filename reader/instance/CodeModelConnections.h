// The connections of a code-model line: each connection of the model's
// table as one port, an array of ports in brackets, or "null"; a port may
// carry a "%" type specifier, an event port a "~" for inversion.
#pragma once

#include <vector>

#include "platform/support/YString.h"

class CircuitDescription;
class NetlistLine;
class SubcktCallContext;
struct CML_SPICEdev;
struct MIFconnInfo;
struct MIFconnection;
struct MIFinstance;
struct DEVinstance;

class CodeModelConnections {
public:
  CodeModelConnections(CircuitDescription& circ, NetlistLine& line, SubcktCallContext& context,
                       const YString& fullName, bool isProtected);

  // Reads the connection text (which ends with the model name) into the
  // instance's connections; the first problem is reported on the line and
  // ends the reading.
  void readConnections(const char* text, DEVinstance* instance, int typeIndex);
  // The node and instance names as mapped, in order, for the expanded listing.
  const std::vector<YString>& expandedNames() const { return expanded_; }

private:
  enum TokenClass { kOpen = 0, kClose = 1, kPercent = 4, kTilde = 5, kName = 6, kNull = 7, kEnd = 8 };
  struct Token {
    YString text;
    TokenClass cls = kEnd;
    bool last = true; // nothing follows it: the model name, never a port
  };

  Token next();
  bool readConnection(const MIFconnInfo& row, int index, Token& token);
  bool readPort(Token& token, int type, const char* typeName, const MIFconnInfo& row, int connection, int index);
  bool readPortType(Token& token, const MIFconnInfo& row, int& type, const char*& typeName);
  bool fail(const char* message);
  bool connectNode(const YString& name, const YString& terminal, int& node);

  CircuitDescription& circ_;
  NetlistLine& line_;
  SubcktCallContext& context_;
  YString fullName_;
  bool isProtected_;
  MIFinstance* instance_ = nullptr;
  const char* cursor_ = nullptr;
  std::vector<YString> expanded_;
};
