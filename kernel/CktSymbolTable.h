// Per-circuit name interning (one stored copy of every text, compared exactly,
// stable for the circuit's life) and the record of which name spaces define a
// name (compared without regard to case).
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "kernel/CktLocalData.h"
#include "platform/kelvar/YString.h"

class CktSymbolTable : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "CktSymbolTable";
  explicit CktSymbolTable(Circuit*);

  // The stored copy of the text; the same pointer for the same bytes.
  const char* get(const char* text);
  const char* get(const YString& text) { return get(text.c_str()); }

private:
  struct ExactHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::shared_mutex mutex_; // device code may intern during loads
  std::unordered_set<std::string, ExactHash, std::equal_to<>> texts_;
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
  explicit CktNameSpace(Circuit*);

  void add(const YString& name, int kind);
  // The single kind defining the name, NameSpaceAmbiguous or NameSpaceUndefined.
  int find(const YString& name) const;
  bool isIn(const YString& name, int kind) const;

private:
  std::unordered_map<std::string, std::uint8_t, NoCaseHash, NoCaseEqual> definedIn_;
};

CktSymbolTable* CKTgetSymbolTable(Circuit* circuit);
const char* CKTinternName(Circuit* circuit, const char* name);
int CKTinternNameOut(Circuit* circuit, const char** out, const char* name);
const char* CKTinternString(Circuit* circuit, const YString& text);
const char* devif_InternString(Circuit* circuit, const char* text);

int CKTaddToNameSpace(Circuit* circuit, const YString& name, int kind);
int CKTfindNameSpace(Circuit* circuit, const YString& name, int* kind);
// 0 when the name is defined in `kind`, E_NOTFOUND otherwise.
int CKTisNameInSpace(Circuit* circuit, const YString& name, int kind);
