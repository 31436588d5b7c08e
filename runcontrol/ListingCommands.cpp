// Commands that report without running analyses: the listing of the netlist
// read (or of its errors, or as a netlist for another simulator), the
// circuit's node values, the models a netlist imports from libraries, and
// the raising of the status window.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kernel/Circuit.h"
#include "runcontrol/CommandUsage.h"
#include "runcontrol/Simulation.h"
#include "runcontrol/SimulationRun.h"
#include "reader/deck/Deck.h"
#include "reader/line/NetlistLine.h"
#include "analysis/reports/DumpBlock.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "platform/support/ArgSwitch.h"
#include "platform/support/MessageHandler.h"
#include "platform/commands/ScpCommand.h"

namespace {

// Implements commands that write text about the current simulation or a netlist to a file or to
// standard output, and one that raises the status window. Each command reads its switches and
// words, and the writing ones check their arguments before they open an output file, so that a
// refused call leaves an existing file alone. The work itself is done by the simulation, its deck
// and the kernel. A result of 0 means that the command succeeded and 1 that it did not. The
// failure texts read errno, so they have to be built right after the failed open.
YString openFailure(const YString& path) {
  return YString("Cannot open file '" + path.str() + "' for writing: " + std::strerror(errno));
}

// The netlist for the other simulator's control block: the title, the
// analysis lines without their dot, and the command that writes its results
// to a file named after the listing ("design" for standard output).
void writeControlBlock(std::FILE* out, Simulation& simulation, const YString& outputName) {
  std::fprintf(out, "%s\n.CONTROL\n", simulation.getTitle().c_str());
  std::vector<NetlistLine*> lines;
  simulation.deck().getAnalysisLines(lines);
  // Skips the first character, the dot, so ".TRAN 1n 1u" becomes "TRAN 1n 1u". An empty text is
  // handled apart because one step on would pass its terminator.
  for (const NetlistLine* line : lines)
    std::fprintf(out, "%s\n", line->text.isEmpty() ? "" : line->text.c_str() + 1);
  // The stem drops folder and extension: "out/amp.net" gives "amp" and so "WRITE amp.raw". An
  // empty output name has an empty stem.
  const std::string name = std::filesystem::path(outputName.str()).stem().string();
  std::fprintf(out, "WRITE %s.raw\n.ENDC\n", name.empty() ? "design" : name.c_str());
}

constexpr const char* kListingUsage = "[/error] [/filename <filename>] [/append <filename>] [/anno]";

// Writes either the deck's listing or, with the errors switch, the simulation's messages. The
// simulator switches drop the heading and add the closing lines below, so that the output can
// serve as a netlist.
COMERROR listingCommand(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                        const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  const ArgSwitch errors(argc, argv, "errors", 0, true, false);
  const ArgSwitch fileName(argc, argv, "fileName", 1, true, false);
  const ArgSwitch append(argc, argv, "append", 1, true, false);
  const ArgSwitch pspice(argc, argv, "pspice", 0, true, false);
  const ArgSwitch spice(argc, argv, "spice", 0, true, false);
  const ArgSwitch icap(argc, argv, "icap", 0, true, false);
  const ArgSwitch anno(argc, argv, "anno", 0, true, false);
  const ArgSwitch converted(argc, argv, "converted", 0, true, false);
  const WordArray words(argc, argv);
  if (answerUsage(words, argv[0], kListingUsage, messages))
    return 1;
  // A file that cannot be opened leaves the listing on standard output.
  std::FILE* file = nullptr;
  YString outputName;
  if (append || fileName) {
    // Append wins when both switches are given, for the name as well as for the open mode.
    outputName = append ? append[0] : fileName[0];
    file = std::fopen(outputName.c_str(), append ? "a" : "w");
    // The name is cleared along with the file so that the control block does not name its results
    // after a file that was never opened.
    if (!file)
      outputName = YString();
  }
  std::FILE* out = file ? file : stdout;
  Simulation* simulation = getCurrentSimulation();
  if (!errors) {
    ListingFlags flags;
    flags.withPosition = static_cast<bool>(anno);
    // The lines as read unless /converted asks for them as rewritten.
    flags.skipEmpty = !converted;
    flags.noHeading = pspice || spice || icap;
    // The control block carries the title itself and has to come before the deck's lines.
    if (icap)
      writeControlBlock(out, *simulation, outputName);
    simulation->deck().listInputDeck(out, flags);
  }
  if (pspice)
    std::fprintf(out, "%s\n", ".probe");
  if (spice || icap)
    std::fprintf(out, "%s\n", ".end");
  // printMessages returns false when there was nothing to print, and this line then says so.
  if (errors && !simulation->printMessages(out))
    std::fputs("There are no current simulation errors\n", out);
  // Only a file opened here is closed; standard output belongs to the whole process and is merely
  // flushed.
  if (file)
    std::fclose(file);
  else
    std::fflush(stdout);
  return 0;
}

constexpr const char* kSaveRhsUsage = "[/nodeset] <filename>";

// Writes the solution of the loaded circuit to the named file; the nodeset switch is handed on to
// the kernel's printer.
COMERROR saveRhsCommand(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                        const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  const ArgSwitch nodeset(argc, argv, "nodeset", 0, true, false);
  const WordArray words(argc, argv);
  if (answerUsage(words, argv[0], kSaveRhsUsage, messages))
    return 1;
  if (words.count() == 0) {
    reportBadArguments(argv[0], kSaveRhsUsage, messages);
    return 1;
  }
  Simulation* simulation = getCurrentSimulation();
  // The description is tested first, so getCircuit is not dereferenced when no circuit has been
  // read. A circuit without a solution vector has no node values to write.
  if (!simulation->circuitDescription() || !simulation->getCircuit()->solution) {
    messages.error("No circuit has been loaded.");
    return 1;
  }
  std::FILE* file = std::fopen(words[0].c_str(), "w");
  // A file that cannot be opened is reported; the command still succeeds.
  if (!file) {
    messages.error("%s", openFailure(words[0]));
    return 0;
  }
  CKTprintNodeValues(simulation->getCircuit(), file, static_cast<bool>(nodeset));
  // Buffered data may reach the disk only at the close, so a full disk can first show here.
  if (std::fclose(file) != 0) {
    messages.error("Cannot write file '%s'", words[0]);
    return 1;
  }
  return 0;
}

constexpr const char* kImportUsage = "[/include] <netlist> <filename>";

// The reading counterpart of openFailure, with the same need for an untouched errno.
YString openReadFailure(const YString& path) {
  return YString("Cannot open file '" + path.str() + "' for reading: " + std::strerror(errno));
}

// Collects the models that a netlist imports into one file. With the include switch the netlist's
// own text goes in first and the models follow it. The output is opened, and so emptied, before
// the netlist is tried; a netlist that cannot be opened therefore leaves an empty output file.
COMERROR writeImportedModelsCommand(int argc, char** argv, YRef<MessageHandler> messagesRef,
                                    MessageHandler& messages, const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  const ArgSwitch include(argc, argv, "include", 0, true, false);
  const WordArray words(argc, argv);
  if (words.count() < 2) {
    reportBadArguments(argv[0], kImportUsage, messages);
    return 1;
  }
  const Simulation* current = getCurrentSimulation();
  // A paused run counts as in progress, as it still holds its state.
  if (current->inProgress || current->paused) {
    messages.error("There is a run currently in progress.\nYou must complete it or delete it with 'Reset' "
                   "command\nbefore model import can be accomplished");
    return 1;
  }
  std::FILE* output = std::fopen(words[1].c_str(), "w");
  if (!output) {
    messages.error("%s", openFailure(words[1]));
    return 1;
  }
  if (include) {
    std::FILE* netlist = std::fopen(words[0].c_str(), "r");
    if (!netlist) {
      messages.error("%s", openReadFailure(words[0]));
      std::fclose(output);
      return 1;
    }
    // The character is kept in an int so that EOF stays distinct from the byte 255.
    for (int c = std::fgetc(netlist); c != EOF; c = std::fgetc(netlist))
      std::fputc(c, output);
    std::fclose(netlist);
  }
  const bool imported = writeImportedModelsRun(words[0], output, messages);
  // The close is done whether or not the import succeeded, and its result counts because the last
  // data may be written only now.
  const bool written = std::fclose(output) == 0;
  if (!written)
    messages.error("Cannot write file '%s'", words[1]);
  return imported && written ? 0 : 1;
}

COMERROR showSimulatorWindowCommand(int, char**, YRef<MessageHandler> messagesRef, MessageHandler&,
                                    const ScpParseContext&, LexArgs*) {
  messagesRef.release();
  raiseStatusWindow();
  return 0;
}

// These objects tie each command name to its function, which nothing else in this file refers to.
const ScpCommandDef kListing("Listing", listingCommand, 8, SCP_HERE);
const ScpCommandDef kSaveRhs("SaveRhs", saveRhsCommand, 8, SCP_HERE);
const ScpCommandDef kWriteImportedModels("WriteImportedModels", writeImportedModelsCommand, 8, SCP_HERE);
const ScpCommandDef kShowSimulatorWindow("ShowSimulatorWindow", showSimulatorWindowCommand, 8, SCP_HERE);

} // namespace
