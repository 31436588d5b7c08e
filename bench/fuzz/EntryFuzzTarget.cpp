// Fuzz target of circuit entry: the input is a netlist, read by the deck and
// entered into a real circuit description over the test devices of the
// entry tests (a resistor, a bipolar transistor, a binned MOS device and
// capacitors) and the capacitor and inductor code models, with the dummy
// node and an auxiliary line after it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "codemodels/models/BuiltinCodeModels.h"
#include "devicetypes/ModelMapRegistration.h"
#include "kernel/NodeTable.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/deck/Deck.h"
#include "reader/tests/support/EntryTestDevices.h"
#include "reader/tests/support/TestDeviceEntry.h"
#include "platform/support/MessageHandler.h"

namespace {

// The entry pass walks every line of every instance; a few calls can
// describe more of them than the fuzzer's time allows.
constexpr int kMostLinesEntered = 20000;

// The code models join the entry tests' devices, so that code-model lines
// reach their connection reader.
struct FuzzDevices : entrytest::EntryDevices {
  FuzzDevices() {
    for (CML_SPICEdev* device : {&cm_cap_info, &cm_ind_info}) {
      database.addDevice(device);
      DeviceMapRequest request;
      request.typeName = device->name;
      request.deviceName = device->name;
      registerDeviceModelType(map, request);
    }
  }
};

std::string writeNetlist(const std::string& text) {
  static const std::string folder = [] {
    std::string pattern = "/tmp/fuzz-entry-XXXXXX";
    return std::string(mkdtemp(pattern.data()) ? pattern : "/tmp");
  }();
  const std::string path = folder + "/netlist.cir";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static NullMessageHandler quiet;
  static ScopedDefaultMessageHandler silence(&quiet);
  static FuzzDevices devices;
  const std::string netlist(reinterpret_cast<const char*>(data), size);
  const std::string path = writeNetlist(netlist);

  TestDeviceEntry entry(devices.map);
  Deck deck(&devices.database, entry);
  if (!deck.readNetlistFile(YString(path), YString()))
    return 0;
  deck.searchLibraries(nullptr);
  deck.finishRead();
  if (deck.countDeviceLines() > kMostLinesEntered)
    return 0;
  std::unique_ptr<Circ> circ = entry.makeCirc(YString("fuzz"), &devices.database, deck.countDeviceLines(), 0);
  CKTnode* ground = nullptr;
  CKTfindOrCreateNode(circ->circuit(), "0", nullptr, &ground, 0);
  FILE* sink = std::fopen("/dev/null", "w");
  deck.enter(*circ, sink, YString());
  deck.enterDummyNode(*circ);
  deck.enterAuxiliaryLines({YString(netlist.substr(0, netlist.find('\n')))}, *circ, sink, nullptr);
  const auto& description = static_cast<const CircuitDescription&>(*circ);
  description.writeErrors(sink);
  description.writeWarnings(sink);
  std::fclose(sink);
  entrytest::clearSettings();
  return 0;
}
