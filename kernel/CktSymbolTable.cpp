// Interning and name spaces of a circuit.
#include "kernel/CktSymbolTable.h"

#include <cassert>
#include <mutex>

#include "kernel/SimErrorCode.h"

CktSymbolTable::CktSymbolTable(Circuit*) { texts_.reserve(1001); }

const char* CktSymbolTable::get(const char* text) {
  assert(text);
  const std::string_view key(text);
  {
    std::shared_lock lock(mutex_);
    auto it = texts_.find(key);
    if (it != texts_.end())
      return it->c_str();
  }
  std::unique_lock lock(mutex_);
  // Set elements never move, so the pointer stays valid while the table grows.
  return texts_.emplace(key).first->c_str();
}

CktNameSpace::CktNameSpace(Circuit*) { definedIn_.reserve(1001); }

void CktNameSpace::add(const YString& name, int kind) {
  assert(kind >= 0 && kind < NameSpaceAmbiguous);
  definedIn_[name.str()] |= static_cast<std::uint8_t>(1u << kind);
}

int CktNameSpace::find(const YString& name) const {
  auto it = definedIn_.find(name.view());
  if (it == definedIn_.end() || it->second == 0)
    return NameSpaceUndefined;
  const unsigned flags = it->second;
  if (flags & (flags - 1))
    return NameSpaceAmbiguous;
  return __builtin_ctz(flags);
}

bool CktNameSpace::isIn(const YString& name, int kind) const {
  auto it = definedIn_.find(name.view());
  return it != definedIn_.end() && kind >= 0 && kind < 7 && (it->second & (1u << kind));
}

CktSymbolTable* CKTgetSymbolTable(Circuit* circuit) { return CKTlocalData<CktSymbolTable>(circuit); }

const char* CKTinternName(Circuit* circuit, const char* name) { return CKTgetSymbolTable(circuit)->get(name); }

int CKTinternNameOut(Circuit* circuit, const char** out, const char* name) {
  *out = CKTinternName(circuit, name);
  return OK;
}

const char* CKTinternString(Circuit* circuit, const YString& text) { return CKTgetSymbolTable(circuit)->get(text); }

const char* devif_InternString(Circuit* circuit, const char* text) { return CKTinternName(circuit, text); }

int CKTaddToNameSpace(Circuit* circuit, const YString& name, int kind) {
  CKTlocalData<CktNameSpace>(circuit)->add(name, kind);
  return OK;
}

int CKTfindNameSpace(Circuit* circuit, const YString& name, int* kind) {
  *kind = CKTlocalData<CktNameSpace>(circuit)->find(name);
  return OK;
}

int CKTisNameInSpace(Circuit* circuit, const YString& name, int kind) {
  return CKTlocalData<CktNameSpace>(circuit)->isIn(name, kind) ? OK : E_NOTFOUND;
}
