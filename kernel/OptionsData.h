// The per-circuit data object "OptionsData": which options are forced, and the
// solution tolerance set saved by the first pseudo-transient swap; at the start
// of every job it derives the options that follow from others.
#pragma once

#include <array>
#include <unordered_map>

#include "kernel/CktLocalData.h"
#include "kernel/OptionBlock.h"

class OptionsData : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "OptionsData";
  static constexpr std::size_t kToleranceCount = 12;

  explicit OptionsData(Circuit* circuit) : circuit_(circuit) {}

  enum class SetDecision { Store, IgnoreForced, RefuseForced };
  // The force rule for a set of option `id`: the first forced set wins, later
  // plain sets are ignored and later forced sets refused. A store with force
  // marks the option forced.
  SetDecision decideSet(int id, bool force);

  // Swaps the pseudo-transient tolerances in, saving the solution set the first time.
  void usePtaTolerances(OptionBlock& block);
  // Brings back the set saved by the first swap, if any.
  void restoreTolerances(OptionBlock& block) const;
  bool tolerancesSaved() const { return tolerancesSaved_; }

  // Phase 0 (start of a job) derives the dependent option values; never stops a job.
  bool onJobPhase(Circuit* circuit, JOB* job, int phase, MessageHandler* handler) override;
  // The values derived at the start of every job.
  static void deriveJobStartValues(OptionBlock& block);

private:
  Circuit* circuit_;
  std::array<double, kToleranceCount> savedTolerances_{};
  bool tolerancesSaved_ = false;
  std::unordered_map<int, bool> forcedOptions_;
};
