// The generic header of every device instance record and its side record; a
// device's own fields follow the header in its instance record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/device/ConvFailRecord.h"
#include "kernel/device/ExtOwned.h"

class Circuit;
struct DEVmodel;
class ExpressionParamList;

// What few instances carry: statistical tolerances, a record of convergence
// failures and expression-valued parameters; made on first use, so that the
// side record every instance has stays small.
struct DEVinstanceRare {
  DEVinstanceRare() = default;
  ~DEVinstanceRare();
  DEVinstanceRare(const DEVinstanceRare&) = delete;
  DEVinstanceRare& operator=(const DEVinstanceRare&) = delete;

  double tol = 0.0;
  double match = 0.0;
  const char* lot = nullptr; // interned
  ConvFailRecord* convFailRecord = nullptr;
  ExtOwned<ExpressionParamList> expressionParams;
  std::uint8_t tolGiven = 0;
  std::uint8_t matchGiven = 0;
};

struct DEVinstanceExt {
  explicit DEVinstanceExt(Circuit* owner) : circuit(owner) {}
  ~DEVinstanceExt();
  DEVinstanceExt(const DEVinstanceExt&) = delete;
  DEVinstanceExt& operator=(const DEVinstanceExt&) = delete;

  // Gives the instance a given-flag block of its own (one byte per settable
  // parameter); a parameter without a given-flag position is then rejected.
  void allocateGivenFlags(std::size_t count);
  // Marks the instance lookup of the owning circuit stale (none without a circuit).
  void invalidateLookup() const;
  // The rare fields: null until something sets one; the second makes them.
  const DEVinstanceRare* rare() const { return rare_; }
  DEVinstanceRare& ensureRare();

  Circuit* circuit = nullptr;
  std::uint8_t* givenFlags = nullptr;
  // Bytes of the pooled block that holds the instance record and this side
  // record after it; 0 when the side record has an allocation of its own.
  std::uint32_t pooledBytes = 0;
  std::uint8_t strictGiven = 0;
  std::uint8_t noTerminals = 0;
  std::uint8_t isProtected = 0;

private:
  DEVinstanceRare* rare_ = nullptr;
};

struct DEVinstance {
  DEVinstance(Circuit* circuit, DEVmodel* owner, const char* instanceName);
  ~DEVinstance();
  DEVinstance(const DEVinstance&) = delete;
  DEVinstance& operator=(const DEVinstance&) = delete;

  // A zero-filled record of `size` bytes, 16-byte aligned, with the header
  // built; null when memory is exhausted. `size` covers the device's fields.
  // A circuit's records and their side records share blocks of its record pool.
  static DEVinstance* create(Circuit* circuit, DEVmodel* owner, const char* instanceName, std::size_t size);
  // Runs the header destructor and frees or returns the block.
  static void destroy(DEVinstance* instance);

private:
  // The header of a pooled record, whose side record is built in the same block.
  DEVinstance(DEVmodel* owner, const char* instanceName, DEVinstanceExt* sideRecord)
      : model(owner), ext(sideRecord), name(instanceName) {}

public:
  bool isProtected() const { return ext && ext->isProtected; }
  // Links the next instance of the model; every change of an instance list
  // goes through here or through the side record, so the lookup goes stale.
  void setNext(DEVinstance* nextInstance) {
    next = nextInstance;
    if (ext)
      ext->invalidateLookup();
  }

  DEVinstance* next = nullptr;
  DEVmodel* model = nullptr;
  DEVinstanceExt* ext = nullptr;
  const char* name = nullptr;
  std::int32_t firstState = 0;
  std::int32_t word = 0;
  double instanceLoadTime = 0.0;
  double multiplier = 1.0;
  std::uint8_t multiplierGiven = 0;
  std::uint8_t excludedFromLoad = 0;
  std::int32_t loadPartition = 0;
};

inline bool DEVinstanceIsProtected(const DEVinstance* instance) { return instance && instance->isProtected(); }
