// The Tarvix preprocessor: ".var" lines become ".param" lines, the "vars:"
// section of a subcircuit call becomes its "params:" section, the
// parameters of the options are defined first, and every other line is
// copied as it is.
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/modelindex/NetlistPreprocessor.h"
#include "platform/support/ArgSwitch.h"
#include "platform/support/EngFormat.h"
#include "platform/support/ReplacingFile.h"

namespace {

// Rewrites a netlist held whole in memory, one line at a time. translate reads the input, collects
// the rewritten lines and the names that .var lines define, then puts the option parameters with
// other names in front. preprocess and runFunction both go through translate and then writeOutput,
// so a netlist with errors leaves the output file alone. preprocess works on the options handed to
// it and runFunction on options_, so setVariables must come before runFunction for the variables
// to take part. Problems gather in a PreprocessorMessages, and the return value says only whether
// the run succeeded.
std::string firstWord(const std::string& line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos)
    return std::string();
  const std::size_t end = line.find_first_of(" \t", start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The line with each blank-delimited word "vars:" (any case) as "params:".
std::string renameVarsSection(const std::string& line) {
  // Blanks are copied one by one, so the line's spacing survives: "X1 a  b amp Vars: g=2" becomes
  // "X1 a  b amp params: g=2". A word that merely begins with "vars:", such as "vars:g=2", stays
  // as it is.
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      out += line[i++];
      continue;
    }
    std::size_t end = line.find_first_of(" \t", i);
    if (end == std::string::npos)
      end = line.size();
    const std::string word = line.substr(i, end - i);
    out += strcasecmp(word.c_str(), "vars:") == 0 ? "params:" : word;
    i = end;
  }
  return out;
}

// A value as written in a parameter line: padding blanks dropped.
std::string withoutBlanks(const std::string& value) {
  // Only spaces are trimmed, not tabs. For "  1.5k " the first kept position is 2 and the last is
  // 5, so 4 characters remain; a value of spaces alone becomes empty.
  const std::size_t first = value.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(' ') - first + 1);
}

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool isNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// The names that "name=value" definitions define: the word before each "="
// outside braces and parentheses that is not part of a comparison.
std::vector<std::string> definedNames(const std::string& definitions) {
  std::vector<std::string> names;
  int depth = 0;
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    const char c = definitions[i];
    // Depth stays at zero on a stray closing bracket; below zero, the next opening bracket would
    // only bring it back to 0 and its contents would count as outside.
    if (c == '{' || c == '(')
      ++depth;
    else if ((c == '}' || c == ')') && depth > 0)
      --depth;
    // Both signs of "==" are passed over, the first by its successor and the second by its
    // predecessor; "<=", ">=" and "!=" fail on the character before. In " gain=2 lim = {a==1}"
    // only the signs after gain and lim remain.
    if (c != '=' || depth > 0 || (i + 1 < definitions.size() && definitions[i + 1] == '=') ||
        (i > 0 && std::strchr("=<>!", definitions[i - 1])))
      continue;
    // Walks back from the sign, first over blanks and then over the name, so "lim = 3" gives
    // "lim". When no name character stands there, start equals end and nothing is recorded.
    std::size_t end = i;
    while (end > 0 && (definitions[end - 1] == ' ' || definitions[end - 1] == '\t'))
      --end;
    std::size_t start = end;
    while (start > 0 && isNameCharacter(definitions[start - 1]))
      --start;
    if (start < end)
      names.push_back(definitions.substr(start, end - start));
  }
  return names;
}

// The whole text of a regular file; false, with the error, when it cannot
// be read (a folder or a device such as /dev/zero is not a netlist).
bool readNetlistFile(const YString& path, std::string& text, std::list<YString>& errors) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    errors.emplace_back("Cannot open file '" + path.str() + "'");
    return false;
  }
  // Zeroed so that S_ISDIR is false when fstat itself fails, and the message below falls to "not a
  // regular file".
  struct stat info {};
  // The check is made on the opened stream rather than on the path, so it describes the very file
  // that is read next.
  if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
    errors.emplace_back("Cannot read file '" + path.str() + "': " +
                        (S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file"));
    return false;
  }
  char block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0)
    text.append(block, got);
  if (std::ferror(file.get())) {
    errors.emplace_back("Cannot read file '" + path.str() + "': " + std::strerror(errno));
    return false;
  }
  return true;
}

// What one translation made.
struct Translation {
  std::string text;
  int varLines = 0;
  int varsSections = 0;
};

// Translates the input file; false when it holds errors.
bool translate(const YString& inputFile, const PreprocessorOptions& options, Translation& done,
               PreprocessorMessages& messages) {
  if (inputFile.isEmpty()) {
    messages.errors.emplace_back("An input file must be named");
    return false;
  }
  std::string input;
  if (!readNetlistFile(inputFile, input, messages.errors))
    return false;
  std::string body;
  // Names the netlist defines itself, with the line that defines each.
  std::vector<std::pair<std::string, int>> ownNames;
  int lineNumber = 0;
  std::size_t start = 0;
  bool failed = false;
  while (start < input.size()) {
    const std::size_t end = input.find('\n', start);
    const std::string line = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A final line without a line feed ends the loop here, and a file that ends in one yields no
    // extra empty line.
    start = end == std::string::npos ? input.size() : end + 1;
    ++lineNumber;
    if (strcasecmp(firstWord(line).c_str(), ".var") == 0) {
      // Skips indentation and the 4 characters of ".var" but keeps the blank after them: "  .var
      // a=1" has at = 2, leaves " a=1" and is written as ".param a=1".
      const std::size_t at = line.find_first_not_of(" \t");
      const std::string definitions = line.substr(at + 4);
      if (definitions.find('=') == std::string::npos) {
        messages.errors.emplace_back("Line " + std::to_string(lineNumber) +
                                     ": .var needs one or more name=value definitions");
        // The loop goes on after a bad line, so that one run reports them all with their line
        // numbers.
        failed = true;
        continue;
      }
      for (const std::string& name : definedNames(definitions))
        ownNames.emplace_back(name, lineNumber);
      body += ".param" + definitions + "\n";
      ++done.varLines;
    } else {
      const std::string renamed = renameVarsSection(line);
      // Adds 1 for a changed line, however many words in it were renamed.
      done.varsSections += renamed != line;
      // Each line is ended here even if the input's last one was not; runFunction relies on that
      // when it splits the text.
      body += renamed + "\n";
    }
  }
  if (failed)
    return false;
  // A parameter the netlist defines itself would be defined twice: the
  // netlist's definition stands.
  for (const PreprocessorParam& param : options.params) {
    int definingLine = 0;
    for (const auto& [name, line] : ownNames)
      if (definingLine == 0 && strcasecmp(name.c_str(), param.name.c_str()) == 0)
        definingLine = line;
    if (definingLine == 0) {
      done.text += ".param " + param.name.str() + "=" + withoutBlanks(param.value.str()) + "\n";
      continue;
    }
    messages.otherMessages.emplace_back((param.origin == 1 ? "Front-end variable '" : "Parameter '") +
                                        param.name.str() + "' is not passed: line " +
                                        std::to_string(definingLine) + " of '" + inputFile.str() +
                                        "' defines it");
  }
  // The body comes after the passed parameters, so their definitions precede the lines that may
  // use them.
  done.text += body;
  return true;
}

// Replaces the output file by the text; false, with the error, when it
// cannot be written whole (the old file then stays as it was).
bool writeOutput(const YString& outputFile, const std::string& text, std::list<YString>& errors) {
  ReplacingFile out(outputFile);
  if (out.file())
    std::fwrite(text.data(), 1, text.size(), out.file());
  // Without a commit the text does not count as written, and the error is taken from the same
  // object that tried to write it.
  if (out.file() && out.commit())
    return true;
  errors.emplace_back("Cannot write file '" + outputFile.str() + "': " + std::strerror(out.error()));
  return false;
}

// Adds the plural "s" except for exactly one: "1 error", "0 errors", "2 vars: sections".
std::string countOf(int count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

class TarvixPreprocessor : public NetlistPreprocessor {
public:
  PreprocessorOptions* getOptions() override { return &options_; }

  void parseCommandArgs(int argc, char** argv, PreprocessorOptions& options, YString& inputFile, YString& outputFile,
                        YRef<MessageHandler>, MessageHandler&) override {
    // Only records the wish. translate looks at the parameters and not at this flag, so the
    // variables must be added with addVariableParams before the translation.
    options.addFrontEndVars = ArgSwitch(argc, argv, "frontendvars", 0).present();
    const WordArray words(argc, argv);
    inputFile = words[0];
    outputFile = words[1];
  }

  bool preprocess(const YString& inputFile, const YString& outputFile, PreprocessorOptions& options,
                  PreprocessorMessages& messages) override {
    if (inputFile.isEmpty() || outputFile.isEmpty()) {
      messages.errors.emplace_back("An input and an output file must be named");
      return false;
    }
    Translation done;
    // The order matters: writeOutput runs only after a translation without errors. The input has
    // been read and closed by then.
    if (!translate(inputFile, options, done, messages) || !writeOutput(outputFile, done.text, messages.errors)) {
      // Counts everything in the caller's error list, so a list that already holds errors raises
      // the number.
      messages.finalMessages.emplace_back("'" + inputFile.str() + "' not preprocessed: " +
                                          countOf(static_cast<int>(messages.errors.size()), "error"));
      return false;
    }
    messages.finalMessages.emplace_back("'" + inputFile.str() + "' preprocessed into '" + outputFile.str() + "': " +
                                        countOf(done.varLines, ".var line") + " and " +
                                        countOf(done.varsSections, "vars: section") + " translated");
    return true;
  }

  void setVariables(const std::vector<PreprocessorVariable>& variables) override {
    // A name that options_ already holds keeps its old value, so a second call does not update it.
    addVariableParams(options_, variables);
  }

  bool runFunction(const std::vector<YString>& arguments, std::vector<YString>& lines,
                   MessageHandler& messages) override {
    // A missing argument becomes an empty name: without an input translate reports the error,
    // without an output the write is skipped.
    const YString input = arguments.empty() ? YString() : arguments[0];
    const YString output = arguments.size() > 1 ? arguments[1] : YString();
    PreprocessorMessages report;
    Translation done;
    const bool translated = translate(input, options_, done, report);
    const bool written = translated && (output.isEmpty() || writeOutput(output, done.text, report.errors));
    // The text goes in as an argument of "%s", so a percent sign in a file name is not read as a
    // format. Errors and warnings are passed on even when the run failed.
    for (const YString& text : report.errors)
      messages.error("%s", text);
    for (const YString& text : report.otherMessages)
      messages.warning("%s", text);
    if (!written)
      return false;
    std::size_t start = 0;
    // Every line of the text ends in a line feed, so find succeeds on each pass. The lines are
    // appended to what the caller's vector holds.
    while (start < done.text.size()) {
      const std::size_t end = done.text.find('\n', start);
      lines.emplace_back(done.text.substr(start, end - start));
      start = end + 1;
    }
    return true;
  }

private:
  PreprocessorOptions options_;
};

} // namespace

void addVariableParams(PreprocessorOptions& options, const std::vector<PreprocessorVariable>& variables) {
  for (const PreprocessorVariable& variable : variables) {
    bool present = false;
    // Looks also at parameters added earlier in this call, so of two variables that differ only in
    // case the first is kept.
    for (const PreprocessorParam& param : options.params)
      present = present || param.name.equalsNoCase(variable.name.view());
    if (!present)
      options.params.push_back(PreprocessorParam{variable.name, sp_FormatEng(variable.value, 30, false, false), 1});
  }
}

// Each call gives an object with options of its own, so parameters from one use do not reach the
// next.
std::shared_ptr<NetlistPreprocessor> plm_MakeTarvixPreProcessor() { return std::make_shared<TarvixPreprocessor>(); }
