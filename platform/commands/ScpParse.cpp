// Command lines to handler calls.
#include "platform/commands/ScpParse.h"

#include "platform/commands/ScpRegistry.h"

namespace {
// Counting '\r' as blank keeps it off the last word of lines that end in CR LF; std::getline has
// already removed the '\n'.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The handler receives its own modifiable copy of the words, since switch
// readers blank the slots they read.
COMERROR runCommandLine(const std::vector<std::string>& words, MessageHandler& messages,
                        const ScpParseContext& context) {
  // words must not be empty; scp_Parse ensures this by skipping lines without words.
  const ScpCommandDef* command = scp_FindCommand(words.front().c_str());
  if (command == nullptr) {
    messages.error("Unknown command '%s'\n", words.front().c_str());
    return 1;
  }
  std::vector<std::string> storage = words;
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  // The pointers lead into storage, which must not grow or change its strings' sizes until the
  // handler returns. The closing null is not counted in argc.
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The copy makes context.messages agree with the messages argument, even when the caller left
  // the field null.
  ScpParseContext handlerContext = context;
  handlerContext.messages = &messages;
  LexArgs lexArgs;
  // The reference handle does not own the handler: the caller does.
  YRef<MessageHandler> messagesRef = YRef<MessageHandler>::unowned(&messages);
  return command->handler()(static_cast<int>(storage.size()), argv.data(), messagesRef, messages, handlerContext,
                            &lexArgs);
}
} // namespace

std::vector<std::string> scp_SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    // Without this check, trailing blanks would add an empty word.
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    // Quotes may open and close inside a word: a"b c"d becomes ab cd. A word is stored even when
    // empty, so "" is passed on as an empty argument.
    while (i < line.size() && (quoted || !isBlank(line[i]))) {
      char c = line[i++];
      if (c != '"') word += c;
      else if (quoted && i < line.size() && line[i] == '"') word += line[i++];
      else quoted = !quoted;
    }
    words.push_back(std::move(word));
  }
  return words;
}

int scp_Parse(std::istream& text, MessageHandler& messages, const ScpParseContext& context) {
  int result = 0;
  std::string line;
  while (std::getline(text, line)) {
    std::vector<std::string> words = scp_SplitWords(line);
    if (words.empty()) continue;
    // A failure is remembered but does not stop the text, and any nonzero handler result becomes
    // 1.
    if (runCommandLine(words, messages, context) != 0) result = 1;
  }
  return result;
}
