// The list-file report: boxes, header, statistics and message lists.
#include "runcontrol/ListFile.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <sys/utsname.h>

#include "analysis/reports/RunStatistics.h"
#include "platform/support/BoxedText.h"

namespace {

// Formats the text of a list file: a boxed header, a closing line, the block of run statistics and
// lists of messages. The header builds its lines first, takes the box width from the title and the
// netlist path, and then pads every line to that width. The functions keep no state between calls;
// the caller owns the file and passes it to each writer, and closing it is the point where failed
// writes come to light.
constexpr const char* kProductName = "SIM";
constexpr const char* kVersion = "1.0";

// Reads the clock anew at each call. The text is empty when the local time cannot be had; the 64
// bytes are ample for the two short formats used below.
YString formatNow(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[64] = "";
  if (localtime_r(&now, &local))
    std::strftime(text, sizeof text, format, &local);
  return YString(text);
}

} // namespace

YString formattedDate() { return formatNow("%d/%m/%Y"); }
YString formattedTime() { return formatNow("%H:%M:%S"); }

// The 7 is made of the four characters "*   " before the text, at least two blanks after it and
// the closing star. A line of 80 characters thus gives 87, while one of 73 or fewer stays within
// the usual 80.
int boxWidth(const std::vector<YString>& lines) {
  int width = 80;
  for (const YString& line : lines)
    width = std::max(width, static_cast<int>(line.length()) + 7);
  return width;
}

void printBoxLine(std::FILE* file, const YString& text, int width) {
  if (!file)
    return;
  std::string line = "*   " + text.str();
  // Pads up to the column before the closing star: at width 80 the line grows to 79 characters and
  // the star is the 80th. A longer text is not cut; its star follows directly and sticks out of
  // the box.
  if (line.size() < static_cast<std::size_t>(width - 1))
    line.resize(static_cast<std::size_t>(width - 1), ' ');
  std::fprintf(file, "%s*\n", line.c_str());
}

void writeListFileHeader(std::FILE* file, const YString& title, const YString& netlistPath) {
  utsname system{};
  // When uname fails the header is still written, with fixed words in place of the system's names.
  const bool known = uname(&system) == 0;
  const YString product(std::string(kProductName) + " Version " + kVersion + " (x64) - " + formattedDate().str() +
                        " " + formattedTime().str());
  const YString platform(std::string("Platform: ") + (known ? system.sysname : "Linux"));
  const YString architecture(std::string("Architecture: ") + (known ? system.machine : "unknown"));
  const YString titleLine("TITLE:   " + title.str());
  const YString netlistLine("NETLIST: " + netlistPath.str());
  // Only these two lines have a length set by the user, so only they are measured. The product,
  // platform and architecture lines rely on the minimum of 80.
  const int width = boxWidth({titleLine, netlistLine});
  sp_PrintBoxEdge(file, width);
  sp_PrintSides(file, width);
  for (const YString* line : {&product, &platform, &architecture})
    printBoxLine(file, *line, width);
  sp_PrintSides(file, width);
  printBoxLine(file, titleLine, width);
  printBoxLine(file, netlistLine, width);
  sp_PrintSides(file, width);
  sp_PrintBoxEdge(file, width);
}

void writeAnalysisConcluded(std::FILE* file) {
  if (file)
    std::fprintf(file, "Analysis concluded %s %s\n", formattedDate().c_str(), formattedTime().c_str());
}

void writeAnalysisStatistics(std::FILE* file, Circuit* circuit, double buildTime) {
  if (!file)
    return;
  RunStatistics s;
  CKTgetRunStatistics(circuit, s);
  const double* v = s.values;
  // Each format must hold exactly one %g, since the loop below passes it a single double. Counts
  // are doubles too, so a large one loses digits: 1234567 prints as 1.23457e+06.
  const struct {
    const char* format;
    double value;
  } lines[] = {
      {"Nominal temperature = %g\n", v[StatNominalTemperature] - 273.15},
      {"Operating temperature = %g\n", v[StatTemperature] - 273.15},
      {"Total iterations = %g\n", v[StatTotalIterations]},
      {"Transient iterations = %g\n", v[StatTransientIterations]},
      {"Transient timepoints = %g\n", v[StatTransientPoints]},
      {"Accepted timepoints = %g\n", v[StatAcceptedPoints]},
      {"Total analysis time = %g\n", v[StatAnalysisTime]},
      {"Transient time = %g\n", v[StatTransientTime]},
      {"Matrix reordering time = %g\n", v[StatReorderTime]},
      {"L-U decomposition time = %g\n", v[StatFactorTime]},
      {"Matrix solve time = %g\n", v[StatSolveTime]},
      {"Load time = %g\n", v[StatLoadTime]},
      {"Transient L-U decomp time = %g\n", v[StatTransientFactorTime]},
      {"Transient solve time = %g\n", v[StatTransientSolveTime]},
      {"Circuit build time = %g\n", buildTime},
      {"Simulator initialise time = %g\n", v[StatInitialiseTime]},
      {"Data write time = %g\n", v[StatDataWriteTime]},
      {"Convergence test time = %g\n", v[StatConvTestTime]},
      {"LTE time = %g\n", v[StatLteTime]},
      {"JI2 Iterations = %g\n", v[StatFirstAttemptIterations]},
      {"Diag. GMIN stepping iterations = %g\n", v[StatDiagGminIterations]},
      {"Junc. GMIN stepping iterations = %g\n", v[StatJuncGminIterations]},
      {"Source stepping iterations = %g\n", v[StatSourceSteppingIterations]},
      {"PTA iterations = %g\n", v[StatPtaIterations]},
      {"Number of matrix fill ins = %g\n", v[StatFillIns]},
      {"Number of initial matrix elements = %g\n", v[StatInitialElements]},
      {"Circuit equations = %g\n", v[StatEquations]},
      {"State vector size = %g\n", v[StatStateVectorSize]},
      {"Number of write buffer faults = %g\n", v[StatWriteBufferFaults]},
  };
  std::fputs("\n\fAnalysis statistics\n===================\n\n", file);
  for (const auto& line : lines)
    std::fprintf(file, line.format, line.value);
  // The event lines appear only for a circuit that has event nodes.
  if (v[StatEventNodes] != 0.0) {
    std::fprintf(file, "EVT outputs = %g\n", v[StatEventOutputs]);
    std::fprintf(file, "EVT ports = %g\n", v[StatEventPorts]);
    std::fprintf(file, "EVT instances = %g\n", v[StatEventInstances]);
    std::fprintf(file, "EVT nodes = %g\n", v[StatEventNodes]);
  }
}

void printMessageList(std::FILE* file, const std::vector<YString>& messages) {
  if (!file || messages.empty())
    return;
  std::fputs("\n", file);
  // The text is passed as an argument and not as the format, so a percent sign in a message prints
  // as it is.
  for (const YString& message : messages)
    std::fprintf(file, "%s\n", message.c_str());
  std::fputs("\n", file);
}

bool closeListFile(std::FILE* file) {
  // Flushing first brings out errors of data still in the buffer, and ferror has to be asked
  // before fclose ends the stream's life. The file must not be null.
  const bool written = std::fflush(file) == 0 && !std::ferror(file);
  // fclose stands on the left of the && so that the file is closed even when an earlier write has
  // failed.
  return std::fclose(file) == 0 && written;
}
