// Script commands: the handler signature and the static registration object
// that enrols a command with the process's command registry.
#pragma once

#include "platform/support/MessageHandler.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"

using COMERROR = int;

// Lexer state handed to handlers; no command of this program reads it.
struct LexArgs {};

// Where a command is defined, for listings of the registry.
struct CommandLocation {
  const char* file;
  int line;
};
#define SCP_HERE (CommandLocation{__FILE__, __LINE__})

// What the caller of the script processor says about a command text.
struct ScpParseContext {
  MessageHandler* messages = nullptr;
  YString sourceName;
  bool guiAction = false;       // the text came from a user action in the front end
  bool commandExecutor = false; // the text came through the program's command executor
  bool initScript = false;      // the text is part of the start-up script
};

// argv[0] is the command name as typed; the handler returns 0 on success.
using ScpCommandHandler = COMERROR (*)(int argc, char** argv, YRef<MessageHandler> messagesRef,
                                       MessageHandler& messages, const ScpParseContext& context,
                                       LexArgs* lexArgs);

// One per command, defined beside the handler as a static object: registers
// on construction and unregisters on destruction.
class ScpCommandDef {
public:
  ScpCommandDef(const char* name, ScpCommandHandler handler, int flags, CommandLocation where,
                const char* description = nullptr, int extra = 0);
  ~ScpCommandDef();
  ScpCommandDef(const ScpCommandDef&) = delete;
  ScpCommandDef& operator=(const ScpCommandDef&) = delete;

  const char* name() const { return name_; }
  ScpCommandHandler handler() const { return handler_; }
  int flags() const { return flags_; }
  CommandLocation location() const { return where_; }
  const char* description() const { return description_; }

private:
  const char* name_;
  ScpCommandHandler handler_;
  int flags_;
  CommandLocation where_;
  const char* description_;
};
