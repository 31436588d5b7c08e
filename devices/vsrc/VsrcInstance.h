// The independent voltage source's instance record and its operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"
#include "devices/waveform/SourceWaveform.h"

// The given flags of the settable parameters lie in the record, at the
// positions the parameter table gives (104 to 140); the waveform follows them.
inline constexpr int kVsrcFirstGiven = 104;
// The shared rows use 34 flags (104 to 137) and "dcop", "infcap" and "res" use three more, so the
// block ends at offset 140. A new settable parameter with its own flag needs this count raised.
inline constexpr int kVsrcGivenCount = 37;

// The parameter table addresses this record by byte offset, so inserting or reordering fields
// ahead of the given flags breaks it; the assertions below catch a shift of "res" or of the flags.
struct VsrcInstance {
  // Must stay first: vsrc() casts a DEVinstance pointer straight to this record.
  DEVinstance gen;
  // Node number 0 is ground, which VSRCsetMode relies on.
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t branch; // 0 until created
  // Right-hand-side positions found by VSRCbindMatrix for the instance's partition. They are kept
  // apart from the node and branch numbers, which index the solution.
  std::int32_t rhsPos;
  std::int32_t rhsNeg;
  std::int32_t rhsBranch;
  std::uint8_t dcop;
  std::uint8_t infcap;
  // Guards the one-time lookup of the binary128 cells in VSRCinstLoadQuad.
  std::uint8_t quadBound;
  double res; // field 96: "res"
  std::uint8_t givenFlags[kVsrcGivenCount];
  // Cell names give the row first and then the column, so this is the positive node's row in the
  // branch current's column. The pointers refer to matrix storage and are set at binding.
  Real80* elemPosBranch;
  Real80* elemNegBranch;
  Real80* elemBranchPos;
  Real80* elemBranchNeg;
  // Null unless "dcop", "infcap" or a nonzero "res" calls for the branch diagonal.
  Real80* elemBranchBranch;
  Quad* quadPosBranch;
  Quad* quadNegBranch;
  Quad* quadBranchPos;
  Quad* quadBranchNeg;
  Quad* quadBranchBranch;
  SourceWaveform waveform;
};

static_assert(offsetof(VsrcInstance, res) == 96, "\"res\" is field 96");
// The eight bytes of "res" at 96 put the flags at exactly 104.
static_assert(offsetof(VsrcInstance, givenFlags) == kVsrcFirstGiven);

// The descriptors of the plain source and of its variants.
struct VsrcDescriptor : SPICEdev {
  VsrcDescriptor(const char* deviceName, const char* text, DEVnewInstanceFn newInstance);
};
extern VsrcDescriptor Vsource_dev;
extern VsrcDescriptor Vsource_vpulse_dev;
extern VsrcDescriptor Vsource_vsine_dev;
extern VsrcDescriptor Vsource_vexp_dev;
extern VsrcDescriptor Vsource_vpwl_dev;

// Valid only for instances created with this record type; the cast checks nothing.
inline VsrcInstance& vsrc(DEVinstance* instance) { return *reinterpret_cast<VsrcInstance*>(instance); }

int VSRCsetup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int VSRCbindMatrix(Circuit* circuit, DEVinstance* instance, int phase);
int VSRCinstLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int VSRCinstLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int VSRCacLoad(DEVmodel* models, Circuit* circuit);
void VSRCsetMode(Circuit* circuit, DEVinstance* instance, bool quad, Circuit*);
int VSRCparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int VSRCask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue* select);
int VSRCaccept(Circuit* circuit, DEVmodel* models, bool flag, DEVmodel** modelArray);
int VSRCfindBranch(Circuit* circuit, DEVmodel* models, const char* name, DEVmodel** modelArray);
int VSRCrenumberNodes(Circuit* circuit, DEVinstance* instance, const int* map);
void VSRCmodelAudit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit);
