// The file names at the end of a statistical job: the "_p" file beside the
// result group's data file and the run's index file in the temporary-data
// folder, handed to the iterator that writes them.
#include "analysis/multistep/SweepIterator.h"

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "platform/results/ResultStore.h"
#include "platform/support/PathNames.h"

YString SweepIterator::analysisDataFileName(const YString& dataFile) {
  // A full path, so that the index file in another folder finds the file.
  const PathName parts = sp_SplitPath(sp_GetFullPath(dataFile).c_str());
  return YString(parts.drive.str() + parts.folder.str() + parts.name.str() + "_p." + kAnalysisDataExtension);
}

bool SweepIterator::doesEndWork(Circuit* circuit) const {
  return circuit->optionBlock->mpCoreNum == 0 || coreCount == 1;
}

void SweepIterator::writeAnalysisDataFile(Circuit* circuit, RunContext* context) {
  if (sweepType != SweepTypeMonteCarlo && sweepType != SweepTypeSensitivity && sweepType != SweepTypeWorstCase)
    return;
  const JOB* job = circuit->currentJob;
  const ResultGroup* group = job && job->groupName ? vec_FindGroup(YString(job->groupName)) : nullptr;
  if (!group || group->dataFile.isEmpty())
    return;
  const YString groupDataFile = group->dataFile;
  YString indexFile;
  YString userOutFile;
  if (doesEndWork(circuit)) {
    indexFile = YString(vec_GetTempDataDir().str() + "/" + job->groupName + "." + kAnalysisDataExtension);
    userOutFile = outFile;
    if (outFile.isEmpty())
      outFile = indexFile;
  }
  processAnalysisData(circuit, context, groupDataFile, analysisDataFileName(groupDataFile), indexFile, userOutFile);
}
