// The parameter records, the shared vector values, the generic instance and
// model headers and the destruction of a circuit's model list.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "devices/DeviceDatabase.h"
#include "devices/tests/TestDevices.h"

namespace {

// Checks the building blocks of a device: parameter descriptions, shared values, descriptors, and
// the instance and model records with their side records. The first tests work on single objects
// in memory. The ModelListTest fixture registers two devices in the process-wide database, where a
// model's type index leads to the operations that free it. The last test uses a circuit with its
// own database and watches the stale flag of the instance lookup. Once a record is destroyed,
// pointers to it must not be used.
TEST(IFparamInfo, TypeTests) {
  struct Case {
    int type;
    bool flag, integer, real, string, vector, realVector, stringVector, settable, setAndAsk;
  };
  // Reading the columns, a type with 0x100 is a vector and not a plain real or string, so 0x104 is
  // a real vector. 0x2000 alone makes a parameter settable; set-and-ask needs 0x1000 as well.
  const Case cases[] = {
      {0x1 | 0x3000, true, false, false, false, false, false, false, true, true},
      {0x2 | 0x1000, false, true, false, false, false, false, false, false, false},
      {0x4 | 0x3000, false, false, true, false, false, false, false, true, true},
      {0x84 | 0x2000, false, false, true, false, false, false, false, true, false}, // 0x80 ignored by the real test
      {0x20 | 0x3000, false, false, false, true, false, false, false, true, true},
      {0x104 | 0x3000, false, false, false, false, true, true, false, true, true},
      {0x120 | 0x1000, false, false, false, false, true, false, true, false, false},
      {0x4 | 0x293000, false, false, true, false, false, false, false, true, true}, // listing bits do not matter
  };
  for (const Case& c : cases) {
    IFparamInfo p{};
    p.type = c.type;
    SCOPED_TRACE(c.type);
    EXPECT_EQ(p.isFlag(), c.flag);
    EXPECT_EQ(p.isInteger(), c.integer);
    EXPECT_EQ(p.isReal(), c.real);
    EXPECT_EQ(p.isString(), c.string);
    EXPECT_EQ(p.isVector(), c.vector);
    EXPECT_EQ(p.isRealVector(), c.realVector);
    EXPECT_EQ(p.isStringVector(), c.stringVector);
    EXPECT_EQ(p.isSettable(), c.settable);
    EXPECT_EQ(p.isSetAndAsk(), c.setAndAsk);
  }
  IFparamInfo p = kTestResInstanceParms[0];
  p.zero();
  EXPECT_EQ(p.keyword, nullptr);
  EXPECT_EQ(p.id, 0);
  EXPECT_EQ(p.defaultValue.bits, 0);
}

TEST(IFparamInfo, FieldAddressStaysInsideTheRecord) {
  alignas(8) char record[64] = {};
  struct Case {
    int id;
    int size;
    bool inside;
  };
  // A whole 8-byte double must fit: 56 + 8 is 64 and passes, 57 + 8 is 65 and does not. There is a
  // second limit, since ids 10000 and 16000 are refused even in a 20000-byte record.
  const Case cases[] = {
      {0, 64, true},      {56, 64, true},        {57, 64, false}, {64, 64, false},
      {-8, 64, false},    {10000, 20000, false}, {16000, 20000, false}, {9992, 10000, true},
  };
  for (const Case& c : cases) {
    double* field = IFfieldAddress(record, c.id, c.size);
    EXPECT_EQ(field != nullptr, c.inside) << "id " << c.id;
    if (field) {
      EXPECT_EQ(reinterpret_cast<char*>(field), record + c.id);
    }
  }
  EXPECT_EQ(IFfieldAddress(nullptr, 0, 64), nullptr);
}

TEST(IFparamValue, ScalarKindsAndTypedReaders) {
  IFparamValue v;
  EXPECT_EQ(v.getKind(), IF_VALUE_EMPTY);
  EXPECT_EQ(v.self, &v);
  v.setInteger(7);
  EXPECT_EQ(v.getKind(), IF_VALUE_INTEGER);
  EXPECT_EQ(v.integer(), 7);
  // A typed reader gives zero or null when the kind does not match, instead of reinterpreting the
  // payload.
  EXPECT_EQ(v.real(), 0.0);
  EXPECT_EQ(v.setReal(2.5), 2.5);
  EXPECT_EQ(v.getKind(), IF_VALUE_REAL);
  EXPECT_EQ(v.integer(), 0);
  EXPECT_EQ(v.string(), nullptr);
  // Puts a nonzero value in the second word, so the check below can tell whether setString clears
  // it.
  v.payload.words[1] = 99;
  v.setString("text");
  EXPECT_EQ(v.getKind(), IF_VALUE_STRING);
  EXPECT_STREQ(v.string(), "text");
  EXPECT_EQ(v.payload.words[1], 0u) << "the second payload word is cleared for a string";
  EXPECT_EQ(v.expression(), nullptr);
  v.setExpression("a+b");
  EXPECT_EQ(v.getKind(), IF_VALUE_EXPRESSION);
  EXPECT_STREQ(v.expression(), "a+b");
  EXPECT_EQ(v.string(), nullptr);
  EXPECT_EQ(v.realVectorOrNull(), nullptr);
}

TEST(IFparamValue, CopiesShareVectorBodiesUntilTheLastGoes) {
  RefArray<double> values(3);
  EXPECT_EQ(values[0], 0.0);
  {
    IFparamValue a;
    a.setRealVector(values);
    EXPECT_EQ(a.getKind(), IF_VALUE_REALVEC);
    IFparamValue b(a);
    // A plain memberwise copy would leave this pointing at a; a value must point at itself.
    EXPECT_EQ(b.self, &b);
    (*b.realVectorOrNull())[1] = 4.5;
    EXPECT_EQ((*a.realVectorOrNull())[1], 4.5);
    // One share is held by values, one by a and one by b; assigning to c makes four. Leaving the
    // block drops three, yet the body lives on with the 4.5 written through b.
    EXPECT_EQ(values.useCount(), 3);
    IFparamValue c;
    c = b;
    EXPECT_EQ(c.self, &c);
    EXPECT_EQ(values.useCount(), 4);
  }
  EXPECT_EQ(values.useCount(), 1);
  EXPECT_EQ(values[1], 4.5);

  RefArray<char*> names(2);
  IFparamValue s;
  s.setStringVector(names);
  EXPECT_EQ(s.getKind(), IF_VALUE_STRINGVEC);
  EXPECT_TRUE(s.stringVectorOrNull()->sharesBodyWith(names));
  EXPECT_EQ(s.realVectorOrNull(), nullptr);
}

TEST(RefArray, EmptyHandleAndMoves) {
  RefArray<double> empty;
  EXPECT_TRUE(empty.isNull());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.useCount(), 0);
  RefArray<double> a(2);
  RefArray<double> b(std::move(a));
  EXPECT_TRUE(a.isNull());
  EXPECT_EQ(b.useCount(), 1);
  a = b;
  RefArray<double>& same = a; // assigning a handle to itself keeps its share
  a = same;
  // One share for a and one for b: the self-assignment must neither add a share nor drop one.
  EXPECT_EQ(b.useCount(), 2);
  b.reset();
  EXPECT_EQ(a.useCount(), 1);
}

TEST(SPICEdev, FreshDescriptorIsEmptyAndAnswersZero) {
  SPICEdev d;
  EXPECT_EQ(d.name, nullptr);
  EXPECT_EQ(d.DEVparam, nullptr);
  EXPECT_EQ(d.DEVmodelAudit, nullptr);
  EXPECT_EQ(d.instSize, 0);
  EXPECT_EQ(d.setupPass, 0);
  EXPECT_EQ(d.reserved(), 0);
}

TEST(SPICEdev, WiderPrecisionsFallBackToTheDoubleStateOffsets) {
  static constexpr std::int32_t plain[] = {0, 3};
  static constexpr std::int32_t wide[] = {0, 6};
  SPICEdev d;
  d.numChargeStates = 2;
  d.chargeStateOffsets = plain;
  EXPECT_EQ(d.chargeStateOffsetsFor(0), plain);
  EXPECT_EQ(d.chargeStateOffsetsFor(1), plain);
  EXPECT_EQ(d.chargeStateOffsetsFor(2), plain);
  d.chargeStateOffsetsExt = wide;
  EXPECT_EQ(d.chargeStateOffsetsFor(1), wide);
  // Index 2 falls back to the plain offsets, not to the Ext table, even when that one is set.
  EXPECT_EQ(d.chargeStateOffsetsFor(2), plain);
  d.chargeStateOffsetsQuad = wide;
  EXPECT_EQ(d.chargeStateOffsetsFor(2), wide);
}

// Counts the destructions that go through the device's own operations.
int freedInstances = 0;
int freedModels = 0;
void countingFreeInstance(Circuit*, DEVinstance* inst) {
  ++freedInstances;
  // The device's operation takes over the freeing, so after counting it must pass the record on to
  // the generic destroy.
  DEVinstance::destroy(inst);
}
void countingFreeModel(Circuit*, DEVmodel* model) {
  ++freedModels;
  DEVmodel::destroy(model);
}

class ModelListTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The database outlives the test, so it is emptied first to give charged index 0 and counting
    // index 1, and again in TearDown before the fixture's devices go away.
    DeviceDatabaseImp::instance()->clear();
    charged.numChargeStates = 3;
    counting.DEVfreeInstance = countingFreeInstance;
    counting.DEVfreeModel = countingFreeModel;
    ASSERT_EQ(DeviceDatabaseImp::instance()->addDevice(&charged), 0);
    ASSERT_EQ(DeviceDatabaseImp::instance()->addDevice(&counting), 0);
  }
  void TearDown() override { DeviceDatabaseImp::instance()->clear(); }

  TestDevice charged{"Charged"};
  TestDevice counting{"Counting"};
};

TEST_F(ModelListTest, GenericHeadersAreBuiltZeroedAndAligned) {
  // Passing the full size of the device's own struct leaves room behind the generic header, so
  // scale here and resistance below exist and start at zero.
  DEVmodel* model = DEVmodel::create(nullptr, 0, "mod", sizeof(TestResModel));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->type, 0);
  EXPECT_STREQ(model->name, "mod");
  ASSERT_NE(model->ext, nullptr);
  EXPECT_EQ(reinterpret_cast<TestResModel*>(model)->scale, 0.0);
  model->ext->allocateGivenFlags(4);
  EXPECT_EQ(model->ext->ownsGivenFlags, 1);

  DEVinstance* inst = DEVinstance::create(nullptr, model, "r1", sizeof(TestResInstance));
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(inst) % 64, 0u);
  EXPECT_EQ(inst->model, model);
  EXPECT_STREQ(inst->name, "r1");
  EXPECT_EQ(inst->multiplier, 1.0);
  EXPECT_EQ(inst->excludedFromLoad, 0);
  ASSERT_NE(inst->ext, nullptr);
  EXPECT_EQ(inst->ext->strictGiven, 0);
  inst->ext->allocateGivenFlags(3);
  EXPECT_EQ(inst->ext->strictGiven, 1);
  // Null until ensureRare is first called.
  EXPECT_EQ(inst->ext->rare(), nullptr);
  inst->ext->ensureRare().convFailRecord = new ConvFailRecord;
  EXPECT_EQ(inst->ext->rare()->convFailRecord->baseIndex, -1);
  EXPECT_FALSE(inst->isProtected());
  inst->ext->isProtected = 1;
  EXPECT_TRUE(DEVinstanceIsProtected(inst));
  EXPECT_FALSE(DEVinstanceIsProtected(nullptr));
  EXPECT_EQ(reinterpret_cast<TestResInstance*>(inst)->resistance, 0.0);
  // The instance is linked by hand here; CKTdestroyModels reaches it through this list and sets
  // the caller's head pointer to null.
  model->instances = inst;
  CKTdestroyModels(nullptr, &model);
  EXPECT_EQ(model, nullptr);
}

TEST_F(ModelListTest, DestroyingAListUsesTheDevicesOwnOperationsWhenPresent) {
  freedInstances = freedModels = 0;
  DEVmodel* plain = DEVmodel::create(nullptr, 0, "a", sizeof(TestResModel));
  DEVmodel* own = DEVmodel::create(nullptr, 1, "b", sizeof(TestResModel));
  // Two instances hang on each model, but just type 1 has counting operations, so two freed
  // instances and one freed model are expected, not four and two.
  plain->next = own;
  for (DEVmodel* m : {plain, own}) {
    for (const char* name : {"x1", "x2"}) {
      DEVinstance* inst = DEVinstance::create(nullptr, m, name, sizeof(TestResInstance));
      inst->next = m->instances;
      m->instances = inst;
    }
  }
  // Static, so that the lambda can name it without a capture. Its address merely serves as a
  // non-null pointer; the deleter counts and does not read through it.
  static int released = 0;
  own->ext->expressionParams.assign(reinterpret_cast<ExpressionParamList*>(&released),
                                    [](ExpressionParamList*) { ++released; });
  DEVmodel* head = plain;
  CKTdestroyModels(nullptr, &head);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(freedInstances, 2);
  EXPECT_EQ(freedModels, 1);
  EXPECT_EQ(released, 1) << "the model's expression list is released with it";
}

} // namespace

namespace {

TEST(DEVinstanceExt, ListChangesAndDeletionMarkTheCircuitLookupStale) {
  DeviceDatabaseImp database;
  ScratchCircuit circuit(&database);
  auto isStale = [&] { return CKTlocalData<InstanceLookupTable>(circuit)->stale; };
  // A lookup rebuilds the table and so clears the flag; the name need not exist, and the result is
  // ignored.
  auto rebuild = [&] { CKTfindInstance(circuit, nullptr, nullptr, "none", false); };
  {
    DEVinstanceExt detached(nullptr);
    detached.invalidateLookup(); // a side record without a circuit marks nothing
  }
  DEVinstance* inst = DEVinstance::create(circuit, nullptr, "x", sizeof(DEVinstance));
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->ext->circuit, circuit.circuit());
  rebuild();
  // Without a clear flag here the check after setNext would pass for nothing.
  ASSERT_FALSE(isStale());
  inst->setNext(nullptr);
  EXPECT_TRUE(isStale()) << "a list change";
  // Clears the flag set by setNext, so that the deletion alone can set it again.
  rebuild();
  DEVinstance::destroy(inst);
  EXPECT_TRUE(isStale()) << "a deletion";
}

} // namespace
