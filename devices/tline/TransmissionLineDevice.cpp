// The lossless line's parameter table, its descriptor and its loader, which
// registers it as the device of T lines.
#include <cstddef>
#include <iterator>

#include "kernel/device/ModelTypeEntry.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/tline/TransmissionLine.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Describes the lossless line to the simulator: a parameter table, a terminal table and a
// descriptor whose function pointers lead to the line's setup, load, acceptance and probe
// routines. The descriptor is filled during static initialization, and the loader object later
// hands its address to the installer. Parameter rows and terminal rows refer to fields of
// TLinstance by offset, so the tables follow the record's layout when it changes.
constexpr int given(int index) { return paramFieldId(offsetof(TLinstance, given)) + index; }

// One row for a double parameter. The field's offset makes the id and the index names its mark in
// the given array, so the two arguments have to belong to the same parameter.
#define TL_ROW(keyword, field, value, index, high)                                                                    \
  {                                                                                                                  \
    keyword, paramFieldId(offsetof(TLinstance, field)), 0x3004, "PT_UNKNOWN", realDefault(value), given(index), 0,   \
        high, ""                                                                                                     \
  }

} // namespace

// The power and the four currents have -1 in place of a given mark, as they are results and are
// not set. The current ids are offsets into portCurrent, 16 bytes apart because each entry holds a
// real and an imaginary double.
const IFparamInfo kTlInstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(tlGivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(tlGivenMultiplier), 0, 0, ""},
    TL_ROW("abs", abs, 1.0, tlGivenAbs, 0),
    TL_ROW("f", f, 0.0, tlGivenF, 1e30),
    TL_ROW("m", m, 1.0, tlGivenM, 0),
    TL_ROW("nl", nl, 0.25, tlGivenNl, 1e30),
    TL_ROW("rel", rel, 1.0, tlGivenRel, 0),
    TL_ROW("td", td, 1e-9, tlGivenTd, 1e30),
    TL_ROW("z0", z0, 50.0, tlGivenZ0, 1e30),
    {"Power", kTlParamPower, 0x1004, "PT_WATT", realDefault(0), -1, 0, 0, ""},
    {"Ip1", kTlIp1, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"In1", kTlIn1, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"Ip2", kTlIp2, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"In2", kTlIn2, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
};
const int kTlInstanceParmCount = static_cast<int>(std::size(kTlInstanceParms));

namespace {

// The order p1, n1, p2, n2 is also that of the terminal table below and of the rows of
// portCurrent.
const char* const kTerminalNames[] = {"p1", "n1", "p2", "n2"};
// Every current carries the ACI mark: kept by wildcards only with "allaci".
const IFterminalInfo kTerminalInfo[] = {{"p1", 0, 0, kTlIp1, 1, 1, "n1"},
                                        {"n1", 0, 0, kTlIn1, 1, 1, "p1"},
                                        {"p2", 0, 0, kTlIp2, 1, 1, "n2"},
                                        {"n2", 0, 0, kTlIn2, 1, 1, "p2"}};
// The weight appears here as text and in weight() as a number; a change has to be made in both.
const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "TL"}, {"ALLACI", "TRUE"}, {"WEIGHT", "0.05"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.05; }

} // namespace

SPICEdev TL_dev;

namespace {

// Dynamic initialization within one source follows the order of definition, so this has to stay
// below TL_dev: a later initialization of the descriptor would undo the assignments.
const bool kTlFilled = [] {
  SPICEdev& d = TL_dev;
  d.name = "TL";
  d.description = "TL";
  d.terms = 4;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kTlInstanceParmCount;
  d.instanceParms = kTlInstanceParms;
  d.DEVparam = TL_param;
  d.DEVmodParam = genericModelParam;
  d.DEVask = TL_ask;
  d.DEVmodAsk = genericModelAsk;
  d.DEVsetup = TL_setup;
  // Both setup slots can share one function because TL_setup makes an internal node only while its
  // number is still 0.
  d.DEVsetup2 = TL_setup;
  d.DEVassignStates = TL_assignStates;
  d.DEVbindMatrix = TL_bindMatrix;
  d.DEVresetHistory = TL_resetHistory;
  d.DEVtemperature = TL_temperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = TL_instLoad;
  d.DEVinstLoadQuad = TL_instLoadQuad;
  d.DEVinstLoadExt = TL_instLoadExt;
  d.DEVacLoad = TL_acLoad;
  d.DEVaccept = TL_accept;
  d.DEVnewInstance = TL_newInstance;
  d.DEVfreeInstance = TL_freeInstance;
  d.DEVrenumberNodes = TL_renumberNodes;
  d.DEVprobeRegister = TL_probeRegister;
  d.DEVprobeWrite = TL_probeWrite;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.instSize = sizeof(TLinstance);
  d.modelSize = sizeof(DEVmodel);
  d.numTermInfo = 4;
  d.termInfo = kTerminalInfo;
  return true;
}();

class DeviceLoader_TL : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry types(nullptr, "$$TL", 0, 'T', nullptr, nullptr, 0, 1);
    installer.installDevice(&TL_dev, &types);
  }
};

// Placed after the filling of TL_dev, so that anything its construction triggers at start-up finds
// a complete descriptor.
DeviceLoader_TL loader_TL;

} // namespace
