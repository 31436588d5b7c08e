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
  if (isRecentlyStored(text))
    return text;
  const std::string_view view(text);
  return enter(view, Spellings::hash(view)).text;
}

const char* CktSymbolTable::get(const YString& text) {
  std::lock_guard lock(mutex_);
  if (isRecentlyStored(text.c_str()))
    return text.c_str();
  return enter(text.view(), Spellings::hash(text.view())).text;
}

void CktSymbolTable::prefetch(std::span<const std::uint32_t> hashes) {
  std::lock_guard lock(mutex_);
  for (const std::uint32_t h : hashes)
    texts_.prefetch(h);
}

CktSymbolTable::Definition CktSymbolTable::define(std::string_view name, int kind) {
  return define(name, Spellings::hash(name), kind);
}

CktSymbolTable::Definition CktSymbolTable::define(std::string_view name, std::uint32_t h, int kind) {
  assert(kind >= 0 && kind < NameSpaceAmbiguous);
  assert(h == Spellings::hash(name));
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << kind);
  std::lock_guard lock(mutex_);
  // The spelling given is nearly always the first, whose slot the entry has just read.
  const Texts::Entry entry = enter(name, h);
  std::uint8_t* kinds = *entry.value & kFirstSpelling ? entry.value : firstSpelling(name, h);
  const bool definedBefore = *kinds & bit;
  *kinds |= bit;
  return {entry.text, definedBefore};
}

void CktSymbolTable::undefine(std::string_view name, int kind) {
  assert(kind >= 0 && kind < NameSpaceAmbiguous);
  std::lock_guard lock(mutex_);
  if (std::uint8_t* kinds = firstSpelling(name, Spellings::hash(name)))
    *kinds &= static_cast<std::uint8_t>(~(1u << kind));
}

unsigned CktSymbolTable::kindsDefining(std::string_view name) {
  std::lock_guard lock(mutex_);
  const std::uint8_t* kinds = firstSpelling(name, Spellings::hash(name));
  return kinds ? *kinds & ~unsigned{kFirstSpelling} : 0u;
}

CktSymbolTable::Texts::Entry CktSymbolTable::enter(std::string_view text, std::uint32_t h) {
  const Texts::Entry entry = texts_.findOrAdd(text, h, [this](std::string_view text) { return store(text); });
  // A new spelling is the first when no other spelling of the name is there:
  // the others have its hash, so the look-up passed them, and it passes
  // another entry with the hash's tag bits but rarely.
  if (entry.added && (!entry.passedSameTag || !firstSpelling(text, h)))
    *entry.value = kFirstSpelling;
  return entry;
}

std::uint8_t* CktSymbolTable::firstSpelling(std::string_view name, std::uint32_t h) {
  return texts_.findIf(h, [name](const char* text, std::uint8_t flags) {
    return (flags & kFirstSpelling) && foldedNameEquals<NoCaseNames>(text, name);
  });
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

CktSymbolTable* CKTgetSymbolTable(Circuit* circuit) { return CKTlocalData<CktSymbolTable>(circuit); }

const char* CKTinternName(Circuit* circuit, const char* name) { return CKTgetSymbolTable(circuit)->get(name); }

int CKTinternNameOut(Circuit* circuit, const char** out, const char* name) {
  *out = CKTinternName(circuit, name);
  return OK;
}

const char* CKTinternString(Circuit* circuit, const YString& text) { return CKTgetSymbolTable(circuit)->get(text); }

const char* devif_InternString(Circuit* circuit, const char* text) { return CKTinternName(circuit, text); }

int CKTaddToNameSpace(Circuit* circuit, const YString& name, int kind) {
  CKTgetSymbolTable(circuit)->define(name.view(), kind);
  return OK;
}

bool CKTclaimName(Circuit* circuit, const char* name, int kind, const char** interned) {
  const CktSymbolTable::Definition definition = CKTgetSymbolTable(circuit)->define(name, kind);
  if (interned)
    *interned = definition.interned;
  return definition.definedBefore;
}

void CKTreleaseName(Circuit* circuit, const char* interned, int kind) {
  CKTgetSymbolTable(circuit)->undefine(interned, kind);
}

int CKTfindNameSpace(Circuit* circuit, const YString& name, int* kind) {
  const unsigned kinds = CKTgetSymbolTable(circuit)->kindsDefining(name.view());
  *kind = !kinds ? NameSpaceUndefined : (kinds & (kinds - 1)) ? NameSpaceAmbiguous : __builtin_ctz(kinds);
  return OK;
}

int CKTisNameInSpace(Circuit* circuit, const YString& name, int kind) {
  const bool defined = kind >= 0 && kind < NameSpaceAmbiguous &&
                       (CKTgetSymbolTable(circuit)->kindsDefining(name.view()) & (1u << kind));
  return defined ? OK : E_NOTFOUND;
}
