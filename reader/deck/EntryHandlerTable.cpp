// Which entry-time handler each line kind has.
#include <array>

#include "reader/deck/EntryHandlers.h"
#include "reader/deck/RowOfKind.h"

namespace {

// Device lines share one handler, except for the subcircuit call lkDeviceX, and both parameter
// kinds share enterParamControl. The array size has to match the number of rows: too many rows
// fail to compile, while too few would leave trailing rows with a null handler. A new kind needs
// its row here and the size raised by one.
constexpr std::array<EntryHandlerRow, 42> kEntryHandlerTable = {{
    {enterDeviceLine, lkDeviceA},      {enterDeviceLine, lkDeviceB},       {enterDeviceLine, lkDeviceC},
    {enterDeviceLine, lkDeviceD},      {enterDeviceLine, lkDeviceE},       {enterDeviceLine, lkDeviceF},
    {enterDeviceLine, lkDeviceG},      {enterDeviceLine, lkDeviceH},       {enterDeviceLine, lkDeviceI},
    {enterDeviceLine, lkDeviceJ},      {enterDeviceLine, lkDeviceK},       {enterDeviceLine, lkDeviceL},
    {enterDeviceLine, lkDeviceM},      {enterDeviceLine, lkDeviceN},       {enterDeviceLine, lkDeviceO},
    {enterDeviceLine, lkDeviceP},      {enterDeviceLine, lkDeviceQ},       {enterDeviceLine, lkDeviceR},
    {enterDeviceLine, lkDeviceS},      {enterDeviceLine, lkDeviceT},       {enterDeviceLine, lkDeviceU},
    {enterDeviceLine, lkDeviceV},      {enterDeviceLine, lkDeviceW},       {enterDeviceLine, lkDeviceY},
    {enterDeviceLine, lkDeviceZ},      {enterSubcktCallLine, lkDeviceX},   {enterParamControl, lkParam},
    {enterParamControl, lkLibraryParam}, {enterAnalysisControl, lkAnalysis}, {enterOptionsControl, lkOptions},
    {enterOptforceControl, lkOptforce}, {enterKeepControl, lkKeep},        {enterGraphControl, lkGraph},
    {enterTraceControl, lkTrace},      {enterNodesetControl, lkNodeset},   {enterIcControl, lkIc},
    {enterNoconvControl, lkNoconv},    {enterAbstolControl, lkAbstol},     {enterLinkControl, lkLink},
    {enterFuncControl, lkFunc},        {enterPrintControl, lkPrint},      {enterMeritControl, lkMerit},
}};

// Built at compile time from the table, so a lookup goes through this index and follows any change
// of the rows.
constexpr auto kRowByKind = lastRowOfKind(kEntryHandlerTable);

} // namespace

// The result points into the static table, so it stays valid for the whole run and is not to be
// freed.
const EntryHandlerRow* findEntryHandler(std::int32_t kind) { return rowOfKind(kEntryHandlerTable, kRowByKind, kind); }
