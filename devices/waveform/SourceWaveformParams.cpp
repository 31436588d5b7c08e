// Setting and asking a source waveform's parameters: whole value lists, named
// coefficients, single elements, a file of value pairs and PWLS text.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kernel/CktErrorList.h"
#include "kernel/SimErrorCode.h"
#include "kernel/SimulationFiles.h"
#include "kernel/device/IFparamValue.h"
#include "devices/waveform/SourceWaveform.h"
#include "platform/support/ValuePairs.h"

namespace {

// p = identifier - 20000.
enum WaveParam {
  pDc = 0,
  pPulse = 1,
  pSine = 2,
  pExp = 3,
  pPwl = 4,
  pPwlFile = 5,
  pPwls = 7,
  pNoise = 8,
  pSffm = 9,
  pAc = 10,
  pWave = 26,
  pAcMagnitude = 28,
  pAcPhase = 29,
  pFunction = 34,
  pOrder = 35,
  pCoeffs = 36,
  pAcReal = 38,
  pAcImag = 39,
};

// The named coefficients of the pulse, sine and exponential kinds and their
// places in the list.
struct NamedCoefficient {
  int kind;
  int p;
  int index;
};
// Indexed by kind, so it covers only DC, pulse, sine and exponential. setCoefficient reads it
// after a table row has matched, which keeps the kind between 1 and 3.
constexpr int kRoom[] = {0, 7, 6, 6};
// One p can serve several kinds at different places: 13 is place 2 of a pulse but place 3 of a
// sine. A lookup must therefore match the kind as well as p.
constexpr NamedCoefficient kNamedCoefficients[] = {
    {wavePulse, 11, 0}, {wavePulse, 12, 1}, {wavePulse, 13, 2}, {wavePulse, 14, 3}, {wavePulse, 15, 4},
    {wavePulse, 16, 5}, {wavePulse, 17, 6}, {waveSine, 18, 0},  {waveSine, 19, 1},  {waveSine, 20, 2},
    {waveSine, 13, 3},  {waveSine, 27, 4},  {waveSine, 25, 5},  {waveExp, 11, 0},   {waveExp, 12, 1},
    {waveExp, 21, 2},   {waveExp, 23, 3},   {waveExp, 22, 4},   {waveExp, 24, 5},
};

bool isListParam(int p) { return (p >= pPulse && p <= pPwl) || p == pNoise || p == pSffm || p == pCoeffs; }

// The length limits of the list parameters: at least 2 values; at most the
// kind's coefficients (0: any length).
struct ListLimits {
  int kind;
  int most;
};
ListLimits listLimits(int p) {
  switch (p) {
  case pPulse:
    return {wavePulse, 7};
  case pSine:
    return {waveSine, 6};
  case pExp:
    return {waveExp, 6};
  case pNoise:
    return {waveNoise, 0};
  case pSffm:
    return {waveSffm, 5};
  // Both "pwl" and "wave" end here and select the piecewise linear kind.
  default:
    return {wavePwl, 0};
  }
}

} // namespace

void SourceWaveform::takeList(const double* values, std::size_t n) {
  coefficients.assign(values, values + n);
  count = static_cast<int>(n);
}

// The coefficient list is replaced only after the file has opened, parsed and yielded at least one
// value; an earlier return leaves the list as it was. An empty refusal text means the open failure
// is reported by the return code alone.
int SourceWaveform::setPwlFile(Circuit* circuit, const char* path) {
  YString refusal;
  std::FILE* file = openSimulationInput(path, "PWL file", refusal);
  if (!file) {
    if (!refusal.isEmpty())
      devif_Error(circuit, "Cannot open PWL file '%s': %s", path, refusal);
    return E_FILEOPENFAIL;
  }
  std::vector<double> values;
  const int status = sp_ReadValuePairs(file, &values);
  // Closing before the status test covers the failure returns below as well.
  std::fclose(file);
  if (status != ValuePairsOk)
    return E_BADPWL;
  if (values.empty())
    return E_FILENOVALUES;
  takeList(values.data(), values.size());
  return OK;
}

// Cases that alter the time function call unprepare first, while the DC and AC cases leave the
// preparation standing because their values lie outside the coefficient list.
int SourceWaveform::setParam(Circuit* circuit, int p, const IFparamValue& value) {
  switch (p) {
  case pDc:
    dcValue = value.real();
    givenFlags |= waveGivenDc;
    return OK;
  case pPulse:
  case pSine:
  case pExp:
  case pPwl:
  case pWave:
  case pNoise:
  case pSffm: {
    unprepare();
    const ListLimits limits = listLimits(p);
    // The kind changes before the length checks, so a refused list still
    // changes it.
    kind = limits.kind;
    const RefArray<double>* list = value.realVectorOrNull();
    // A missing list counts as zero values and is refused as too short. A limit of 0 skips the
    // upper check, so a pulse with 8 values is refused while a PWL list of 8 is accepted.
    const std::size_t n = list ? list->size() : 0;
    if (n < 2)
      return E_FEWPARAM;
    if (limits.most && n > static_cast<std::size_t>(limits.most))
      return E_MANYPARAM;
    takeList(list->data(), n);
    return OK;
  }
  case pPwlFile:
    unprepare();
    kind = wavePwl;
    return setPwlFile(circuit, value.string());
  case pPwls: {
    unprepare();
    kind = wavePwls;
    pwlsParams.clear();
    // A null text is stored as an empty item, so later items keep the index that setElement uses.
    if (const RefArray<char*>* texts = value.stringVectorOrNull())
      for (std::size_t i = 0; i < texts->size(); ++i)
        pwlsParams.push_back({true, (*texts)[i] ? (*texts)[i] : "", 0.0});
    count = static_cast<int>(pwlsParams.size());
    return OK;
  }
  // Values are optional here. With none, only waveGivenAc is set and setUp supplies magnitude 1
  // and phase 0; with one, setUp supplies just the phase.
  case pAc: {
    const RefArray<double>* list = value.realVectorOrNull();
    const std::size_t n = list ? list->size() : 0;
    if (n > 2)
      return E_BADPARM;
    if (n == 2) {
      acPhase = (*list)[1];
      givenFlags |= waveGivenAcPhase;
    }
    if (n >= 1) {
      acMagnitude = (*list)[0];
      givenFlags |= waveGivenAcMagnitude;
    }
    givenFlags |= waveGivenAc;
    acCached = false;
    return OK;
  }
  case pAcMagnitude:
    acMagnitude = value.real();
    acCached = false;
    // Setting the magnitude flag too stops setUp from replacing this value with its default of 1.
    givenFlags |= waveGivenAcMagnitude | waveGivenAc;
    return OK;
  case pAcPhase:
    acPhase = value.real();
    acCached = false;
    givenFlags |= waveGivenAcPhase | waveGivenAc;
    return OK;
  default:
    if ((p >= 11 && p <= 25) || p == 27)
      return setCoefficient(circuit, p, value.real());
    return E_BADPARM; // "wavfile" included: wave files reach a source through "pwls"
  }
}

int SourceWaveform::setCoefficient(Circuit*, int p, double value) {
  for (const NamedCoefficient& named : kNamedCoefficients) {
    if (named.kind != (prepared ? preparedKind : kind) || named.p != p)
      continue;
    // This comes after the match, so a name belonging to another kind does not undo the
    // preparation. It must precede the write, which would otherwise go into the prepared list
    // instead of the user's.
    unprepare();
    // Single coefficients are set in a list of the kind's full room.
    if (coefficients.size() < static_cast<std::size_t>(kRoom[kind]))
      coefficients.resize(static_cast<std::size_t>(kRoom[kind]), 0.0);
    // The count grows to include the named place and never shrinks here. Setting place 4 of an
    // empty pulse makes it 5, so preparation sees places 0 to 3 as given with value 0.
    count = std::max(count, named.index + 1);
    coefficients[static_cast<std::size_t>(named.index)] = value;
    return OK;
  }
  return OK; // a name of another kind is ignored
}

// An index outside the list changes nothing and is refused.
int SourceWaveform::setElement(int p, double value, int index) {
  if (isListParam(p) && p != pCoeffs) {
    // Restoring the user's list first makes the range check use the user's count: a pulse given 2
    // values has 7 once prepared, yet index 5 is still refused.
    unprepare();
    if (index < 0 || index >= count)
      return E_BADPARM;
    coefficients[static_cast<std::size_t>(index)] = value;
    return OK;
  }
  if (p == pPwls) {
    if (index < 0 || index >= static_cast<int>(pwlsParams.size()))
      return E_BADPARM;
    // The item becomes a number, which setPwlsText prints with 17 significant digits when it joins
    // the items into one text.
    pwlsParams[static_cast<std::size_t>(index)] = {false, std::string(), value};
    return OK;
  }
  if (p == pAc) {
    if (index != 0 && index != 1)
      return E_BADPARM;
    (index == 0 ? acMagnitude : acPhase) = value;
    acCached = false;
    return OK;
  }
  return E_BADPARM;
}

// The result is kept until acCached is cleared, so code that changes the magnitude or phase must
// clear it. Magnitude 2 at 90 degrees gives a real part of about 0 and an imaginary part of 2.
void SourceWaveform::acStimulus(double* real, double* imag) {
  if (!acCached) {
    const double radians = acPhase * M_PI / 180;
    acReal = acMagnitude * std::cos(radians);
    acImag = acMagnitude * std::sin(radians);
    acCached = true;
  }
  *real = acReal;
  *imag = acImag;
}

int SourceWaveform::askParam(Circuit*, int p, IFparamValue* out) {
  switch (p) {
  case pDc:
    out->setReal(dcValue);
    return OK;
  case pPulse:
  case pSine:
  case pExp:
  case pPwl:
  case pSffm:
  case pCoeffs: {
    // The list in force is copied whichever of these names asked. After preparation it includes
    // the defaults, so a pulse given 2 values reports 7.
    RefArray<double> list(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      list[static_cast<std::size_t>(i)] = coefficients[static_cast<std::size_t>(i)];
    out->setRealVector(list);
    return OK;
  }
  case pAc: {
    RefArray<double> list(2);
    list[0] = acMagnitude;
    list[1] = acPhase;
    out->setRealVector(list);
    return OK;
  }
  case pAcMagnitude:
    out->setReal(acMagnitude);
    return OK;
  case pAcPhase:
    out->setReal(acPhase);
    return OK;
  case pFunction:
    // This is the kind in force, which for a noise waveform becomes the PWL code once its table is
    // made.
    out->setInteger(kind);
    return OK;
  case pOrder:
    out->setInteger(count);
    return OK;
  case pAcReal:
  case pAcImag: {
    double re = 0, im = 0;
    acStimulus(&re, &im);
    out->setReal(p == pAcReal ? re : im);
    return OK;
  }
  default:
    return E_BADPARM;
  }
}

int SourceWaveform::askElement(int p, IFparamValue* out, int index) const {
  const bool list = (p >= pPulse && p <= pPwl) || p == pSffm || p == pCoeffs;
  // The index is checked against the count in force, so elements filled in by preparation can be
  // asked for too.
  if (!list || index < 0 || index >= count)
    return E_BADPARM;
  out->setReal(coefficients[static_cast<std::size_t>(index)]);
  return OK;
}

// Neighbouring pairs are compared, and a trailing value without a partner is ignored. The list 0 0
// 1 5 1 5 2 0 passes because its repeated point is identical; 0 0 1 0 1 5 fails because the value
// jumps at time 1.
bool isPwlMonotonic(const double* values, int count) {
  if (count < 2)
    return true;
  for (int i = 0; 2 * i + 3 < count; ++i) {
    const double t0 = values[2 * i], v0 = values[2 * i + 1];
    const double t1 = values[2 * i + 2], v1 = values[2 * i + 3];
    if (t0 >= t1 && !(t0 == t1 && v0 == v1))
      return false;
  }
  return true;
}
