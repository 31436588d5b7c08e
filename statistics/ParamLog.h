// The parameter log of Monte Carlo and worst-case runs: for every step the
// value each statistically varied parameter took, beside its value when the
// run began. As an "msw" XML file, completed at the end of the job and put
// beside the result data (the run's "_p" file), and as a text file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "kernel/CktLocalData.h"
#include "platform/support/XmlDocument.h"
#include "platform/support/YString.h"

class Circuit;
class ExpressionObject;
class RunContext;
class SweepIterator;

enum class ParamLogMode : std::int32_t { Xml = 0, Ascii = 1, Both = 2 };

struct ParamLogEntry {
  YString name;    // the parameter's description
  double nominal;  // its value when the log began
  ExpressionObject* source; // answers the parameter's value in each step; lives with the circuit
};

class ParamLog : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "ParamLog";
  explicit ParamLog(Circuit* circuit) : circuit_(circuit) {}
  ~ParamLog() override;

  void begin(Circuit* circuit, RunContext* context, SweepIterator* iterator);
  void step(Circuit* circuit, RunContext* context, SweepIterator* iterator, std::uint64_t seed);
  // Closes the text log; a write that failed is an error of the circuit.
  void end();
  // Completes the XML log and writes it to `path`; empty when written (or
  // when there is none), else the message saying why not.
  YString finish(Circuit* circuit, const YString& path);

  const std::vector<ParamLogEntry>& entries() const { return entries_; }
  ParamLogMode mode() const { return mode_; }

private:
  void collectParameters(Circuit* circuit);
  void openText(Circuit* circuit, RunContext* context);
  // Notes the error of the text log's first failed write.
  void noteWriteError();
  void writeTextStep(Circuit* circuit, RunContext* context, SweepIterator* iterator, std::uint64_t seed);

  ParamLogMode mode_ = ParamLogMode::Xml;
  std::vector<ParamLogEntry> entries_;
  YRef<YDomDocument> document_; // the XML log while it is open
  YRef<YDomElement> steps_;
  Circuit* circuit_;
  std::FILE* textFile_ = nullptr;
  YString textName_; // empty when the text log could not be opened
  int writeError_ = 0; // of the text log's first failed write
  int nameWidth_ = 8;
  int valueDigits_ = 11;
};

// The job driver's begin, step and end reach the log through the hooks of
// analysis/reports/ParameterLog.h, which this library installs. Writes the run's XML log to `path`, replacing any file there.
void CKTparamLogFinish(Circuit* circuit, const YString& path);
