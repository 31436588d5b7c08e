// The independent current source (letter I), its parameter table and its
// descriptor, and the four variants that start with their waveform kind
// chosen ("$$ipulse", "$$isine", "$$iexp", "$$ipwl"), each with its loader.
#include <algorithm>
#include <array>

#include "devices/isrc/IsrcInstance.h"
#include "devices/support/DescriptorLoader.h"
#include "devices/waveform/SourceDeviceOps.h"

namespace {

constexpr std::array<IFparamInfo, 46> isrcParams() {
  std::array<IFparamInfo, 46> table{};
  const auto shared = sourceSharedParams("PT_AMP", kIsrcFirstGiven);
  std::copy(shared.begin(), shared.end(), table.begin());
  table[44] = {"$multiplier", kMultiplierField, IF_REAL | IF_ASK | IF_SET | IF_UNLISTED | 0x10000, "PT_NONE",
               IFparamDefault::ofReal(1.0), 56, 0, 0, ""};
  table[45] = {"m", 80, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(1.0), 122, 0, 0, ""};
  return table;
}

constexpr std::array<IFparamInfo, 46> kIsrcParams = isrcParams();

const char* const kTerminals[] = {"p", "n"};
const IFterminalInfo kTerminalInfo[] = {{"", IF_TERMINAL_PAIR, 0, SRC_IP, 1, 0, nullptr}};

template <int Kind, int Room, int Count>
int newVariantInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size) {
  return sourceNewInstance<IsrcInstance>(circuit, model, name, out, size, Kind, Room, Count);
}

} // namespace

// One current-source descriptor; the variants differ only in their names and
// in the instance they start with.
IsrcDescriptor::IsrcDescriptor(const char* deviceName, const char* text, DEVnewInstanceFn newInstance) {
  name = deviceName;
  description = text;
  terms = 2;
  termNames = kTerminals;
  numInstanceParms = static_cast<int>(kIsrcParams.size());
  instanceParms = kIsrcParams.data();
  instSize = sizeof(IsrcInstance);
  modelSize = sizeof(DEVmodel);
  numTermInfo = 1;
  termInfo = kTerminalInfo;
  DEVparam = sourceParam<IsrcInstance>;
  DEVask = ISRCask;
  DEVbindMatrix = ISRCbindMatrix;
  DEVresetHistory = sourceResetHistory<IsrcInstance>;
  DEVtemperature = [](DEVmodel* models, Circuit* circuit, const SPICEdev*) {
    return sourceTemperature<IsrcInstance>(models, circuit, "Current source");
  };
  DEVgroupLoad = sourceGroupLoad;
  DEVinstLoad = ISRCinstLoad;
  DEVinstLoadQuad = ISRCinstLoadQuad;
  DEVacLoad = ISRCacLoad;
  DEVaccept = ISRCaccept;
  DEVnewInstance = newInstance;
  DEVfreeInstance = sourceFreeInstance<IsrcInstance>;
  DEVrenumberNodes = ISRCrenumberNodes;
  DEVweight = sourceWeight;
  DEVadvancedIteration = sourceAdvancedIteration;
}

IsrcDescriptor Isource_dev("Isource", "Current source", newVariantInstance<waveDc, 0, 0>);
IsrcDescriptor Isource_ipulse_dev("ipulse", "Pulse source", newVariantInstance<wavePulse, 7, 0>);
IsrcDescriptor Isource_isine_dev("isine", "Sine source", newVariantInstance<waveSine, 6, 0>);
IsrcDescriptor Isource_iexp_dev("iexp", "Exp source", newVariantInstance<waveExp, 6, 0>);
IsrcDescriptor Isource_ipwl_dev("ipwl", "Pwl source", newVariantInstance<wavePwl, 2, 2>);

static DescriptorLoader DeviceLoader_ISRC(&Isource_dev, "$$current", 'I', true);
static DescriptorLoader DeviceLoader_ipulse(&Isource_ipulse_dev, "$$ipulse", 'U', false);
static DescriptorLoader DeviceLoader_isine(&Isource_isine_dev, "$$isine", 'U', false);
static DescriptorLoader DeviceLoader_iexp(&Isource_iexp_dev, "$$iexp", 'U', false);
static DescriptorLoader DeviceLoader_ipwl(&Isource_ipwl_dev, "$$ipwl", 'U', false);
