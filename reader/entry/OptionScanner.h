// The base of the scanners of .options lines: the scan itself (circuit
// entry's) knows only the option registry and these two operations.
#pragma once

class CktSymbolTable;
class IFparamValue;
class NetlistLine;
struct OptionDefinition;

class OptionScanner {
public:
  virtual ~OptionScanner() = default;
  // The table in which the value reader keeps the texts of values.
  virtual CktSymbolTable* getOptionsRecord() = 0;
  // Called for every option of the line with its value; 0 on success, 71
  // when the option was forced before and this setting is forced too.
  virtual int setOption(const OptionDefinition& definition, const IFparamValue& value, bool force) = 0;

  // Scans the name and value items of an .options or .optforce line (after
  // its keyword) into the scanner, reporting problems on the line.
  static void scan(OptionScanner& scanner, NetlistLine& line, bool force);
};
