// One mapping of the model map: a model type name at a LEVEL (and VERSION)
// answered by a simulator device, the instance letters that may use it and
// the parameter defaults its models get.
#pragma once

#include <cstdint>
#include <list>

#include "platform/support/YString.h"

// A model parameter value applied to models that do not give the parameter.
struct ParamDefault {
  YString name;
  double value = 0;
};

struct ModelMapEntry {
  // A line kind of 0 (none) or lkNonLetter makes an entry that any letter may
  // use; it is stored with the kind lkDeviceU.
  ModelMapEntry(const YString& typeName, const YString& internalName, std::int32_t level, std::int32_t lineKind,
                bool isLetterDefault);

  // True when the entry answers to version `version`: an entry without a
  // version answers to every one; otherwise some comma-separated part of its
  // version equals it (case ignored) or reads as the same number.
  bool matchesVersion(const YString& version) const;

  YString internalName; // a device name of the device database, or an alias name
  YString typeName;
  std::int32_t level;
  std::int32_t lineKind;
  bool isLetterDefault;     // the device of its kind's lines that name no model
  bool isNotDefaultVersion = false;
  bool acceptsAnyLetter = false;
  YString version; // comma-separated versions; empty answers to every version
  std::list<ParamDefault> paramDefaults;
};

// A version text in a canonical form: the first '.' kept and later ones
// dropped, leading zeros of the integer part dropped (a zero just before the
// point or standing alone is kept), and trailing zeros of the fractional part
// dropped down to one digit after the point: 08.10 gives 8.1, 8.000 gives
// 8.0, 100 stays 100.
YString normaliseVersionText(const YString& version);
