// Waveforms inside PWLS text (a keyword, named parameters and
// END): small generators that parse their parameters once and then produce
// the corner points of their waveform, and the registry of their kinds.
#pragma once

#include <vector>

#include "platform/support/YString.h"

class PwlUserSpec {
public:
  // The name is the keyword in lower case.
  explicit PwlUserSpec(const char* keyword);
  virtual ~PwlUserSpec() = default;
  PwlUserSpec(const PwlUserSpec&) = delete;
  PwlUserSpec& operator=(const PwlUserSpec&) = delete;

  // A new, blank object of the same kind.
  virtual PwlUserSpec* create() const = 0;
  // 0, or pwlsInvalid / pwlsSyntax with the message in `error`.
  virtual int parse(const YString& text, YString& error) = 0;
  // 0 when a point was written, pwlsEnd when the waveform has ended.
  virtual int nextPoint(double* time, double* value) = 0;
  // 0 with the exact value at t, or pwlExactNone.
  virtual int exactValue(double t, double* value);
  // Restarts the generator; 0.
  virtual int start(double startTime) = 0;
  virtual void mark() = 0;
  virtual void restore() = 0;
  virtual bool isPulseType() const;

  const YString& name() const { return name_; }

private:
  YString name_;
};

using PwlUserSpecList = std::vector<const PwlUserSpec*>;

// The prototypes of every waveform kind: one of each, for the life of
// the process.
const PwlUserSpecList& pwlUserSpecPrototypes();
// The prototype whose name equals `keyword` (ignoring case); null when none.
const PwlUserSpec* pwlFindUserSpec(const PwlUserSpecList& registry, const YString& keyword);
