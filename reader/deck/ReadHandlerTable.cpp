// Which read-time handler each line kind has, and how its lines are stored.
#include <array>

#include "reader/deck/ReadHandlers.h"
#include "reader/deck/RowOfKind.h"

namespace {

// Decides for each line kind what happens on reading and how the line is stored; findReadHandler
// reaches the rows through a position table built at compile time. The phases set the entry order:
// options and temperatures (3) come before functions (2), then parameters (1), then the rest (0),
// so values are defined before lines that may use them. Only the simulator control is handled in
// other simulators' sections, as it has to be for a later one to end such a section. The array
// size must equal the number of rows: unfilled ones would be zeroed and claim kind 0.
constexpr std::array<ReadHandlerRow, 63> kReadHandlerTable = {{
    {readDeviceLine, lkDeviceA, false, false, 0, false},
    {readDeviceLine, lkDeviceB, false, false, 0, false},
    {readDeviceLine, lkDeviceC, false, false, 0, false},
    {readDeviceLine, lkDeviceD, false, false, 0, false},
    {readVoltageControlledSourceLine, lkDeviceE, false, false, 0, false},
    {readVoltageControlledSourceLine, lkDeviceG, false, false, 0, false},
    {readCurrentControlledSourceLine, lkDeviceF, false, false, 0, false},
    {readCurrentControlledSourceLine, lkDeviceH, false, false, 0, false},
    {readDeviceLine, lkDeviceI, false, false, 0, false},
    {readDeviceLine, lkDeviceJ, false, false, 0, false},
    {readCouplingLine, lkDeviceK, false, false, 0, false},
    {readDeviceLine, lkDeviceL, false, false, 0, false},
    {readDeviceLine, lkDeviceM, false, false, 0, false},
    {readDeviceLine, lkDeviceN, false, false, 0, false},
    {readDeviceLine, lkDeviceO, false, false, 0, false},
    {readDeviceLine, lkDeviceP, false, false, 0, false},
    {readDeviceLine, lkDeviceQ, false, false, 0, false},
    {readDeviceLine, lkDeviceR, false, false, 0, false},
    {readDeviceLine, lkDeviceS, false, false, 0, false},
    {readDeviceLine, lkDeviceT, false, false, 0, false},
    {readDeviceLine, lkDeviceU, false, false, 0, false},
    {readDeviceLine, lkDeviceV, false, false, 0, false},
    {readDeviceLine, lkDeviceW, false, false, 0, false},
    {readSubcktCallLine, lkDeviceX, false, false, 0, false},
    {readDeviceLine, lkDeviceY, false, false, 0, false},
    {readDeviceLine, lkDeviceZ, false, false, 0, false},
    {readSubcktControl, lkSubckt, false, false, 0, false},
    {readBlockControl, lkBlock, false, false, 0, false},
    {readEndsControl, lkEnds, false, false, 0, false},
    {readModelControl, lkModel, false, false, 0, false},
    {nullptr, lkAnalysis, true, true, 0, false},
    {nullptr, lkNodeset, false, false, 0, false},
    {nullptr, lkIc, false, false, 0, false},
    {nullptr, lkTrace, false, false, 0, false},
    {nullptr, lkGraph, false, false, 0, false},
    {nullptr, lkKeep, false, false, 0, false},
    {readParamControl, lkParam, false, false, 1, false},
    {readGlobalControl, lkGlobal, false, true, 0, false},
    {readLibControl, lkLib, false, false, 0, false},
    {nullptr, lkLibSection, false, false, 0, false},
    {nullptr, lkInclude, false, false, 0, false},
    {nullptr, lkOptions, false, true, 3, false},
    {nullptr, lkOptforce, false, true, 3, false},
    {readTempControl, lkTemp, true, true, 3, false},
    {readTempControl, lkTemp2, false, true, 3, false},
    {nullptr, lkKeep, false, false, 0, false},
    {nullptr, lkGraph, false, false, 0, false},
    {readFileControl, lkFile, false, true, 0, false},
    {nullptr, lkPrint, false, false, 0, false},
    {nullptr, lkLink, false, false, 0, false},
    {readSimulatorControl, lkSimulator, false, false, 0, true},
    {readFuncControl, lkFunc, false, false, 2, false},
    {nullptr, lkNoconv, false, false, 0, false},
    {nullptr, lkAbstol, false, false, 0, false},
    {nullptr, lkSetsoa, false, false, 0, false},
    {nullptr, lkRevise, false, false, 0, false},
    {nullptr, lkMerit, false, false, 0, false},
    {readMapControl, lkMap, false, false, 0, false},
    {nullptr, lkLoad, false, false, 0, false},
    {readVarControl, lkVar, false, false, 0, false},
    {readPostProcessControl, lkPostProcess, false, false, 0, false},
    {readOptimiserControl, lkOptimiser, false, false, 0, false},
    {readOptspecControl, lkOptspec, false, false, 0, false},
}};

// Built during compilation, so a row whose kind lies outside 0 to 127 stops the build. Where a
// kind is listed twice the later row wins: lkKeep stands at positions 35 and 45 and resolves to
// 45, so a change to the earlier row alone would have no effect.
constexpr auto kRowByKind = lastRowOfKind(kReadHandlerTable);

} // namespace

// Callers have two nulls to tell apart: a null row means the kind is not in the table, as with
// lkEndf, while a row with a null handler still says how to store the line. The pointer refers to
// the constant table and stays valid throughout the run.
const ReadHandlerRow* findReadHandler(std::int32_t kind) { return rowOfKind(kReadHandlerTable, kRowByKind, kind); }
