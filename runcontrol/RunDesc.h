// The run descriptor stands between the analyses and the result sink: it
// opens or selects the result group of an analysis, has the vectors to keep
// selected and made in the sink, chooses and checks the data file, and writes
// every point of the group into the blocks of one writer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/device/ProbeValueSink.h"
#include "runcontrol/DataSentPacing.h"
#include "runcontrol/OutputVector.h"
#include "runcontrol/RunDescEvtDataHandler.h"
#include "runcontrol/SimDataBlockWriter.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"
#include "platform/results/DivisionData.h"
#include "platform/results/NameIndex.h"

class AnalysisOutput;
struct AnalysisInfo;
class Circuit;
class IFparamValue;
class NewSimData;
class Simulation;

class RunDesc {
public:
  // `mainRun` for the run's own descriptor (every descriptor's data file
  // gets a name of its own); an owner lists the descriptor.
  RunDesc(bool localData, bool mainRun, Simulation* owner);
  ~RunDesc();
  RunDesc(const RunDesc&) = delete;
  RunDesc& operator=(const RunDesc&) = delete;

  // Opens the group of the analysis output (a new one, or the run's target
  // group) and makes its vectors; false when the sink stopped making them.
  bool beginGroup(AnalysisOutput& output, Simulation* simulation);
  // Chooses the data file (a new one under a unique name when the run named
  // none) and prepares the group for output; false with the error reported
  // on the circuit.
  bool initOutput(Circuit* circuit, bool hasTargetGroup, bool hasUserDataFile);
  // Writes one point and the event-driven values that changed up to it;
  // false when no block could be had or the disk is too full. With
  // `extendEvents` (the last point) every event vector holds its value up
  // to x; with `eventsOnly` (a point between print points) only the event
  // values are written.
  bool writePoint(Circuit* circuit, double x, const IFparamValue& values, bool extendEvents = false,
                  bool eventsOnly = false);
  // Whether writePoint reads the node values it is given: assumed until the
  // first point lays out the blocks, afterwards only when some vector is a
  // node signal (or a sum of them).
  bool readsNodeValues() const { return !blocksReady_ || readsSignals_; }
  // Appends values to the named vector, and their x values to its own
  // reference when it has one; a name not in the group is ignored.
  int writeVectorValues(const char* name, const double* xs, const double* ys, int count);
  void addGroupDivision(const DivisionData& division);
  // Every vector starts a new segment.
  void endSegments();
  // Hands the staged values of every vector to the sink.
  void flushAllVectors();
  // Hands the staged values to the sink and tells it the data are complete
  // up to here (a paused run), so that its data file holds them.
  void sendDataSoFar();
  // The times the sink had to wait for a free block of its pool.
  std::int64_t writeBufferFaults() const;
  // Tells the sink that the run writing the group paused, or goes on.
  void notifyPaused();
  void notifyResumed();
  // Has the sink append the data files linked to the group; false when it could not.
  bool appendLinkedDataFiles();
  // Releases the writers and tells the sink the group's data are complete;
  // false when the sink could not write the data file to the end.
  bool endGroup();
  // A string value of the group.
  void setAttribute(const char* name, const YString& value);

  const YString& groupName() const { return groupName_; }
  const YString& dataFilePath() const { return dataFilePath_; }

  // Live probes: a front end's viewer sees the data of a swept group (one
  // with a reference vector) while its run goes on.
  bool swept() const { return swept_; }
  // Starts the timing of the group's probe updates and tells the sink.
  void probeStart();
  // Sends a probe update when one is due, or at once when forced, after
  // handing the sink the values the viewer needs; false when the sink
  // refused them.
  bool probeFlush(Circuit* circuit, bool force);
  // The analysis record that goes with every probe update.
  void fillProbeInfo(AnalysisInfo& info, Circuit* circuit) const;
  // The last probe message of the group: its end, or for a run whose steps
  // go to one group (`finishProbesForRun`), an update.
  void finishProbes(Circuit* circuit);
  void finishProbesForRun(Circuit* circuit);

private:
  // Receives the device currents that the devices write themselves, by key.
  class FastCurrentHandler : public ProbeValueSink {
  public:
    FastCurrentHandler(RunDesc& owner, int keyBase) : owner_(owner), keyBase_(keyBase) {}
    void writeValue(double x, double value, int key) override;
    // The values in one pass, each as writeValue would write it.
    void writeValues(const int* keys, const double* values, std::size_t count) override;
    // The writer's point as the row: a current with a place in it and no sum
    // reading it is placed.
    std::uint64_t rowLayout() const override;
    std::uint64_t beginRowPlaces() override;
    bool rowPlace(int key, ProbeRowPlace* place) override;
    double* row() override;
    void rowWritten() override;

  private:
    RunDesc& owner_;
    int keyBase_;
  };

  // A real signal copied straight from the solution values into its place
  // in the row, without its vector's record: one that no sum reads.
  struct SignalCopy {
    std::uint32_t source; // index in the real solution values
    std::uint32_t slot;
    std::uint32_t vector;
    std::uint32_t negate; // 1: the value goes in negated
  };
  // Per vector: where a device-written current goes in the row; a slot of
  // -1 sends it through the vector's record (no place in the row, or a sum
  // reads it).
  struct FastTarget {
    std::int32_t slot = -1;
    std::uint32_t negate = 0;
  };

  bool makeVectors(std::uint32_t bufferSize, bool appending);
  // Tells the sink how to buffer the group's values: the circuit's
  // "WriteDataBufferDepth" and the run's share of the machine's memory. A
  // depth the sink cannot honour is warned about, once.
  void setWriteBuffering(Circuit* circuit);
  // Has the devices write the currents of quantity vectors where they can.
  void setupFastCurrents(Circuit* circuit);
  void setupBlocks();
  // Splits the real signals and the device-written currents that can be
  // copied straight into the row from those that go through their records.
  void setupRowCopies();
  // Hands the point to the writer, or its values one vector at a time when
  // some vector was not written at it.
  void commitPoint();
  // The vectors that have a value at every point.
  void writeWholePoint(Circuit* circuit, double x, const IFparamValue& values);
  void writeVector(std::size_t index, Circuit* circuit, double x, const IFparamValue& values);
  // The real signals of the point, taken from the real solution values.
  void writeRealSignals(const IFparamValue& values);
  // The negated twins whose first vectors were written.
  void writeTwins(Circuit* circuit, double x, const IFparamValue& values);
  void setReal(OutputVector& vector, double value);
  // setReal for passes over many values. It holds the vectors' records, the
  // written flags and the writer's point by pointer, so that storing a flag
  // does not make the pass read them again, and adds up the slots and bytes
  // written until the pass ends with `finish`.
  struct RealStores {
    OutputVector* vectors;
    char* written;
    double* row;
    std::size_t slots = 0;
    std::int64_t bytes = 0;

    void store(std::size_t index, double value) {
      OutputVector& vector = vectors[index];
      vector.value[0] = (vector.flags & OutNegate) ? -value : value;
      vector.value[1] = 0.0;
      if (vector.slot >= 0) {
        row[vector.slot] = vector.value[0];
        slots += !written[index];
        bytes += 8;
      }
      written[index] = 1;
    }
  };
  RealStores realStores() { return RealStores{out_.vectors.data(), written_.data(), writer_->point()}; }
  void finish(const RealStores& stores) {
    slotsThisPoint_ += stores.slots;
    bytesThisPoint_ += stores.bytes;
  }
  void setComplex(OutputVector& vector, double re, double im);
  // A new row layout, with no current placed in it yet.
  std::uint64_t beginRowLayout();
  // Flags the currents a device stored in the row itself, at a point where it did.
  void markPlacedWritten();
  bool checkDiskSpace(std::int64_t bytes);
  // Asks the sink which vectors its viewer wants updated.
  void setupProbeVectors();
  // The positions, among the writer's columns (`written`, in column order),
  // of the vectors that feed probes.
  void mapProbeColumns(const std::vector<std::size_t>& written);
  void sendProbeSummary(Circuit* circuit, bool stepped);

  YRef<NewSimData> sink_;
  Simulation* owner_;
  OutputVectorTables out_;
  std::vector<std::size_t> writeOrder_;
  std::vector<std::size_t> realSignals_; // written before writeOrder_, in one pass
  std::vector<SignalCopy> signalCopies_; // the real signals copied straight into the row
  std::size_t signalSourceEnd_ = 0;      // past the largest source of the copies
  bool signalsCopied_ = false;           // the copies were made at the current point
  std::vector<FastTarget> fastTargets_;
  std::vector<std::size_t> twins_; // negated twins, taken from their first vector
  // The device-written currents placed in the row under the present layout
  // (0: none begun), and whether the device stored them at this point.
  std::uint64_t rowLayout_ = 0;
  std::vector<std::size_t> placed_;
  std::vector<char> isPlaced_; // per vector
  bool placedWritten_ = false;
  std::unique_ptr<SimDataBlockWriter> writer_;
  std::size_t slotCount_ = 0;      // vectors with a place in the point
  std::size_t slotsThisPoint_ = 0; // of those, written at the current point
  std::vector<char> written_; // per vector: written at the current point
  NameIndex nameIndex_; // vectors by name, made when first needed
  bool namesIndexed_ = false;
  std::uint64_t totalBufferSize_ = 0;
  std::int64_t freeDiskEstimate_ = 0;
  std::int64_t bytesThisPoint_ = 0;
  DataSentPacing dataSentPacing_;
  bool pacesDataSent_ = false; // the sink's receiver shows the data as the run goes on
  // The simulator processes that share the machine's memory, and this run's index among them.
  int processCount_ = 1;
  int processIndex_ = 0;
  bool depthWarned_ = false;
  int fastKeyBase_ = -1;
  std::unique_ptr<FastCurrentHandler> fastCurrents_;
  // The group's event vectors; null when it has none.
  std::unique_ptr<RunDescEvtDataHandler> eventVectors_;
  bool hasTargetGroup_ = false;
  bool blocksReady_ = false;
  bool readsSignals_ = false; // some vector is a real or complex signal
  bool isOpGroup_ = false;
  bool lowDiskMode_ = false;
  YString userDataFile_;
  YString groupName_;
  YString analysisName_;
  YString dataFilePath_;
  YString referenceName_;
  // The analysis's x range and whether its axis is logarithmic.
  double xStart_ = 0.0;
  double xStop_ = 0.0;
  bool logScale_ = false;
  bool swept_ = false;
  bool stepped_ = false; // the run's group is one that later runs append steps to
  bool isComplex_ = false;
  // Probe timing (seconds) and the vectors and writer columns that feed probes.
  int probeCount_ = 0; // the viewer's probes; none: no updates
  int probeUpdates_ = 0;
  double probeStartTime_ = 0.0;
  double probeStartDelay_ = 0.0;
  double probeLastUpdate_ = 0.0;
  double probeUpdatePeriod_ = 0.0;
  std::vector<std::size_t> probeVectors_;
  std::vector<std::size_t> probeColumns_;
};

// The free bytes on the disk that holds `path`; negative when unknown.
std::int64_t sp_GetFreeDiskSpace(const YString& path);
// A new data file for a group the run did not name, in the temporary data
// folder under a name of the group and a part no other file there has,
// ".raw": created exclusively, so that a file or link planted under a
// predictable name is never written, and two runs at once never share one.
// Empty, with the cause, when no file can be made there.
YString makeDataFilePath(const YString& groupName, std::string& cause);
