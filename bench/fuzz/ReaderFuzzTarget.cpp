// Fuzz target of the netlist reader. The input is up to three texts separated
// by NUL bytes: a netlist, a library file ("lib.lib" beside it, for .inc and
// .lib lines) and an analysis card. The dialect converters are registered, as
// the program does at start-up. The netlist is read with the card as its
// end text, the library pass runs, the deck is listed and reported, its
// analysis lines are checked and it is entered into a recording description
// (when it describes no more lines than a circuit of this size may have).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "reader/deck/Deck.h"
#include "reader/dialect/DialectConverters.h"
#include "reader/tests/support/FakeAnalysisJobs.h"
#include "reader/tests/support/RecordingEntry.h"
#include "platform/support/MessageHandler.h"

namespace {

constexpr AnalysisDescriptor kDescriptors[] = {
    fakeDescriptor(DescriptorAC, "AC"),     fakeDescriptor(DescriptorDC, "DC"),
    fakeDescriptor(DescriptorDCOP, "DCOP"), fakeDescriptor(DescriptorTran, "TRAN"),
    fakeDescriptor(DescriptorTF, "TF"),     fakeDescriptor(DescriptorNoise, "NOISE"),
    fakeDescriptor(DescriptorSweep, "Sweep")};
AnalysisDescriptorRegistration registrations[] = {{0, &kDescriptors[0]}, {1, &kDescriptors[1]},
                                                  {2, &kDescriptors[2]}, {3, &kDescriptors[3]},
                                                  {4, &kDescriptors[4]}, {5, &kDescriptors[5]},
                                                  {6, &kDescriptors[6]}};

// The entry pass walks every line of every instance; a few calls can
// describe more of them than the fuzzer's time allows.
constexpr int kMostLinesEntered = 100000;

const std::string& folder() {
  static const std::string path = [] {
    std::string pattern = "/tmp/fuzz-reader-XXXXXX";
    return std::string(mkdtemp(pattern.data()) ? pattern : "/tmp");
  }();
  return path;
}

std::string write(const std::string& name, const std::string& text) {
  const std::string path = folder() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static NullMessageHandler quiet;
  static ScopedDefaultMessageHandler silence(&quiet);
  static const bool converters = (loadLTSpiceConverters(nullptr), loadTARVIXconverters(nullptr), true);
  (void)converters;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t firstEnd = input.find('\0');
  const std::size_t secondEnd = firstEnd == std::string::npos ? firstEnd : input.find('\0', firstEnd + 1);
  const std::string netlist = input.substr(0, firstEnd);
  const std::string library =
      firstEnd == std::string::npos ? std::string() : input.substr(firstEnd + 1, secondEnd - firstEnd - 1);
  const std::string card = secondEnd == std::string::npos ? std::string() : input.substr(secondEnd + 1);
  write("lib.lib", library);
  const std::string path = write("netlist.cir", netlist);

  RecordingEntry entry;
  Deck deck(nullptr, entry);
  if (!deck.readNetlistFile(YString(path), YString(card)))
    return 0;
  deck.searchLibraries(nullptr);
  deck.finishRead();
  FILE* sink = std::fopen("/dev/null", "w");
  deck.listInputDeck(sink, ListingFlags(2));
  deck.listInputDeck(sink, ListingFlags(1 | 4 | 16));
  deck.printMessages(sink);
  deck.hasErrors();
  deck.hasWarnings();
  deck.checkAnalysisLines(nullptr);
  if (deck.countDeviceLines() <= kMostLinesEntered) {
    std::unique_ptr<RecordingCirc> circ = RecordingCirc::withOwnCircuit(entry.log);
    circ->boolOptions = {"Expand"};
    deck.enter(*circ, sink, YString(card));
    deck.enterDummyNode(*circ);
    deck.enterAuxiliaryLines({YString(netlist.substr(0, netlist.find('\n')))}, *circ, sink, nullptr);
  }
  std::fclose(sink);
  return 0;
}
