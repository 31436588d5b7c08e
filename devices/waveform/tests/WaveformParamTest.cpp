// Source waveform parameters: whole lists with their length checks, named
// coefficients, elements, "ac", value-pair files, asking, and the set-up pass
// with its AC defaults, PWL check and PWLS messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kernel/SimErrorCode.h"
#include "devices/pwls/PwlsWaveform.h"
#include "devices/pwls/tests/PwlTestSupport.h"
#include "devices/waveform/tests/WaveformTestSupport.h"

namespace {

using wave_test::real;
using wave_test::WaveformFixture;

// Builds a string-list parameter. RefArray holds char*, hence the cast; the items are string
// literals, so nothing may write through these pointers.
IFparamValue texts(std::initializer_list<const char*> items) {
  RefArray<char*> list(items.size());
  std::size_t i = 0;
  for (const char* item : items)
    list[i++] = const_cast<char*>(item);
  IFparamValue value;
  value.setStringVector(list);
  return value;
}

// Returns the list a parameter answers with. An answer that is not a real list gives an empty
// vector, which then fails the caller's comparison; a bad status is reported here but does not
// stop the test.
std::vector<double> asked(SourceWaveform& w, Circuit* circuit, int p) {
  IFparamValue out;
  EXPECT_EQ(w.askParam(circuit, p, &out), OK);
  std::vector<double> values;
  if (const RefArray<double>* list = out.realVectorOrNull())
    values.assign(list->data(), list->data() + list->size());
  return values;
}

TEST(WaveformParam, ListLengthsAreCheckedAfterTheKindChanges) {
  struct Case {
    int p;
    std::size_t n;
    int result;
    int kind;
  };
  // Each row is parameter, list length, expected result and expected kind. Pulse refuses 1 and 8
  // values but takes 7, while PWL and noise show no such upper limit at 40 and 9 values. Parameter
  // 26 also selects PWL.
  const Case cases[] = {
      {1, 1, E_FEWPARAM, wavePulse},  {1, 8, E_MANYPARAM, wavePulse}, {1, 7, OK, wavePulse},
      {2, 7, E_MANYPARAM, waveSine},  {3, 7, E_MANYPARAM, waveExp},   {9, 6, E_MANYPARAM, waveSffm},
      {9, 1, E_FEWPARAM, waveSffm},   {4, 1, E_FEWPARAM, wavePwl},    {4, 40, OK, wavePwl},
      {26, 4, OK, wavePwl},           {8, 1, E_FEWPARAM, waveNoise},  {8, 9, OK, waveNoise},
  };
  for (const Case& c : cases) {
    WaveformFixture f;
    // Every case starts from a four-value PWL list. A refused list must still switch the kind, yet
    // leave the count at 4.
    f.set(4, {0, 7, 1, 8});
    EXPECT_EQ(f.set(c.p, std::vector<double>(c.n, 0.5)), c.result) << c.p << " with " << c.n;
    EXPECT_EQ(f.w.kind, c.kind) << c.p;
    EXPECT_EQ(f.w.count, c.result == OK ? static_cast<int>(c.n) : 4) << "a refused list keeps the earlier one";
  }
}

TEST(WaveformParam, AcStimulus) {
  WaveformFixture none;
  none.w.setUp(none.circuit, "V1", "Voltage source");
  EXPECT_EQ(asked(none.w, none.circuit, 10), (std::vector<double>{0, 0})) << "no ac: magnitude and phase 0";

  WaveformFixture bare;
  // An "ac" given with an empty list differs from no "ac" at all: the magnitude becomes 1 instead
  // of 0.
  EXPECT_EQ(bare.set(10, {}), OK);
  bare.w.setUp(bare.circuit, "V1", "Voltage source");
  EXPECT_EQ(asked(bare.w, bare.circuit, 10), (std::vector<double>{1, 0}));

  WaveformFixture both;
  EXPECT_EQ(both.set(10, {2, 90}), OK);
  both.w.setUp(both.circuit, "V1", "Voltage source");
  IFparamValue re, im;
  both.w.askParam(both.circuit, 38, &re);
  both.w.askParam(both.circuit, 39, &im);
  // Magnitude 2 at 90 degrees is 2 cos 90 = 0 and 2 sin 90 = 2. The cosine is zero only within
  // rounding, hence the tolerance.
  EXPECT_NEAR(re.real(), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(im.real(), 2.0);
  EXPECT_EQ(both.set(10, {1, 2, 3}), E_BADPARM);

  WaveformFixture mag;
  mag.w.setParam(mag.circuit, 28, real(3));
  mag.w.setUp(mag.circuit, "V1", "Voltage source");
  EXPECT_EQ(asked(mag.w, mag.circuit, 10), (std::vector<double>{3, 0})) << "acmag alone defaults the phase";
  // A change after the cached stimulus is seen.
  mag.w.setParam(mag.circuit, 29, real(180));
  // Asked without another setUp: magnitude 3 at 180 degrees must already give 3 cos 180 = -3.
  mag.w.askParam(mag.circuit, 38, &re);
  EXPECT_DOUBLE_EQ(re.real(), -3.0);
}

TEST(WaveformParam, NamedCoefficientsFollowTheKind) {
  WaveformFixture dc;
  EXPECT_EQ(dc.w.setParam(dc.circuit, 11, real(5)), OK);
  EXPECT_EQ(dc.w.count, 0) << "val0 on a DC source is ignored";

  WaveformFixture variant;
  variant.w.startAs(wavePulse, 7, 0);
  variant.w.setParam(variant.circuit, 12, real(5)); // val1
  variant.w.setParam(variant.circuit, 14, real(1e-6)); // rise
  // The count grows to one past the highest index set: rise has index 3, so 4 values. Entries
  // skipped on the way, such as val0, read 0.
  EXPECT_EQ(variant.w.count, 4);
  EXPECT_EQ(variant.w.coefficients[1], 5.0);
  EXPECT_EQ(variant.w.coefficients[0], 0.0);

  WaveformFixture widened;
  widened.set(1, {0, 1});
  widened.w.setParam(widened.circuit, 17, real(1e-3)); // period: index 6
  EXPECT_EQ(widened.w.count, 7);
  EXPECT_EQ(widened.w.coefficients[6], 1e-3);
  // For a sine this parameter writes index 0, which in a pulse is val0. The kind check must keep
  // it from overwriting that value.
  widened.w.setParam(widened.circuit, 18, real(9)); // "offset" belongs to the sine
  EXPECT_EQ(widened.w.coefficients[0], 0.0);
}

TEST(WaveformParam, ElementsInsideTheListOnly) {
  WaveformFixture f;
  f.set(1, {0, 1, 2});
  // The arguments are parameter, new value and index, with the index counted from 0, so 2 is the
  // last element of this list and 3 is just outside.
  EXPECT_EQ(f.w.setElement(1, 9, 2), OK);
  EXPECT_EQ(f.w.coefficients[2], 9.0);
  // An index outside the list changes nothing and is refused.
  EXPECT_EQ(f.w.setElement(1, 9, 3), E_BADPARM);
  EXPECT_EQ(f.w.setElement(1, 9, -1), E_BADPARM);
  EXPECT_EQ(f.w.setElement(10, 2, 0), OK);
  EXPECT_EQ(f.w.acMagnitude, 2.0);
  // "ac" has two elements, magnitude at 0 and phase at 1, so index 2 is refused. The next call
  // shows that "dc", a single value, has no elements at all.
  EXPECT_EQ(f.w.setElement(10, 2, 2), E_BADPARM);
  EXPECT_EQ(f.w.setElement(0, 2, 0), E_BADPARM);
  IFparamValue out;
  EXPECT_EQ(f.w.askElement(1, &out, 2), OK);
  EXPECT_EQ(out.real(), 9.0);
  EXPECT_EQ(f.w.askElement(1, &out, 3), E_BADPARM);
}

TEST(WaveformParam, AskingFunctionOrderAndTheListInForce) {
  WaveformFixture f;
  f.set(2, {0, 1, 1e3});
  IFparamValue out;
  f.w.askParam(f.circuit, 34, &out);
  EXPECT_EQ(out.integer(), waveSine);
  f.w.askParam(f.circuit, 35, &out);
  EXPECT_EQ(out.integer(), 3);
  EXPECT_EQ(asked(f.w, f.circuit, 36), (std::vector<double>{0, 1, 1e3}));
  // The first evaluation prepares the waveform and fills in delay, damping and phase. From then on
  // asking gives six values instead of the user's three, and parameter 1, the pulse list, answers
  // with the sine's coefficients because the list in force is shared by the kinds.
  f.at(0);
  EXPECT_EQ(asked(f.w, f.circuit, 1), (std::vector<double>{0, 1, 1e3, 0, 0, 0})) << "the prepared list";
  EXPECT_EQ(f.w.askParam(f.circuit, 8, &out), E_BADPARM);
  EXPECT_EQ(f.w.setParam(f.circuit, 6, texts({"tone.wav"})), E_BADPARM) << "wave files come through pwls";
}

TEST(WaveformParam, ValuePairFiles) {
  pwl_test::TempFile good("pairs.txt");
  // Covers the accepted syntax: a line starting with a star is skipped, commas, semicolons and
  // parentheses only separate, and a suffix scales the number, so 1m reads as 1e-3.
  good.write("* time value\n0 0\n1m, 2 ; 2m (1)\n");
  WaveformFixture f;
  IFparamValue path;
  const std::string goodPath = good.path();
  path.setString(goodPath.c_str());
  EXPECT_EQ(f.w.setParam(f.circuit, 5, path), OK);
  EXPECT_EQ(f.w.kind, wavePwl);
  EXPECT_EQ(f.w.coefficients, (std::vector<double>{0, 0, 1e-3, 2, 2e-3, 1}));

  struct Case {
    std::string text;
    int result;
  };
  // An odd number of values and a word that is not a number are both bad PWL data, while a file
  // with only a comment has its own error for holding no values.
  const Case cases[] = {{"0 0 1m", E_BADPWL}, {"0 zero", E_BADPWL}, {"* nothing\n", E_FILENOVALUES}};
  for (const Case& c : cases) {
    pwl_test::TempFile file("bad_pairs.txt");
    file.write(c.text);
    const std::string filePath = file.path();
    path.setString(filePath.c_str());
    EXPECT_EQ(f.w.setParam(f.circuit, 5, path), c.result) << c.text;
  }
  path.setString("/no/such/pairs.txt");
  EXPECT_EQ(f.w.setParam(f.circuit, 5, path), E_FILEOPENFAIL);
}

TEST(WaveformParam, PwlMonotonicCheck) {
  struct Case {
    std::vector<double> list;
    bool monotonic;
  };
  // A repeated time passes only when the value repeats too, as with the two (1, 1) points; the
  // same time with values 0 and 1 is a zero-length step and fails. A single point passes, and so
  // does a last time that has no value.
  const Case cases[] = {{{0, 0, 1, 1, 1, 1, 2, 0}, true},
                        {{0, 0, 1, 0, 1, 1}, false},
                        {{0, 0, 2, 1, 1, 1}, false},
                        {{5, 1}, true},
                        {{0, 0, 1}, true}};
  for (const Case& c : cases)
    EXPECT_EQ(isPwlMonotonic(c.list.data(), static_cast<int>(c.list.size())), c.monotonic);
  WaveformFixture f;
  f.set(4, {0, 0, 1, 0, 1, 1});
  f.w.setUp(f.circuit, "V1", "Voltage source");
  // A second set-up pass must not add the message again.
  f.w.setUp(f.circuit, "V1", "Voltage source");
  EXPECT_EQ(f.errors(), std::vector<std::string>{"Instance: 'V1' Bad PWL definition. The PWL or PWLFILE definition "
                                                 "either has zero time steps or is non-monotonic"});
}

TEST(WaveformParam, PwlsTextIsJoinedAndRebuiltWhenItChanges) {
  WaveformFixture f;
  ASSERT_EQ(f.w.setParam(f.circuit, 7, texts({"0", "0", "1m", "5"})), OK);
  f.w.setUp(f.circuit, "I1", "Current source");
  ASSERT_TRUE(f.w.pwls);
  // The items are joined with a space after each one, the last included.
  EXPECT_STREQ(f.w.pwls->text().c_str(), "0 0 1m 5 ");
  const PwlsWaveform* first = f.w.pwls.get();
  f.w.setUp(f.circuit, "I1", "Current source");
  EXPECT_EQ(f.w.pwls.get(), first) << "unchanged text keeps the object";
  // Replaces the item "1m" by the number written as text, so the joined text differs and the next
  // setUp builds a new waveform.
  EXPECT_EQ(f.w.setElement(7, 2e-3, 2), OK);
  f.w.setUp(f.circuit, "I1", "Current source");
  EXPECT_STREQ(f.w.pwls->text().c_str(), "0 0 0.002 5 ");
  // The line now runs from 0 at time 0 to 5 at 2e-3, so 1e-3 lies halfway. The old corner at 1m
  // would have given 5.
  EXPECT_DOUBLE_EQ(f.at(1e-3), 2.5);
  EXPECT_EQ(f.w.setElement(7, 1, 4), E_BADPARM);

  WaveformFixture bad;
  bad.w.setParam(bad.circuit, 7, texts({"0 0 REPEAT twice"}));
  bad.w.setUp(bad.circuit, "I2", "Current source");
  // As with the PWL check, the error must be listed once although set-up runs twice.
  bad.w.setUp(bad.circuit, "I2", "Current source");
  EXPECT_EQ(bad.errors(), std::vector<std::string>{"Current source 'I2': PWLS error: Repeat control expected: REPEAT "
                                                   "twice"});
  ASSERT_TRUE(bad.w.pwls) << "the object stays after an error";
  WaveformFixture voltage;
  voltage.w.setParam(voltage.circuit, 7, texts({"1 x"}));
  voltage.w.setUp(voltage.circuit, "V3", "Voltage source");
  // The start of the message is the device label passed to setUp, so voltage and current sources
  // share one error path.
  EXPECT_EQ(voltage.errors(), std::vector<std::string>{"Voltage source 'V3': PWLS error: Number expected: 1 x"});
}

} // namespace
