// Model creation, model parameter lookup by name, the model parameter copy
// and the switching of instances between the models of a family.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/CKTmodParam.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/ParameterExpression.h"
#include "devices/ModelCreation.h"
#include "devices/ModelSwitch.h"
#include "devices/tests/ParamTestDevices.h"

using namespace paramtest;

namespace {

// Copies the messages out through CKTgetErrors, so that a test can check both their number and
// their text.
std::vector<YString> errorsOf(Circuit* c) {
  std::vector<YString> out;
  CKTgetErrors(c, &out);
  return out;
}

// A creation that fails is recorded under the model's name, but the test goes on with whatever
// pointer came back. Tests that expect another result than OK call CKTcreateModel themselves.
DEVmodel* create(Circuit* c, int type, const char* name, const char* family = "") {
  DEVmodel* model = nullptr;
  EXPECT_EQ(CKTcreateModel(c, type, &model, name, family, "", false), OK) << name;
  return model;
}

// Follows the next links from the head, so the names come out in list order. A null head gives an
// empty vector.
std::vector<std::string> namesOf(DEVmodel* head) {
  std::vector<std::string> names;
  for (DEVmodel* m = head; m; m = m->next)
    names.emplace_back(m->name);
  return names;
}

TEST(ModelCreation, DuplicateNameGivesExistsAndTheSameRecord) {
  ResDevice resistor;
  CircuitOn env(&resistor);
  Circuit* c = env.circuit();
  DEVmodel* first = create(c, 0, "rmod");
  // Taken after the first creation, so that comparing it again after the refused one shows whether
  // another record was charged to the type. The count is only required to cover the model record,
  // since more than the record may be counted.
  const std::uint64_t bytes = c->statistics->deviceBytes[0];
  EXPECT_GE(bytes, sizeof(ResModel));
  DEVmodel* again = nullptr;
  // The name differs from the first in case alone and still counts as the same one. The existing
  // record is handed back along with E_EXISTS, so a non-null model does not mean that a new one
  // was made.
  EXPECT_EQ(CKTcreateModel(c, 0, &again, "RMOD", "", "", false), E_EXISTS);
  EXPECT_EQ(again, first);
  EXPECT_EQ(namesOf(c->modelLists[0]), std::vector<std::string>{"rmod"});
  EXPECT_EQ(c->statistics->deviceBytes[0], bytes) << "no second record";
  EXPECT_EQ(calls.createTypeData, 1);
  EXPECT_EQ(CKTisNameInSpace(c, YString("rmod"), NameSpaceModel), OK);
}

TEST(ModelCreation, NewModelsGoFirstWithFamilyProtectionAndGivenFlags) {
  ResDevice resistor;
  CircuitOn env(&resistor);
  Circuit* c = env.circuit();
  create(c, 0, "a");
  DEVmodel* b = nullptr;
  // Called directly because create() always passes false for the last argument, the protection.
  ASSERT_EQ(CKTcreateModel(c, 0, &b, "b", "fam", "", true), OK);
  EXPECT_EQ(namesOf(c->modelLists[0]), (std::vector<std::string>{"b", "a"}));
  EXPECT_STREQ(b->ext->familyName, "fam");
  EXPECT_TRUE(b->ext->isProtected);
  EXPECT_EQ(calls.createTypeData, 1) << "type data is made before the first model only";
  // The resistor's model table keeps no flags in the record: an array of its own.
  EXPECT_TRUE(b->ext->ownsGivenFlags);
  ASSERT_NE(b->ext->givenFlags, nullptr);

  // Type 5 lies outside the device table, which holds just the resistor as type 0.
  DEVmodel* bad = nullptr;
  EXPECT_EQ(CKTcreateModel(c, 5, &bad, "x", "", "", false), E_BADPARM);
  // This service takes no family and no protection, so the new model must have neither: a null
  // family name and a clear flag.
  EXPECT_EQ(devif_CreateModel(c, 0, &bad, "c"), OK);
  EXPECT_EQ(bad->ext->familyName, nullptr);
  EXPECT_FALSE(bad->ext->isProtected);
}

// A model record that holds its own given flag. The generic DEVmodel has to come first, because
// the same address is used both as DEVmodel and as FlaggedModel.
struct FlaggedModel {
  DEVmodel gen;
  double k;
  unsigned char kGiven;
};
// The parameter is described by byte positions in FlaggedModel: its identifier is the offset of k,
// and the entry also carries the offset of kGiven. Changing the struct moves both along.
constexpr IFparamInfo kFlaggedParms[] = {
    {"k", static_cast<int>(offsetof(FlaggedModel, k)), IF_REAL | IF_ASK | IF_SET, "PT_NONE",
     IFparamDefault::ofReal(0.0), static_cast<int>(offsetof(FlaggedModel, kGiven)), 0, 0, ""},
};

TEST(ModelCreation, FlagsInsideTheRecordAreUsedInPlace) {
  SPICEdev device;
  device.name = "Flagged";
  device.numModelParms = 1;
  device.modelParms = kFlaggedParms;
  device.modelSize = sizeof(FlaggedModel);
  CircuitOn env(&device);
  DEVmodel* model = create(env.circuit(), 0, "f");
  EXPECT_FALSE(model->ext->ownsGivenFlags);
  // The flag pointer leads straight to kGiven in the record. No separate array exists that the
  // model would have to free, which is why ownsGivenFlags is false.
  EXPECT_EQ(model->ext->givenFlags, &reinterpret_cast<FlaggedModel*>(model)->kGiven);
}

// Stands in for a device's own model creation and fails without touching any of its output
// arguments.
int refuseModel(Circuit*, int, const char*, DEVmodel**, int*, const char**) { return E_NOMEM; }

TEST(ModelCreation, DeviceOwnCreationFailureIsReturned) {
  ResDevice resistor;
  resistor.DEVnewModel = refuseModel;
  CircuitOn env(&resistor);
  DEVmodel* model = nullptr;
  EXPECT_EQ(CKTcreateModel(env.circuit(), 0, &model, "m", "", "", false), E_NOMEM);
  // The failed model must not have been linked into the type's list, where later passes would find
  // it.
  EXPECT_EQ(env.circuit()->modelLists[0], nullptr);
}

// Uses three types whose tables differ on purpose: the resistor has "scale", Other has just "k",
// and Third has "scale" under another identifier. Each kind of mismatch then has a model to show
// it.
TEST(ModelCreation, ParametersFoundByModelAndName) {
  ResDevice resistor;
  SPICEdev other;
  other.name = "Other";
  other.numModelParms = 1;
  other.modelParms = kFlaggedParms; // "k" at another position than the resistor's fields
  other.modelSize = sizeof(FlaggedModel);
  constexpr IFparamInfo kScaleElsewhere[] = {
      {"scale", 20077, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.0), 0, 0, 0, ""},
  };
  SPICEdev third;
  third.name = "Third";
  third.numModelParms = 1;
  third.modelParms = kScaleElsewhere;
  third.modelSize = sizeof(DEVmodel);
  CircuitOn env(&resistor, &other, &third);
  Circuit* c = env.circuit();
  DEVmodel* r1 = create(c, 0, "r1");
  create(c, 0, "r2");
  create(c, 1, "o1");
  create(c, 2, "t1");

  DEVmodel* found = nullptr;
  int id = -1;
  // Both names are given in upper case, while the model was created as "r1"; the look-up ignores
  // case for model and parameter alike.
  EXPECT_EQ(CKTfindModelParam(c, "R1", "TNOM", &found, &id), OK);
  EXPECT_EQ(found, r1);
  EXPECT_EQ(id, kTnom);
  EXPECT_EQ(CKTfindModelParam(c, "nomodel", "tnom", &found, &id), E_NOMOD);
  // The model exists here but its type has no parameter "k", which gives another code than the
  // unknown model above.
  EXPECT_EQ(CKTfindModelParam(c, "r1", "k", &found, &id), E_NOTFOUND);

  struct Case {
    std::vector<YString> models;
    const char* param;
    int result;
  };
  // The first model is r1 throughout and the second decides the result. r2 shares its type and so
  // the identifier; t1 knows "scale" under 20077 instead of kScale; o1 has no such parameter;
  // "gone" is no model at all.
  const Case cases[] = {
      {{"r1", "r2"}, "scale", OK},
      {{"r1", "t1"}, "scale", E_BADPARM},
      {{"r1", "o1"}, "scale", E_NOTFOUND},
      {{"r1", "gone"}, "scale", E_NOMOD},
  };
  for (const Case& k : cases) {
    int common = -1;
    EXPECT_EQ(CKTfindCommonModelParam(c, k.models, k.param, &common), k.result) << k.models[1].c_str();
    // The identifier is checked on success alone; what a failed search leaves in it is not laid
    // down here.
    if (k.result == OK) {
      EXPECT_EQ(common, kScale);
    }
  }
}

// Gives each test two models of the same type. "dst" is created last and new models go first, so
// the list reads dst, src and destination->next is the source.
class ModelCopyTest : public ::testing::Test {
protected:
  ModelCopyTest() : env(&resistor) {
    c = env.circuit();
    source = create(c, 0, "src");
    destination = create(c, 0, "dst");
  }
  // Goes through the general setter, so the value is also marked as given, which the copy depends
  // on. The index -1 addresses the parameter as a whole. A failed ASSERT leaves this helper, not
  // the calling test.
  void set(DEVmodel* model, int id, double x) {
    IFparamValue v;
    v.setReal(x);
    ASSERT_EQ(CKTsetModelParam(c, model, id, &v, -1), OK);
  }
  void setExpression(DEVmodel* model, int id, const char* text) {
    IFparamValue v;
    v.setExpression(text);
    ASSERT_EQ(CKTsetModelParam(c, model, id, &v, -1), OK);
  }

  // Declared before env, which is built from its address: members are constructed in this order
  // and destroyed in reverse, so the device outlives the circuit.
  ResDevice resistor;
  CircuitOn env;
  Circuit* c = nullptr;
  DEVmodel* source = nullptr;
  DEVmodel* destination = nullptr;
};

TEST_F(ModelCopyTest, GivenValuesAreCopiedAndTheCopyIsSetUpAlone) {
  set(source, kScale, 3.0);
  set(source, kTnom, 50.0);
  source->ext->isProtected = 1;
  // The destination gets an instance so that its instance link is not null; otherwise the check
  // that the link is restored would prove nothing.
  DEVinstance* inst = nullptr;
  ASSERT_EQ(CKTcreateInstance(c, destination, &inst, "r1", false), OK);
  DEVmodel* nextOfDestination = destination->next;

  EXPECT_EQ(CKTcopyModelParams(c, destination, source), OK);
  EXPECT_DOUBLE_EQ(resModel(destination)->scale, 3.0);
  EXPECT_DOUBLE_EQ(resModel(destination)->tnom, 50.0);
  EXPECT_TRUE(devif_IsModelParamGiven(c, kScale, destination));
  // kLow was never set in the source, so the copy must not mark it as given.
  EXPECT_FALSE(devif_IsModelParamGiven(c, kLow, destination));
  EXPECT_TRUE(destination->ext->isProtected);
  EXPECT_TRUE(errorsOf(c).empty());

  // The set-up ran once and saw neither an instance nor a following model. The destination is
  // taken out of its links for that call, so the set-up cannot reach the source, which is next in
  // the list.
  EXPECT_EQ(calls.setup, 1);
  EXPECT_EQ(calls.setupFirstInstance, nullptr);
  EXPECT_EQ(calls.setupNextModel, nullptr);
  EXPECT_EQ(destination->instances, inst) << "links come back after the set-up";
  EXPECT_EQ(destination->next, nextOfDestination);
}

TEST_F(ModelCopyTest, ExpressionsAreCopiedAsExpressionsNotAsValues) {
  setExpression(source, kScale, "p*2");
  setExpression(source, kTnom, "t0");
  DEVmodelExpressions(source)->entries()[1]->done = true; // already applied: not copied

  EXPECT_EQ(CKTcopyModelParams(c, destination, source), OK);
  const ExpressionParamList* copied = DEVmodelExpressions(destination);
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->entries().size(), 1u);
  EXPECT_STREQ(copied->entries()[0]->expressionText, "p*2");
  EXPECT_EQ(copied->entries()[0]->paramId, kScale);
  // The copied entry is bound to the destination; it must not go on pointing at the source.
  EXPECT_EQ(copied->entries()[0]->model, destination);
  // Only the text was copied. The field keeps its 0.0, since nothing has applied the expression
  // yet.
  EXPECT_DOUBLE_EQ(resModel(destination)->scale, 0.0);
}

// The write-only parameter can be set but not read back, so its copy fails. The failure is
// remembered as the result while "scale" still arrives.
TEST_F(ModelCopyTest, AParameterThatCannotBeCopiedIsReportedAndTheCopyGoesOn) {
  set(source, kWriteOnly, 1.0);
  set(source, kScale, 4.0);
  EXPECT_EQ(CKTcopyModelParams(c, destination, source), E_PANIC);
  EXPECT_DOUBLE_EQ(resModel(destination)->scale, 4.0);
  const std::vector<YString> errors = errorsOf(c);
  ASSERT_EQ(errors.size(), 1u);
  const std::string text = errors[0].c_str();
  // A search backwards from position 0 can match only at the start, so this tests a prefix. The
  // line number that follows is left open, so edits to that module do not break the test.
  EXPECT_EQ(text.rfind("Internal, module CKTmodParam line ", 0), 0u) << text;
  EXPECT_NE(text.find("Parameter 'wo' for model 'src' cannot be copied"), std::string::npos) << text;
}

// Two families of resistors that fit by width, and a list file for binDiag.
class ModelSwitchTest : public ::testing::Test {
protected:
  ModelSwitchTest() : env(&first, &second) {
    c = env.circuit();
    // The family search starts at the model pushed last: the list order.
    narrow = bin(0, "narrow", 0.0, 1.0);
    wide = bin(0, "wide", 1.0, 2.0);
  }
  // Writes the width limits straight into the record instead of through the parameter setter, so
  // they are not marked as given.
  DEVmodel* bin(int type, const char* name, double low, double high, const char* family = "nch") {
    DEVmodel* m = create(c, type, name, family);
    resModel(m)->low = low;
    resModel(m)->high = high;
    return m;
  }
  // Stores the width after creation, so an instance can start in a model that it does not fit.
  DEVinstance* instance(DEVmodel* model, const char* name, double w) {
    DEVinstance* inst = nullptr;
    EXPECT_EQ(CKTcreateInstance(c, model, &inst, name, false), OK);
    res(inst)->width = w;
    return inst;
  }

  ResDevice first{"ResA"};
  // A second device type with the same record layout, so that a pass has more than one type to go
  // through.
  ResDevice second{"ResB"};
  CircuitOn env;
  Circuit* c = nullptr;
  DEVmodel* narrow = nullptr;
  DEVmodel* wide = nullptr;
};

TEST_F(ModelSwitchTest, InstancesMoveToAFittingModelAndUnusedModelsAreParked) {
  // Width 1.5 lies in wide's range of 1 to 2, so "a" has to move; width 0.5 lies in narrow's 0 to
  // 1, so "b" stays. That makes exactly one switch.
  DEVinstance* a = instance(narrow, "a", 1.5);
  DEVinstance* b = instance(narrow, "b", 0.5);
  c->optionValues->binDiag = 1;
  std::FILE* list = std::tmpfile();
  ASSERT_NE(list, nullptr);
  c->time = 2e-9;

  EXPECT_EQ(CKTmodelSwitchPass(c, list), OK);
  EXPECT_EQ(a->model, wide);
  EXPECT_EQ(wide->instances, a);
  EXPECT_EQ(b->model, narrow);
  EXPECT_EQ(narrow->instances, b);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(calls.switched, 1);
  // The same stream was just written, so it has to be repositioned before it can be read.
  std::rewind(list);
  char line[200] = {};
  ASSERT_NE(std::fgets(line, sizeof line, list), nullptr);
  EXPECT_STREQ(line, "Switching model for instance 'a' to 'wide' at '2e-09'\n");
  std::fclose(list);

  // Moving b as well leaves narrow without instances: it is parked.
  res(b)->width = 1.2;
  // binDiag is still set, but a null list file is accepted and the pass succeeds.
  EXPECT_EQ(CKTmodelSwitchPass(c, nullptr), OK);
  EXPECT_EQ(namesOf(c->modelLists[0]), std::vector<std::string>{"wide"});
  EXPECT_EQ(namesOf(c->parkedModelLists[0]), std::vector<std::string>{"narrow"});

  // The parked model comes back for the next pass and takes an instance again.
  res(a)->width = 0.2;
  // Width 0.2 fits only narrow, which is parked at this point, so the parked models must rejoin
  // the list before the search. "b" stays in wide with 1.2, so both models have an instance
  // afterwards and nothing is parked.
  EXPECT_EQ(CKTmodelSwitchPass(c, nullptr), OK);
  EXPECT_EQ(a->model, narrow);
  EXPECT_EQ(namesOf(c->modelLists[0]), (std::vector<std::string>{"narrow", "wide"}));
  EXPECT_EQ(c->parkedModelLists[0], nullptr);
  EXPECT_TRUE(errorsOf(c).empty());
}

TEST_F(ModelSwitchTest, NoFittingModelReportsOnceAndKeepsTheFamilysFirstModel) {
  // Width 7.0 lies in neither range, 0 to 1 or 1 to 2. The instance starts in wide, so the change
  // to narrow below is visible.
  DEVinstance* a = instance(wide, "a", 7.0);
  EXPECT_EQ(CKTmodelSwitch(c, nullptr, 0), ER_GENERAL);
  // The family list is searched from the model met last: "narrow".
  EXPECT_EQ(a->model, narrow);
  EXPECT_EQ(wide->instances, nullptr);
  const std::vector<YString> errors = errorsOf(c);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_STREQ(errors[0].c_str(), "Cannot find compatible model for instance 'a'");
}

// Type 0 fails because 7.0 fits no model of "nch"; type 1 then succeeds, as 1.0 lies between 0 and
// 10. The pass must still return the first type's error, with one message.
TEST_F(ModelSwitchTest, AnEarlierTypesFailureIsNotHiddenByALaterSuccess) {
  instance(wide, "a", 7.0);
  DEVmodel* later = bin(1, "later", 0.0, 10.0, "pch");
  instance(later, "b", 1.0);
  EXPECT_EQ(CKTmodelSwitchPass(c, nullptr), ER_GENERAL);
  EXPECT_EQ(errorsOf(c).size(), 1u);
}

TEST_F(ModelSwitchTest, ModelsWithoutFamilyAreLeftAlone) {
  DEVmodel* loose = bin(0, "loose", 5.0, 6.0, "");
  // Width 0.5 is outside loose's range of 5 to 6 and would fit narrow, yet the instance must stay
  // and the device's switch must not be called.
  DEVinstance* a = instance(loose, "a", 0.5);
  EXPECT_EQ(CKTmodelSwitchPass(c, nullptr), OK);
  EXPECT_EQ(a->model, loose);
  EXPECT_EQ(calls.switched, 0);
}

} // namespace
