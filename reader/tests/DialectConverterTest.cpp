// LTspice and Tarvix device lines: which lines the registered converters turn
// into 'U' lines of an implicit model, with what text, and the LTspice diode
// parameter map.
#include <gtest/gtest.h>

#include "reader/deck/ReadHandlers.h"
#include "reader/dialect/DialectConverters.h"
#include "reader/models/ModelVariantText.h"
#include "reader/tests/support/DeckFixture.h"

namespace dialectconvertertest {

// Loads both converter sets and then reads single device lines through the normal read path, so a
// row shows what the converters make of a line together with the reading that follows.
class DialectConverters : public DeckFixture {
protected:
  void SetUp() override {
    DeckFixture::SetUp();
    loadLTSpiceConverters(nullptr);
    loadTARVIXconverters(nullptr);
  }
  NetlistLine read(const char* text) {
    NetlistLine line(text);
    bool needsPreprocessing = false;
    readDeviceLine(deck, line, nullptr, needsPreprocessing);
    return line;
  }
};

TEST_F(DialectConverters, DeviceLinesOfEachDialect) {
  // The waveform word leaves its place and returns at the end as TYPE, in upper case, followed by
  // OUTPUT_TYPE taken from the device letter: "V1 a b squ v1=0 v2=5" ends in "TYPE SQU OUTPUT_TYPE
  // V". Parameter names keep their case. The word alone is not enough: SQU with VOFFSET= stays a
  // source, and so does SIN with plain values.
  const struct {
    const char* input;
    LineKind kind;
    const char* text; // after conversion
    const char* model; // null: not converted, left to the code-model reading
  } cases[] = {
      {"V1 a b SIN VOFFSET=0 VAMPL=1 FREQ=1k", lkDeviceU,
       "V1 a b $$TARVIX_SIGGEN VOFFSET 0 VAMPL 1 FREQ 1k TYPE SIN OUTPUT_TYPE V", "$$TARVIX_SIGGEN"},
      {"I1 a b PUL V1=0 V2=1m", lkDeviceU, "I1 a b $$TARVIX_SIGGEN V1 0 V2 1m TYPE PUL OUTPUT_TYPE I",
       "$$TARVIX_SIGGEN"},
      {"V1 a b squ v1=0 v2=5", lkDeviceU, "V1 a b $$TARVIX_SIGGEN v1 0 v2 5 TYPE SQU OUTPUT_TYPE V",
       "$$TARVIX_SIGGEN"},
      {"V1 a b COS VOFFSET=1", lkDeviceU, "V1 a b $$TARVIX_SIGGEN VOFFSET 1 TYPE COS OUTPUT_TYPE V",
       "$$TARVIX_SIGGEN"},
      {"V1 a b SAW V1=0", lkDeviceU, "V1 a b $$TARVIX_SIGGEN V1 0 TYPE SAW OUTPUT_TYPE V", "$$TARVIX_SIGGEN"},
      {"I1 a b TRI V1=0", lkDeviceU, "I1 a b $$TARVIX_SIGGEN V1 0 TYPE TRI OUTPUT_TYPE I", "$$TARVIX_SIGGEN"},
      // Native forms and other first keywords stay sources.
      {"V1 a b SIN 0 1 1k", lkDeviceV, "V1 a b SIN 0 1 1k", ""},
      {"V1 a b SQU VOFFSET=0", lkDeviceV, "V1 a b SQU VOFFSET=0", ""},
      {"V1 a b SIN(0 1 1k)", lkDeviceV, "V1 a b SIN(0 1 1k)", ""},
      {"A1 1 2 3 4 5 6 7 8 OTA g=1 iout=1m", lkDeviceU, "A1 1 2 3 4 5 6 7 8 $$OTA g 1 iout 1m", "$$OTA"},
      {"A1 1 2 3 4 5 6 7 OTA g=1", lkDeviceA, "A1 1 2 3 4 5 6 7 OTA g=1", nullptr},
  };
  for (const auto& c : cases) {
    const NetlistLine line = read(c.input);
    EXPECT_EQ(line.kind, c.kind) << c.input;
    EXPECT_EQ(line.text, c.text) << c.input;
    EXPECT_EQ(line.messages, "") << c.input;
    if (c.model) {
      // The empty test keeps front() from being called on a line without references; such a line
      // compares as "", which is what the native source rows expect.
      EXPECT_EQ(line.modelRefs.empty() ? std::string() : line.modelRefs.front().getName().str(), c.model)
          << c.input;
    }
  }
}

TEST_F(DialectConverters, DiodeModelsWithLtSpiceParametersBecomeLtDiodes) {
  // One of the listed parameters is enough to change the type, in either case of letters (Ron,
  // roff). A model that also sets LEVEL stays D, as does one with IS alone.
  const struct {
    const char* text;
    const char* type;
  } cases[] = {
      {"D Ron=1", "lt_diode"}, {"D roff=1meg", "lt_diode"}, {"D Vfwd=0.7", "lt_diode"},
      {"D VREV=10", "lt_diode"}, {"D Rrev=1", "lt_diode"}, {"D IS=1e-14", "D"},
      {"D LEVEL=1 Ron=1", "D"},
  };
  for (const auto& c : cases) {
    // A new variant for each row, because parseModelText writes its findings into it. The text
    // starts at the type word, without ".model" and a name.
    ModelVariant variant(c.text, "");
    parseModelText(variant, "/lib/models.cir", nullptr);
    EXPECT_EQ(variant.typeName, c.type) << c.text;
  }
}

} // namespace dialectconvertertest
