// The Tarvix preprocessor: ".var" lines become ".param" lines, the "vars:"
// section of a subcircuit call becomes its "params:" section, the
// parameters of the options are defined first, and every other line is
// copied as it is.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/modelindex/NetlistPreprocessor.h"

namespace {

std::string firstWord(const std::string& line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos)
    return std::string();
  const std::size_t end = line.find_first_of(" \t", start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The line with each blank-delimited word "vars:" (any case) as "params:".
std::string renameVarsSection(const std::string& line) {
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

class TarvixPreprocessor : public NetlistPreprocessor {
public:
  PreprocessorOptions* getOptions() override { return &options_; }

  void parseCommandArgs(int argc, char** argv, PreprocessorOptions&, YString& inputFile, YString& outputFile,
                        YRef<MessageHandler>, MessageHandler&) override {
    if (argc > 1)
      inputFile = YString(argv[1]);
    if (argc > 2)
      outputFile = YString(argv[2]);
  }

  bool preprocess(const YString& inputFile, const YString& outputFile, PreprocessorOptions& options,
                  PreprocessorMessages& messages) override {
    if (inputFile.isEmpty() || outputFile.isEmpty()) {
      messages.errors.emplace_back("An input and an output file must be named");
      return false;
    }
    std::ifstream in(inputFile.str());
    if (!in) {
      messages.errors.emplace_back("Cannot open file '" + inputFile.str() + "'");
      return false;
    }
    std::string translated;
    for (const PreprocessorParam& param : options.params)
      translated += ".param " + param.name.str() + "=" + param.value.str() + "\n";
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
      ++lineNumber;
      if (strcasecmp(firstWord(line).c_str(), ".var") == 0) {
        const std::size_t at = line.find_first_not_of(" \t");
        const std::string definitions = line.substr(at + 4);
        if (definitions.find('=') == std::string::npos) {
          messages.errors.emplace_back("Line " + std::to_string(lineNumber) +
                                       ": .var needs one or more name=value definitions");
          continue;
        }
        translated += ".param" + definitions + "\n";
      } else {
        translated += renameVarsSection(line) + "\n";
      }
    }
    if (!messages.errors.empty())
      return false;
    FILE* out = std::fopen(outputFile.c_str(), "w");
    if (!out) {
      messages.errors.emplace_back("Cannot write file '" + outputFile.str() + "'");
      return false;
    }
    const bool written = std::fwrite(translated.data(), 1, translated.size(), out) == translated.size();
    if (std::fclose(out) != 0 || !written) {
      messages.errors.emplace_back("Cannot write file '" + outputFile.str() + "'");
      return false;
    }
    return true;
  }

private:
  PreprocessorOptions options_;
};

} // namespace

std::shared_ptr<NetlistPreprocessor> plm_MakeTarvixPreProcessor() { return std::make_shared<TarvixPreprocessor>(); }
