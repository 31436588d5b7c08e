// The run descriptor's live probes: the vectors a front end's viewer wants,
// the timing of its updates, and the data handed to the sink before each.
#include <algorithm>
#include <unordered_set>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamValue.h"
#include "runcontrol/JobParams.h"
#include "runcontrol/NewSimData.h"
#include "runcontrol/RunDesc.h"
#include "analysis/job/AnalysisOutput.h"
#include "platform/support/EngNumber.h"
#include "platform/support/Seconds.h"
#include "platform/support/UserOptions.h"
#include "platform/results/AnalysisInfo.h"

namespace {

// No automatic update before this many seconds after the group's start.
const MakeOption kProbeStartDelay("ProbeStartDelay", UserOptionType::Int, "1", 0, false);
// The least time between automatic updates, in seconds.
const MakeOption kProbeUpdatePeriod("ProbeUpdatePeriod", UserOptionType::Real, "0.5", 0, false);
// Every update hands the data of every vector, not only those of the probes.
const MakeOption kProbeFlushOnUpdate("ProbeFlushOnUpdate", UserOptionType::Bool, "false", 0, false);

double realOption(const char* name) { return sp_ConvertEngToReal(sp_GetStringOption(name).c_str()); }

} // namespace

void RunDesc::setupProbeVectors() {
  probeCount_ = 0;
  probeVectors_.clear();
  isComplex_ =
      std::any_of(out_.vectors.begin(), out_.vectors.end(), [](const OutputVector& v) { return v.isComplex(); });
  std::vector<YString> names;
  if (sink_->getProbedVectors(&names, &probeCount_) != SIMDATA_OK)
    probeCount_ = 0;
  std::unordered_set<std::string, NoCaseHash, NoCaseEqual> wanted;
  for (const YString& name : names)
    wanted.insert(name.str());
  // The reference vector goes with every probe: the viewer plots against it.
  for (std::size_t i = 0; i < out_.vectors.size(); ++i)
    if (out_.vectors[i].primaryIndex >= 0 &&
        (out_.vectors[i].kind == OutRealReference || (!wanted.empty() && wanted.contains(out_.names[i]))))
      probeVectors_.push_back(i);
}

void RunDesc::mapProbeColumns(const std::vector<std::size_t>& written) {
  probeColumns_.clear();
  // The columns are in the order of the vectors' sink indexes.
  for (std::size_t i : probeVectors_) {
    const auto at = std::lower_bound(written.begin(), written.end(), out_.vectors[i].primaryIndex,
                                     [this](std::size_t v, int index) { return out_.vectors[v].primaryIndex < index; });
    if (at != written.end() && *at == i)
      probeColumns_.push_back(static_cast<std::size_t>(at - written.begin()));
  }
}

void RunDesc::probeStart() {
  probeUpdates_ = 0;
  probeStartTime_ = probeLastUpdate_ = seconds();
  probeStartDelay_ = realOption("ProbeStartDelay");
  probeUpdatePeriod_ = realOption("ProbeUpdatePeriod");
  sink_->startProbes();
}

bool RunDesc::probeFlush(Circuit* circuit, bool force) {
  if (probeCount_ <= 0)
    return true;
  const double now = seconds();
  if (!force && (now < probeStartTime_ + probeStartDelay_ || now < probeLastUpdate_ + probeUpdatePeriod_))
    return true;
  if (writer_) {
    try {
      // The first update shows every vector; later ones only the probes',
      // unless every vector is to be kept up to date.
      if (probeUpdates_ == 0 || sp_GetBoolOption("ProbeFlushOnUpdate"))
        writer_->flush();
      else
        writer_->flushColumns(probeColumns_);
      // Event values are few: the viewer gets them all at every update.
      if (eventVectors_)
        eventVectors_->flush();
    } catch (const SimDataBufferException&) {
      return false;
    }
  }
  ++probeUpdates_;
  probeLastUpdate_ = now;
  AnalysisInfo info;
  fillProbeInfo(info, circuit);
  sink_->updateGroup(info);
  return true;
}

void RunDesc::fillProbeInfo(AnalysisInfo& info, Circuit* circuit) const {
  info.multiStepKind = "None";
  info.stepMode = YString();
  JOB* job = nullptr;
  if (circuit && CKTfindJob(circuit, &job, DescriptorSweep) == OK && job) {
    IFparamValue mode;
    const YString text = askJobParamByName(job, "mode", &mode) == OK && mode.string() ? YString(mode.string())
                                                                                       : YString();
    info.multiStepKind = text.equalsNoCase("Monte") ? "Statistical" : text.equalsNoCase("None") ? "None" : "Stepped";
    info.stepMode = text;
  }
  info.xStart = xStart_;
  info.xStop = xStop_;
  info.logScale = logScale_;
  info.analysisName = analysisName_;
  info.referenceName = referenceName_;
  info.hasTargetGroup = hasTargetGroup_;
  info.isComplex = isComplex_;
}

void RunDesc::sendProbeSummary(Circuit* circuit, bool stepped) {
  if (!swept_)
    return;
  AnalysisInfo info;
  fillProbeInfo(info, circuit);
  if (stepped)
    sink_->updateGroup(info);
  else
    sink_->finishGroup(info);
}

void RunDesc::finishProbes(Circuit* circuit) { sendProbeSummary(circuit, false); }

void RunDesc::finishProbesForRun(Circuit* circuit) { sendProbeSummary(circuit, stepped_); }
