// The base of every analysis job and the static descriptor of each analysis
// kind, with the process-wide descriptor table that creates jobs by kind.
#pragma once

#include <cstdint>

class Circuit;
class JOB;
class RunDesc;
struct IFparamInfo;
class IFparamValue;
struct JobRunRecord;

// Descriptor kinds: how jobs are created and found (not the AnalysisType a
// job reports about itself).
enum AnalysisDescriptorKind : std::int32_t {
  DescriptorTran = 0,
  DescriptorDC = 1,
  DescriptorDCOP = 2,
  DescriptorAC = 3,
  DescriptorNoise = 4,
  DescriptorTF = 6,
  DescriptorSweep = 7,
  DescriptorAny = 8, // finding: any kind of current job
};

// The code a job gives from getAnalysisType.
enum AnalysisType : std::int32_t {
  AnalysisSweep = 0,
  AnalysisDCOP = 1,
  AnalysisTran = 2,
  AnalysisAC = 3,
  AnalysisDCTransfer = 5,
  AnalysisNoise = 6,
  AnalysisTF = 7,
  AnalysisSensitivity = 8, // the running analysis of a sensitivity job, complex-valued
};

struct AnalysisDescriptor {
  std::int32_t kind;
  const char* name;
  const char* description;
  std::int32_t numParms;
  const IFparamInfo* parms;
  JOB* (*create)(Circuit*, int descriptorIndex, const AnalysisDescriptor*);
  void (*destroy)(JOB*);
  int (*setParm)(JOB*, int id, IFparamValue*, const AnalysisDescriptor*);
  int (*askQuest)(JOB*, int id, IFparamValue*, int descriptorIndex);
  int (*run)(Circuit*, JobRunRecord*);
  int (*prepare)(Circuit*, JobRunRecord*, int descriptorIndex, const AnalysisDescriptor*);
  void (*finish)(Circuit*, JobRunRecord*, int descriptorIndex, const AnalysisDescriptor*);
  std::int32_t jobType; // AnalysisType
};

class JOB {
public:
  explicit JOB(Circuit* owner) : circuit(owner) {}
  virtual ~JOB() = default;
  JOB(const JOB&) = delete;
  JOB& operator=(const JOB&) = delete;

  // True when the current point is the last one of the job.
  virtual bool isFinalStep(Circuit* circuit) = 0;
  virtual int queryAux() { return 0; }
  virtual int getAnalysisType() = 0;

  // The parameter with that keyword (case-blind): the common "id" or one of
  // the job's descriptor; false when there is none.
  bool findParam(const char* name, const IFparamInfo** out) const;
  // The value of a parameter: 0 when given, 7 when the descriptor cannot ask;
  // identifiers from kJobIdParam on give the job's label.
  int askParam(int id, IFparamValue* value);
  // Sets a parameter: identifiers from kJobIdParam on keep a copy of the text
  // as the job's label (9 for a value that is not a text); others go to the
  // descriptor, 7 when it cannot set.
  int setParam(int id, IFparamValue* value);
  // A parameter by keyword as a real: flags and integers give their integer,
  // reals their value; 0 without a job, without such a parameter, or for a
  // parameter of another kind.
  static double paramAsReal(JOB* job, const char* name);
  // A parameter of the job by keyword as an integer (flags and integers; a
  // real is truncated); 0 without a job, without such a parameter, or for a
  // parameter of another kind.
  static int paramAsInteger(JOB* job, const char* name);

  std::int32_t analysisIndex = 0;
  const char* jobName = nullptr;
  const char* groupName = nullptr;
  const char* dcOpGroupName = nullptr;
  const char* runName = nullptr;
  const char* text = nullptr;
  std::int32_t resultGroupType = 0;
  RunDesc* runDesc = nullptr;
  Circuit* circuit = nullptr;
  const char* analysisLine = nullptr;
  const char* label = nullptr;
};

// The parameter every job answers besides its analysis' own: "id", a text
// kept in the job's label.
inline constexpr int kJobIdParam = 100000;
extern const IFparamInfo kJobIdParamInfo;

// The seven descriptors in index order: 0 "AC", 1 "DC", 2 "DCOP", 3 "TRAN",
// 4 "TF", 5 "NOISE", 6 "Sweep".
inline constexpr int kAnalysisDescriptorCount = 7;
// The descriptor at an index; null when its analysis is not registered.
const AnalysisDescriptor* analysisDescriptor(int index);

// An analysis installs its descriptor at its index with a static object of
// this type; the previous entry comes back when the object is destroyed.
class AnalysisDescriptorRegistration {
public:
  AnalysisDescriptorRegistration(int index, const AnalysisDescriptor* descriptor);
  ~AnalysisDescriptorRegistration();
  AnalysisDescriptorRegistration(const AnalysisDescriptorRegistration&) = delete;
  AnalysisDescriptorRegistration& operator=(const AnalysisDescriptorRegistration&) = delete;

private:
  int index_;
  const AnalysisDescriptor* previous_;
};
