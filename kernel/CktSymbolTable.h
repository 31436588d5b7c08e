// Per-circuit name interning (one stored copy of every text, compared exactly,
// stable for the circuit's life) and the record of which name spaces define a
// name (compared without regard to case). Both live in one table: a name's
// definitions sit in the slot of its first interned spelling, so entering a
// name reads one table, not two.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/CktLocalData.h"
#include "platform/support/FlatNameMap.h"
#include "platform/support/YString.h"

class CktSymbolTable : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "CktSymbolTable";
  explicit CktSymbolTable(Circuit*);

  // The stored copy of the text; the same pointer for the same bytes. A name
  // holds no zero byte, so a YString's length is taken as it stands.
  const char* get(const char* text);
  const char* get(const YString& text);
  // The hash a text is looked up under: NoCaseNames::hash, which the node
  // index uses too, so that one hash serves both tables' prefetches.
  static std::uint32_t hashOf(std::string_view text) { return Spellings::hash(text); }
  // Starts loading the slots that interning texts of these hashes will read.
  void prefetch(std::span<const std::uint32_t> hashes);

  // The interned copy of a name and whether a kind defined the name before.
  struct Definition {
    const char* interned;
    bool definedBefore;
  };
  // Interns the name and adds `kind` (a NameSpaceKind below
  // NameSpaceAmbiguous) to its definitions, in one look-up.
  Definition define(std::string_view name, int kind);
  // The same with the name's hash (hashOf) known.
  Definition define(std::string_view name, std::uint32_t hash, int kind);
  // Takes `kind` off the name's definitions.
  void undefine(std::string_view name, int kind);
  // The kinds defining the name, one bit each (1 << kind); 0 for none.
  unsigned kindsDefining(std::string_view name);

private:
  // Texts compared byte for byte but hashed without regard to case, so that
  // the spellings of a name share one probe run.
  struct Spellings {
    static unsigned char fold(char c) { return ExactNames::fold(c); }
    static std::uint32_t hash(std::string_view s) { return NoCaseNames::hash(s); }
  };
  // A slot's byte: the kinds defining the name (1 << kind) on the first
  // spelling interned, which this bit marks.
  static constexpr std::uint8_t kFirstSpelling = 0x80;
  using Texts = FlatNameMap<std::uint8_t, Spellings>;

  // The entry of the text, stored and added when new; the lock is held.
  Texts::Entry enter(std::string_view text, std::uint32_t h);
  // The byte of the name's first spelling; null when no spelling is interned.
  std::uint8_t* firstSpelling(std::string_view name, std::uint32_t h);
  // Copies the text, with its terminating zero, into the blocks.
  const char* store(std::string_view text);
  // Whether the text is one stored in the block being filled: callers often
  // pass back a copy just stored, which then needs no look-up.
  bool isRecentlyStored(const char* text) const;

  std::mutex mutex_; // device code may intern during loads
  // The texts live packed in blocks that never move, so the pointers stay
  // valid while the set grows.
  Texts texts_;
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

CktSymbolTable* CKTgetSymbolTable(Circuit* circuit);
const char* CKTinternName(Circuit* circuit, const char* name);
int CKTinternNameOut(Circuit* circuit, const char** out, const char* name);
const char* CKTinternString(Circuit* circuit, const YString& text);
const char* devif_InternString(Circuit* circuit, const char* text);

int CKTaddToNameSpace(Circuit* circuit, const YString& name, int kind);
// Interns the name and adds it to `kind` in one lookup: whether `kind`
// defined it already. `*interned`, when asked for, is the interned copy.
bool CKTclaimName(Circuit* circuit, const char* name, int kind, const char** interned = nullptr);
// Undoes a claim whose definition could not be made.
void CKTreleaseName(Circuit* circuit, const char* interned, int kind);
int CKTfindNameSpace(Circuit* circuit, const YString& name, int* kind);
// 0 when the name is defined in `kind`, E_NOTFOUND otherwise.
int CKTisNameInSpace(Circuit* circuit, const YString& name, int kind);
