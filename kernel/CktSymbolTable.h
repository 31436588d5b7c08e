// Per-circuit name interning (one stored copy of every text, compared exactly,
// stable for the circuit's life) and the record of which name spaces define a
// name (compared without regard to case).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/CktLocalData.h"
#include "platform/kelvar/FlatNameMap.h"
#include "platform/kelvar/YString.h"

class CktSymbolTable : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "CktSymbolTable";
  explicit CktSymbolTable(Circuit*);

  // The stored copy of the text; the same pointer for the same bytes. A name
  // holds no zero byte, so a YString's length is taken as it stands.
  const char* get(const char* text);
  const char* get(const YString& text);
  // Starts loading the slot that interning the text will read.
  void prefetch(std::string_view text);

private:
  // The stored copy of a text that is not one just stored; the lock is held.
  const char* findOrAdd(std::string_view text);
  // Copies the text, with its terminating zero, into the blocks.
  const char* store(std::string_view text);
  // Whether the text is one stored in the block being filled: callers often
  // pass back a copy just stored, which then needs no look-up.
  bool isRecentlyStored(const char* text) const;

  std::mutex mutex_; // device code may intern during loads
  // The texts live packed in blocks that never move, so the pointers stay
  // valid while the set grows.
  FlatNameMap<NoValue, ExactNames> texts_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* filling_ = nullptr; // the start of the block being filled
  char* free_ = nullptr;
  std::size_t left_ = 0;
};

enum NameSpaceKind : int {
  NameSpaceNode = 0,
  NameSpaceParameter = 1,
  NameSpaceInstance = 2,
  NameSpaceModel = 3,
  NameSpaceFunction = 4,
  NameSpaceAmbiguous = 5, // defined in more than one kind
  NameSpaceUndefined = 6,
};

class CktNameSpace : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "CktNameSpace";
  explicit CktNameSpace(Circuit* circuit);

  void add(const YString& name, int kind);
  // The same for a name the circuit has interned already; whether `kind`
  // defined it before.
  bool addInterned(const char* interned, int kind);
  // Takes `kind` off the name's definitions.
  void remove(const char* interned, int kind);
  // The single kind defining the name, NameSpaceAmbiguous or NameSpaceUndefined.
  int find(const YString& name) const;
  bool isIn(const YString& name, int kind) const;
  // Starts loading the slot that adding or finding the name will read.
  void prefetch(std::string_view name) const { definedIn_.prefetch(name); }

private:
  Circuit* circuit_;
  // Keyed by the circuit's interned copy of the name, so no name is stored twice.
  FlatNameMap<std::uint8_t, NoCaseNames> definedIn_;
};

CktSymbolTable* CKTgetSymbolTable(Circuit* circuit);
const char* CKTinternName(Circuit* circuit, const char* name);
int CKTinternNameOut(Circuit* circuit, const char** out, const char* name);
const char* CKTinternString(Circuit* circuit, const YString& text);
const char* devif_InternString(Circuit* circuit, const char* text);
// Starts loading the table slots that interning an instance's name and its
// node names, and entering the instance's name in a name space, will read: in
// a large circuit each misses the cache, and entry has other work to do
// before it asks.
void CKTprefetchNames(Circuit* circuit, std::string_view instanceName, std::span<const YString> nodeNames);

int CKTaddToNameSpace(Circuit* circuit, const YString& name, int kind);
// The same for a name CKTinternName gave, which needs no interning again.
int CKTaddInternedToNameSpace(Circuit* circuit, const char* interned, int kind);
// Adds a name CKTinternName gave to `kind` in one lookup: whether `kind`
// defined it already.
bool CKTclaimName(Circuit* circuit, const char* interned, int kind);
// Undoes a claim whose definition could not be made.
void CKTreleaseName(Circuit* circuit, const char* interned, int kind);
int CKTfindNameSpace(Circuit* circuit, const YString& name, int* kind);
// 0 when the name is defined in `kind`, E_NOTFOUND otherwise.
int CKTisNameInSpace(Circuit* circuit, const YString& name, int kind);
