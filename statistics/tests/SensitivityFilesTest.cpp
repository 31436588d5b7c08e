// The "msw" files of the random-variable table: what each content selector
// writes and reads back, index files and the files they list, the test that a
// file fits the circuit, and the worst-case directions taken from its merit
// functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kernel/CktErrorList.h"
#include "statistics/RandomVarTable.h"
#include "statistics/SensitivityFiles.h"
#include "testsupport/CircuitWithDevices.h"

namespace sensitivity_files_test {

class SensitivityFiles : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("sensfiles-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  YString path(const char* name) const { return YString((folder_ / name).string()); }
  void write(const char* name, const std::string& text) const { std::ofstream(folder_ / name) << text; }

  // The nominal step and the variables in order, cases 1, 2, ...
  static void fill(RandomVarTable& table, std::initializer_list<const char*> variables) {
    RandomKeyTable keys(kRandomKeyTableBuckets);
    for (const char* name : variables) {
      RandomVarEntry entry;
      entry.name = name;
      entry.uses = YRef<ToleranceUseList>::make();
      entry.uses->push_back(ToleranceUse{0.03, 0, 0});
      keys.add(YString(name), std::move(entry));
    }
    table.resetToNominal();
    table.setVariables(keys);
  }
  static MeritFunctionDef merit(const char* name, const char* expression, std::initializer_list<MeritResult> results) {
    MeritFunctionDef def{YString(name), YString(expression), YRef<YVector<MeritResult>>::make()};
    for (const MeritResult& r : results)
      def.results->push_back(r);
    return def;
  }
  static std::vector<YString> errors(Circuit* circuit) {
    std::vector<YString> list;
    CKTgetErrors(circuit, &list);
    return list;
  }

  std::filesystem::path folder_;
};

// Content 0 writes the steps, 1 the merit functions that hold results, 2 both;
// each reads back as written.
TEST_F(SensitivityFiles, EachContentReadsBackAsWritten) {
  CircuitWithDevices c;
  RandomVarTable& table = *CKTgetRandomVarTable(c);
  fill(table, {"PDF:gauss/R1", "PDF:gauss/R2"});
  table.meritFunctions() = {merit("sens", "v(out)", {{0.75, 1}, {0.74, 2}, {0.76, 3}}), merit("sens", "i(v1)", {})};
  const struct {
    RandomVarFileContent content;
    std::size_t steps, merits;
  } cases[] = {{RandomVarFileContent::Steps, 3, 0},
               {RandomVarFileContent::MeritFunctions, 0, 1},
               {RandomVarFileContent::All, 3, 1}};
  for (const auto& k : cases) {
    const YString file = path("table.qzmsw");
    ASSERT_TRUE(table.writeSensitivityFile(c, file, 0, table.stepCount(), k.content));
    std::vector<MeritFunctionDef> merits;
    std::vector<RandomVarStep> steps;
    ASSERT_EQ(readSensitivityFile(file, merits, steps), SensitivityReadResult::Read);
    ASSERT_EQ(steps.size(), k.steps) << static_cast<int>(k.content);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].name, table.step(static_cast<int>(i))->name);
      EXPECT_EQ(steps[i].caseNumber, static_cast<int>(i) + 1);
    }
    ASSERT_EQ(merits.size(), k.merits);
    if (k.merits) {
      EXPECT_EQ(merits[0].name.str(), "sens");
      EXPECT_EQ(merits[0].expression.str(), "v(out)");
      ASSERT_EQ(merits[0].results->size(), 3u);
      EXPECT_EQ((*merits[0].results)[1].value, 0.74); // reals read back exactly
      EXPECT_EQ((*merits[0].results)[2].caseNumber, 3);
    }
  }
}

// A range past the end of the table writes the steps there are.
TEST_F(SensitivityFiles, AStepRangePastTheTableIsClamped) {
  CircuitWithDevices c;
  RandomVarTable& table = *CKTgetRandomVarTable(c);
  fill(table, {"PDF:gauss/a", "PDF:gauss/b"});
  const struct {
    int first, count;
    std::size_t written;
  } cases[] = {{0, 3, 3}, {1, 10, 2}, {2, 1000000000, 1}, {3, 5, 0}, {-4, 2, 2}};
  for (const auto& k : cases) {
    ASSERT_TRUE(table.writeSensitivityFile(c, path("range.qzmsw"), k.first, k.count, RandomVarFileContent::Steps));
    std::vector<MeritFunctionDef> merits;
    std::vector<RandomVarStep> steps;
    readSensitivityFile(path("range.qzmsw"), merits, steps);
    EXPECT_EQ(steps.size(), k.written) << k.first << " " << k.count;
  }
}

// An index lists a steps file, a missing file, a device and a merit file:
// the files there are load, the device is not read; a file listing itself,
// two files listing each other, and a file listed under two spellings are
// each read once.
TEST_F(SensitivityFiles, AnIndexFileLoadsTheFilesItLists) {
  CircuitWithDevices c;
  RandomVarTable& table = *CKTgetRandomVarTable(c);
  fill(table, {"PDF:gauss/R1"});
  table.meritFunctions() = {merit("dc", "v(out)", {{1, 1}, {2, 2}})};
  ASSERT_TRUE(table.writeSensitivityFile(c, path("run_p.qzmsw"), 0, 2, RandomVarFileContent::Steps));
  ASSERT_TRUE(table.writeSensitivityFile(c, path("run-merit.qzmsw"), 0, 0, RandomVarFileContent::MeritFunctions));
  ASSERT_TRUE(writeSensitivityIndexFile(
      {path("run_p.qzmsw"), path("missing.qzmsw"), YString("/dev/zero"), path("run-merit.qzmsw"), path("index.qzmsw")},
      path("index.qzmsw")));
  std::vector<MeritFunctionDef> merits;
  std::vector<RandomVarStep> steps;
  EXPECT_EQ(readSensitivityFile(path("index.qzmsw"), merits, steps), SensitivityReadResult::Read);
  EXPECT_EQ(steps.size(), 2u);
  EXPECT_EQ(merits.size(), 1u);

  const auto speltOtherwise = [this](const char* name) { return YString((folder_ / "." / name).string()); };
  ASSERT_TRUE(writeSensitivityIndexFile({path("run_p.qzmsw"), path("b.qzmsw")}, path("a.qzmsw")));
  ASSERT_TRUE(writeSensitivityIndexFile(
      {speltOtherwise("a.qzmsw"), speltOtherwise("run_p.qzmsw"), path("run-merit.qzmsw")}, path("b.qzmsw")));
  for (const char* first : {"a.qzmsw", "b.qzmsw"}) {
    SCOPED_TRACE(first);
    merits.clear();
    steps.clear();
    EXPECT_EQ(readSensitivityFile(path(first), merits, steps), SensitivityReadResult::Read);
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_EQ(merits.size(), 1u);
  }
}

TEST_F(SensitivityFiles, AttributesReadAsTheirTextGives) {
  write("odd.qzmsw", "<?xml version='1.0'?><msw version='1.0'><header analysis='x'/>"
                     "<steps><step name='nominal' case='one'/><other name='v' case='7x'/></steps>"
                     "<meritfunction name='id' value='e'><sensval value='2.5' case='3'/><note/>"
                     "<sensval value='junk' case='4'/></meritfunction></msw>");
  std::vector<MeritFunctionDef> merits;
  std::vector<RandomVarStep> steps;
  ASSERT_EQ(readSensitivityFile(path("odd.qzmsw"), merits, steps), SensitivityReadResult::Read);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].caseNumber, 0); // not a number
  EXPECT_EQ(steps[1].caseNumber, 7);
  ASSERT_EQ(merits.size(), 1u);
  // Three children, two of them values: the last place stays {0, 0}.
  ASSERT_EQ(merits[0].results->size(), 3u);
  EXPECT_EQ((*merits[0].results)[0].value, 2.5);
  EXPECT_EQ((*merits[0].results)[1].caseNumber, 4);
  EXPECT_EQ((*merits[0].results)[1].value, 0.0);
  EXPECT_EQ((*merits[0].results)[2].caseNumber, 0);
}

// The steps of a file replace the table's when they name the same variables,
// whatever their order and case numbers; otherwise the load fails with its
// message and the table keeps its steps.
TEST_F(SensitivityFiles, ALoadChecksTheFileAgainstTheCircuit) {
  const char* steps = "<?xml version='1.0'?><msw version='1.0' rev='1'><steps>%s</steps></msw>";
  auto file = [&](const char* body) {
    char text[512];
    std::snprintf(text, sizeof text, steps, body);
    return std::string(text);
  };
  const std::string mismatch = "file contents do not match circuit. Cannot run worst case analysis";
  const struct {
    const char* name;
    std::string text; // empty: no such file
    bool loads;
    std::string message;
  } cases[] = {
      {"reordered.qzmsw",
       file("<step name='pdf:GAUSS/b' case='5'/><step name='Nominal' case='9'/><step name='PDF:gauss/a' case='2'/>"),
       true, ""},
      {"lacking.qzmsw", file("<step name='nominal' case='1'/><step name='PDF:gauss/a' case='2'/>"), false, mismatch},
      {"extra.qzmsw",
       file("<step name='nominal' case='1'/><step name='PDF:gauss/a' case='2'/><step name='PDF:gauss/b' case='3'/>"
            "<step name='PDF:gauss/c' case='4'/>"),
       false, mismatch},
      {"version.qzmsw", "<msw version='2.0'><steps/></msw>", false, "file version not recognised, file"},
      {"other.qzmsw", "<html/>", false, "file version not recognised, file"},
      {"broken.qzmsw", "<msw version='1.0'><steps>", false, "': it is not well-formed XML"},
      {"absent.qzmsw", "", false, "Cannot open sensitivity file '"},
  };
  for (const auto& k : cases) {
    CircuitWithDevices c;
    RandomVarTable& table = *CKTgetRandomVarTable(c);
    fill(table, {"PDF:gauss/a", "PDF:gauss/b"});
    if (!k.text.empty())
      write(k.name, k.text);
    EXPECT_EQ(table.loadSensitivityFile(c, path(k.name), ::SensitivityFiles::User), k.loads) << k.name;
    const std::vector<YString> listed = errors(c);
    if (k.loads) {
      EXPECT_TRUE(listed.empty()) << k.name;
      EXPECT_EQ(table.step(0)->name.str(), "pdf:GAUSS/b");
      EXPECT_EQ(table.caseToStep(9), 1);
      EXPECT_FALSE(table.step(1)->uses);
    } else {
      // A file that is not well-formed XML has the parser's reason first.
      const bool malformed = k.name == std::string("broken.qzmsw");
      ASSERT_EQ(listed.size(), malformed ? 2u : 1u) << k.name;
      if (malformed) {
        EXPECT_NE(listed[0].str().find("broken.qzmsw', line 1, column 27: Premature end of document"),
                  std::string::npos)
            << listed[0].str();
      }
      EXPECT_NE(listed.back().str().find(k.message), std::string::npos) << listed.back().str();
      EXPECT_NE(listed.back().str().find(k.name), std::string::npos) << listed.back().str();
      EXPECT_EQ(table.step(0)->name.str(), "nominal") << k.name;
      EXPECT_EQ(table.stepCount(), 3);
    }
  }
}

// A listed file that is there but cannot be read fails the load, named with
// the place and the cause; the files of a long chain are read one at a time,
// in order.
TEST_F(SensitivityFiles, AListedFileThatCannotBeReadFailsTheLoad) {
  const std::string msw = "<?xml version='1.0'?>\n<msw version='1.0'>";
  write("steps.qzmsw", msw + "<steps><step name='nominal' case='1'/></steps></msw>");
  write("tail.qzmsw", msw + "<steps><step name='PDF:gauss/b' case='3'/></steps></msw>");
  write("broken.qzmsw", msw + "\n<steps>\x07</steps></msw>");
  // chain0 lists chain1 between its own steps, ..., the last lists the tail.
  const int links = 200;
  for (int i = 0; i < links; ++i) {
    const std::string next = i + 1 < links ? "chain" + std::to_string(i + 1) + ".qzmsw" : "tail.qzmsw";
    write(("chain" + std::to_string(i) + ".qzmsw").c_str(),
          msw + "<steps><step name='PDF:gauss/a' case='" + std::to_string(i + 2) + "'/></steps><append><file path='" +
              (folder_ / next).string() + "'/></append><steps><step name='nominal' case='1'/></steps></msw>");
  }
  ASSERT_TRUE(writeSensitivityIndexFile({path("steps.qzmsw"), path("chain0.qzmsw")}, path("index.qzmsw")));
  {
    CircuitWithDevices c;
    RandomVarTable& table = *CKTgetRandomVarTable(c);
    fill(table, {"PDF:gauss/a", "PDF:gauss/b"});
    ASSERT_TRUE(table.loadSensitivityFile(c, path("index.qzmsw"), ::SensitivityFiles::User)) << (errors(c).empty() ? "" : errors(c)[0].str());
    ASSERT_EQ(table.stepCount(), 2 * links + 2);
    EXPECT_EQ(table.step(1)->name.str(), "PDF:gauss/a");
    EXPECT_EQ(table.step(1)->caseNumber, 2);
    EXPECT_EQ(table.step(links + 1)->name.str(), "PDF:gauss/b") << "the tail in the place of the innermost link";
    EXPECT_EQ(table.step(links + 2)->name.str(), "nominal");
  }
  ASSERT_TRUE(writeSensitivityIndexFile({path("steps.qzmsw"), path("broken.qzmsw")}, path("index.qzmsw")));
  CircuitWithDevices c;
  RandomVarTable& table = *CKTgetRandomVarTable(c);
  fill(table, {"PDF:gauss/a", "PDF:gauss/b"});
  EXPECT_FALSE(table.loadSensitivityFile(c, path("index.qzmsw"), ::SensitivityFiles::User));
  const std::vector<YString> listed = errors(c);
  ASSERT_EQ(listed.size(), 2u) << listed.back().str();
  EXPECT_EQ(listed[0].str(), "XML file '" + path("broken.qzmsw").str() +
                                 "', line 3, column 8: character '\\x07' is not allowed in XML");
  EXPECT_EQ(listed[1].str(), "Cannot open sensitivity file '" + path("broken.qzmsw").str() +
                                 "': it is not well-formed XML");
  EXPECT_EQ(table.step(0)->name.str(), "nominal");
  EXPECT_EQ(table.stepCount(), 3);
}

// With a test of step names, the read ends at the first step it refuses.
TEST_F(SensitivityFiles, AnUnknownStepEndsTheRead) {
  write("unknown.qzmsw", "<msw version='1.0'><steps><step name='nominal'/><z/><step name='nominal'/></steps></msw>");
  std::vector<MeritFunctionDef> merits;
  std::vector<RandomVarStep> steps;
  EXPECT_EQ(readSensitivityFile(path("unknown.qzmsw"), merits, steps, nullptr,
                                [](std::string_view name) { return name == "nominal"; }),
            SensitivityReadResult::UnknownStep);
  steps.clear();
  EXPECT_EQ(readSensitivityFile(path("unknown.qzmsw"), merits, steps), SensitivityReadResult::Read);
  EXPECT_EQ(steps.size(), 3u);
}

// Worst-case steps 0 and 1 drive the first merit function of the identifier
// up and down, steps 2 and 3 the second; a step past them changes nothing.
TEST_F(SensitivityFiles, WorstCaseDirectionsFollowTheMeritFunction) {
  CircuitWithDevices c;
  RandomVarTable& table = *CKTgetRandomVarTable(c);
  fill(table, {"PDF:gauss/a", "PDF:gauss/b", "PDF:gauss/c"});
  // Variable a raises the first function, b lowers it, c leaves it as it is.
  const int a = table.stepByName("PDF:gauss/a")->caseNumber, b = table.stepByName("PDF:gauss/b")->caseNumber,
            cc = table.stepByName("PDF:gauss/c")->caseNumber;
  // The results in step order, as the evaluation gives them.
  auto inStepOrder = [&](double nominal, double va, double vb, double vc) {
    MeritFunctionDef def{YString(), YString(), YRef<YVector<MeritResult>>::make(4)};
    for (const auto& [caseNumber, value] : {std::pair{1, nominal}, {a, va}, {b, vb}, {cc, vc}})
      (*def.results)[static_cast<std::size_t>(table.caseToStep(caseNumber))] = MeritResult{value, caseNumber};
    return def.results;
  };
  table.fileMeritFunctions() = {MeritFunctionDef{"DC", "v(out)", inStepOrder(0.5, 0.6, 0.4, 0.5)},
                              merit("other", "x", {{1, 1}}),
                              MeritFunctionDef{"dc", "i(v1)", inStepOrder(1, 0.5, 1.5, 0.9)}};
  EXPECT_EQ(table.countFileMeritFunctions("dc"), 2);
  EXPECT_EQ(table.findFileMeritFunction(1, "dc"), 2);
  EXPECT_EQ(table.findFileMeritFunction(2, "dc"), 3);
  const struct {
    int step;
    double a, b, c;
    const char* label;
  } cases[] = {{0, 1, -1, 1, "Maximise: [v(out)]"},
               {1, -1, 1, -1, "Minimise: [v(out)]"},
               {2, -1, 1, -1, "Maximise: [i(v1)]"},
               {3, 1, -1, 1, "Minimise: [i(v1)]"}};
  for (const auto& k : cases) {
    table.setWorstCaseStep(k.step, "dc");
    EXPECT_EQ(table.stepByName("pdf:gauss/A")->worstCaseValue, k.a) << k.step;
    EXPECT_EQ(table.stepByName("PDF:gauss/b")->worstCaseValue, k.b) << k.step;
    EXPECT_EQ(table.stepByName("PDF:gauss/c")->worstCaseValue, k.c) << k.step;
    EXPECT_TRUE(table.stepByName("PDF:gauss/c")->worstCaseSet);
    const DivisionData division = CKTworstCaseDivision(c, k.step, YString("dc"));
    EXPECT_EQ(division.name.str(), "case");
    EXPECT_EQ(division.value, k.step + 1);
    EXPECT_EQ(division.label.str(), k.label);
  }
  table.setWorstCaseStep(4, "dc");
  EXPECT_EQ(table.stepByName("PDF:gauss/a")->worstCaseValue, 1);
  EXPECT_EQ(CKTworstCaseDivision(c, 4, YString("dc")).label.str(), "");
  EXPECT_EQ(table.stepByName("none"), nullptr);
}

} // namespace sensitivity_files_test
