// The "Simulation Options" box at the start of every job's report.
#include <string>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "analysis/reports/RunReports.h"
#include "platform/support/BoxedText.h"
#include "platform/support/YString.h"

namespace {

// Prints a boxed heading and then one label-and-value line per setting, with each label padded to
// a common column so that the values line up.
void writeOption(std::FILE* file, const char* label, int width, const std::string& value) {
  std::string line = label;
  line.resize(std::max(line.size(), static_cast<std::size_t>(width)), ' ');
  std::fprintf(file, "%s%s\n", line.c_str(), value.c_str());
}

std::string number(double value) { return YString(value).str(); }

} // namespace

void CKTwriteOptionsBox(Circuit* circuit, std::FILE* file) {
  const OptionBlock& options = *circuit->optionBlock;
  if (options.nomod || !file)
    return;
  sp_PrintBoxedText(file, "Simulation Options", options.width);
  // With numdgt at 10, labels fill 20 columns. A label longer than that is kept whole and its
  // value follows directly, because writeOption takes the larger of the two widths.
  const int width = 2 * options.numdgt;
  writeOption(file, "RELTOL", width, number(options.reltol));
  writeOption(file, "ABSTOL", width, number(options.abstol));
  writeOption(file, "VNTOL", width, number(options.vntol));
  writeOption(file, "POINTTOL", width, number(options.pointTol));
  // The circuit holds kelvin, so a stored 300.15 is shown as 27 degrees.
  writeOption(file, "TEMPERATURE", width, number(circuit->temperature - 273.15) + "C");
  writeOption(file, "GMIN", width, number(circuit->gmin));
  writeOption(file, "Matrix Solver", width, circuit->solver->getName(circuit->matrix));
  std::fputs("\n\n", file);
}
