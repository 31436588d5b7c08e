// Reading the connections of a code-model line into the instance's
// connection and port records, with the checks against the model's
// connection table.
#include "reader/instance/CodeModelConnections.h"

#include <memory>

#include "codemodels/CodeModelDescriptor.h"
#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/line/NetlistLine.h"
#include "reader/subckt/SubcktCallContext.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

CodeModelConnections::CodeModelConnections(CircuitDescription& circ, NetlistLine& line, SubcktCallContext& context,
                                           const YString& fullName, bool isProtected)
    : circ_(circ), line_(line), context_(context), fullName_(fullName), isProtected_(isProtected) {}

// A bracket, "%" or "~" is a token of its own; a double quote runs to the
// next one; otherwise the token runs to a blank, and a "]" followed by a
// blank or the end closes an array unless the token opened a "[" itself.
CodeModelConnections::Token CodeModelConnections::next() {
  // Works as a one-token lookahead: "[a b] m" gives "[", "a", "b", "]" and then "m" with last set,
  // since nothing follows it.
  Token token;
  while (isBlank(*cursor_))
    ++cursor_;
  // Remembers where the token began, so that the classing below can tell a bare "[" from a quoted
  // one, whose first character is the quote.
  const char* start = cursor_;
  std::string text;
  if (*cursor_ == 0) {
    token.cls = kEnd;
    return token;
  }
  if (*cursor_ == '[' || *cursor_ == ']' || *cursor_ == '%' || *cursor_ == '~') {
    text.assign(1, *cursor_++);
  } else if (*cursor_ == '"') {
    const char* end = ++cursor_;
    while (*end && *end != '"')
      ++end;
    text.assign(cursor_, end);
    // An unclosed quote runs to the end of the text, and the cursor then stays on the terminator
    // instead of stepping past it.
    cursor_ = *end ? end + 1 : end;
  } else {
    // Counts brackets opened inside the name. In "[a[1]] m" the first "]" matches the one after
    // "a" and stays in the name "a[1]"; the second finds the count at 0 with a blank after it, so
    // it is left to become the closing token.
    int open = 0;
    while (*cursor_ && !isBlank(*cursor_)) {
      if (*cursor_ == '[')
        ++open;
      else if (*cursor_ == ']') {
        if (open == 0 && (isBlank(cursor_[1]) || cursor_[1] == 0) && cursor_ != start)
          break;
        if (open > 0)
          --open;
      }
      ++cursor_;
    }
    text.assign(start, cursor_);
  }
  // Trailing blanks must go before last is set, otherwise a blank after the model name would make
  // it look as if more text followed.
  while (isBlank(*cursor_))
    ++cursor_;
  token.text = YString(circ_.internString(YString(text)));
  token.last = *cursor_ == 0;
  if (text == "[" && start[0] == '[')
    token.cls = kOpen;
  else if (text == "]" && start[0] == ']')
    token.cls = kClose;
  else if (text == "%" && start[0] == '%')
    token.cls = kPercent;
  else if (text == "~" && start[0] == '~')
    token.cls = kTilde;
  else if (token.text.equalsNoCase("null") || token.text.equalsNoCase("#null"))
    token.cls = kNull;
  else
    token.cls = kName;
  return token;
}

// Returns false so that a reader can report and give up in one statement; the callers pass that
// false upward without adding another message.
bool CodeModelConnections::fail(const char* message) {
  line_.addError("%s", message);
  return false;
}

void CodeModelConnections::readConnections(const char* text, DEVinstance* devInstance, int typeIndex) {
  const CML_SPICEdev* device = codeModelOf(circ_.deviceDatabase()->deviceOrNull(typeIndex));
  if (!device) {
    fail("Invalid model type");
    return;
  }
  MIFinstance* instance = mifInstance(devInstance);
  // Must be set before any connection is read, because the helpers reach the connection records
  // through it. The instance needs at least numConn records in conn.
  instance_ = instance;
  cursor_ = text;
  // One token is always held in hand: each helper gets the current token and, on success, leaves
  // the first one it did not use.
  Token token = next();
  for (int i = 0; i < device->numConn; ++i)
    if (!readConnection(device->conn[i], i, token))
      return;
  // Only the model name may follow the last connection.
  if (!token.last) {
    fail("Too many connections on XSPICE device");
    return;
  }
  // Port counts are checked only after the whole line has been read, so a syntax error is reported
  // ahead of a count out of bounds. Each bound applies only when the table row says it has one.
  for (int i = 0; i < device->numConn; ++i) {
    const MIFconnInfo& row = device->conn[i];
    const MIFconnection& connection = *instance->conn[static_cast<std::size_t>(i)];
    if (connection.isNull && !row.nullAllowed) {
      fail("NULL connection found where not allowed");
      return;
    }
    if (row.hasLowerBound && connection.size < row.lowerBound) {
      fail("Too few ports in connection");
      return;
    }
    if (row.hasUpperBound && connection.size > row.upperBound) {
      fail("Too many ports in connection");
      return;
    }
  }
}

bool CodeModelConnections::readConnection(const MIFconnInfo& row, int index, Token& token) {
  MIFconnection& connection = *instance_->conn[static_cast<std::size_t>(index)];
  // A token with nothing after it is the model name, so reaching it here means that the line ran
  // out of connections.
  if (token.cls == kEnd || token.last)
    return fail("Missing connections on XSPICE device");
  if (token.cls == kNull) {
    if (!row.nullAllowed)
      return fail("NULL connection found where not allowed");
    connection.isNull = true;
    connection.size = 0;
    // The token is listed as written, since a null connection has no node to map.
    expanded_.push_back(token.text);
    token = next();
    return true;
  }
  // The row's default type holds unless a "%" specifier replaces it, before the bracket for the
  // whole array or before a single port.
  int type = row.defaultPortType;
  const char* typeName = row.defaultPortTypeName;
  // A scalar row takes exactly one port, and its "%" is left for readPort to handle.
  if (!row.isArray) {
    if (token.cls == kOpen)
      return fail("Scalar connection expected, '[' found");
    if (token.cls == kClose)
      return fail("Unexpected ']'");
    if (!readPort(token, type, typeName, row, index, 0))
      return false;
    connection.size = 1;
    connection.isNull = false;
    return true;
  }
  // A type read here goes to every port of the array as its starting type.
  if (token.cls == kPercent && !readPortType(token, row, type, typeName))
    return false;
  if (token.cls != kOpen)
    return fail("Missing '['. An array connection was expected");
  expanded_.push_back(YString("["));
  token = next();
  int ports = 0;
  while (token.cls != kClose) {
    if (token.cls == kOpen)
      return fail("Unexpected '['. Arrays of arrays not allowed");
    // The model name has been reached while the array is still open, so it must not be taken as a
    // port.
    if (token.cls == kEnd || token.last)
      return fail("Missing ']' in array connection");
    if (!readPort(token, type, typeName, row, index, ports))
      return false;
    ++ports;
  }
  // "[ ]" is refused; a connection left open on purpose is written as "null" instead.
  if (ports == 0)
    return fail("Array connection must have at least one port");
  connection.size = ports;
  connection.isNull = false;
  expanded_.push_back(YString("]"));
  token = next();
  return true;
}

// "%" and an allowed type name of the row; leaves the token after the name.
bool CodeModelConnections::readPortType(Token& token, const MIFconnInfo& row, int& type, const char*& typeName) {
  // Steps over the "%" to the type name. The type and its name change only when the row allows
  // that type, and the match ignores case.
  token = next();
  if (token.cls == kEnd)
    return fail("Missing connections on A device");
  if (token.cls != kName)
    return fail("Invalid port type specifier");
  for (int t = 0; t < row.numAllowedTypes; ++t)
    if (token.text.equalsNoCase(row.allowedTypeNames[t])) {
      type = row.allowedTypes[t];
      typeName = row.allowedTypeNames[t];
      expanded_.push_back(YString(std::string("%") + typeName));
      token = next();
      return true;
    }
  return fail("Port type is invalid");
}

bool CodeModelConnections::readPort(Token& token, int type, const char* typeName, const MIFconnInfo& row,
                                    int connectionIndex, int index) {
  // type and typeName are copies here, so a specifier inside an array changes this port alone and
  // the next one starts again from the array's type.
  if (token.cls == kPercent && !readPortType(token, row, type, typeName))
    return false;
  MIFconnection& connection = *instance_->conn[static_cast<std::size_t>(connectionIndex)];
  // Ports arrive in index order, so the list grows by one each time and the ports already read are
  // kept.
  connection.port.resize(static_cast<std::size_t>(index) + 1);
  connection.port[static_cast<std::size_t>(index)] = std::make_unique<MIFport>();
  MIFport& port = *connection.port[static_cast<std::size_t>(index)];
  port.type = type;
  port.typeName = typeName;
  if (token.cls == kTilde) {
    // This test needs the final type, which is why "%" has to come before "~".
    if (!mifIsEventType(type))
      return fail("Tilde not allowed on analog nodes");
    port.invert = true;
    expanded_.push_back(YString("~"));
    token = next();
    if (token.cls == kEnd || token.last)
      return fail("Too few ports in connection");
  }
  if (token.cls == kNull) {
    if (!row.nullAllowed)
      return fail("NULL connection found where not allowed");
    // Only this port is null; the connection is not. "[a null b]" still has size 3, with the
    // middle port marked.
    port.isNull = true;
    expanded_.push_back(token.text);
    token = next();
    return true;
  }
  if (token.cls != kName)
    return fail("Expected node/instance identifier");
  const YString base(connection.name ? connection.name : "");
  // The token names an instance here, not a node, so it is qualified like an instance name and no
  // node is created for it.
  if (type == MIF_VSOURCE_CURRENT) {
    const YString source = context_.qualifyName(token.text);
    expanded_.push_back(source);
    // The port keeps a bare pointer, so it takes the interned string and not the local one.
    port.sourceName = circ_.internString(source);
  } else if (mifIsEventType(type)) {
    const YString mapped = context_.mapNodeName(token.text, YString(), YString(), &circ_, false);
    expanded_.push_back(mapped);
    if (!CKTextSimConnectPorts(circ_.circuit(), instance_, circ_.internString(mapped), connectionIndex, index, typeName,
                               isProtected_))
      return false;
  } else if (mifIsDifferential(type)) {
    if (!connectNode(token.text, YString(base.str() + "p"), port.posNode))
      return false;
    token = next();
    // The second node may not be the last token, as that would be the model name.
    if (token.cls != kName || token.last)
      return fail("Expected node identifier");
    if (!connectNode(token.text, YString(base.str() + "n"), port.negNode))
      return false;
  } else {
    // A single-ended port is measured against node "0", which is connected with an empty terminal
    // name because the line does not mention it.
    if (!connectNode(token.text, base, port.posNode) || !connectNode(YString("0"), YString(), port.negNode))
      return false;
  }
  token = next();
  return true;
}

bool CodeModelConnections::connectNode(const YString& name, const YString& terminal, int& number) {
  const YString mapped = context_.mapNodeName(name, fullName_, terminal, &circ_, false);
  // An empty terminal keeps the implied reference node out of the expanded listing.
  if (!terminal.isEmpty())
    expanded_.push_back(mapped);
  if (mapped == "0")
    circ_.countGroundConnection();
  const char* interned = circ_.internString(mapped);
  CKTextSimNoteNode(circ_.circuit(), interned);
  CKTnode* node = nullptr;
  const int code = CKTfindOrCreateNode(circ_.circuit(), interned, nullptr, &node, isProtected_ ? NodeHidden : NodeVisible);
  // A call that reports OK but hands back no node is treated as out of memory. The number is
  // written only on success.
  if (code != OK || !node) {
    circ_.addError("%s", errorCodeMessage(code != OK ? code : E_NOMEM));
    return false;
  }
  number = node->number;
  return true;
}
