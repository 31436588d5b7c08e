// The PWLS reader: tokens, statements, repeats, scale factors, brace
// expressions, included files and user waveforms, and every message.
#include <gtest/gtest.h>

#include <string>

#include "devices/pwls/PwlsCodes.h"
#include "devices/pwls/PwlsEvaluator.h"
#include "devices/pwls/PwlsWaveform.h"
#include "devices/pwls/tests/PwlTestSupport.h"

namespace {

using pwl_test::Points;
using pwl_test::TempFile;

// The points a parsed waveform plays back, in circuit time, until it ends.
Points playback(PwlsWaveform& w, int max = 50) {
  Points out;
  w.reset();
  // The cap on points matters because an endless REPEAT would otherwise keep this loop running.
  for (int k = 0; k < max; ++k) {
    double t = 0, v = 0;
    w.advance(&t, &v);
    // The end shows as a huge time rather than a return code. Times come back already multiplied
    // by the time scale, so the limit has to be scaled too: with a scale of 1e-6 it is 1e94, and a
    // fixed 1e100 could miss the end.
    if (t >= 1e100 * w.timeScale())
      break;
    out.emplace_back(t, v);
  }
  return out;
}

struct Parsed {
  explicit Parsed(const std::string& text, Evaluator* evaluator = &pwlsDummyEvaluator())
      : waveform(YString(text), evaluator, pwlUserSpecPrototypes()) {
    // Parsing happens in the body because error is declared after waveform and is constructed only
    // once all the initializers have run.
    code = waveform.parse(error);
  }
  PwlsWaveform waveform;
  YString error;
  int code;
};

TEST(PwlsReader, LiteralPointsWithAnySeparators) {
  // Between them the texts use blanks, tabs, commas, semicolons and parentheses. A capital M still
  // means milli, so "1M" reads as 1e-3.
  for (const char* text : {"0 0 1m 5 2m 0", "0,0;1m,5 (2m 0)", "  0\t0 1M 5 2m 0  "}) {
    Parsed p(text);
    ASSERT_EQ(p.code, pwlsOk) << text << ": " << p.error.c_str();
    EXPECT_EQ(playback(p.waveform), (Points{{0, 0}, {1e-3, 5}, {2e-3, 0}})) << text;
  }
}

TEST(PwlsReader, RelativePointsAndValueMarks) {
  // A plus sign may stand apart from its number. The times run 1, 1+1=2 and 2+0.5=2.5; the last
  // pair has the absolute time 2, which lies before 2.5.
  Parsed p("1 1 +1 2 + 0.5 + 3 2 + 4");
  ASSERT_EQ(p.code, pwlsOk) << p.error.c_str();
  EXPECT_EQ(playback(p.waveform), (Points{{1, 1}, {2, 2}, {2.5, 3}}))
      << "the point at 2 with a relative value comes too late after 2.5";
  Parsed q("1 1 +1 +2");
  ASSERT_EQ(q.code, pwlsOk);
  EXPECT_EQ(playback(q.waveform), (Points{{1, 1}, {2, 2}})) << "a relative value is used as written";
}

TEST(PwlsReader, RepeatsInAnyCase) {
  // Each relative time counts from the point before it, so the second pass goes on from 2 and
  // gives 3 and 4 instead of repeating 1 and 2.
  Parsed counted("0 0 Repeat For 2 +1 1 +1 0 EndRepeat");
  ASSERT_EQ(counted.code, pwlsOk) << counted.error.c_str();
  EXPECT_EQ(playback(counted.waveform), (Points{{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}));
  // A count of -1 means the same as FOREVER. Two points per pass make the 40 points checked below
  // equal to 20 passes.
  for (const char* text : {"REPEAT FOREVER +1 1 +1 0 ENDREPEAT", "repeat for -1 +1 1 +1 0 endrepeat"}) {
    Parsed endless(text);
    ASSERT_EQ(endless.code, pwlsOk) << text;
    EXPECT_EQ(playback(endless.waveform, 40).size(), 40u) << text << " never ends";
  }
  // With no point before it, the first "+1" counts from time 0. Each outer pass plays the inner
  // block twice and then one point at 0, so the inner count has to start afresh on the second
  // outer pass: 3 points times 2 gives 6.
  Parsed nested("REPEAT FOR 2 REPEAT FOR 2 +1 1 ENDREPEAT +1 0 ENDREPEAT");
  ASSERT_EQ(nested.code, pwlsOk);
  EXPECT_EQ(playback(nested.waveform), (Points{{1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {6, 0}}));
}

TEST(PwlsReader, ScaleFactorsActOnTheWholeWaveform) {
  // The factors stand after the first and second points yet reach back to them. The first point
  // (1, 2) becomes (1e-6, -4) and the last (5, 6) becomes (5e-6, -12).
  Parsed p("1 2 TIME_SCALE_FACTOR 1u 3 4 VALUE_SCALE_FACTOR -2 5 6");
  ASSERT_EQ(p.code, pwlsOk) << p.error.c_str();
  EXPECT_DOUBLE_EQ(p.waveform.timeScale(), 1e-6);
  EXPECT_DOUBLE_EQ(p.waveform.valueScale(), -2);
  const Points points = playback(p.waveform);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_DOUBLE_EQ(points[0].first, 1e-6);
  EXPECT_DOUBLE_EQ(points[0].second, -4);
  EXPECT_DOUBLE_EQ(points[2].first, 5e-6);
  EXPECT_DOUBLE_EQ(points[2].second, -12);
}

TEST(PwlsReader, BraceExpressionsGoThroughTheEvaluator) {
  Parsed dummy("{x + 1} 3 1 {2*y}");
  ASSERT_EQ(dummy.code, pwlsOk) << dummy.error.c_str();
  EXPECT_EQ(playback(dummy.waveform), (Points{{0, 3}, {1, 0}})) << "every expression is 0";

  // Stands in for a real evaluator with one success and two kinds of failure. On failure it puts
  // its message into the text it was given, which is how the reader gets the wording.
  struct Failing : Evaluator {
    int evaluate(YString& text, double* value) override {
      if (text == "good") {
        *value = 1.5e-9;
        return 0;
      }
      // The code must be picked before the text is overwritten on the next line; afterwards the
      // comparison with "two" would always fail and give 1.
      const int code = text == "two" ? 2 : 1;
      text = "cannot evaluate";
      return code;
    }
    int expand(const YString& in, YString& out) override {
      out = in;
      return 0;
    }
  } evaluator;
  // The doubled opening brace still hands the evaluator plain "good", since other text would make
  // it fail. Both times are therefore 1.5e-9, and the second point is dropped.
  Parsed good("{good} 1 {{good} 2", &evaluator);
  ASSERT_EQ(good.code, pwlsOk) << good.error.c_str();
  EXPECT_EQ(playback(good.waveform), (Points{{1.5e-9, 1}})) << "the second point is not after the first";
  Parsed one("1 {one}", &evaluator);
  EXPECT_EQ(one.code, pwlsSyntax);
  EXPECT_STREQ(one.error.c_str(), "cannot evaluate");
  // Return code 2 from the evaluator is kept apart from a syntax error, which is what code 1
  // turned into above.
  Parsed two("1 {two}", &evaluator);
  EXPECT_EQ(two.code, pwlsEvalFailure);
}

TEST(PwlsReader, SpecificationsKeepTheCaseOfTheirWords) {
  TempFile file("Tone.wav");
  // One channel at 1000 samples a second puts the points 1 ms apart. The first sample is full
  // scale for 32 bits, so PEAK 3 turns it into 3.
  file.write(pwl_test::waveBytes(1, 1000, 32, {2147483647, 0}));
  Parsed p("WAV FILE \"" + file.path() + "\" PEAK 3 END");
  ASSERT_EQ(p.code, pwlsOk) << p.error.c_str();
  EXPECT_EQ(playback(p.waveform), (Points{{0, 3}, {1e-3, 0}}));
  EXPECT_FALSE(p.waveform.isPulseType());
  Parsed pulse("pulse period 1m end");
  ASSERT_EQ(pulse.code, pwlsOk);
  playback(pulse.waveform, 2);
  EXPECT_TRUE(pulse.waveform.isPulseType());
}

TEST(PwlsReader, FilesJoinTheirLines) {
  TempFile inner("inner.pwls");
  inner.write("+1 7\n+1 8\n");
  TempFile outer("outer.pwls");
  // The relative times of the inner file count on from the outer file's last point: 0 gives 1 and
  // 2, and then the absolute times 5 and 6 follow. The last line has no newline, so the 9 must
  // still be kept apart from the 6 that follows the FILE statement.
  outer.write("0 1\nFILE \"" + inner.path() + "\"\n5 9");
  Parsed p("FILE \"" + outer.path() + "\" 6 0");
  ASSERT_EQ(p.code, pwlsOk) << p.error.c_str();
  EXPECT_EQ(playback(p.waveform), (Points{{0, 1}, {1, 7}, {2, 8}, {5, 9}, {6, 0}}));
}

TEST(PwlsReader, CutOffStatementsAreDroppedWithoutError) {
  struct Case {
    const char* text;
    Points expected;
  };
  // Text that stops in the middle of a pair loses that pair quietly. Inside a REPEAT the whole
  // block goes, even the complete "+1 1" before the break; a block that stops after whole pairs is
  // reported in the Messages test instead.
  const Case cases[] = {
      {"", {}},
      {"0 1 2", {{0, 1}}},
      {"0 1 REPEAT", {{0, 1}}},
      {"0 1 +", {{0, 1}}},
      {"0 1 REPEAT FOR 2 +1 1 +1", {{0, 1}}},
      {"0 1 \"\" 2 2", {{0, 1}}},
      {"0 1 {} 2 2", {{0, 1}}},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.code, pwlsOk) << c.text;
    EXPECT_EQ(playback(p.waveform), c.expected) << c.text;
  }
}

TEST(PwlsReader, Messages) {
  TempFile self("self.pwls");
  // The file includes itself, so only the nesting bound ends the reading.
  self.write("0 0 FILE \"" + self.path() + "\"");
  std::string deep;
  for (int k = 0; k < 100; ++k)
    deep += "REPEAT FOR 1 ";
  struct Case {
    std::string text;
    int code;
    std::string message;
  };
  // In this table code 1 goes with files that cannot be opened and code 3 with the rest. The
  // messages quote the text as the reader holds it: "Twice" comes back in lower case and "+ 1" as
  // "+1", while file names keep their capitals.
  const Case cases[] = {
      {"REPEAT Twice 1 1", 3, "Repeat control expected: REPEAT twice"},
      {"REPEAT FOR .5 1 1 ENDREPEAT", 3, "Number expected: REPEAT FOR .5"},
      {"REPEAT FOR x", 3, "Number expected: REPEAT FOR x"},
      {"REPEAT FOR 2 1 1", 3, "REPEAT block missing ENDREPEAT"},
      {"time_scale_factor 0 1 1", 3, "time_scale_factor must be greater than zero"},
      {"TIME_SCALE_FACTOR u 1 1", 3, "Number expected: TIME_SCALE_FACTOR u"},
      {"VALUE_SCALE_FACTOR k 1 1", 3, "Number expected: VALUE_SCALE_FACTOR k"},
      {"1 {2", 3, "Missing '}'"},
      {"1 } 2", 3, "Missing '}'"},
      {"1 {2 {3}}", 3, "Missing '}'"},
      {"PULSE period 1m", 3, "Missing \"END\""},
      {"PULSE freq 1k period 1m END", 3, "Must specify either FREQ or PERIOD parameters but not both"},
      {"Square 1 1", 3, "Unrecognised symbol: square"},
      {"1 x", 3, "Number expected: 1 x"},
      {"1 + y", 3, "Number expected: 1 +y"},
      {"+ a 1", 3, "Number expected: + a"},
      {"+ 1 b", 3, "Number expected: +1 b"},
      {"+ 1 + c", 3, "Number expected: +1 +c"},
      {"0 0 FILE \"/no/such/File.pwls\"", 1, "Cannot open file '/no/such/File.pwls'"},
      {"0 0 FILE File.pwls", 1, "Cannot open file 'File.pwls'"},
      // Nesting is bounded, so that hostile text cannot exhaust the stack.
      {"FILE \"" + self.path() + "\"", 3, "PWLS blocks nested too deeply"},
      {deep + "1 1", 3, "PWLS blocks nested too deeply"},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.code, c.code) << c.text;
    EXPECT_EQ(p.error.str(), c.message) << c.text;
  }
}

TEST(PwlsReader, ParsingAgainStartsFromScratch) {
  Parsed p("TIME_SCALE_FACTOR 2 1 1 2 2");
  ASSERT_EQ(p.code, pwlsOk);
  YString error;
  // The second parse must replace both the points and the scale. A factor of 2 applied twice would
  // move the first point from 2 to 4.
  EXPECT_EQ(p.waveform.parse(error), pwlsOk);
  EXPECT_EQ(playback(p.waveform), (Points{{2, 1}, {4, 2}}));
}

} // namespace
