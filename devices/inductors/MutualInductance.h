// The mutual inductance "MUT1": the coupling of two inductors, which adds the
// mutual flux of each inductor's current to the other's flux state and stamps
// the two mutual terms between their branch equations, in group loads that
// run before the inductors' own loads. Loads in the three precisions.
#pragma once

#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"

enum MutualGiven : int {
  mutGivenOff,
  mutGivenMultiplier,
  mutGivenCoefficient,
  mutGivenM,
  mutGivenInductor1,
  mutGivenInductor2,
  mutGivenCount
};

enum MutualEntry : int { mut12, mut21, mutEntryCount }; // (br1,br2), (br2,br1)

struct MUT1instance {
  DEVinstance gen;
  std::int32_t branch2; // the branch equation of the second inductor
  std::int32_t branch1; // the branch equation of the first inductor
  std::int32_t rhs2;
  std::int32_t rhs1;
  std::uint8_t off;
  double coefficient;
  const char* inductor1;
  const char* inductor2;
  double m;
  std::uint8_t given[mutGivenCount];
  double rowCoeff1;  // of I(br2) in the branch row of inductor 1
  double rowCoeff2;  // of I(br1) in the branch row of inductor 2
  double mutualFor1; // -k sqrt(L1 L2), the negated mutual inductance
  double mutualFor2;
  Real80* cells[mutEntryCount];
  Quad* quadCells[mutEntryCount];
  std::uint8_t quadBound;
};

inline constexpr int kMutParamInductor1 = 20003;
inline constexpr int kMutParamInductor2 = 20004;

inline MUT1instance& mutInstance(DEVinstance* instance) { return *reinterpret_cast<MUT1instance*>(instance); }

// The six state values of a coupling from its base: value 0 is the flux of
// inductor 1's current in inductor 2, value 3 that of inductor 2's current in
// inductor 1; each value takes two slots in the 80-bit and binary128 layouts.
inline constexpr int kMutualFluxIn2 = 0;
inline constexpr int kMutualFluxIn1 = 3;

extern SPICEdev MUT1_dev;

extern const IFparamInfo kMutualInstanceParms[];
extern const int kMutualInstanceParmCount;
int MUT1param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int MUT1setup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int MUT1assignStates(Circuit* circuit, DEVinstance* instance, int* nextState);
int MUT1bindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int MUT1temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);

int MUT1groupLoad(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray);
int MUT1groupLoadExt(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray);
int MUT1groupLoadQuad(DEVmodel* models, Circuit* circuit, DEVmodel** modelArray);
int MUT1acLoad(DEVmodel* models, Circuit* circuit);
