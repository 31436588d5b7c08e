// Result codes of the PWLS reader and of the waveforms.
#pragma once

enum PwlsCode {
  pwlsOk = 0,
  pwlsInvalid = 1,     // invalid waveform parameters, or a file that cannot be opened
  pwlsEvalFailure = 2, // the expression evaluator failed in its second way
  pwlsSyntax = 3,      // a syntax or value error
  pwlsEnd = 4,         // end of the text; a waveform has no further point
};
