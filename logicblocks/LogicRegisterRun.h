// A register of a logic-block definition at run time: its qualifiers
// resolved for an instance, reads that make due changes current, the
// synchronous, asynchronous and time-0 writes of each register kind with the
// minimum-clock, hold and setup checks, and the history for accept and
// roll-back.
#pragma once

#include <cstdint>
#include <cstdio>

#include "logicblocks/LogicProgram.h"
#include "logicblocks/LogicRunContext.h"

void logicRegisterResolve(LogicRegister& reg, const LogicRunContext& run);
void logicRegisterAllocate(LogicRegister& reg);
std::uint32_t logicRegisterRead(LogicRegister& reg, std::uint32_t index, const LogicRunContext& run);
void logicRegisterWrite(LogicRegister& reg, std::uint32_t index, std::uint32_t value, const LogicRunContext& run);
void logicRegisterWriteAsync(LogicRegister& reg, std::uint32_t index, std::uint32_t value, const LogicRunContext& run);
void logicRegisterWriteAtZero(LogicRegister& reg, std::uint32_t index, std::uint32_t value, bool isAsync,
                              const LogicRunContext& run);
bool logicRegisterIsAsserted(const LogicRegister& reg, std::uint32_t index);
void logicRegisterBeginEvaluation(LogicRegister& reg);
void logicRegisterEndAsync(LogicRegister& reg);
void logicRegisterAccept(LogicRegister& reg);
// Restores every element changed after `time`; true when something was restored.
bool logicRegisterRollBack(LogicRegister& reg, double time);
void logicRegisterTrace(LogicRegister& reg, std::FILE* file, std::uint32_t index, const LogicRunContext& run);
