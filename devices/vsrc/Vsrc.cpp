// The independent voltage source (letter V), its parameter table and its
// descriptor, and the four variants that start with their waveform kind
// chosen ("$$vpulse", "$$vsine", "$$vexp", "$$vpwl"), each with its loader.
#include <algorithm>
#include <array>

#include "devices/support/DescriptorLoader.h"
#include "devices/vsrc/VsrcInstance.h"
#include "devices/waveform/SourceDeviceOps.h"

namespace {

// Copies the shared source rows to the front of the table, then writes the voltage source's own
// five rows at the fixed indexes 44 to 48. If the shared set grows, these indexes and the size 49
// must move with it, or the assignments below overwrite shared rows.
constexpr std::array<IFparamInfo, 49> vsrcParams() {
  std::array<IFparamInfo, 49> table{};
  const auto shared = sourceSharedParams("PT_VOLT", kVsrcFirstGiven);
  std::copy(shared.begin(), shared.end(), table.begin());
  // The branch number can be asked for but not set, so it has no given flag and the offset is -1.
  table[44] = {"branch", SRC_BRANCH, IF_INTEGER | IF_ASK, "PT_UNKNOWN", IFparamDefault::ofInteger(0), -1, 0, 0, ""};
  // The given offsets of this row and the next two carry on from the shared rows: 138, 139 and 140
  // are givenFlags[34] to givenFlags[36] in the record.
  table[45] = {"dcop", SRC_DCOP, IF_FLAG | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofInteger(0), 138, 0, 0, ""};
  table[46] = {"infcap", SRC_INFCAP, IF_FLAG | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofInteger(0), 139, 0, 0, ""};
  // Here the id is the byte offset of the field itself, so moving "res" in the record means
  // changing 96 here too.
  table[47] = {"res", 96, IF_REAL | IF_ASK | IF_SET, "PT_OHM", IFparamDefault::ofReal(0.0), 140, 0, 0, ""};
  // The given offset 56 lies ahead of the block that starts at 104, so this flag is not one of
  // givenFlags.
  table[48] = {"$multiplier", kMultiplierField, IF_REAL | IF_ASK | IF_SET | IF_UNLISTED | 0x10000, "PT_NONE",
               IFparamDefault::ofReal(1.0), 56, 0, 0, ""};
  return table;
}

constexpr std::array<IFparamInfo, 49> kVsrcParams = vsrcParams();
static_assert(kVsrcParams[43].givenOffset == -1 && kVsrcParams[33].givenOffset == 137,
              "the shared rows take the given flags 104 to 137");

const char* const kTerminals[] = {"p", "n"};
// A named array because a string literal cannot be a template argument, and
// describeIndependentSource takes this text as one.
constexpr char kVoltageSource[] = "Voltage source";
const IFterminalInfo kTerminalInfo[] = {{"", IF_TERMINAL_PAIR, 1, SRC_IP, 0, 0, nullptr}};

} // namespace

// One voltage-source descriptor; the variants differ only in their names and
// in the instance they start with.
VsrcDescriptor::VsrcDescriptor(const char* deviceName, const char* text, DEVnewInstanceFn newInstance) {
  // The descriptor receives pointers to the tables above, which have static storage and so outlive
  // this constructor.
  describeIndependentSource<VsrcInstance, kVoltageSource>(
      *this, {deviceName, text, 2, kTerminals, kVsrcParams.size(), kVsrcParams.data(), sizeof(VsrcInstance), 1,
              kTerminalInfo},
      newInstance);
  DEVparam = VSRCparam;
  DEVask = VSRCask;
  DEVsetup = VSRCsetup;
  // The same function serves both setup hooks. That works because VSRCsetup creates a branch only
  // while the instance's branch number is still 0.
  DEVsetup2 = VSRCsetup;
  DEVbindMatrix = VSRCbindMatrix;
  DEVsetMode = VSRCsetMode;
  DEVinstLoad = VSRCinstLoad;
  DEVinstLoadQuad = VSRCinstLoadQuad;
  DEVacLoad = VSRCacLoad;
  DEVaccept = VSRCaccept;
  DEVfindBranch = VSRCfindBranch;
  DEVrenumberNodes = VSRCrenumberNodes;
  DEVmodelAudit = VSRCmodelAudit;
}

// All five share the record type and the hooks; the waveform kind in the template arguments
// decides what a new instance starts with.
VsrcDescriptor Vsource_dev("Vsource", "Voltage source", sourceNewVariant<VsrcInstance, waveDc, 0, 0>);
VsrcDescriptor Vsource_vpulse_dev("vpulse", "Pulse source", sourceNewVariant<VsrcInstance, wavePulse, 7, 0>);
VsrcDescriptor Vsource_vsine_dev("vsine", "Sine source", sourceNewVariant<VsrcInstance, waveSine, 6, 0>);
VsrcDescriptor Vsource_vexp_dev("vexp", "Exp source", sourceNewVariant<VsrcInstance, waveExp, 6, 0>);
VsrcDescriptor Vsource_vpwl_dev("vpwl", "Pwl source", sourceNewVariant<VsrcInstance, wavePwl, 2, 2>);

// Objects in one source file are constructed in order of definition, so the descriptors above are
// complete before these loaders receive their addresses. Keep the loaders below them.
static DescriptorLoader DeviceLoader_VSRC(&Vsource_dev, "$$volt", 'V', true);
static DescriptorLoader DeviceLoader_vpulse(&Vsource_vpulse_dev, "$$vpulse", 'U', false);
static DescriptorLoader DeviceLoader_vsine(&Vsource_vsine_dev, "$$vsine", 'U', false);
static DescriptorLoader DeviceLoader_vexp(&Vsource_vexp_dev, "$$vexp", 'U', false);
static DescriptorLoader DeviceLoader_vpwl(&Vsource_vpwl_dev, "$$vpwl", 'U', false);
