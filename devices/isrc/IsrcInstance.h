// The independent current source's instance record and its operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/device/SPICEdev.h"
#include "devices/waveform/SourceWaveform.h"

// The given flags of the settable parameters lie in the record, at the
// positions the parameter table gives (88 to 122); the waveform follows them.
inline constexpr int kIsrcFirstGiven = 88;
inline constexpr int kIsrcGivenCount = 35;

struct IsrcInstance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t rhsPos;
  std::int32_t rhsNeg;
  double m; // field 80: "m"
  std::uint8_t givenFlags[kIsrcGivenCount];
  SourceWaveform waveform;
  double lastCurrent; // the current loaded last
};

static_assert(offsetof(IsrcInstance, m) == 80, "\"m\" is field 80");
static_assert(offsetof(IsrcInstance, givenFlags) == kIsrcFirstGiven);

// The descriptors of the plain source and of its variants.
struct IsrcDescriptor : SPICEdev {
  IsrcDescriptor(const char* deviceName, const char* text, DEVnewInstanceFn newInstance);
};
extern IsrcDescriptor Isource_dev;
extern IsrcDescriptor Isource_ipulse_dev;
extern IsrcDescriptor Isource_isine_dev;
extern IsrcDescriptor Isource_iexp_dev;
extern IsrcDescriptor Isource_ipwl_dev;

inline IsrcInstance& isrc(DEVinstance* instance) { return *reinterpret_cast<IsrcInstance*>(instance); }

int ISRCbindMatrix(Circuit* circuit, DEVinstance* instance, int phase);
int ISRCinstLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int ISRCinstLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int ISRCacLoad(DEVmodel* models, Circuit* circuit);
int ISRCask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue* select);
int ISRCaccept(Circuit* circuit, DEVmodel* models, bool flag, DEVmodel** modelArray);
int ISRCrenumberNodes(Circuit* circuit, DEVinstance* instance, const int* map);
