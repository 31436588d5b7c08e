// Interning and name spaces of a circuit.
#include "kernel/CktSymbolTable.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"

namespace {

// Room for the names of a circuit of `hint` elements (an instance name and a
// node name each), so that a large netlist's entry does not rehash again and
// again; bounded, since the hint counts the elements before any is refused.
// A small circuit's tables start small: their slots are cleared when made,
// and a few pages cleared for nothing are a noticeable part of a short run.
std::size_t expectedNames(const Circuit* circuit) {
  constexpr std::size_t kFew = 64;
  constexpr std::size_t kMost = std::size_t{1} << 21;
  const std::size_t hint = circuit && circuit->nodeCountHint > 0 ? static_cast<std::size_t>(circuit->nodeCountHint) : 0;
  return std::clamp(2 * hint, kFew, kMost);
}

} // namespace

CktSymbolTable::CktSymbolTable(Circuit* circuit) { texts_.reserve(expectedNames(circuit)); }

// One lock and one probe that finds or adds: the texts are short, so a shared
// look-up before an exclusive add cost more than it let run apart. A copy just
// stored comes back before its length is measured.
const char* CktSymbolTable::get(const char* text) {
  assert(text);
  std::lock_guard lock(mutex_);
  return isRecentlyStored(text) ? text : findOrAdd(text);
}

const char* CktSymbolTable::get(const YString& text) {
  std::lock_guard lock(mutex_);
  return isRecentlyStored(text.c_str()) ? text.c_str() : findOrAdd(text.view());
}

void CktSymbolTable::prefetch(std::string_view text) {
  std::lock_guard lock(mutex_);
  texts_.prefetch(text);
}

const char* CktSymbolTable::findOrAdd(std::string_view text) {
  return texts_.findOrAddKey(text, [this](std::string_view text) { return store(text); });
}

bool CktSymbolTable::isRecentlyStored(const char* text) const {
  // Every position of the filled part that starts the block or follows a
  // terminating zero starts a stored text (texts hold no zeros of their own).
  const auto at = reinterpret_cast<std::uintptr_t>(text);
  return filling_ && at >= reinterpret_cast<std::uintptr_t>(filling_) && at < reinterpret_cast<std::uintptr_t>(free_) &&
         (text == filling_ || text[-1] == '\0');
}

const char* CktSymbolTable::store(std::string_view text) {
  constexpr std::size_t kBlockSize = 64 * 1024;
  const std::size_t needed = text.size() + 1;
  if (needed > left_) {
    // A long text gets a block of its own; the current block stays in use.
    if (needed > kBlockSize / 4) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(needed));
      char* own = blocks_.back().get();
      std::memcpy(own, text.data(), text.size());
      own[text.size()] = '\0';
      return own;
    }
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
    filling_ = free_ = blocks_.back().get();
    left_ = kBlockSize;
  }
  char* stored = free_;
  std::memcpy(stored, text.data(), text.size());
  stored[text.size()] = '\0';
  free_ += needed;
  left_ -= needed;
  return stored;
}

CktNameSpace::CktNameSpace(Circuit* circuit) : circuit_(circuit) { definedIn_.reserve(expectedNames(circuit)); }

void CktNameSpace::add(const YString& name, int kind) {
  assert(kind >= 0 && kind < NameSpaceAmbiguous);
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << kind);
  if (std::uint8_t* flags = definedIn_.find(name.view())) {
    *flags |= bit;
    return;
  }
  definedIn_.insert(CKTinternName(circuit_, name.c_str()), bit);
}

bool CktNameSpace::addInterned(const char* interned, int kind) {
  assert(kind >= 0 && kind < NameSpaceAmbiguous);
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << kind);
  auto [flags, added] = definedIn_.insert(interned, bit);
  if (added)
    return false;
  const bool wasDefined = *flags & bit;
  *flags |= bit;
  return wasDefined;
}

void CktNameSpace::remove(const char* interned, int kind) {
  assert(kind >= 0 && kind < NameSpaceAmbiguous);
  if (std::uint8_t* flags = definedIn_.find(interned))
    *flags &= static_cast<std::uint8_t>(~(1u << kind));
}

int CktNameSpace::find(const YString& name) const {
  const std::uint8_t* found = definedIn_.find(name.view());
  if (!found || *found == 0)
    return NameSpaceUndefined;
  const unsigned flags = *found;
  if (flags & (flags - 1))
    return NameSpaceAmbiguous;
  return __builtin_ctz(flags);
}

bool CktNameSpace::isIn(const YString& name, int kind) const {
  const std::uint8_t* flags = definedIn_.find(name.view());
  return flags && kind >= 0 && kind < 7 && (*flags & (1u << kind));
}

CktSymbolTable* CKTgetSymbolTable(Circuit* circuit) { return CKTlocalData<CktSymbolTable>(circuit); }

const char* CKTinternName(Circuit* circuit, const char* name) { return CKTgetSymbolTable(circuit)->get(name); }

int CKTinternNameOut(Circuit* circuit, const char** out, const char* name) {
  *out = CKTinternName(circuit, name);
  return OK;
}

const char* CKTinternString(Circuit* circuit, const YString& text) { return CKTgetSymbolTable(circuit)->get(text); }

void CKTprefetchNames(Circuit* circuit, std::string_view instanceName, std::span<const YString> nodeNames) {
  // The tables of a circuit this small stay in the shared cache, where the
  // prefetch's own hashing costs more than it saves (measured at 100,000
  // elements; at 1,000,000 entry is a fifth faster with it).
  constexpr std::int32_t kCachedNames = 1 << 18;
  if (circuit->nodeCountHint < kCachedNames)
    return;
  CktSymbolTable* symbols = CKTgetSymbolTable(circuit);
  symbols->prefetch(instanceName);
  CKTlocalData<CktNameSpace>(circuit)->prefetch(instanceName);
  for (const YString& node : nodeNames)
    symbols->prefetch(node.view());
}

const char* devif_InternString(Circuit* circuit, const char* text) { return CKTinternName(circuit, text); }

int CKTaddToNameSpace(Circuit* circuit, const YString& name, int kind) {
  CKTlocalData<CktNameSpace>(circuit)->add(name, kind);
  return OK;
}

int CKTaddInternedToNameSpace(Circuit* circuit, const char* interned, int kind) {
  CKTlocalData<CktNameSpace>(circuit)->addInterned(interned, kind);
  return OK;
}

bool CKTclaimName(Circuit* circuit, const char* interned, int kind) {
  return CKTlocalData<CktNameSpace>(circuit)->addInterned(interned, kind);
}

void CKTreleaseName(Circuit* circuit, const char* interned, int kind) {
  CKTlocalData<CktNameSpace>(circuit)->remove(interned, kind);
}

int CKTfindNameSpace(Circuit* circuit, const YString& name, int* kind) {
  *kind = CKTlocalData<CktNameSpace>(circuit)->find(name);
  return OK;
}

int CKTisNameInSpace(Circuit* circuit, const YString& name, int kind) {
  return CKTlocalData<CktNameSpace>(circuit)->isIn(name, kind) ? OK : E_NOTFOUND;
}
