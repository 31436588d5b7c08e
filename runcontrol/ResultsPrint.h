// The results of an analysis printed into the list file: the request that
// says what to print, filled from the simulation, and the table of the
// requested vectors that this process prints from its result store.
#pragma once

#include <list>

#include "reader/circ/CircuitDescription.h"
#include "platform/support/YString.h"

class Simulation;

// What the run knows of the analysis whose results are printed.
struct ResultsPrintSpec {
  int analysisKind = 0;
  YString analysisName;
  YString groupName;
  int parameterCount = 0;
  int jobKind = 0; // the job's result group type: 1 operating point, 2 DC, 3 AC, 4 transient, 5 noise, 7 TF
};

// False without a circuit or a current job; the record stays as it was.
bool getResultsPrintSpec(const Simulation& simulation, ResultsPrintSpec& spec);

struct PrintSimulationResults {
  enum Mode : int { Tabulated = 0, Nothing = 3 };

  PrintSimulationResults() = default;
  PrintSimulationResults(const ResultsPrintSpec& printSpec, const YString& listFilePath,
                         const Simulation& simulation);

  int mode = Nothing; // a job kind that prints nothing leaves it so
  ResultsPrintSpec spec;
  YString listFile;
  YString analysisCard;
  bool interpolate = false; // tabulate at even steps of `interval`
  int pointCount = 50;
  int width = 80;
  int digits = 0;
  double interval = 0.0;
  std::list<PrintValue> printValues;
};

// Appends the tabulated vectors to the list file (mode 0); nothing else.
// Each print value is an expression over the vectors of the group; a complex
// one prints its real and imaginary parts. False when the list file could
// not be opened or written.
bool printResults(const PrintSimulationResults& request);
// Hands the request to the front end that holds a run's results.
using RemoteResultsPrinter = void (*)(const PrintSimulationResults& request);

class RemoteResultsPrinterRegistration {
public:
  explicit RemoteResultsPrinterRegistration(RemoteResultsPrinter printer);
  ~RemoteResultsPrinterRegistration();
  RemoteResultsPrinterRegistration(const RemoteResultsPrinterRegistration&) = delete;
  RemoteResultsPrinterRegistration& operator=(const RemoteResultsPrinterRegistration&) = delete;

private:
  RemoteResultsPrinter previous_;
};

// Has the current job's results printed into the list file at `listFilePath`:
// here when the run keeps its results here, else by the front end that holds
// them; false when it could not be written here.
bool printSimulationResults(const Simulation& simulation, const YString& listFilePath);
