// The file names at the end of a statistical job: the "_p" file beside the
// result group's data file and the run's index file in the temporary-data
// folder, handed to the iterator that writes them.
#include "analysis/multistep/SweepIterator.h"

#include <unistd.h>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/CktErrorList.h"
#include "platform/results/ResultStore.h"
#include "platform/support/PathNames.h"
#include "platform/support/TempData.h"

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
  // Named after the data file: the "_p" file of a temporary data file is
  // temporary too.
  const YString analysisDataFile = analysisDataFileName(groupDataFile);
  if (doesEndWork(circuit)) {
    std::string path, cause;
    const int descriptor =
        sp_CreateTempDataFile(job->groupName, std::string(".") + kAnalysisDataExtension, path, cause);
    if (descriptor < 0) {
      CKTwriteError(circuit, "Cannot create the index file: %s", cause);
      return;
    }
    close(descriptor);
    indexFile = YString(path);
    userOutFile = outFile;
    if (outFile.isEmpty())
      outFile = indexFile;
  }
  processAnalysisData(circuit, context, groupDataFile, analysisDataFile, indexFile, userOutFile);
}
