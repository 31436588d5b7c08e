// The lossless transmission line (letter T, model type "$$TL"): each port is a
// source of twice an internal node's value behind the characteristic
// impedance, and each internal node is driven by the wave that left the other
// port one delay earlier. Records, identifiers and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/device/SPICEdev.h"
#include "devices/tline/DelayHistory.h"

enum TransmissionLineGiven : int {
  tlGivenOff,
  tlGivenMultiplier,
  tlGivenAbs,
  tlGivenF,
  tlGivenM,
  tlGivenNl,
  tlGivenRel,
  tlGivenTd,
  tlGivenZ0,
  tlGivenCount
};

// The matrix cells in binding order.
enum TransmissionLineCell : int {
  tlD1D2,
  tlD1P1,
  tlD1N1,
  tlD2D1,
  tlD2P2,
  tlD2N2,
  tlD1D1,
  tlD2D2,
  tlN1P1,
  tlP1P1,
  tlN1N1,
  tlP1N1,
  tlN1D2,
  tlP1D2,
  tlN2P2,
  tlP2P2,
  tlN2N2,
  tlP2N2,
  tlN2D1,
  tlP2D1,
  tlCellCount
};

// The values kept by the last DC or transient load, in this order.
enum TransmissionLineResult : int {
  tlResultW0,         // m W0, coefficient of delayed2 in row delayed1
  tlResultW0Port,     // m W0, coefficient of the port-1 voltage in row delayed1
  tlResultD0,         // m D0
  tlResultW1,         // m W1, coefficient of delayed1 in row delayed2
  tlResultW1Port,     // m W1, coefficient of the port-2 voltage in row delayed2
  tlResultD1,         // m D1
  tlResultOne1,       // 1
  tlResultDelayed1,   // d1 of the load
  tlResultOne2,       // 1
  tlResultDelayed2,   // d2 of the load
  tlResultG1,         // -m / Z
  tlResultG2Port1,    // -2 m / Z
  tlResultCurrent1,   // I1
  tlResultG1Port2,    // -m / Z
  tlResultG2Port2,    // -2 m / Z
  tlResultCurrent2,   // I2
  tlResultCount
};

struct TLinstance {
  DEVinstance gen;
  std::int32_t p1;
  std::int32_t n1;
  std::int32_t p2;
  std::int32_t n2;
  std::int32_t delayed1Node; // half the wave arriving at port 2
  std::int32_t delayed2Node; // half the wave arriving at port 1
  std::int32_t rhsRow[6];    // p1, n1, p2, n2, delayed1, delayed2
  std::uint8_t off;
  double abs;
  double f;
  double m;
  double nl;
  double rel;
  double td;
  double z0;
  std::uint8_t given[tlGivenCount];
  double loadResults[tlResultCount];
  double portCurrent[4][2]; // Ip1, In1, Ip2, In2 (real, imaginary)
  double tdEff;
  double z0Eff;
  double acCoupling[4][2]; // (imaginary, real) of the couplings times e^(-j w td)
  Real80* cell[tlCellCount];
  Quad* quadCell[tlCellCount];
  std::uint8_t quadBound;
  std::uint8_t acCurrentsValid;
  std::uint8_t currentsValid;
  std::int32_t probeIndex[4];
  DelayHistory* history; // owned; made by the first delayed-value request
};

inline constexpr int kTlParamPower = 20001;
inline constexpr int kTlCurrentBase = static_cast<int>(offsetof(TLinstance, portCurrent));
inline constexpr int kTlCurrentStride = static_cast<int>(2 * sizeof(double));
inline constexpr int kTlIp1 = kTlCurrentBase;
inline constexpr int kTlIn1 = kTlCurrentBase + kTlCurrentStride;
inline constexpr int kTlIp2 = kTlCurrentBase + 2 * kTlCurrentStride;
inline constexpr int kTlIn2 = kTlCurrentBase + 3 * kTlCurrentStride;

// The state slots: the operating values of the last load.
enum TransmissionLineState : int { tlStateD2, tlStateS1, tlStateD1, tlStateS2, tlStateCount = 5 };

inline TLinstance& tlInstance(DEVinstance* instance) { return *reinterpret_cast<TLinstance*>(instance); }
inline const TLinstance& tlInstance(const DEVinstance* instance) {
  return *reinterpret_cast<const TLinstance*>(instance);
}

extern SPICEdev TL_dev;
extern const IFparamInfo kTlInstanceParms[];
extern const int kTlInstanceParmCount;

int TL_newInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size);
void TL_freeInstance(Circuit* circuit, DEVinstance* instance);
int TL_param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select);
int TL_ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select);
int TL_setup(DeviceMatrix matrix, DEVmodel* models, Circuit* circuit, int* stateCount);
int TL_assignStates(Circuit* circuit, DEVinstance* instance, int* nextState);
int TL_bindMatrix(Circuit* circuit, DEVinstance* instance, int pass);
int TL_temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device);
int TL_resetHistory(Circuit* circuit, DEVmodel* models, bool pseudoTransient);
int TL_accept(Circuit* circuit, DEVmodel* models, bool finalPoint, DEVmodel** modelArray);
int TL_renumberNodes(Circuit* circuit, DEVinstance* instance, const int* map);

int TL_instLoad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int TL_instLoadExt(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);
int TL_instLoadQuad(Circuit* circuit, DEVinstance* instance, int loadThread, const SPICEdev* device);

int TL_acLoad(DEVmodel* models, Circuit* circuit);
int TL_probeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex);
void TL_probeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel** modelArray);
