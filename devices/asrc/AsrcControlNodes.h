// The nodes that the terminals of the circuit's instances connect.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>

class Circuit;

// The equation numbers of every node some instance's terminal connects;
// none when the circuit holds an instance of a device with ports, whose
// connections are not counted.
std::optional<std::unordered_set<std::int32_t>> ASRCconnectedNodes(Circuit* circuit);
