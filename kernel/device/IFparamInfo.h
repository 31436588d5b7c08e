// The 64-byte parameter descriptor of device, analysis and option tables, its
// type flags and the numbering of parameter identifiers.
#pragma once

#include <cstdint>

// Type word: the low ten bits give the value type, the rest access and listing.
enum IFparamTypeBits : int {
  IF_FLAG = 0x1,
  IF_INTEGER = 0x2,
  IF_REAL = 0x4,
  IF_REAL_ALT = 0x80, // a second real marker that the real test ignores
  IF_STRING = 0x20,
  IF_VECTOR = 0x100,
  IF_REALVEC = 0x104,
  IF_STRINGVEC = 0x120,
  IF_SCRIPT = 0x400,
  IF_ASK = 0x1000,
  IF_SET = 0x2000,
  IF_SETALIAS = 0x10000,
  IF_ACONLY = 0x80000,
  IF_UNLISTED = 0x200000,
  IF_VALUETYPE_MASK = 0x3ff,
  IF_REAL_TEST_MASK = 0x37f,
};

// Identifier ranges. Below 10000 an identifier is the byte position of the
// parameter's 8-byte field in the instance or model record.
enum IFparamIds : int {
  PARAM_ID_FIELD_LIMIT = 10000,
  PARAM_ID_TOL = 10000,
  PARAM_ID_MATCH = 10001,
  PARAM_ID_VALUE = 10003,
  PARAM_ID_LOT = 10004,
  PARAM_ID_DEVICE = 20000, // this and above: handled by the device's own operations
};

// The default of a parameter: an integer for flags and integers, a double for reals.
union IFparamDefault {
  double real;
  std::int32_t integer;
  std::int64_t bits;

  static constexpr IFparamDefault ofReal(double value) {
    IFparamDefault d{};
    d.real = value;
    return d;
  }
  static constexpr IFparamDefault ofInteger(std::int32_t value) {
    IFparamDefault d{.bits = 0};
    d.integer = value;
    return d;
  }
};

struct IFparamInfo {
  const char* keyword;
  std::int32_t id;
  std::int32_t type;
  const char* physicalType;
  IFparamDefault defaultValue;
  std::int32_t givenOffset;
  double minValue;
  double maxValue;
  const char* description;

  constexpr int valueType() const { return type & IF_VALUETYPE_MASK; }
  constexpr bool isFlag() const { return valueType() == IF_FLAG; }
  constexpr bool isInteger() const { return valueType() == IF_INTEGER; }
  constexpr bool isString() const { return valueType() == IF_STRING; }
  constexpr bool isReal() const { return (type & IF_REAL_TEST_MASK) == IF_REAL; }
  constexpr bool isSettable() const { return (type & IF_SET) != 0; }
  constexpr bool isAskable() const { return (type & IF_ASK) != 0; }
  constexpr bool isSetAndAsk() const { return (type & (IF_SET | IF_ASK)) == (IF_SET | IF_ASK); }
  constexpr bool isVector() const { return (type & IF_VECTOR) != 0; }
  constexpr bool isRealVector() const { return valueType() == IF_REALVEC; }
  constexpr bool isStringVector() const { return valueType() == IF_STRINGVEC; }
  void zero() { *this = IFparamInfo{}; }
};

static_assert(sizeof(IFparamInfo) == 64, "IFparamInfo is shared with plug-ins as a 64-byte record");

// The position of the given flag of entry `index` of a parameter table, or -1
// when the entry cannot be set: the flag's distance from the first entry's
// flag when the table gives flag offsets, otherwise the entry's index.
inline int IFgivenPosition(const IFparamInfo* table, int index) {
  if (!table[index].isSettable())
    return -1;
  if (table[0].givenOffset > 0)
    return table[index].givenOffset - table[0].givenOffset;
  return index;
}

// The generic instance parameters that every device has; their values live in
// the instance's side record. Name lookup tries them in this order when the
// device's own table lacks the name.
inline constexpr IFparamInfo kGenericInstanceParms[] = {
    {"match", PARAM_ID_MATCH, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0, ""},
    {"lot", PARAM_ID_LOT, IF_STRING | IF_ASK | IF_SET, "PT_UNKNOWN", IFparamDefault::ofInteger(0), -1, 0.0, 0.0, ""},
    {"tol", PARAM_ID_TOL, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0, ""},
};

// The 8-byte field that an identifier below 10000 names in a record of
// `recordSize` bytes, or null when the identifier is no field position or the
// field would not lie wholly inside the record.
inline double* IFfieldAddress(void* record, int id, int recordSize) {
  if (!record || id < 0 || id >= PARAM_ID_FIELD_LIMIT || id + static_cast<int>(sizeof(double)) > recordSize)
    return nullptr;
  return reinterpret_cast<double*>(static_cast<char*>(record) + id);
}
