// The forms of analysis lines: which positional parameter names the values
// of a line take, by the form of the line (fixed forms) or by the mode word
// that follows the keyword (mode tables, whose rows begin with that word).
#pragma once

#include <array>

struct AnalysisModeRow {
  std::array<const char*, 8> names; // null after the last
  int count;                        // how many positional names apply
};

inline constexpr std::array<AnalysisModeRow, 2> kTransientForms = {{
    {{"tstop"}, 1},
    {{"tstep", "tstop", "tstart", "tmax"}, 4},
}};

inline constexpr std::array<AnalysisModeRow, 2> kNoiseForms = {{
    {{"V", "VN", "INSRC", "lin"}, 4},
    {{"V", "INSRC", "lin"}, 3},
}};

inline constexpr std::array<AnalysisModeRow, 3> kTransferFunctionForms = {{
    {{"V", "VN", "INSRC"}, 3},
    {{"V", "INSRC"}, 2},
    {{"I", "INSRC"}, 2},
}};

inline constexpr std::array<AnalysisModeRow, 2> kSensitivityForms = {{
    {{"V", "VN"}, 2},
    {{"I"}, 1},
}};

inline constexpr std::array<AnalysisModeRow, 8> kSweepModes = {{
    {{"device", "lin"}, 2},
    {{"param", "lin"}, 2},
    {{"model", "param", "lin"}, 3},
    {{"temp", "lin"}, 2},
    {{"monte"}, 1},
    {{"sens"}, 1},
    {{"freq", "lin"}, 2},
    {{"wc"}, 1},
}};

inline constexpr std::array<AnalysisModeRow, 9> kAcModes = {{
    {{"lin"}, 1},
    {{"dec"}, 1},
    {{"oct"}, 1},
    {{"device", "lin"}, 2},
    {{"param", "lin"}, 2},
    {{"model", "param", "lin"}, 3},
    {{"temp", "lin"}, 2},
    {{"monte"}, 1},
    {{"sens"}, 1},
}};

inline constexpr std::array<AnalysisModeRow, 7> kDcModes = {{
    {{"device", "stp"}, 2},
    {{"param", "stp"}, 2},
    {{"model", "param", "stp"}, 3},
    {{"temp", "stp"}, 2},
    {{"monte"}, 1},
    {{"sens"}, 1},
    {{"freq", "stp"}, 2},
}};

inline constexpr std::array<AnalysisModeRow, 7> kNoiseModes = {{
    {{"freq", "lin", "V", "VN", "INSRC"}, 5},
    {{"device", "lin", "V", "VN", "INSRC"}, 5},
    {{"param", "lin", "V", "VN", "INSRC"}, 5},
    {{"model", "param", "lin", "V", "VN", "INSRC"}, 6},
    {{"temp", "lin", "V", "VN", "INSRC"}, 5},
    {{"monte", "V", "VN", "INSRC"}, 4},
    {{"sens", "V", "VN", "INSRC"}, 4},
}};

inline constexpr std::array<AnalysisModeRow, 8> kTransferFunctionModes = {{
    {{"V", "VN", "INSRC", "dec"}, 4},
    {{"freq", "lin", "V", "VN", "INSRC"}, 5},
    {{"device", "lin", "V", "VN", "INSRC"}, 5},
    {{"param", "lin", "V", "VN", "INSRC"}, 5},
    {{"model", "param", "lin", "V", "VN", "INSRC"}, 6},
    {{"temp", "lin", "V", "VN", "INSRC"}, 5},
    {{"monte", "V", "VN", "INSRC"}, 4},
    {{"sens", "V", "VN", "INSRC"}, 4},
}};
