// The base of the waveform kinds inside PWLS text, and the lookup of a kind by its keyword.
#include "devices/pwls/PwlUserSpec.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "devices/pwls/PwlDataBlock.h"

namespace {

std::string lowerCase(const char* text) {
  std::string s(text ? text : "");
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

} // namespace

PwlUserSpec::PwlUserSpec(const char* keyword) : name_(lowerCase(keyword)) {}

int PwlUserSpec::exactValue(double, double*) { return pwlExactNone; }

bool PwlUserSpec::isPulseType() const { return false; }

const PwlUserSpec* pwlFindUserSpec(const PwlUserSpecList& prototypes, const YString& keyword) {
  for (const PwlUserSpec* prototype : prototypes)
    if (prototype->name().equalsNoCase(keyword.view()))
      return prototype;
  return nullptr;
}
