// Controls that act while the netlist is read: library files, embedded files,
// temperature, simulator sections, model maps, preprocessed lines and
// post-processing commands, and the optimiser's parameters and goals.
#include <string>

#include "reader/deck/Deck.h"
#include "reader/deck/ReadHandlers.h"
#include "reader/line/NetlistTokens.h"
#include "reader/source/Source.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/SimulatorType.h"
#include "platform/support/Tokenizer.h"

namespace {

// Carries out control lines as soon as they are read and leaves the results on the deck: library
// names, embedded files, the simulator section, model maps, post-processing commands and the
// optimiser's specification. Handlers that need the line's text cut off the keyword with
// restAfterFirstWord and parse the remainder. The order of lines matters, since a post-processing
// line looks for its script among the embedded files created so far. The .FILE handler is the one
// that also pulls further lines from the source.
constexpr const char* kBlanks = " \t";

// The text after the first word and the blanks and tabs after it.
std::string restAfterFirstWord(const std::string& text, const char* wordEnd) {
  // Each step passes npos on, so a line that ends early gives an empty string. Only blanks and
  // tabs are skipped after the word: with '=' in wordEnd, "KEY = x" gives "= x".
  std::size_t i = text.find_first_not_of(wordEnd);
  i = i == std::string::npos ? i : text.find_first_of(wordEnd, i);
  i = i == std::string::npos ? i : text.find_first_not_of(kBlanks, i);
  return i == std::string::npos ? std::string() : text.substr(i);
}

// Doubles both kinds of quote so that the text can stand inside a quoted argument: a"b becomes
// a""b.
std::string doubledQuotes(const std::string& text) {
  std::string doubled;
  for (char c : text) {
    doubled += c;
    if (c == '"' || c == '\'')
      doubled += c;
  }
  return doubled;
}

} // namespace

void readLibControl(Deck& deck, NetlistLine& line, Source*, bool&) {
  const std::string rest = restAfterFirstWord(line.text.str(), kBlanks);
  if (rest.empty()) {
    line.addError("No library specified for .LIB control");
    return;
  }
  const char* cursor = rest.c_str();
  deck.libraryFiles.push_back(sp_StrTok(cursor, kBlanks));
}

void readFileControl(Deck& deck, NetlistLine& line, Source* source, bool&) {
  const std::string rest = restAfterFirstWord(line.text.str(), kBlanks);
  const char* cursor = rest.c_str();
  const YString quoted = sp_GetQuotedToken(cursor, kBlanks, "\"\"''");
  const YString name = quoted.length() >= 2 && (quoted[0] == '"' || quoted[0] == '\'')
                           ? YString(quoted.str().substr(1, quoted.length() - 2))
                           : quoted;
  // A failed open is reported but does not stop the handler: the block's lines must still be
  // consumed, or they would be read as netlist lines.
  FILE* file = deck.embeddedFiles->createEmbeddedFile(name, "w");
  if (!file)
    line.addError("Cannot open file '%s'\nPossibly duplicate .FILE control", name);
  auto keep = [&deck](const NetlistLine& copied) {
    // The listing points into allLines, so that container has to keep its elements in place while
    // it grows.
    deck.listedLines.push_back(&deck.allLines.emplace_back(copied));
  };
  // Kept before the text is changed below, so the listing shows the line as it was written.
  keep(line);
  NetlistLine next;
  while (source && source->nextLine(next)) {
    keep(next);
    // The closing line is tested after it is kept and before it is written, so it is listed but
    // does not end up in the file.
    if (next.kind == lkEndf)
      break;
    if (file)
      std::fprintf(file, "%s\n", next.text.c_str());
  }
  if (file)
    std::fclose(file);
  // The leading asterisks turn the control into a comment line for whatever handles it later.
  line.text = YString("** " + line.text.str());
}

void readTempControl(Deck&, NetlistLine& line, Source*, bool&) { line.convertTemp(); }

void readSimulatorControl(Deck& deck, NetlistLine& line, Source*, bool&) {
  const std::vector<YString> words = sp_SplitTokens(line.text.c_str(), kNetlistDelimiters);
  const int type = support_CrackSimulatorType(tokenAt(words, 1).c_str());
  // Type 0 is stored as 1, so this handler never leaves the section at 0.
  deck.simulatorSection = type == 0 ? 1 : type;
}

void readMapControl(Deck& deck, NetlistLine& line, Source*, bool&) {
  std::string rest = restAfterFirstWord(line.text.str(), kNetlistDelimiters);
  // restAfterFirstWord skips only blanks after the keyword, so other delimiters in front of the
  // map are removed here, before the test for enclosing quotes.
  const std::size_t start = rest.find_first_not_of(kNetlistDelimiters);
  rest = start == std::string::npos ? std::string() : rest.substr(start);
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
    rest = rest.substr(1, rest.size() - 2);
  // A map inside a subcircuit definition has no effect; only one at the top level reaches the
  // model map.
  if (!deck.currentScope->definition.isNull())
    return;
  const std::vector<YString> words = sp_SplitTokens(rest.c_str(), " ,=\t");
  std::string joined;
  // Words are taken in pairs: "a=b, c=d" splits into a, b, c, d and is joined again as "a=b,c=d".
  // A last word without a partner is left out.
  for (std::size_t i = 0; i + 1 < words.size(); i += 2)
    joined += (joined.empty() ? "" : ",") + words[i].str() + "=" + words[i + 1].str();
  bool report = false;
  YString message;
  // The message has two uses: an error when the call fails, or text to print when it succeeds and
  // sets report.
  if (!deck.entry.applyDeviceConfigLine(deck.modelMap.get(), deck.deviceDatabase, YString(joined), report, message))
    line.addError("%s", message);
  else if (report)
    qz_printf("%s", message);
}

void readVarControl(Deck&, NetlistLine&, Source*, bool& needsPreprocessing) { needsPreprocessing = true; }

void readPostProcessControl(Deck& deck, NetlistLine& line, Source*, bool&) {
  const std::string rest = restAfterFirstWord(line.text.str(), kNetlistDelimiters);
  const char* cursor = rest.c_str();
  YString script = sp_StrTok(cursor, kNetlistDelimiters);
  const std::string afterName(cursor);
  const std::size_t argumentStart = afterName.find_first_not_of(kNetlistDelimiters);
  const std::string arguments = argumentStart == std::string::npos ? std::string() : afterName.substr(argumentStart);
  const YString embedded = deck.embeddedFiles->findPath(script);
  // A script that came from a .FILE block is replaced by the path of its embedded file; otherwise
  // the name stays as given.
  if (!embedded.isEmpty())
    script = embedded;
  std::string command = script.str();
  // The arguments travel as one string in nested quotes, with the quotes inside doubled: a "b" is
  // appended as "'a ""b""'".
  if (!arguments.empty())
    command += " \"'" + doubledQuotes(arguments) + "'\"";
  deck.postProcessLines.push_back(PostProcessCommand{YString(command), 3});
}

namespace {

// The line's text after its keyword.
YString optimiserLineArguments(const NetlistLine& line) {
  // The keyword may end at '=', a comma or a parenthesis as well as at a blank, and that character
  // stays in the result: "KEY(x)" gives "(x)".
  return YString(restAfterFirstWord(line.text.str(), " =(),\t"));
}

} // namespace

// Parameter lines and goal lines both go into the deck's single optimiserSpec, which must exist
// before either handler runs.
void readOptimiserControl(Deck& deck, NetlistLine& line, Source*, bool&) {
  deck.optimiserSpec->scanOptimiserLine(optimiserLineArguments(line));
}

void readOptspecControl(Deck& deck, NetlistLine& line, Source*, bool&) {
  deck.optimiserSpec->addGoal(optimiserLineArguments(line));
}
