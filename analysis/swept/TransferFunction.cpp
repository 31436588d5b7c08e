// The transfer function: at each frequency, the complex transfer from every
// independent source to one output (a node pair or a device current), the
// output impedance or admittance and the input impedance seen by a named
// source, from one factorisation with an adjoint and a forward solve.
#include <complex>
#include <new>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/CircuitLookups.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/SigInfo.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamValue.h"
#include "analysis/swept/AcSmallSignal.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/swept/SweepJob.h"
#include "analysis/swept/SweptRunner.h"
#include "loadservices/AdjointSolve.h"
#include "platform/support/PhysType.h"

namespace {

// Runs the transfer function as a swept analysis: job parameters fill a TFan, and prepare turns
// them into an output and a list of ports, one for each independent source plus one for the output
// when no source matches it. At each point solvePoint reads the ports from one adjoint solution
// and then, if an input source is named, solves again for its impedance. A port's index is its
// slot in both the values and the signal names, with Zin last.
enum TfParam { TfOutput = 45, TfReference, TfDevice, TfInput, TfFrequency, TfCurrentMode };

// Stands for an infinite Zin when the input source carries no current, keeping the written value
// finite.
constexpr double kOpenInput = 1e30;

class TFan : public SWEEPan {
public:
  explicit TFan(Circuit* circuit) : SWEEPan(circuit, 0) { sweepType = SweepTypeFreq; }
  int getAnalysisType() override { return AnalysisTF; }
  double givenFrequency() const override { return frequency; }

  double frequency = 0.0;
  const char* outputDevice = nullptr;
  const char* inputSource = nullptr;
  const char* outputNode = nullptr;
  const char* referenceNode = nullptr;
  bool voltageOutput = true;
};

// How a port's value is read from a solution x.
enum PortValue { PortDifference = 0, PortPlus = 1, PortMinusPlus = 2 };

// One column of the result. A voltage source is read at its single branch equation, a current
// source across its two nodes. A minusEquation of -1 means there is no second equation, and such a
// port must not be read as PortDifference.
struct TfPort {
  int plusEquation = 0;
  int minusEquation = -1;
  int index = 0;
  const char* name = nullptr;
  bool isBranch = true;
  int valueKind = PortDifference;

  // Reads whatever solution rhs and rhsImag hold now, so it must run after the adjoint solve and
  // before solvePoint clears those vectors for the input impedance.
  std::complex<double> read(const Circuit* circuit) const {
    const auto at = [circuit](int k) {
      return std::complex<double>(static_cast<double>(circuit->rhs[k]), static_cast<double>(circuit->rhsImag[k]));
    };
    switch (valueKind) {
    case PortPlus:
      return at(plusEquation);
    case PortMinusPlus:
      return -at(plusEquation);
    default:
      return at(plusEquation) - at(minusEquation);
    }
  }
};

class TransferFunction : public SweptAnalysis {
public:
  int prepare(Circuit* circuit) override;
  // Zin takes one extra slot: two voltage sources, one current source and an unmatched output use
  // indexes 0 to 3, and a named input makes the count 5.
  int getOutputCount(Circuit*) override { return static_cast<int>(ports.size()) + (input.name ? 1 : 0); }
  void nameOutputs(Circuit* circuit, SigInfo* signals) override;
  int solvePoint(Circuit* circuit) override;
  int outputPoint(Circuit* circuit, SWEEPan* job, double x, bool last) override;
  bool isSmallSignal() override { return true; }
  int getOutputValueType() override { return 8; }
  int getGroupKind() override { return 2; }
  int getResultGroupType() override { return 7; }

private:
  void buildPorts(Circuit* circuit, const TFan& job);
  std::complex<double> inputImpedance(Circuit* circuit) const;

  RefArray<std::complex<double>> values;
  YVector<TfPort> ports;
  TfPort output;
  TfPort input;
  bool voltageOutput = true;
};

class TransferFunctionState : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "TransferFunctionState";
  explicit TransferFunctionState(Circuit*) {}
  TransferFunction analysis;
};

int equationOf(Circuit* circuit, const char* name) {
  CKTnode* node = nullptr;
  return CKTfindNodeByName(circuit, &node, name) == OK && node ? node->number : -1;
}

// A missing keyword and a failed query both give 0, so the caller can't tell them from a true 0.
int askInteger(Circuit* circuit, DEVinstance* instance, const char* keyword) {
  const IFparamInfo* info = nullptr;
  IFparamValue out;
  if (!circuit->deviceDatabase->instanceParamByName(keyword, instance->model->type, &info) || !info ||
      CKTaskInstance(circuit, instance, info->id, &out, nullptr) != OK)
    return 0;
  return out.integer();
}

// Without an input source this is false for every port, so input.name stays null, and that null is
// what leaves Zin out elsewhere.
bool isInput(const TFan& job, const char* name) {
  return job.inputSource && name && sp_EqualNoCase(job.inputSource, name);
}

// Needs output filled in with index -1 beforehand. Voltage sources are numbered first, then
// current sources, and each port's index equals its position in ports.
void TransferFunction::buildPorts(Circuit* circuit, const TFan& job) {
  ports.clear();
  input = TfPort();
  int count = 0;
  const int voltageType = circuit->deviceDatabase->findDevice("Vsource");
  const int currentType = circuit->deviceDatabase->findDevice("Isource");
  if (voltageType >= 0)
    for (DEVmodel* model = circuit->modelLists[voltageType]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
        TfPort port;
        port.plusEquation = askInteger(circuit, instance, "branch");
        port.index = count;
        port.name = instance->name;
        if (output.index < 0 && output.isBranch && output.plusEquation == port.plusEquation)
          output.index = count; // the output current is this source's own current
        // This copy is taken before valueKind is settled below, so inputImpedance relies on
        // isBranch and the equations alone.
        if (isInput(job, port.name))
          input = port;
        ports.push_back(port);
        ++count;
      }
  if (currentType >= 0)
    for (DEVmodel* model = circuit->modelLists[currentType]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
        const std::int32_t* nodes = CKTinstanceNodeNumbers(instance);
        TfPort port;
        port.plusEquation = nodes[0];
        port.minusEquation = nodes[1];
        port.index = count;
        port.name = instance->name;
        port.isBranch = false;
        if (output.index < 0 && !output.isBranch && output.plusEquation == port.minusEquation &&
            output.minusEquation == port.plusEquation)
          output.index = count;
        if (isInput(job, port.name))
          input = port;
        ports.push_back(port);
        ++count;
      }
  // No source coincides with the output, so it gets its own column after them, for example index 3
  // after three sources.
  if (output.index < 0) {
    output.index = count;
    ports.push_back(output);
  }
  // Must follow the loops, since output.index is final only now. Branch ports have no second
  // equation, and leaving them at PortDifference would index rhs at -1.
  for (TfPort& port : ports)
    if (port.isBranch)
      port.valueKind = port.index == output.index ? PortMinusPlus : PortPlus;
}

int TransferFunction::prepare(Circuit* circuit) {
  auto& job = *static_cast<TFan*>(circuit->currentJob);
  voltageOutput = job.voltageOutput;
  // The object outlives a job, so the last job's output is dropped; index -1 is the mark
  // buildPorts reads as not yet matched.
  output = TfPort();
  output.index = -1;
  if (voltageOutput) {
    if (!job.referenceNode)
      job.referenceNode = CKTinternName(circuit, "0");
    if (!job.outputNode) {
      CKTwriteError(circuit, "Output nodes not specified for transfer function");
      return ER_GENERAL;
    }
    const int plus = equationOf(circuit, job.outputNode);
    const int minus = equationOf(circuit, job.referenceNode);
    if (plus < 0 || minus < 0) {
      CKTwriteError(circuit, "Unknown output nodes '%s' and/or '%s' for transfer function", job.outputNode,
                    job.referenceNode);
      return ER_GENERAL;
    }
    output.plusEquation = plus;
    output.minusEquation = minus;
    output.isBranch = false;
  } else {
    // Branch 0 means not found here, unlike the node equations above, where 0 is accepted.
    const int branch = job.outputDevice ? CKTfindBranch(circuit, job.outputDevice) : 0;
    if (branch == 0) {
      CKTwriteError(circuit, "Unknown source '%s' for transfer function analysis", job.outputDevice);
      return ER_GENERAL;
    }
    output.plusEquation = branch;
    output.name = job.outputDevice;
  }
  buildPorts(circuit, job);
  // Sized only after buildPorts, because the count depends on the ports found and on whether the
  // input source turned up.
  values = RefArray<std::complex<double>>(static_cast<std::size_t>(getOutputCount(circuit)));
  if (job.inputSource && !input.name) {
    CKTwriteError(circuit, "Unknown input source '%s' for transfer function analysis", job.inputSource);
    return ER_GENERAL;
  }
  return OK;
}

void TransferFunction::nameOutputs(Circuit*, SigInfo* signals) {
  for (const TfPort& port : ports) {
    SigInfo& signal = signals[port.index];
    YString name(port.name ? port.name : "");
    // The output's label replaces the source's: with the current of V1 as output, V1's column is
    // named Yout, not V1#Transconductance.
    if (port.index == output.index) {
      name = port.isBranch ? "Yout" : "Zout";
      signal.valueType = port.isBranch ? PT_SIEMEN : PT_OHM;
    } else if (port.isBranch) {
      name += voltageOutput ? "#Vgain" : "#Transconductance";
      signal.valueType = voltageOutput ? PT_NONE : PT_SIEMEN;
    } else {
      name += voltageOutput ? "#Transresistance" : "#Igain";
      signal.valueType = voltageOutput ? PT_OHM : PT_NONE;
    }
    signal.name = name;
  }
  if (input.name) {
    signals[values.size() - 1].name = "Zin";
    signals[values.size() - 1].valueType = PT_OHM;
  }
}

// Expects the forward solution for a unit excitation. With 1 A driven between a current source's
// nodes, the voltage across them is already the impedance. With 1 V on a voltage source, the
// impedance is 1 over the negated branch current: a branch value of -0.02 gives re 0.02, norm
// 0.0004 and 50 ohms.
std::complex<double> TransferFunction::inputImpedance(Circuit* circuit) const {
  if (!input.isBranch)
    return {static_cast<double>(circuit->rhs[input.plusEquation] - circuit->rhs[input.minusEquation]),
            static_cast<double>(circuit->rhsImag[input.plusEquation] - circuit->rhsImag[input.minusEquation])};
  const double re = -static_cast<double>(circuit->rhs[input.plusEquation]);
  const double im = -static_cast<double>(circuit->rhsImag[input.plusEquation]);
  const double norm = re * re + im * im;
  if (norm == 0)
    return {kOpenInput, 0.0};
  return {re / norm, -im / norm};
}

int TransferFunction::solvePoint(Circuit* circuit) {
  const int status = CKTacLoadFactor(circuit);
  if (status != OK)
    return status;
  // A current output has no second equation, so 0 is passed in place of its -1.
  CKTsolveAdjointAC(circuit, output.plusEquation, voltageOutput ? output.minusEquation : 0);
  for (const TfPort& port : ports)
    values.data()[port.index] = port.read(circuit);
  if (!input.name)
    return OK;
  const int n = circuit->solver->getSize(circuit->matrix);
  // Both vectors still hold the adjoint solution, and all n + 1 entries, index 0 included, must be
  // zero before the unit excitation goes in.
  for (int k = 0; k <= n; ++k)
    circuit->rhs[k] = circuit->rhsImag[k] = 0;
  circuit->rhs[input.plusEquation] = 1;
  if (!input.isBranch)
    circuit->rhs[input.minusEquation] = -1;
  CKTacSolve(circuit);
  values.data()[values.size() - 1] = inputImpedance(circuit);
  return OK;
}

int TransferFunction::outputPoint(Circuit* circuit, SWEEPan* job, double x, bool) {
  circuit->sweepAnalysisType = AnalysisTF;
  IFparamValue record;
  record.setComplexVector(values);
  // A write failure becomes a result code, which ends the runner's point loop like other errors.
  try {
    return outputWritePoint(circuit, job->runDesc, x, &record, false, false);
  } catch (const SimDataBufferException&) {
    return E_WRITEDATAERROR;
  }
}

constexpr std::array<IFparamInfo, 7> kTfOwnParams = {{
    sweepParamRow("V", TfOutput, 0x3020),
    sweepParamRow("VN", TfReference, 0x3020),
    sweepParamRow("I", TfDevice, 0x3020),
    sweepParamRow("INSRC", TfInput, 0x3020),
    sweepParamRow("F", TfFrequency, 0x3004),
    sweepParamRow("IMODE", TfCurrentMode, 0x1001),
    sweepParamRow("runname", 51, 0x3020),
}};
constexpr auto kTfParams = sweptAnalysisParams(kTfOwnParams);

JOB* tfCreate(Circuit* circuit, int, const AnalysisDescriptor*) { return new (std::nothrow) TFan(circuit); }

int tfSetParm(JOB* job, int id, IFparamValue* value, const AnalysisDescriptor*) {
  auto* tf = static_cast<TFan*>(job);
  const int shared = tf->setSweepParam(id, value);
  // Only E_BADPARM passes the id on to the cases below; any other shared result, success or
  // failure, is final.
  if (shared != E_BADPARM)
    return shared;
  Circuit* circuit = tf->circuit;
  switch (id) {
  case TfOutput:
  case TfReference:
    (id == TfOutput ? tf->outputNode : tf->referenceNode) = CKTinternName(circuit, value->string());
    tf->voltageOutput = true;
    return OK;
  case TfDevice:
    tf->outputDevice = CKTinternName(circuit, value->string());
    tf->voltageOutput = false;
    return OK;
  case TfInput:
    tf->inputSource = CKTinternName(circuit, value->string());
    return OK;
  case TfFrequency:
    tf->frequency = value->real();
    CKTsetFrequency(circuit, tf->frequency);
    return OK;
  default:
    return E_BADPARM;
  }
}

int tfAsk(JOB* job, int id, IFparamValue* out, int) {
  auto* tf = static_cast<TFan*>(job);
  const int shared = tf->askSweepParam(id, out);
  if (shared != E_BADPARM)
    return shared;
  const auto text = [out](const char* s) { out->setString(s ? s : ""); };
  switch (id) {
  case TfOutput:
    text(tf->outputNode);
    return OK;
  case TfReference:
    text(tf->referenceNode);
    return OK;
  case TfDevice:
    text(tf->outputDevice);
    return OK;
  case TfInput:
    text(tf->inputSource);
    return OK;
  case TfFrequency:
    out->setReal(tf->frequency);
    return OK;
  case TfCurrentMode:
    // Derived from the kind of output last chosen, not stored separately.
    out->setInteger(tf->voltageOutput ? 0 : 1);
    return OK;
  default:
    return E_BADPARM;
  }
}

// The analysis object is kept per circuit because the runner calls prepare only at a job's first
// step; later calls rely on its ports still being there.
int tfRun(Circuit* circuit, JobRunRecord* run) {
  return runSweptAnalysis(circuit, run, &CKTlocalData<TransferFunctionState>(circuit)->analysis);
}

const AnalysisDescriptor tfDescriptor = {
    DescriptorTF, "TF",   "Transfer Function", static_cast<std::int32_t>(kTfParams.size()), kTfParams.data(),
    tfCreate,     destroySweptJob, tfSetParm, tfAsk, tfRun, nullptr, CKTfinishSweptJob, AnalysisTF,
};

// Runs during static initialisation; tfDescriptor is defined above it in the same file and so is
// set up first.
const AnalysisDescriptorRegistration registration(4, &tfDescriptor);

} // namespace
