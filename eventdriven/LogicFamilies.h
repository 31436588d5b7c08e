// Logic families and their compatibility: three square tables judge inputs
// against outputs at a node, and say which family a node keeps when inputs
// (or outputs) of two families meet. A built-in set of 15 families is in
// force until "ReadLogicCompatibility" replaces it from a file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Compatibility status of the ports on one node; the higher code wins.
enum CompatStatus : int {
  COMPAT_NONE = 0,
  COMPAT_POOR_IN_OUT = 3,
  COMPAT_BAD_INPUTS = 4,
  COMPAT_BAD_OUTPUTS = 5,
  COMPAT_BAD_IN_OUT = 6,
};

struct LogicFamilySet {
  // Family names in table order, "UNIV" last; index names.size() stands for
  // any unlisted family. Tables hold (size + 1) x (size + 1) verdicts by row.
  std::vector<std::string> names;
  std::vector<int> io; // 0 OK, 1 Warn, 2 Err; row input family, column output family
  std::vector<int> ii; // 0 OK, 1 Row, 2 Col, 3 Err; row the family held, column the arriving one
  std::vector<int> oo;

  // The index of a family by the part of its name before the first "_".
  std::size_t index(const std::string& family) const;
  int at(const std::vector<int>& table, std::size_t row, std::size_t column) const {
    return table[row * (names.size() + 1) + column];
  }
};

// The set in force (shared, so that a replacement does not pull it from
// under a reader).
std::shared_ptr<const LogicFamilySet> logicFamilies();

// Merges an arriving family of inputs (outputs) into the one held by a
// node: the held family may be replaced; an incompatible pair raises the
// status to COMPAT_BAD_INPUTS (COMPAT_BAD_OUTPUTS).
void resolveInputFamilies(std::string& held, const std::string& arriving, int& status);
void resolveOutputFamilies(std::string& held, const std::string& arriving, int& status);
// Judges a node's inputs against its outputs.
void checkInputOutputFamilies(const std::string& input, const std::string& output, int& status);

// Reads a compatibility file and installs it; false with the reason, the
// set in force unchanged.
bool readLogicCompatibility(std::FILE* file, std::string* reason);
// The command "ReadLogicCompatibility file": false when the line is not
// that command or it failed; `text` is empty on success, else the message.
bool runLogicCompatibilityCommand(const char* commandLine, std::string* text);
