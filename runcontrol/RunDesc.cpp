// The run descriptor: group opening, vector creation, data file, points.
#include "runcontrol/RunDesc.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceAsk.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamValue.h"
#include "runcontrol/AnalysisSettings.h"
#include "runcontrol/ResultSinkChoice.h"
#include "devices/DevicePasses.h"
#include "runcontrol/NeededVectorSet.h"
#include "runcontrol/Simulation.h"
#include "runcontrol/VectorBufferSizes.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/job/DoJob.h"
#include "platform/support/TempData.h"
#include "platform/results/ResultStore.h"

namespace {

// Values per block of points the writer fills (256 KB): a sink that writes
// each block to the data file gives its memory back, so a run fills the same
// block again and again, a block small enough to stay in the cache and take
// few page faults.
constexpr std::size_t kWriterBlockValues = std::size_t(1) << 15;

const char* analysisNameOf(int analysisType) {
  static const char* const names[] = {"tran", "dc", "op", "ac", "noise", "sens", "tf"};
  return analysisType >= 0 && analysisType <= 6 ? names[analysisType] : "";
}

// The disk need of the group's buffers, with a tenth to spare, in 64 bits:
// large groups must not wrap it round to a small number.
std::uint64_t diskNeed(std::uint64_t totalBufferSize) { return totalBufferSize * 11 / 10; }

// The next free fast-current key; every descriptor takes a range of its own.
std::atomic<int> nextFastKey{0};
// The next row layout: every layout of every descriptor has its own.
std::atomic<std::uint64_t> nextRowLayout{1};

// Whether a point's values of the vector are computed by the descriptor:
// not by the devices, and not left out (excluded vectors are computed only as
// members of the sums that need them).
bool isComputed(const OutputVector& vector) {
  return vector.kind != OutNone && vector.kind != OutWholeVector && vector.kind != OutEvent &&
         !(vector.flags & (OutFastCurrent | OutExcluded));
}

// Whether a vector's values come apart from the points: written as a whole,
// or event values.
bool hasOwnValues(const OutputVector& vector) { return vector.kind == OutWholeVector || vector.kind == OutEvent; }

// Whether the runs of equal device and quantity in `keys` (in vector order)
// have distinct keys: true when the runs' keys rise or fall throughout, as
// when a device's quantities are gathered together. The runs are then those
// of the keys sorted, each starting with its first vector.
template <class Key>
bool quantityRunsAreDistinct(const std::vector<Key>& keys) {
  bool rising = true, falling = true;
  for (std::size_t k = 1; k < keys.size() && (rising || falling); ++k) {
    const Key& before = keys[k - 1];
    const Key& key = keys[k];
    if (key.instance == before.instance && key.parameterId == before.parameterId)
      continue;
    const bool less = key.instance < before.instance ||
                      (key.instance == before.instance && key.parameterId < before.parameterId);
    (less ? rising : falling) = false;
  }
  return rising || falling;
}

// Per quantity record of the vectors that `asked` picks: the first of those
// vectors asked for the same device quantity; -1 for the other records. The
// keys are sorted unless the vectors of one quantity follow each other.
template <class Asked>
std::vector<int> firstOfEachQuantity(const OutputVectorTables& out, Asked&& asked) {
  // Sorted by device and quantity, then by vector: a run of one key starts
  // with its first vector.
  struct Key {
    std::uintptr_t instance;
    int parameterId;
    int vector;
    auto operator<=>(const Key&) const = default;
  };
  // Every quantity record belongs to one vector: the records bound the keys.
  std::vector<Key> keys;
  keys.reserve(out.quantities.size());
  for (std::size_t i = 0; i < out.vectors.size(); ++i)
    if (const OutputVector& vector = out.vectors[i];
        (vector.kind == OutRealQuantity || vector.kind == OutComplexQuantity) && asked(vector)) {
      const OutputQuantity& quantity = out.quantities[static_cast<std::size_t>(vector.source)];
      keys.push_back({reinterpret_cast<std::uintptr_t>(quantity.instance), quantity.parameterId, static_cast<int>(i)});
    }
  if (!out.quantitiesGathered && !quantityRunsAreDistinct(keys))
    std::sort(keys.begin(), keys.end());
  std::vector<int> first(out.quantities.size(), -1);
  int runFirst = -1;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k == 0 || keys[k].instance != keys[k - 1].instance || keys[k].parameterId != keys[k - 1].parameterId)
      runFirst = keys[k].vector;
    first[static_cast<std::size_t>(out.vectors[static_cast<std::size_t>(keys[k].vector)].source)] = runFirst;
  }
  return first;
}

} // namespace

std::int64_t sp_GetFreeDiskSpace(const YString& path) {
  std::string folder = path.str();
  const std::size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0)
    return -1;
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

YString makeDataFilePath(const YString& groupName, std::string& cause) {
  std::string path;
  const int descriptor = sp_CreateTempDataFile(groupName.str(), ".raw", path, cause);
  if (descriptor < 0)
    return YString();
  close(descriptor);
  return YString(path);
}

RunDesc::RunDesc(bool local, bool, Simulation* owner) : sink_(createResultSink(local)), owner_(owner) {
  if (owner_)
    owner_->addRunDesc(this);
}

RunDesc::~RunDesc() {
  if (owner_)
    owner_->removeRunDesc(this);
}

bool RunDesc::beginGroup(AnalysisOutput& output, Simulation* simulation) {
  blocksReady_ = false;
  writeOrder_.clear();
  realSignals_.clear();
  nameIndex_ = NameIndex();
  namesIndexed_ = false;
  isOpGroup_ = output.integers[1] == 1 || output.analysisType == 2;
  userDataFile_ = YString();
  // An operating-point group keeps a data file of its own beside the run's.
  if (simulation && !output.flags[2])
    userDataFile_ = simulation->request().dataFile;
  YString targetGroup, label;
  bool stepped = false;
  if (simulation)
    simulation->getGroupAndLabel(targetGroup, label, stepped);
  if (!output.continuedGroup.isEmpty())
    targetGroup = output.continuedGroup;
  hasTargetGroup_ = !targetGroup.isEmpty();
  stepped_ = stepped;
  referenceName_ = output.independentName;
  swept_ = !referenceName_.isEmpty();
  probeCount_ = 0;
  probeVectors_.clear();
  isComplex_ = false;
  analysisName_ = isOpGroup_ ? YString("op") : YString(analysisNameOf(output.analysisType));
  if (!output.circuit || readAnalysisRange(xStart_, xStop_, logScale_, output.circuit) != OK) {
    xStart_ = xStop_ = 0.0;
    logScale_ = false;
  }

  AnalysisInfo info;
  fillProbeInfo(info, output.circuit);
  if (stepped && !hasTargetGroup_)
    info.multiStepKind = "Stepped";
  if (hasTargetGroup_) {
    groupName_ = targetGroup;
    sink_->setCurrentGroup(groupName_);
  } else {
    sink_->makeGroup(simulation ? simulation->getTitle() : YString(), analysisName_,
                     simulation ? simulation->runId : 0, &groupName_, info);
  }

  {
    // The candidates are let go before the sink makes its alias and data
    // vectors: at no time are both held.
    // The candidates' name index lends its memory to the group's.
    AliasVectorList aliases;
    NameIndex spareIndex;
    {
      NeededVectorSet set(output);
      set.build(output, *sink_, hasTargetGroup_);
      set.assignOutputs(out_, aliases, hasTargetGroup_);
      if (!hasTargetGroup_)
        set.addAliasVectors(aliases);
      spareIndex = set.takeNameIndex();
    }
    sink_->reserveVectors(out_.vectors.size(), aliases.size(), std::move(spareIndex));
    aliases.makeIn(*sink_);
  }
  const std::size_t count = out_.vectors.size();
  written_.assign(count, 0);
  processCount_ = simulation ? std::max(simulation->request().shareCount, 1) : 1;
  processIndex_ = simulation ? simulation->request().shareIndex : 0;
  const bool made = makeVectors(chooseVectorBufferSize(count, processCount_), hasTargetGroup_);
  setWriteBuffering(output.circuit);
  setupFastCurrents(output.circuit);
  return made;
}

void RunDesc::setWriteBuffering(Circuit* circuit) {
  constexpr double kDefaultDepth = 2.0;
  WriteBuffering buffering{kDefaultDepth, processCount_, processIndex_};
  const double depth = circuit && circuit->optionBlock ? circuit->optionBlock->WriteDataBufferDepth : kDefaultDepth;
  if (depth > 1.0 && depth < 100.0)
    buffering.depth = depth;
  sink_->setWriteBuffering(buffering);
  pacesDataSent_ = sink_->buffersBlocks();
  if (depth == kDefaultDepth || depthWarned_ || !circuit)
    return;
  depthWarned_ = true;
  if (buffering.depth != depth)
    CKTwriteWarning(circuit, "WriteDataBufferDepth=%g is not above 1 and below 100: a depth of 2 is used", depth);
  else if (!pacesDataSent_)
    CKTwriteWarning(circuit, "WriteDataBufferDepth has no effect: the results stay in this process, whose store "
                             "takes every block as it is written");
}

void RunDesc::setupFastCurrents(Circuit* circuit) {
  const int count = static_cast<int>(out_.vectors.size());
  if (fastKeyBase_ < 0) {
    int base = nextFastKey.load();
    int next;
    do
      next = base > std::numeric_limits<int>::max() - count ? count : base + count;
    while (!nextFastKey.compare_exchange_weak(base, next));
    fastKeyBase_ = next - count;
  }
  // A device keeps one key per quantity: of two vectors of the same
  // quantity only the first is written by the device, the other is asked.
  const std::vector<int> first =
      firstOfEachQuantity(out_, [](const OutputVector& vector) { return vector.kind == OutRealQuantity; });
  bool any = false;
  for (int i = 0; i < count; ++i) {
    OutputVector& vector = out_.vectors[static_cast<std::size_t>(i)];
    if (vector.kind != OutRealQuantity || first[static_cast<std::size_t>(vector.source)] != i)
      continue;
    const OutputQuantity& quantity = out_.quantities[static_cast<std::size_t>(vector.source)];
    if (CKTregisterProbe(circuit, quantity.instance, quantity.parameterId, fastKeyBase_ + i) == OK) {
      vector.flags |= OutFastCurrent;
      any = true;
    }
  }
  fastCurrents_ = any ? std::make_unique<FastCurrentHandler>(*this, fastKeyBase_) : nullptr;
}

bool RunDesc::makeVectors(std::uint32_t bufferSize, bool appending) {
  const std::uint32_t largest = keptVectorBufferSize();
  totalBufferSize_ = 0;
  std::vector<VectorDefinition> definitions;
  definitions.reserve(out_.vectors.size());
  int referenceIndex = -1;
  // Per vector: the definition of its own x values; -1 none.
  std::vector<int> seconds(out_.vectors.size(), -1);
  // References first, so that every vector made after them can refer to them.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < out_.vectors.size(); ++i) {
      const OutputVector& vector = out_.vectors[i];
      const bool reference = vector.kind == OutRealReference || vector.kind == OutComplexReference;
      if (vector.kind == OutNone || vector.excluded() || reference != (pass == 0))
        continue;
      const int index = static_cast<int>(definitions.size());
      if (reference && referenceIndex < 0)
        referenceIndex = index;
      VectorDefinition& def = definitions.emplace_back();
      def.name = out_.names.text(i);
      def.physType = out_.physTypes[i];
      def.kind = vector.isComplex() ? VectorDefinition::ComplexData : VectorDefinition::RealData;
      def.referenceIndex = referenceIndex;
      def.append = appending;
      def.bufferSize = (vector.flags & OutLargestBuffer) ? largest : bufferSize;
      out_.vectors[i].primaryIndex = index;
      totalBufferSize_ += def.bufferSize;
      // A vector written as a whole, and an event vector, has x values of
      // its own outside an operating point: a private copy of the reference
      // carries them.
      if (hasOwnValues(vector) && !isOpGroup_) {
        const int second = index + 1;
        VectorDefinition xs;
        xs.physType = 0;
        if (referenceIndex >= 0)
          xs = definitions[static_cast<std::size_t>(referenceIndex)];
        xs.referenceIndex = -1;
        xs.ownReferenceData = true;
        xs.bufferSize = bufferSize;
        definitions.push_back(xs);
        definitions[static_cast<std::size_t>(index)].referenceIndex = second;
        seconds[i] = second;
        if (vector.kind == OutWholeVector)
          out_.vectors[i].source = second;
        totalBufferSize_ += bufferSize;
      }
    }
  }
  bool made = true;
  if (!definitions.empty()) {
    std::vector<int> statuses(definitions.size(), 0);
    const int rc = sink_->makeVector(definitions.data(), static_cast<int>(definitions.size()), statuses.data());
    // Vectors the sink did not make get no stream and no values; a vector
    // with x values of its own fails with either of its two definitions,
    // which its record names.
    const auto failed = [&](int k) {
      return rc == SIMDATA_GROUP_MISSING ||
             (rc == SIMDATA_SOME_FAILED && statuses[static_cast<std::size_t>(k)] != SIMDATA_OK);
    };
    for (std::size_t i = 0; i < out_.vectors.size(); ++i)
      if (OutputVector& vector = out_.vectors[i];
          vector.primaryIndex >= 0 && (failed(vector.primaryIndex) || (seconds[i] >= 0 && failed(seconds[i]))))
        vector.flags |= OutExcluded;
    made = rc != SIMDATA_GROUP_MISSING;
  }
  eventVectors_.reset();
  for (std::size_t i = 0; i < out_.vectors.size(); ++i) {
    const OutputVector& vector = out_.vectors[i];
    if (vector.kind != OutEvent || vector.primaryIndex < 0 || vector.excluded() || vector.source < 0)
      continue;
    if (!eventVectors_)
      eventVectors_ = std::make_unique<RunDescEvtDataHandler>(sink_);
    eventVectors_->addVector(static_cast<unsigned>(vector.source), vector.primaryIndex, seconds[i]);
  }
  out_.physTypes = std::vector<std::int32_t>(); // the sink has them now
  return made;
}

bool RunDesc::initOutput(Circuit* circuit, bool hasTargetGroup, bool) {
  if (hasTargetGroup) {
    setupProbeVectors();
    return true;
  }
  std::string cause;
  dataFilePath_ = !userDataFile_.isEmpty() ? userDataFile_
                                           : makeDataFilePath(groupName_, cause);
  if (dataFilePath_.isEmpty()) {
    CKTwriteError(circuit, "Cannot create a data file: %s", cause);
    return false;
  }
  if (userDataFile_.isEmpty())
    devif_Message(circuit, "Data file: %s", dataFilePath_);
  const std::int64_t free = sp_GetFreeDiskSpace(dataFilePath_);
  freeDiskEstimate_ = free;
  const std::uint64_t need = diskNeed(totalBufferSize_) + 50000;
  if (free >= 0 && static_cast<std::uint64_t>(free) < need) {
    CKTwriteError(circuit, "Error initialising simulator output: There is insufficient disk space available to "
                           "start the simulation.");
    return false;
  }
  if (free < 0 || static_cast<std::uint64_t>(free) < 2 * totalBufferSize_ + 50000)
    lowDiskMode_ = true;
  const bool inMemory = circuit && circuit->optionBlock && circuit->optionBlock->dataInMemory != 0;
  const int rc = sink_->initialiseSimulationGroup(dataFilePath_, userDataFile_.isEmpty() ? 1 : 2, nullptr, inMemory);
  switch (rc) {
  case SIMDATA_OK:
    setupProbeVectors();
    return true;
  case SIMDATA_NO_GROUP:
    CKTwriteError(circuit, "Unexpected error initialising simulator output: No group specified.");
    break;
  case SIMDATA_GROUP_MISSING:
    CKTwriteError(circuit, "The group '%s' doesn't exist.", groupName_);
    break;
  case SIMDATA_WRITE_FAILED:
    CKTwriteError(circuit, "Error initialising simulator output: data file write failed, probably due to a full "
                           "disk.");
    break;
  case SIMDATA_FILE_ATTACHED:
    CKTwriteError(circuit, "Unexpected error initialising simulator output: Data file already attached.");
    break;
  case SIMDATA_CANNOT_WRITE:
    CKTwriteError(circuit, "The file '%s' could not be opened for write.", dataFilePath_);
    break;
  case SIMDATA_NO_REPLY:
    CKTwriteError(circuit, "Error initialising simulator output: No response from front end.");
    break;
  case SIMDATA_CANNOT_OPEN:
    CKTwriteError(circuit, "Error initialising simulator output: could not open DFS file '%s'", dataFilePath_);
    break;
  case SIMDATA_OTHER:
    CKTwriteError(circuit, "Error initialising simulator output: unknown error code.");
    break;
  default:
    CKTwriteError(circuit, "Unexpected error initialising simulator output: bad error code %d.", rc);
    break;
  }
  return false;
}

void RunDesc::setupBlocks() {
  // A point's columns in the order the vectors were made (references
  // first), which is the order of a data file's row: the store writes such
  // blocks as they are.
  // The definition indexes are distinct: each vector is placed at its own.
  // A vector written as a whole, or of event values, has no place in a point.
  constexpr int kNone = -1;
  std::size_t definitionCount = 0;
  for (const OutputVector& vector : out_.vectors)
    definitionCount = std::max<std::size_t>(definitionCount, static_cast<std::size_t>(vector.primaryIndex + 1));
  std::vector<int> byIndex(definitionCount, kNone);
  for (std::size_t i = 0; i < out_.vectors.size(); ++i) {
    out_.vectors[i].slot = -1;
    if (out_.vectors[i].primaryIndex >= 0 && !out_.vectors[i].excluded() && !hasOwnValues(out_.vectors[i]))
      byIndex[static_cast<std::size_t>(out_.vectors[i].primaryIndex)] = static_cast<int>(i);
  }
  // Sized to the vectors placed: a large run places millions.
  const std::size_t placed = byIndex.size() - static_cast<std::size_t>(std::count(byIndex.begin(), byIndex.end(), kNone));
  std::vector<PointColumn> columns;
  columns.reserve(placed);
  std::uint32_t width = 0;
  for (const int at : byIndex) {
    if (at == kNone)
      continue;
    const auto i = static_cast<std::size_t>(at);
    const std::uint32_t values = out_.vectors[i].isComplex() ? 2 : 1;
    out_.vectors[i].slot = static_cast<int>(width);
    columns.push_back(PointColumn{out_.vectors[i].primaryIndex, width, values});
    width += values;
  }
  if (!probeVectors_.empty()) {
    std::vector<std::size_t> written; // the vectors of the columns, in column order
    written.reserve(placed);
    for (const int at : byIndex)
      if (at != kNone)
        written.push_back(static_cast<std::size_t>(at));
    mapProbeColumns(written);
  } else {
    probeColumns_.clear();
  }
  byIndex = std::vector<int>();
  const std::vector<int> firstOfQuantity = firstOfEachQuantity(
      out_, [](const OutputVector& vector) { return isComputed(vector) || (vector.flags & OutFastCurrent); });
  twins_.clear();
  std::size_t signals = 0, others = 0;
  for (const OutputVector& vector : out_.vectors)
    if (isComputed(vector))
      ++(vector.kind == OutRealSignal ? signals : others);
  realSignals_.reserve(signals);
  writeOrder_.reserve(others);
  for (std::size_t i = 0; i < out_.vectors.size(); ++i) {
    OutputVector& vector = out_.vectors[i];
    const bool computed = isComputed(vector);
    const bool quantity = vector.kind == OutRealQuantity || vector.kind == OutComplexQuantity;
    if (quantity)
      out_.quantities[static_cast<std::size_t>(vector.source)].twin = -1;
    if (const int first = quantity ? firstOfQuantity[static_cast<std::size_t>(vector.source)] : -1;
        first >= 0 && first != static_cast<int>(i)) {
      // The second current of a terminal pair is the first one negated:
      // taken from it once the point is complete, not asked again.
      const OutputVector& other = out_.vectors[static_cast<std::size_t>(first)];
      if (computed && (vector.flags & OutNegate) && !(other.flags & OutNegate) && other.kind == vector.kind) {
        out_.quantities[static_cast<std::size_t>(vector.source)].twin = first;
        twins_.push_back(i);
        continue;
      }
    }
    if (computed)
      (vector.kind == OutRealSignal ? realSignals_ : writeOrder_).push_back(i);
  }
  // Excluded signals count too: the sums that need them read them.
  readsSignals_ = std::any_of(out_.vectors.begin(), out_.vectors.end(), [](const OutputVector& vector) {
    return vector.kind == OutRealSignal || vector.kind == OutComplexSignal;
  });
  slotCount_ = columns.size();
  setupRowCopies();
  beginRowLayout();
  // An operating point is one point: its block holds that one alone.
  // The processes that share the machine's memory share the block's size,
  // and hand their first blocks on at different moments.
  writer_ = std::make_unique<SimDataBlockWriter>(
      sink_, std::move(columns), isOpGroup_ ? 0 : kWriterBlockValues / static_cast<std::size_t>(processCount_));
  writer_->staggerFirstBlock(processCount_, processIndex_);
  blocksReady_ = true;
}

void RunDesc::setupRowCopies() {
  // A sum reads its members' values from their records.
  std::vector<char> summed(out_.vectors.size(), 0);
  for (int member : out_.sumMembers)
    summed[static_cast<std::size_t>(member)] = 1;
  const auto copied = [this, &summed](std::size_t index) {
    const OutputVector& vector = out_.vectors[index];
    return vector.slot >= 0 && !summed[index] && vector.source >= 0;
  };
  // Sized once: a large run copies millions.
  signalCopies_.clear();
  signalCopies_.reserve(static_cast<std::size_t>(std::count_if(realSignals_.begin(), realSignals_.end(), copied)));
  signalSourceEnd_ = 0;
  std::size_t kept = 0;
  for (std::size_t index : realSignals_) {
    const OutputVector& vector = out_.vectors[index];
    if (!copied(index)) {
      realSignals_[kept++] = index;
      continue;
    }
    const auto source = static_cast<std::uint32_t>(vector.source);
    signalCopies_.push_back(SignalCopy{source, static_cast<std::uint32_t>(vector.slot),
                                       static_cast<std::uint32_t>(index), (vector.flags & OutNegate) ? 1u : 0u});
    signalSourceEnd_ = std::max<std::size_t>(signalSourceEnd_, std::size_t{source} + 1);
  }
  realSignals_.resize(kept);
  fastTargets_.assign(out_.vectors.size(), FastTarget{});
  for (std::size_t i = 0; i < out_.vectors.size(); ++i) {
    const OutputVector& vector = out_.vectors[i];
    if ((vector.flags & OutFastCurrent) && vector.slot >= 0 && !summed[i])
      fastTargets_[i] = FastTarget{vector.slot, (vector.flags & OutNegate) ? 1u : 0u};
  }
}

void RunDesc::setReal(OutputVector& vector, double value) {
  RealStores stores = realStores();
  stores.store(static_cast<std::size_t>(&vector - out_.vectors.data()), value);
  finish(stores);
}

void RunDesc::FastCurrentHandler::writeValue(double, double value, int key) { writeValues(&key, &value, 1); }

void RunDesc::FastCurrentHandler::writeValues(const int* keys, const double* values, std::size_t count) {
  RunDesc& owner = owner_;
  RealStores stores = owner.realStores();
  const FastTarget* const targets = owner.fastTargets_.data();
  const std::size_t size = owner.fastTargets_.size();
  const int keyBase = keyBase_;
  std::size_t copied = 0;
  for (std::size_t k = 0; k < count; ++k) {
    // Keys below the base wrap to indexes past the end.
    const std::size_t index = static_cast<unsigned>(keys[k]) - static_cast<unsigned>(keyBase);
    if (index >= size)
      continue;
    const FastTarget target = targets[index];
    if (target.slot >= 0) {
      stores.row[target.slot] = rowValue(values[k], target.negate);
      stores.slots += !stores.written[index];
      stores.written[index] = 1;
      ++copied;
    } else if (stores.vectors[index].flags & OutFastCurrent) {
      stores.store(index, values[k]);
    }
  }
  stores.bytes += static_cast<std::int64_t>(copied * sizeof(double));
  owner.finish(stores);
}

std::uint64_t RunDesc::FastCurrentHandler::rowLayout() const { return owner_.blocksReady_ ? owner_.rowLayout_ : 0; }

std::uint64_t RunDesc::FastCurrentHandler::beginRowPlaces() { return owner_.beginRowLayout(); }

bool RunDesc::FastCurrentHandler::rowPlace(int key, ProbeRowPlace* place) {
  RunDesc& owner = owner_;
  const std::size_t index = static_cast<unsigned>(key) - static_cast<unsigned>(keyBase_);
  if (index >= owner.fastTargets_.size() || owner.fastTargets_[index].slot < 0)
    return false;
  *place = ProbeRowPlace{static_cast<std::uint32_t>(owner.fastTargets_[index].slot), owner.fastTargets_[index].negate};
  if (!owner.isPlaced_[index]) {
    owner.isPlaced_[index] = 1;
    owner.placed_.push_back(index);
  }
  return true;
}

double* RunDesc::FastCurrentHandler::row() { return owner_.writer_->point(); }

void RunDesc::FastCurrentHandler::rowWritten() {
  RunDesc& owner = owner_;
  if (owner.placedWritten_)
    return;
  owner.placedWritten_ = true;
  owner.slotsThisPoint_ += owner.placed_.size();
  owner.bytesThisPoint_ += static_cast<std::int64_t>(owner.placed_.size() * sizeof(double));
}

std::uint64_t RunDesc::beginRowLayout() {
  for (std::size_t index : placed_)
    isPlaced_[index] = 0;
  placed_.clear();
  isPlaced_.resize(out_.vectors.size());
  rowLayout_ = nextRowLayout.fetch_add(1);
  return rowLayout_;
}

void RunDesc::markPlacedWritten() {
  for (std::size_t index : placed_)
    written_[index] = 1;
}

void RunDesc::setComplex(OutputVector& vector, double re, double im) {
  const double sign = (vector.flags & OutNegate) ? -1.0 : 1.0;
  vector.value[0] = sign * re;
  vector.value[1] = sign * im;
  char& written = written_[static_cast<std::size_t>(&vector - out_.vectors.data())];
  if (vector.slot >= 0) {
    double* point = writer_->point() + vector.slot;
    point[0] = vector.value[0];
    point[1] = vector.value[1];
    slotsThisPoint_ += !written;
    bytesThisPoint_ += 16;
  }
  written = 1;
}

void RunDesc::writeVector(std::size_t index, Circuit* circuit, double x, const IFparamValue& values) {
  OutputVector& vector = out_.vectors[index];
  const auto source = static_cast<std::size_t>(vector.source);
  switch (vector.kind) {
  case OutRealSignal:
    if (const RefArray<double>* real = values.realVectorOrNull(); real && source < real->size())
      setReal(vector, (*real)[source]);
    break;
  case OutComplexSignal:
    if (source < values.complexValues().size())
      setComplex(vector, values.complexValues()[source].real(), values.complexValues()[source].imag());
    break;
  case OutRealReference:
    setReal(vector, x);
    break;
  case OutComplexReference:
    setComplex(vector, x, 0.0);
    break;
  case OutZero:
    setReal(vector, 0.0);
    break;
  case OutRealSum:
  case OutComplexSum: {
    double sum[2] = {0.0, 0.0};
    const OutputSum members = out_.sums[source];
    for (int k = 0; k < members.memberCount; ++k) {
      const auto m = static_cast<std::size_t>(out_.sumMembers[static_cast<std::size_t>(members.firstMember + k)]);
      if (out_.vectors[m].kind == OutNone) {
        vector.kind = OutNone; // a sum with a silent member stays silent
        return;
      }
      if (!written_[m])
        writeVector(m, circuit, x, values);
      if (written_[m]) {
        sum[0] += out_.vectors[m].value[0];
        sum[1] += out_.vectors[m].value[1];
      }
    }
    if (vector.kind == OutRealSum)
      setReal(vector, sum[0]);
    else
      setComplex(vector, sum[0], sum[1]);
    break;
  }
  case OutRealQuantity:
  case OutComplexQuantity: {
    IFparamValue answer;
    const OutputQuantity& quantity = out_.quantities[source];
    if (CKTaskInstance(circuit, quantity.instance, quantity.parameterId, &answer, nullptr) != OK) {
      vector.kind = OutNone; // a quantity that cannot be asked stays silent
      break;
    }
    const std::complex<double> value = answer.getKind() == IF_VALUE_REAL ? std::complex<double>(answer.real())
                                                                          : answer.complexValue();
    if (vector.kind == OutRealQuantity)
      setReal(vector, value.real());
    else
      setComplex(vector, value.real(), value.imag());
    break;
  }
  default:
    break;
  }
}

bool RunDesc::writePoint(Circuit* circuit, double x, const IFparamValue& values, bool extendEvents, bool eventsOnly) {
  if (eventsOnly && !eventVectors_)
    return true;
  if (!blocksReady_)
    setupBlocks();
  bytesThisPoint_ = 0;
  slotsThisPoint_ = 0;
  signalsCopied_ = false;
  placedWritten_ = false;
  std::fill(written_.begin(), written_.end(), 0);
  try {
    if (!eventsOnly)
      writeWholePoint(circuit, x, values);
    if (eventVectors_) {
      // Outside a transient the values belong to the sweep's point.
      eventVectors_->beginPoint(x, !analysisName_.equalsNoCase("tran"));
      CKTwriteEventData(circuit, eventVectors_.get());
      if (extendEvents)
        eventVectors_->extendTo(x);
      bytesThisPoint_ += eventVectors_->takeBytes();
    }
    // A receiver that shows the data as the run goes on hears of new ones now and then.
    if (pacesDataSent_ && circuit && circuit->statistics &&
        dataSentPacing_.due(bytesThisPoint_, circuit->statistics->totalIterations, circuit->nodeCount))
      sendDataSoFar();
  } catch (const SimDataBufferException&) {
    return false;
  }
  if (!checkDiskSpace(bytesThisPoint_)) {
    CKTwriteError(circuit, "Disk space is too low to continue simulation.");
    return false;
  }
  return !swept_ || probeFlush(circuit, false);
}

void RunDesc::writeWholePoint(Circuit* circuit, double x, const IFparamValue& values) {
  if (fastCurrents_)
    CKTwriteProbes(circuit, fastCurrents_.get());
  // A twin reads whether its first vector was written.
  if (placedWritten_ && !twins_.empty())
    markPlacedWritten();
  writeRealSignals(values);
  for (std::size_t index : writeOrder_)
    if (!written_[index])
      writeVector(index, circuit, x, values);
  writeTwins(circuit, x, values);
  commitPoint();
}

void RunDesc::writeRealSignals(const IFparamValue& values) {
  const RefArray<double>* real = values.realVectorOrNull();
  if (!real)
    return;
  const double* const solution = real->data();
  const std::size_t size = real->size();
  RealStores stores = realStores();
  if (size >= signalSourceEnd_) {
    // Every copy has its value: no record or flag is touched.
    double* const row = stores.row;
    for (const SignalCopy& copy : signalCopies_)
      row[copy.slot] = rowValue(solution[copy.source], copy.negate);
    signalsCopied_ = true;
    stores.slots += signalCopies_.size();
    stores.bytes += static_cast<std::int64_t>(signalCopies_.size() * sizeof(double));
  } else {
    for (const SignalCopy& copy : signalCopies_)
      if (copy.source < size)
        stores.store(copy.vector, solution[copy.source]);
  }
  for (std::size_t index : realSignals_)
    if (const auto source = static_cast<std::size_t>(stores.vectors[index].source); source < size)
      stores.store(index, solution[source]);
  finish(stores);
}

void RunDesc::writeTwins(Circuit* circuit, double x, const IFparamValue& values) {
  RealStores stores = realStores();
  for (std::size_t index : twins_) {
    if (written_[index])
      continue;
    const auto twin =
        static_cast<std::size_t>(out_.quantities[static_cast<std::size_t>(out_.vectors[index].source)].twin);
    const OutputVector& first = out_.vectors[twin];
    if (!written_[twin]) {
      writeVector(index, circuit, x, values);
      continue;
    }
    // A first vector with a place in the row has its values there; one
    // copied straight into the row has them nowhere else.
    const double* value = first.slot >= 0 ? stores.row + first.slot : first.value;
    if (first.kind == OutRealQuantity)
      stores.store(index, value[0]);
    else
      setComplex(out_.vectors[index], value[0], value[1]);
  }
  finish(stores);
}

void RunDesc::commitPoint() {
  if (slotsThisPoint_ == slotCount_) {
    writer_->commitPoint();
    return;
  }
  // A vector fell silent at this point: the point is not whole, so each
  // vector written at it gets its values on its own, after the whole points.
  if (signalsCopied_)
    for (const SignalCopy& copy : signalCopies_)
      written_[copy.vector] = 1;
  if (placedWritten_)
    markPlacedWritten();
  writer_->flush();
  const double* point = writer_->point();
  for (std::size_t i = 0; i < out_.vectors.size(); ++i) {
    const OutputVector& vector = out_.vectors[i];
    if (vector.slot >= 0 && written_[i] &&
        sink_->addBlock(vector.primaryIndex, point + vector.slot, vector.isComplex() ? 2 : 1) !=
            SIMDATA_OK)
      throw SimDataBufferException("The result sink did not accept a block of data");
  }
}

bool RunDesc::checkDiskSpace(std::int64_t bytes) {
  const std::uint64_t need = diskNeed(totalBufferSize_);
  std::int64_t free;
  if (lowDiskMode_)
    free = sp_GetFreeDiskSpace(dataFilePath_);
  else
    free = std::max<std::int64_t>(0, freeDiskEstimate_ - bytes * 11 / 10);
  freeDiskEstimate_ = free;
  if (free < 0 || static_cast<std::uint64_t>(free) >= need || dataFilePath_.isEmpty())
    return true;
  if (!lowDiskMode_) {
    free = sp_GetFreeDiskSpace(dataFilePath_);
    freeDiskEstimate_ = free;
    if (free < 0 || static_cast<std::uint64_t>(free) >= need)
      return true;
  }
  if (static_cast<std::uint64_t>(free) < need)
    return false;
  return true;
}

int RunDesc::writeVectorValues(const char* name, const double* xs, const double* ys, int count) {
  if (!blocksReady_)
    setupBlocks();
  // The index by name is made for the first whole-vector write only: most
  // groups never need it. Of two vectors of one name the first is found.
  const auto nameOf = [this](std::size_t i) { return out_.names[i]; };
  if (!namesIndexed_) {
    nameIndex_.reserve(out_.names.size());
    for (std::size_t i = 0; i < out_.names.size(); ++i)
      nameIndex_.add(i, nameOf);
    namesIndexed_ = true;
  }
  const int found = nameIndex_.find(name ? name : "", nameOf);
  if (found < 0 || count <= 0)
    return 0;
  const OutputVector& vector = out_.vectors[static_cast<std::size_t>(found)];
  if (vector.kind == OutWholeVector) {
    // Its values and its own x values go straight to their streams.
    if (vector.excluded() || vector.primaryIndex < 0)
      return 0;
    sink_->addBlock(vector.primaryIndex, ys, static_cast<std::size_t>(count));
    if (vector.source >= 0 && xs)
      sink_->addBlock(vector.source, xs, static_cast<std::size_t>(count));
    return 0;
  }
  if (vector.slot < 0)
    return 0;
  // The points so far first, so that the vector's values stay in order.
  writer_->flush();
  sink_->addBlock(vector.primaryIndex, ys, static_cast<std::size_t>(count));
  return 0;
}

void RunDesc::addGroupDivision(const DivisionData& division) {
  // The division starts after every point written so far.
  flushAllVectors();
  sink_->addGroupDivision(division);
}

void RunDesc::endSegments() {
  if (!blocksReady_)
    setupBlocks();
  writer_->flush();
  // Every vector's segment ends at once: the sink may pass them on as one batch.
  sink_->setDeferDivisions(true);
  for (std::size_t i = 0; i < out_.vectors.size(); ++i)
    if (out_.vectors[i].kind != OutNone && out_.vectors[i].slot >= 0)
      sink_->endSegment(out_.vectors[i].primaryIndex);
  if (eventVectors_)
    eventVectors_->endSegments();
  sink_->setDeferDivisions(false);
}

void RunDesc::flushAllVectors() {
  if (writer_)
    writer_->flush();
  if (eventVectors_)
    eventVectors_->flush();
}

void RunDesc::sendDataSoFar() {
  flushAllVectors();
  sink_->dataSent(false);
}

std::int64_t RunDesc::writeBufferFaults() const { return sink_->writeBufferFaults(); }

void RunDesc::notifyPaused() { sink_->setPaused(); }

void RunDesc::notifyResumed() { sink_->setResumed(); }

bool RunDesc::appendLinkedDataFiles() { return sink_->appendLinkedDataFiles() == SIMDATA_OK; }

bool RunDesc::endGroup() {
  bool written = true;
  try {
    if (writer_)
      writer_->finish();
    if (eventVectors_)
      eventVectors_->flush();
  } catch (const SimDataBufferException&) {
    written = false;
  }
  writer_.reset();
  eventVectors_.reset();
  written = sink_->dataSent(true) != SIMDATA_WRITE_FAILED && written;
  blocksReady_ = false;
  writeOrder_.clear();
  realSignals_.clear();
  signalCopies_.clear();
  fastTargets_.clear();
  twins_.clear();
  return written;
}

void RunDesc::setAttribute(const char* name, const YString& value) {
  VectorDefinition item;
  item.name = name;
  item.text = value.c_str();
  item.physType = 0;
  item.kind = VectorDefinition::StringValue;
  sink_->makeAliasVector(item);
}
