// The independent current source (letter I), its parameter table and its
// descriptor, and the four variants that start with their waveform kind
// chosen ("$$ipulse", "$$isine", "$$iexp", "$$ipwl"), each with its loader.
#include <algorithm>
#include <array>

#include "devices/isrc/IsrcInstance.h"
#include "devices/support/DescriptorLoader.h"
#include "devices/waveform/SourceDeviceOps.h"

namespace {

// Builds the current source's parameter table at compile time, then hands it with the terminals
// and the ISRC functions to a descriptor. One constructor serves the plain source and the four
// waveform variants, and static loaders pass each descriptor on with its "$$" name. The parameters
// shared by the sources are copied to the front of the table; the last two slots are filled here.
constexpr std::array<IFparamInfo, 46> isrcParams() {
  std::array<IFparamInfo, 46> table{};
  const auto shared = sourceSharedParams("PT_AMP", kIsrcFirstGiven);
  std::copy(shared.begin(), shared.end(), table.begin());
  table[44] = {"$multiplier", kMultiplierField, IF_REAL | IF_ASK | IF_SET | IF_UNLISTED | 0x10000, "PT_NONE",
               IFparamDefault::ofReal(1.0), 56, 0, 0, ""};
  // The id 80 is the byte offset of m in IsrcInstance, and 122 is its given flag: the 35 flags
  // start at 88, so the last one is 88 + 34 = 122.
  table[45] = {"m", 80, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(1.0), 122, 0, 0, ""};
  return table;
}

constexpr std::array<IFparamInfo, 46> kIsrcParams = isrcParams();

const char* const kTerminals[] = {"p", "n"};
// A named array because the text is a template argument, which a string literal cannot be.
constexpr char kCurrentSource[] = "Current source";
const IFterminalInfo kTerminalInfo[] = {{"", IF_TERMINAL_PAIR, 0, SRC_IP, 1, 0, nullptr}};

} // namespace

// One current-source descriptor; the variants differ only in their names and
// in the instance they start with.
IsrcDescriptor::IsrcDescriptor(const char* deviceName, const char* text, DEVnewInstanceFn newInstance) {
  describeIndependentSource<IsrcInstance, kCurrentSource>(
      *this, {deviceName, text, 2, kTerminals, kIsrcParams.size(), kIsrcParams.data(), sizeof(IsrcInstance), 1,
              kTerminalInfo},
      newInstance);
  DEVparam = sourceParam<IsrcInstance>;
  DEVask = ISRCask;
  DEVbindMatrix = ISRCbindMatrix;
  DEVinstLoad = ISRCinstLoad;
  DEVinstLoadQuad = ISRCinstLoadQuad;
  DEVacLoad = ISRCacLoad;
  DEVaccept = ISRCaccept;
  DEVrenumberNodes = ISRCrenumberNodes;
}

// Defined above the loaders because objects in one file are constructed in order of definition, so
// each descriptor is complete when its loader receives the pointer.
IsrcDescriptor Isource_dev("Isource", "Current source", sourceNewVariant<IsrcInstance, waveDc, 0, 0>);
IsrcDescriptor Isource_ipulse_dev("ipulse", "Pulse source", sourceNewVariant<IsrcInstance, wavePulse, 7, 0>);
IsrcDescriptor Isource_isine_dev("isine", "Sine source", sourceNewVariant<IsrcInstance, waveSine, 6, 0>);
IsrcDescriptor Isource_iexp_dev("iexp", "Exp source", sourceNewVariant<IsrcInstance, waveExp, 6, 0>);
IsrcDescriptor Isource_ipwl_dev("ipwl", "Pwl source", sourceNewVariant<IsrcInstance, wavePwl, 2, 2>);

static DescriptorLoader DeviceLoader_ISRC(&Isource_dev, "$$current", 'I', true);
static DescriptorLoader DeviceLoader_ipulse(&Isource_ipulse_dev, "$$ipulse", 'U', false);
static DescriptorLoader DeviceLoader_isine(&Isource_isine_dev, "$$isine", 'U', false);
static DescriptorLoader DeviceLoader_iexp(&Isource_iexp_dev, "$$iexp", 'U', false);
static DescriptorLoader DeviceLoader_ipwl(&Isource_ipwl_dev, "$$ipwl", 'U', false);
