// One terminal description of a device: its name, whether it stands for a
// pair of terminals, the output giving its current and the return terminal.
#pragma once

#include <cstdint>

enum IFterminalFlags : std::int32_t {
  IF_TERMINAL_PAIR = 0x1,          // matches its name with "p" and with "n" appended
  IF_TERMINAL_GROUND_RETURN = 0x2, // the current returns through ground
};

// The selection of result vectors reads the flag 0x2 as a current that is
// always zero (a controlling input draws none), word1 as a current that may
// exist already as a vector (a branch), word2 as a current written also in
// small-signal groups, and word3 as the ACI mark.
struct IFterminalInfo {
  const char* name;
  std::int32_t flags;
  std::int32_t word1;
  std::int32_t currentParam; // id of the instance output giving the terminal current; 0 when none
  std::int32_t word2;
  std::int32_t word3;
  const char* returnName;    // terminal carrying the return current, or null
};

// A terminal record reached from a descriptor's `terminals` array.
struct IFterminalRecord {
  const char* name;
  const char* secondName;
  std::int32_t kind;
  std::int32_t word;
};
