// What the option "conv" selects: the precision mode, the binary128 stage and
// whether the Newton iteration runs in its advanced (incremental) form.
#pragma once

// Fills each requested output (any may be null). Values 0 to 8 give a
// precision and a stage; any other value writes neither and is not advanced.
void CKTdecodeConvOption(int conv, bool* advanced, int* precision, int* stage);
