// Loading script plug-ins and running their scripts as commands.
#include "platform/commands/ScpScriptPlugins.h"

#include <strings.h>

#include <list>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/commands/ScpCommand.h"
#include "platform/commands/ScpParse.h"
#include "platform/commands/ScpRegistry.h"
#include "platform/support/LibraryLoading.h"
#include "platform/support/LibrarySearch.h"
#include "platform/support/MessageHandler.h"

namespace {

// Scripts that run scripts stop at this depth instead of exhausting the stack.
constexpr int kMostNestedScripts = 64;
thread_local int nestedScripts = 0;

struct LoadedScript {
  std::string name;
  const char* text;
};

// The scripts made commands, for the life of the process.
struct LoadedScripts {
  std::mutex mutex;
  std::list<LoadedScript> scripts; // the commands hold pointers to the names
  std::list<ScpCommandDef> commands;
};

LoadedScripts& loadedScripts() {
  static LoadedScripts scripts;
  return scripts;
}

const char* scriptText(const char* name) {
  LoadedScripts& loaded = loadedScripts();
  std::lock_guard lock(loaded.mutex);
  for (const LoadedScript& script : loaded.scripts)
    if (strcasecmp(script.name.c_str(), name) == 0)
      return script.text;
  return nullptr;
}

// Runs the lines of the script of the command's name; the words after the
// name are not used. Fails when a line of the script fails.
COMERROR runScript(int, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                   const ScpParseContext& context, LexArgs*) {
  messagesRef.release();
  const char* text = scriptText(argv[0]);
  if (!text)
    return 1;
  if (nestedScripts >= kMostNestedScripts) {
    messages.error("Script '%s' not run: scripts nested more than %d deep", argv[0], kMostNestedScripts);
    return 1;
  }
  ++nestedScripts;
  std::istringstream lines{std::string(text)};
  const int result = scp_Parse(lines, messages, context);
  --nestedScripts;
  return result;
}

void addScripts(const std::string& library, const ScpScriptEntry* table, int count, MessageHandler& messages,
                int& added) {
  LoadedScripts& loaded = loadedScripts();
  for (int i = 0; i < count; ++i) {
    const ScpScriptEntry& entry = table[i];
    if (!entry.name || !*entry.name || !entry.text)
      continue;
    if (scp_FindCommand(entry.name)) {
      messages.warning("Script '%s' of '%s' has the name of a command and is not loaded", entry.name, library);
      continue;
    }
    std::lock_guard lock(loaded.mutex);
    LoadedScript& script = loaded.scripts.emplace_back(LoadedScript{entry.name, entry.text});
    loaded.commands.emplace_back(script.name.c_str(), runScript, 0, SCP_HERE);
    ++added;
  }
}

} // namespace

int scp_LoadScriptPlugins(const char* folder, MessageHandler& messages) {
  YVector<YString> libraries;
  sp_SearchDLLs(libraries, folder);
  int added = 0;
  for (const YString& path : libraries) {
    const std::string file = path.str();
    const auto entry =
        reinterpret_cast<ScpScriptGetFunction>(sp_GetLibraryFunction(file.c_str(), "script_Get", false, nullptr));
    if (!entry) {
      const std::string reason = sp_LibraryOpenError();
      // A library that opened but is no plug-in is let go again.
      sp_GetLibraryFunction(file.c_str(), nullptr, false, nullptr);
      messages.warning("Script plug-in '%s' not loaded: %s", file,
                       reason.empty() ? std::string("it has no entry script_Get") : reason);
      continue;
    }
    const ScpScriptEntry* table = nullptr;
    int count = 0;
    entry(&table, &count);
    if (table && count > 0)
      addScripts(file, table, count, messages, added);
  }
  return added;
}
