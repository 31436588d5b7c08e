// The names of an instance's convergence-tested quantities (the descriptor's
// DEVinternalNodeNames). Callers hand a vector of this many null names: the
// program's devices clear and fill it, a plug-in, which cannot allocate the
// program's vectors, overwrites and shortens it.
#pragma once

inline constexpr int kInternalNodeNameRoom = 8;
