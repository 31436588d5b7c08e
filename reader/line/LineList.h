// The lines of the top level or of a subcircuit body, in reading order and
// in entry order once sorted; the deck owns the lines themselves. A pointer
// each, with no list node per line.
#pragma once

#include <vector>

class NetlistLine;

using LineList = std::vector<NetlistLine*>;
