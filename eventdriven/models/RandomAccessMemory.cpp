// The static memory: words of three-valued bits (0, 1, unknown) written
// while selected with write_en high and read while selected with write_en
// low, after read_delay; an unknown address writes unknown into every word
// and reads unknown.
#include <cstdint>

#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalConnectionRows.h"
#include "kernel/CktErrorList.h"

namespace {

// Simulates a memory whose cells are packed two bits each into the instance's event state. The
// first call allocates that state and declares the input loads; every accepted call then stores
// the write enable, address and selection it sees. At time zero the cells are filled with the
// initial value. Later calls compare the selection with the previous one to choose between
// writing, reading, floating the outputs and leaving them alone.
enum Connection { kDataIn, kDataOut, kAddress, kWriteEn, kSelect };
enum Param { kSelectValue, kIc, kReadDelay, kDataLoad, kAddressLoad, kSelectLoad, kEnableLoad };
enum Tag { kAddressTag, kWriteEnTag, kSelectTag, kMemoryTag };

// Bus widths: D data bits, A address lines, S select lines.
struct Sizes {
  int data, dataOut, address, select;
  std::int64_t words() const { return std::int64_t{1} << address; }
  std::int64_t cells() const { return words() * data; }
};

Sizes sizesOf(const Mif_Private_t* call) {
  return {call->conn[kDataIn]->size, call->conn[kDataOut]->size, call->conn[kAddress]->size, call->conn[kSelect]->size};
}

constexpr std::int64_t kMaxCells = 2147483647;

// A data_out bus that differs from data_in, or more cells than a 32-bit
// count holds, is refused on the first call.
bool refused(Circuit* circuit, const Mif_Private_t* call, const Sizes& z) {
  const bool badOut = z.dataOut != z.data;
  // The address width is tested first, so words() never shifts by more than 30 here and the
  // product fits 64 bits. With 30 address lines, one data bit gives 1073741824 cells and passes;
  // two give 2147483648 and are refused.
  const bool badSpace = z.address > 30 || z.cells() > kMaxCells;
  if (call->init && badOut)
    devif_Error(circuit, "Instance '%s': data_out has %d line(s), data_in %d; the two must be equally wide",
                call->instanceName, z.dataOut, z.data);
  if (call->init && badSpace)
    devif_Error(circuit, "Instance '%s': %d address lines with %d data bit(s) need more than %d memory cells",
                call->instanceName, z.address, z.data, static_cast<int>(kMaxCells));
  return badOut || badSpace;
}

// Cells of two bits, eight to a 16-bit unit: 00 is 0, 01 is 1, 10 (and 11) unknown.
int readCell(const std::uint16_t* memory, std::int64_t n) {
  // Cell 11 lies in unit 1 at bits 6 and 7.
  const int code = (memory[n / 8] >> (2 * (n % 8))) & 3;
  return code == 0 ? STATE_0 : code == 1 ? STATE_1 : STATE_U;
}

void writeCell(std::uint16_t* memory, std::int64_t n, int state) {
  const int shift = static_cast<int>(2 * (n % 8));
  // Any state other than 0 or 1 is stored as unknown.
  const unsigned code = state == STATE_0 ? 0u : state == STATE_1 ? 1u : 2u;
  // Both bits are cleared before the new code is merged in, so the seven neighbouring cells keep
  // their values.
  memory[n / 8] = static_cast<std::uint16_t>((memory[n / 8] & ~(3u << shift)) | (code << shift));
}

void declareLoads(Mif_Private_t* call, int connection, double load) {
  for (const auto& port : call->conn[connection]->port)
    port->inputLoad = load;
}

void dRam(Circuit* circuit, Mif_Private_t* call) {
  const Sizes z = sizesOf(call);
  MIFinstance* instance = call->instance;
  // The check runs on every call, though its messages appear only on the first. Returning here
  // comes before any allocation, so a refused instance must never reach the state pointers below.
  if (refused(circuit, call, z)) {
    for (const auto& port : call->conn[kDataOut]->port)
      port->changed = false;
    return;
  }
  if (call->init) {
    cm_event_alloc_func(instance, kAddressTag, z.address * static_cast<int>(sizeof(std::int32_t)));
    cm_event_alloc_func(instance, kWriteEnTag, sizeof(std::int32_t));
    cm_event_alloc_func(instance, kSelectTag, sizeof(std::int32_t));
    // The cell count is rounded up to whole 16-bit units: 9 cells take 2 units, or 4 bytes. The
    // cell limit keeps this byte count within int.
    cm_event_alloc_func(instance, kMemoryTag, static_cast<int>((z.cells() + 7) / 8 * 2));
    declareLoads(call, kDataIn, realParam(call, kDataLoad));
    declareLoads(call, kAddress, realParam(call, kAddressLoad));
    declareLoads(call, kWriteEn, realParam(call, kEnableLoad));
    declareLoads(call, kSelect, realParam(call, kSelectLoad));
  }
  // Index 0 gives the state of the present call. The tags must have been allocated above before
  // they are looked up.
  auto* addressLines = static_cast<std::int32_t*>(cm_event_get_ptr_func(instance, kAddressTag, 0));
  auto* writeEn = static_cast<std::int32_t*>(cm_event_get_ptr_func(instance, kWriteEnTag, 0));
  auto* selected = static_cast<std::int32_t*>(cm_event_get_ptr_func(instance, kSelectTag, 0));
  auto* memory = static_cast<std::uint16_t*>(cm_event_get_ptr_func(instance, kMemoryTag, 0));

  *writeEn = inputState(call, kWriteEn);
  bool addressKnown = true;
  std::int64_t address = 0;
  for (int k = 0; k < z.address; ++k) {
    addressLines[k] = inputState(call, kAddress, k);
    if (addressLines[k] == STATE_U)
      addressKnown = false;
    else if (addressLines[k] == STATE_1)
      address |= std::int64_t{1} << k;
  }
  const int selectValue = intParam(call, kSelectValue);
  bool active = true;
  for (int k = 0; k < z.select; ++k)
    if (inputState(call, kSelect, k) != ((selectValue >> k) & 1))
      active = false;
  *selected = active ? 1 : 0;
  const double readDelay = realParam(call, kReadDelay);

  // Every call at time zero refills all cells, so nothing is written from data_in until time has
  // moved on. The outputs show the initial value directly, without a lookup, and float unless the
  // memory is being read.
  if (call->time == 0.0) {
    const int ic = stateCode(intParam(call, kIc));
    for (std::int64_t n = 0; n < z.cells(); ++n)
      writeCell(memory, n, ic);
    const bool reading = active && *writeEn == STATE_0;
    for (int i = 0; i < z.data; ++i)
      writeOutput(portOf(call, kDataOut, i), reading ? ic : STATE_U, reading ? STRENGTH_S : STRENGTH_Z);
    return;
  }

  // Index 1 gives the selection from the previous state, which tells a new selection from a
  // continuing one.
  const bool wasActive = *static_cast<std::int32_t*>(cm_event_get_ptr_func(instance, kSelectTag, 1)) != 0;
  bool write = false;
  // While selection continues, only a high write_en writes. On the call that selects the memory,
  // an unknown write_en writes as well.
  if (active && wasActive) {
    write = *writeEn == STATE_1;
  } else if (active) {
    write = *writeEn != STATE_0;
  } else {
    // The outputs are floated only on the call that ends the selection with write_en low; in other
    // deselected calls they are marked unchanged, so no new output is posted.
    const bool release = wasActive && *writeEn == STATE_0;
    for (int i = 0; i < z.data; ++i) {
      MIFport& out = portOf(call, kDataOut, i);
      if (release) {
        out.eventOutput->strength = STRENGTH_Z;
        out.outputDelay = readDelay;
      } else {
        out.changed = false;
      }
    }
    return;
  }
  for (int i = 0; i < z.data; ++i) {
    MIFport& out = portOf(call, kDataOut, i);
    if (write) {
      // Each pass handles one bit of the word. With 4 data bits, bit 2 of address 5 is cell 22. An
      // unknown address could mean any word, so this bit becomes unknown in all of them.
      if (addressKnown)
        writeCell(memory, address * z.data + i, inputState(call, kDataIn, i));
      else
        for (std::int64_t w = 0; w < z.words(); ++w)
          writeCell(memory, w * z.data + i, STATE_U);
      out.eventOutput->strength = STRENGTH_Z;
    } else {
      writeOutput(out, addressKnown ? readCell(memory, address * z.data + i) : STATE_U, STRENGTH_S);
    }
    out.outputDelay = readDelay;
  }
}

// The rows must stay in the order of Connection, whose values index call->conn.
const MIFconnInfo kConnections[] = {digitalBusConnection("data_in", "data input line(s)", MIF_IN, 1),
                                    digitalBusConnection("data_out", "data output line(s)", MIF_OUT, 1),
                                    digitalBusConnection("address", "address input line(s)", MIF_IN, 1),
                                    digitalConnection("write_en", "write enable", MIF_IN),
                                    digitalBusConnection("select", "chip select line(s)", MIF_IN, 1, 16)};

// The rows must stay in the order of Param, whose values select the parameters.
const DigitalParamTables kParams{
    {"select_value", MIF_INTEGER, 1, nullptr, "decimal active value for select line comparison"},
    {"ic", MIF_INTEGER, 2, nullptr, "initial bit state @ DC"},
    {"read_delay", MIF_REAL, 1e-7, nullptr, "read delay from address/select/write_en active"},
    {"data_load", MIF_REAL, 1e-12, nullptr, "data_in load value (F)"},
    {"address_load", MIF_REAL, 1e-12, nullptr, "address line load value (F)"},
    {"select_load", MIF_REAL, 1e-12, nullptr, "select load value (F)"},
    {"enable_load", MIF_REAL, 1e-12, nullptr, "enable line load value (F)"}};

DigitalModel dRamModel(dRam, "d_ram", "digital random-access memory", kParams, kConnections, 5);

} // namespace
