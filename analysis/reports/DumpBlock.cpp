// Real and complex points of node values handed to the result output.
#include "analysis/reports/DumpBlock.h"

#include <bitset>
#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NarrowToDouble.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "analysis/job/AnalysisOutput.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/IFparamValue.h"
#include "platform/support/AsciiCase.h"
#include "platform/support/YString.h"

namespace {

// A double value for the output: NaN and values beyond the double range are
// written as the largest double of their sign (NaN as the positive one).
// The value comes rounded to double: a value at or beyond the double range
// has rounded to an infinity or to the limit.
double outputValue(double rounded) {
  if (std::fabs(rounded) < DBL_MAX) [[likely]]
    return rounded;
  return rounded < 0 ? -DBL_MAX : DBL_MAX;
}

// The point's node values (branch currents scaled by their owner's
// multiplier), followed with "outputConvInfo" by the convergence errors and
// tolerances.
void copyNodeValues(Circuit* circuit, const DumpBlock& block, RefArray<double>& values, std::size_t n,
                    bool convInfo) {
  const Real80* solution = circuit->solution;
  double* out = values.data();
  for (std::size_t i = 1; i <= n; ++i)
    out[i - 1] = outputValue(narrowStoredToDouble(solution[i]));
  // Scaling by a multiplier of 1 changes no bit: only the few owned values
  // with another multiplier are written again.
  for (std::size_t i : block.ownedNodes)
    if (const double multiplier = block.nodeScales[i]->multiplier; i <= n && multiplier != 1)
      out[i - 1] = outputValue(narrowToDouble(solution[i] * static_cast<Real80>(multiplier)));
  if (convInfo)
    for (std::size_t i = 1; i <= n; ++i) {
      out[n + i - 1] = circuit->convError[i];
      out[2 * n + i - 1] = circuit->convTolerance[i];
    }
}

} // namespace

void DumpBlock::buildNodeScales(Circuit* circuit) {
  if (nodeScales.size() != 0)
    return;
  nodeScales.resize(static_cast<std::size_t>(circuit->nodeCount > 0 ? circuit->nodeCount : 1));
  // The owned equations by their owner's name. A large circuit has few
  // owners: they are found in one pass over the instances rather than
  // through the index of every instance's name, built for them alone.
  std::unordered_map<std::string, std::vector<std::size_t>, NoCaseHash, NoCaseEqual> byOwner;
  std::bitset<256> firstLetters; // of the owners' names, folded
  for (int i = 1; i < circuit->nodeCount; ++i) {
    CKTnode* node = nullptr;
    if (CKTfindNodeByNumber(circuit, &node, i) == OK && node && node->rareFields().ownerInstance) {
      const char* owner = node->rareFields().ownerInstance;
      byOwner[owner].push_back(static_cast<std::size_t>(i));
      firstLetters.set(asciiLower(owner[0]));
    }
  }
  if (byOwner.empty())
    return;
  // Of two instances of one name the later one owns, as the index finds it.
  for (int type = 0; type < circuit->numDeviceTypes; ++type)
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        if (instance->name && firstLetters.test(asciiLower(instance->name[0])))
          if (const auto it = byOwner.find(std::string_view(instance->name)); it != byOwner.end())
            for (const std::size_t equation : it->second)
              nodeScales[equation] = instance;
  for (std::size_t i = 1; i < nodeScales.size(); ++i)
    if (nodeScales[i])
      ownedNodes.push_back(i);
}

double DumpBlock::nodeScale(int equation) const {
  const DEVinstance* owner =
      static_cast<std::size_t>(equation) < nodeScales.size() ? nodeScales[static_cast<std::size_t>(equation)] : nullptr;
  return owner ? owner->multiplier : 1.0;
}

RefArray<double>& DumpBlock::realBuffer(std::size_t count) {
  if (realData.size() != count || realData.useCount() > 1)
    realData = RefArray<double>(count);
  return realData;
}

bool DumpBlock::acceptTime(Quad time) {
  // Every point of a run without time (sweeps, operating points) is taken.
  if (time == 0) {
    lastTime = 0;
    return true;
  }
  if (time < lastTime)
    lastTime = -DBL_MAX;
  if (time - lastTime > time * 0x1p-52Q) {
    lastTime = time;
    return true;
  }
  return false;
}

int CKTdumpRealPoint(Circuit* circuit, double x, RunDesc* runDesc, int analysisType, bool a, bool b) {
  DumpBlock& block = *CKTlocalData<DumpBlock>(circuit);
  block.buildNodeScales(circuit);
  const OptionBlock& options = *circuit->optionBlock;
  const std::size_t n = static_cast<std::size_t>(circuit->nodeCount > 1 ? circuit->nodeCount - 1 : 0);
  const bool convInfo = options.outputConvInfo && circuit->convError && circuit->convTolerance;
  RefArray<double>& values = block.realBuffer(convInfo ? 3 * n : n);
  // With no node kept (and none summed), the values would be copied for nothing.
  if (outputReadsNodeValues(runDesc))
    copyNodeValues(circuit, block, values, n, convInfo);
  circuit->sweepAnalysisType = analysisType;
  if (!options.noSkipPoints && !block.acceptTime(*circuit->timeQuad)) {
    if (!circuit->inPseudoTransient)
      CKTwriteWarning(circuit, "Some time points skipped from data as time step below viewer resolution. Use "
                               "\".options noSkipPoints\" to disable skipping of time points");
    return OK;
  }
  IFparamValue record;
  record.setRealVector(values);
  try {
    return outputWritePoint(circuit, runDesc, x, &record, a, b);
  } catch (const SimDataBufferException&) {
    return E_WRITEDATAERROR;
  }
}

int CKTdumpComplexPoint(Circuit* circuit, double x, RunDesc* runDesc, int analysisType) {
  DumpBlock& block = *CKTlocalData<DumpBlock>(circuit);
  block.buildNodeScales(circuit);
  const std::size_t n = static_cast<std::size_t>(circuit->nodeCount > 1 ? circuit->nodeCount - 1 : 0);
  if (block.complexData.size() != n || block.complexData.useCount() > 1)
    block.complexData = RefArray<std::complex<double>>(n);
  for (std::size_t i = 1; i <= n; ++i) {
    const Real80 scale = block.nodeScale(static_cast<int>(i));
    block.complexData[i - 1] = {static_cast<double>(circuit->rhs[i] * scale),
                                static_cast<double>(circuit->rhsImag[i] * scale)};
  }
  IFparamValue record;
  record.setComplexVector(block.complexData);
  circuit->sweepAnalysisType = analysisType;
  try {
    return outputWritePoint(circuit, runDesc, x, &record, false, false);
  } catch (const SimDataBufferException&) {
    return E_WRITEDATAERROR;
  }
}
