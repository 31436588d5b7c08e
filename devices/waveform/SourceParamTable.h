// The parameter rows that the independent voltage and current sources share
// (identifiers 20000 to 20039, handled by the source's waveform and by the
// source itself), with the unit of values and the first given-flag position
// of the source they are for.
#pragma once

#include <array>

#include "kernel/device/IFparamInfo.h"

inline constexpr int kSourceSharedParamCount = 44;

// The identifiers of the rows the sources answer themselves.
enum SourceParamId : int {
  SRC_DC = 20000,
  SRC_IP = 20030,
  SRC_PWR = 20031,
  SRC_POS_NODE = 20032,
  SRC_NEG_NODE = 20033,
  SRC_NAME = 20037,
  SRC_BRANCH = 20040,
  SRC_DCOP = 20041,
  SRC_INFCAP = 20042,
};

// `unit` is "PT_VOLT" or "PT_AMP"; settable rows take given-flag positions
// from `firstGiven` on, in table order; the ask-only rows have none.
constexpr std::array<IFparamInfo, kSourceSharedParamCount> sourceSharedParams(const char* unit, int firstGiven) {
  struct Row {
    const char* keyword;
    int id;
    int type;
    const char* unit; // null: the source's unit
  };
  constexpr int vector = IF_REALVEC | IF_ASK | IF_SET | 0x400000;
  constexpr int named = IF_REAL | IF_SET | IF_UNLISTED;
  constexpr int acPart = IF_REAL | IF_ASK | IF_SET | IF_ACONLY;
  const Row rows[kSourceSharedParamCount] = {
      {"dc", 20000, IF_REAL | IF_ASK | IF_SET, nullptr},
      {"pulse", 20001, vector, "PT_UNKNOWN"},
      {"sine", 20002, vector, "PT_UNKNOWN"},
      {"sin", 20002, vector, "PT_UNKNOWN"},
      {"exp", 20003, vector, "PT_UNKNOWN"},
      {"pwl", 20004, vector, "PT_UNKNOWN"},
      {"pwlfile", 20005, IF_STRING | IF_SET, "PT_UNKNOWN"},
      {"wavfile", 20006, IF_STRINGVEC | IF_SET, "PT_UNKNOWN"},
      {"pwls", 20007, IF_STRINGVEC | IF_SET, "PT_UNKNOWN"},
      {"noise", 20008, vector, "PT_UNKNOWN"},
      {"sffm", 20009, vector, "PT_UNKNOWN"},
      {"ac", 20010, vector, "PT_UNKNOWN"},
      {"val0", 20011, named, nullptr},
      {"val1", 20012, named, nullptr},
      {"td", 20013, named, "PT_SECOND"},
      {"rise", 20014, named, "PT_SECOND"},
      {"fall", 20015, named, "PT_SECOND"},
      {"width", 20016, named, "PT_SECOND"},
      {"period", 20017, named, "PT_SECOND"},
      {"offset", 20018, named, nullptr},
      {"ampl", 20019, named, nullptr},
      {"freq", 20020, named, "PT_HERTZ"},
      {"td1", 20021, named, "PT_SECOND"},
      {"td2", 20022, named, "PT_SECOND"},
      {"tau1", 20023, named, "PT_SECOND"},
      {"tau2", 20024, named, "PT_SECOND"},
      {"sinephase", 20025, named, "PT_NONE"},
      {"wave", 20026, IF_REALVEC | IF_SET, "PT_UNKNOWN"},
      {"mag", 20028, acPart, nullptr},
      {"phase", 20029, acPart, "PT_NONE"},
      {"theta", 20027, named, "PT_NONE"},
      {"value", 20000, IF_REAL | IF_ASK | IF_SET | IF_UNLISTED | 0x20000, nullptr},
      {"acmag", 20028, acPart, nullptr},
      {"acphase", 20029, acPart, "PT_NONE"},
      {"ip", SRC_IP, IF_REAL | IF_ASK, "PT_AMP"},
      {"pwr", SRC_PWR, IF_REAL | IF_ASK, "PT_WATT"},
      {"pos_node", SRC_POS_NODE, IF_INTEGER | IF_ASK, "PT_UNKNOWN"},
      {"neg_node", SRC_NEG_NODE, IF_INTEGER | IF_ASK, "PT_UNKNOWN"},
      {"function", 20034, IF_INTEGER | IF_ASK, "PT_UNKNOWN"},
      {"order", 20035, IF_INTEGER | IF_ASK, "PT_UNKNOWN"},
      {"coeffs", 20036, IF_REALVEC | IF_ASK, "PT_UNKNOWN"},
      {"name", SRC_NAME, IF_STRING | IF_ASK, "PT_UNKNOWN"},
      {"acreal", 20038, IF_REAL | IF_ASK, nullptr},
      {"acimag", 20039, IF_REAL | IF_ASK, nullptr},
  };
  std::array<IFparamInfo, kSourceSharedParamCount> table{};
  int given = firstGiven;
  for (int i = 0; i < kSourceSharedParamCount; ++i) {
    const Row& r = rows[i];
    table[i] = IFparamInfo{r.keyword, r.id, r.type, r.unit ? r.unit : unit, IFparamDefault::ofReal(0.0),
                           (r.type & IF_SET) ? given++ : -1, 0, 0, ""};
  }
  return table;
}
