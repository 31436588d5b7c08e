// Model definitions: what a variant's text says (type, LEVEL, VERSION, LOAD),
// parameter maps, resolution to devices with its statuses, and inheritance.
#include <gtest/gtest.h>

#include "devicetypes/LineKind.h"
#include "reader/models/LoadPath.h"
#include "reader/models/ModelVariantText.h"
#include "reader/models/ParameterMaps.h"
#include "reader/tests/support/EntryTestDevices.h"
#include "platform/support/EmbeddedFile.h"

namespace {

using Strings = std::vector<std::string>;

// Follows a model definition from its text to a device. Parsing fills a variant with type, level,
// version and load file; resolution then turns the variant into a device index and a status. A
// definition gathers such variants and, when it names a base, stays unresolved until inheritance
// has merged the base's text into its own. The device tables and the list of embedded files are
// built anew for each test, but parameter maps are installed through free functions and not
// through the fixture.
class ModelDefinitionTest : public ::testing::Test {
protected:
  // Parses one variant as if it stood in the given source file. The source path matters because
  // relative LOAD paths are resolved against its folder, here /lib.
  ModelVariant parse(const char* text, const char* source = "/lib/models.cir") {
    ModelVariant variant(text, "");
    parseModelText(variant, source, &embedded);
    return variant;
  }

  entrytest::EntryDevices devices;
  EmbeddedFileList embedded;
};

TEST_F(ModelDefinitionTest, TypeLevelVersionAndLoad) {
  ModelVariant q = parse("NPN (IS=1e-14 LEVEL=1)");
  EXPECT_EQ(q.typeName, "NPN");
  EXPECT_EQ(q.level, 1);
  EXPECT_TRUE(q.levelGiven);
  EXPECT_EQ(q.status, modelResolved);
  EXPECT_EQ(parse("NPN LEVEL=1 LEVEL=2.7").level, 2) << "the last LEVEL, truncated";
  EXPECT_EQ(parse("NPN LEVEL=1k").level, 1000);
  EXPECT_FALSE(parse("NPN BF=100").levelGiven);
  EXPECT_EQ(parse("NMOS VERSION=4.5 vto={level}").version, "4.5") << "a braced value is no keyword";
  // The folder of /lib/models.cir is put before the relative path; the absolute path in the next
  // case is kept and only loses its quotes.
  EXPECT_EQ(parse("D LOAD=sub/x.lib").loadFile, "/lib/sub/x.lib");
  EXPECT_EQ(parse("D LOAD='/abs/y.lib'").loadFile, "/abs/y.lib");
  ModelVariant empty = parse("");
  EXPECT_EQ(empty.status, modelNoTypeName);
  EXPECT_STREQ(statusMessage(empty), "No model type name given");
}

// An embedded file of the same name takes precedence over the folder of the source file: the text
// that gives /lib/sub/x.lib without it now gives the embedded path. Creating and closing the file
// is enough, nothing has to be written to it.
TEST_F(ModelDefinitionTest, LoadFileEmbeddedInTheNetlistWins) {
  FILE* file = embedded.createEmbeddedFile("sub/x.lib", "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(parse("D LOAD=sub/x.lib").loadFile, embedded.findPath("sub/x.lib"));
  EXPECT_EQ(resolveNetlistPath("%TEMPPATH%/a", "/x/y.cir").str().find("%"), std::string::npos);
}

// A map applies when type and key level match and the text has one of the map's parameter names.
// LEVEL=7 with CGDMAX moves to 17, while LEVEL=7 with only VTO stays at 7.
TEST_F(ModelDefinitionTest, ParameterMapsMoveModelsToAnotherLevel) {
  installParameterMaps(nullptr);
  ModelVariant mapped = parse("NMOS LEVEL=7 CGDMAX=1p");
  EXPECT_EQ(mapped.typeName, "nmos");
  EXPECT_EQ(mapped.level, 17);
  EXPECT_EQ(parse("NMOS CGDMAX=1p").level, 0) << "a model without LEVEL has the key level -1";
  EXPECT_EQ(parse("NMOS LEVEL=7 VTO=1").level, 7);

  // The map leaves both levels at their default. It therefore matches D Ron=1, which has no LEVEL,
  // and passes over D LEVEL=2 ron=1, whose key level is 2. One of the two listed names is enough.
  auto lt = std::make_shared<ParameterMap>();
  lt->typeName = "d";
  lt->mappedTypeName = "lt_diode";
  lt->parameterNames = {"Ron", "Roff"};
  addParameterMap(lt);
  EXPECT_EQ(parse("D Ron=1").typeName, "lt_diode");
  EXPECT_EQ(parse("D Ron=1").level, 0) << "a mapped level of -1 keeps the model's level";
  EXPECT_EQ(parse("D LEVEL=2 ron=1").typeName, "D");
}

TEST_F(ModelDefinitionTest, ResolutionStatuses) {
  // With version 8 on the npn rows, VERSION=8.0 is accepted as equal and VERSION=9 is not.
  for (ModelMapEntry& e : devices.map.entries)
    if (e.typeName == "npn")
      e.version = "8";
  // An unsupported version still yields the device index, so a caller has to look at the status as
  // well; the other failures here return -1.
  const struct {
    const char* text;
    int device;
    int status;
  } cases[] = {
      {"NPN BF=1", devices.bjt, modelResolved},
      {"NPN VERSION=8.0", devices.bjt, modelResolved},
      {"NPN VERSION=9", devices.bjt, modelUnsupportedVersion},
      {"NPN LEVEL=5", -1, modelInvalidLevel},
      {"XYZ", -1, modelUnknownType},
      {"", -1, modelNoTypeName},
  };
  for (const auto& c : cases) {
    ModelVariant variant = parse(c.text);
    EXPECT_EQ(resolveDevice(variant, &devices.database, devices.map), c.device) << c.text;
    EXPECT_EQ(variant.status, c.status) << c.text;
  }
}

TEST_F(ModelDefinitionTest, VariantsOfOneDefinitionMustShareTheirDevice) {
  ModelDefRef ref = ModelDefRef::create("M1", "", lkDeviceQ, false, "");
  EXPECT_TRUE(addVariant(ref, &devices.database, devices.map, "NPN LEVEL=0", "a.cir", "", true, nullptr));
  EXPECT_EQ(ref.get()->deviceIndex, devices.bjt);
  EXPECT_EQ(ref.get()->level, 0);
  EXPECT_TRUE(ref.get()->isProtected);
  // The text res leads to another device than the NPN variant before it, which is what makes the
  // call return false.
  EXPECT_FALSE(addVariant(ref, &devices.database, devices.map, "res", "b.cir", "2", false, nullptr));
  EXPECT_EQ(ref.get()->variants.size(), 2u) << "the variant is added anyway";
  EXPECT_EQ(ref.get()->variants.front().bin, "2") << "newest first";
  EXPECT_EQ(ref.get()->sourceFile, "b.cir");
  // An empty reference is accepted and reported as success.
  EXPECT_TRUE(addVariant(ModelDefRef(), &devices.database, devices.map, "NPN", "", "", false, nullptr));
}

class InheritanceTest : public ModelDefinitionTest {
protected:
  // Makes a definition with a single variant. The result of addVariant is ignored on purpose of
  // the tests below, which also need definitions that resolve to no device.
  ModelDefRef define(const char* name, const char* text, const char* base = "") {
    ModelDefRef ref = ModelDefRef::create(name, base, lkDeviceQ, false, "");
    addVariant(ref, &devices.database, devices.map, text, "", "", false, nullptr);
    return ref;
  }
};

TEST_F(InheritanceTest, BaseParametersFillWhatTheDerivedTextLacks) {
  ModelDefRef base = define("QB", "NPN IS=1e-15 BF=100 LEVEL=0 XYZ=3 pnp");
  ModelDefRef derived = define("QD", "NPN BF=50", "QB");
  ASSERT_FALSE(derived.get()->isResolved);
  std::list<YString> errors;
  EXPECT_TRUE(applyInheritance(derived, &devices.database, base, errors));
  // The derived text stays in front and missing items are appended in the base's order. BF=100 is
  // left out because BF=50 is already there, XYZ=3 is not carried over, and the bare flag pnp
  // comes along without a value.
  EXPECT_EQ(derived.get()->variants.front().text, "NPN BF=50 IS=1e-15 LEVEL=0 pnp ");
  EXPECT_TRUE(derived.get()->isResolved);
  EXPECT_EQ(derived.get()->deviceIndex, devices.bjt);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(applyInheritance(derived, &devices.database, base, errors)) << "resolved already";
}

TEST_F(InheritanceTest, TypeMismatchIsReportedAndTheMergeGoesOn) {
  ModelDefRef base = define("QB", "NPN IS=1e-15");
  ModelDefRef derived = define("QD", "PNP BF=5", "QB");
  std::list<YString> errors;
  // The mismatch lands in the error list only; the return value is still true, so callers must
  // read both.
  EXPECT_TRUE(applyInheritance(derived, &devices.database, base, errors));
  EXPECT_EQ(errors, std::list<YString>{
                        "Inherited model 'QD' type name ('PNP') does not match base model ('QB') type name ('NPN')"});
  ModelDefRef inherit = define("QI", "$inherit BF=7", "QB");
  errors.clear();
  EXPECT_TRUE(applyInheritance(inherit, &devices.database, base, errors));
  EXPECT_TRUE(errors.empty()) << "$inherit takes the base's type";
  EXPECT_EQ(inherit.get()->deviceIndex, devices.bjt);
}

// Three bases that cannot be used: QP waits for its own base QX, QU has a type without a device,
// and the last reference is empty. Each attempt returns false and leaves the derived definition
// open for a later one.
TEST_F(InheritanceTest, UnusableBasesLeaveTheDefinitionUnresolved) {
  std::list<YString> errors;
  ModelDefRef derived = define("QD", "NPN", "QB");
  ModelDefRef pending = define("QP", "NPN", "QX");
  ModelDefRef unknown = define("QU", "XYZ");
  EXPECT_FALSE(applyInheritance(derived, &devices.database, pending, errors)) << "base not resolved";
  EXPECT_FALSE(applyInheritance(derived, &devices.database, unknown, errors)) << "base without device";
  EXPECT_FALSE(applyInheritance(derived, &devices.database, ModelDefRef(), errors));
  EXPECT_FALSE(derived.get()->isResolved);
}

} // namespace
