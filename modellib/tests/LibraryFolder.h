// What the model-library tests share: a temporary folder of library files
// configured as the model library, model types registered in the process's
// model map, and commands and script functions run by name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devicetypes/LineKind.h"
#include "devicetypes/ModelMapTable.h"
#include "platform/support/MessageHandler.h"
#include "platform/results/ScriptFunction.h"
#include "platform/modelindex/ModelLibrary.h"
#include "platform/commands/ScpParse.h"

namespace library_folder {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LibraryFolder : public ::testing::Test {
protected:
  LibraryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "modellib-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    ModelMapTable& table = *getModelMapTable();
    std::lock_guard lock(table.mutex);
    typesBefore = table.entries.size();
    table.entries.emplace_back("NPN", "TestBJT", 0, lkDeviceQ, false);
    table.entries.emplace_back("D", "TestDiode", 0, lkDeviceD, false);
    table.entries.emplace_back("NMOS", "TestMOS", 0, lkDeviceM, false);
    table.entries.emplace_back("R", "TestRes", 0, lkDeviceR, false);
  }
  ~LibraryFolder() override {
    ModelLibrary library({}, false, nullptr);
    library.removeModelFiles(configured);
    library.clearErrors();
    ModelMapTable& table = *getModelMapTable();
    std::lock_guard lock(table.mutex);
    table.entries.resize(typesBefore, table.entries.front());
    std::filesystem::remove_all(folder);
  }

  std::string path(const std::string& name) const { return folder + "/" + name; }
  std::string write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  // Adds library specifications to the configured model library.
  void configure(const std::vector<std::string>& specifications) {
    YList<YString> list;
    for (const std::string& s : specifications) {
      list.add(YString(s));
      configured.add(YString(s));
    }
    ModelLibrary({}, false, nullptr).addModelFiles(list);
  }
  // Runs one command line; the messages go to `messages`.
  int command(const std::string& line) {
    std::istringstream text(line);
    return scp_Parse(text, messages, ScpParseContext{});
  }
  // Calls a script function with text arguments; the strings of its result,
  // or the real in "%g" form; "<none>" when it gave no value.
  std::vector<std::string> call(const char* name, const std::vector<std::vector<std::string>>& args) {
    std::vector<ScriptValue> values;
    for (const auto& a : args)
      values.push_back(ScriptValue::text(a));
    FuncResult result;
    EXPECT_EQ(ost_CallFunction(name, values, result, YRef<MessageHandler>::unowned(&messages), ScpParseContext{}),
              FUNC_OK);
    if (!result.hasValue())
      return {"<none>"};
    if (result.isText())
      return result.strings();
    char text[32];
    std::snprintf(text, sizeof text, "%g", result.reals().at(0));
    return {text};
  }

  std::string folder;
  std::size_t typesBefore = 0;
  YList<YString> configured;
  StringMessageHandler messages;
  ScopedDefaultMessageHandler capture{&messages};
};

} // namespace library_folder
