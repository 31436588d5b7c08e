// Named per-circuit data objects: each part of the simulator that keeps state
// per circuit derives from CktLocalData and obtains its object by name; the
// objects take part in circuit reset and in the four phases of every job.
#pragma once

#include <atomic>

class Circuit;
class JOB;
class MessageHandler;

class CktLocalData {
public:
  virtual ~CktLocalData() = default;
  virtual void reset() {}
  // Phases: 0 before setup, 1 after setup, 2 each sweep point, 3 end of job.
  // False stops the job.
  virtual bool onJobPhase(Circuit* circuit, JOB* job, int phase, MessageHandler* handler);
  // Called once, right after creation.
  virtual void prepareThreads(Circuit* circuit);

  // The name under which the object was requested; null until then.
  const char* name = nullptr;
};

using CktLocalDataFactory = CktLocalData* (*)(Circuit*);

// The circuit's object of that name, created by `factory` when missing. `slot`
// is the requester's process-wide slot variable, -1 until assigned. Null when
// `circuit` is null (the slot is still assigned).
CktLocalData* CKTgetLocalDataObject(Circuit* circuit, const char* name, CktLocalDataFactory factory, int* slot);
// The same for device plug-ins (host service table).
CktLocalData* devif_GetLocalDataObject(Circuit* circuit, const char* name, CktLocalDataFactory factory, int* slot);

// Runs every object's phase hook from the highest slot down; false at the first
// object that refuses.
bool runLocalDataPhase(Circuit* circuit, JOB* job, int phase, MessageHandler* handler);
void CKTresetLocalData(Circuit* circuit);
void CKTdeleteLocalData(Circuit* circuit);
// Drops the process-wide table of names (run at "Exit"); slots handed out stay
// taken, so names asked for afterwards get slots of their own.
void CKTdeleteLocalDataIndex();

// Types created for every circuit before any job phase or reset.
class LocalDataRegistration {
public:
  LocalDataRegistration(const char* name, CktLocalDataFactory factory, int* slot);
};

// The circuit's object in a slot, or null when it was never created.
CktLocalData* CKTexistingLocalDataObject(Circuit* circuit, int slot);

// The process-wide slot variable of type T.
template <class T>
int& localDataSlot() {
  static int slot = -1;
  return slot;
}

// The object of type T (which names itself in T::kLocalDataName and is
// constructible from a Circuit*), created on first request.
template <class T>
T* CKTlocalData(Circuit* circuit) {
  return static_cast<T*>(CKTgetLocalDataObject(
      circuit, T::kLocalDataName, [](Circuit* c) -> CktLocalData* { return new T(c); }, &localDataSlot<T>()));
}

// The object of type T when the circuit has one; never creates it.
template <class T>
T* CKTexistingLocalData(Circuit* circuit) {
  return static_cast<T*>(CKTexistingLocalDataObject(circuit, std::atomic_ref<int>(localDataSlot<T>()).load()));
}
