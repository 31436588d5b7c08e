// What the option "conv" selects: the precision mode, the binary128 stage and
// whether the Newton iteration runs in its advanced (incremental) form.
#pragma once

// Fills each requested output (any may be null). Values 0 to 8 give a
// precision and a stage; any other value writes neither and is not advanced.
void CKTdecodeConvOption(int conv, bool* advanced, int* precision, int* stage);

// Sets the precision mode only; nothing for a null output or a value above 8.
void CKTprecisionFromConv(int conv, int* precision);

// The conv value that keeps conv's precision without advanced iteration:
// 2 to 0, 4 to 3, 6 to 5, 8 to 7; a value without advanced iteration stays as
// it is (dropping 3, 5 or 7 to 0 would lose the precision); others give 0.
int CKTconvWithoutAdvancedIteration(int conv);
