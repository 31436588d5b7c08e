// Finding a definition through the model library.
#include "modellib/ModelDefinitionLookup.h"

#include <filesystem>

#include "devicetypes/DeviceLetterTable.h"
#include "devicetypes/ModelMapLookup.h"
#include "devicetypes/ModelMapTable.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/SimulatorType.h"
#include "platform/modelindex/ModelLibrary.h"

namespace {

// Looks a definition up group by group in a ModelLibrary made for the call. This helper goes on
// from the library's current group, so findModelDefinition rewinds before each search; a hit
// outside the preferred file is passed over.
bool searchGroups(ModelLibrary& library, const YString& name, LibraryDefinitionKind kind, int simulatorType,
                  const YString& preferredFile, SymbolLoc& location, int& pins) {
  while (library.nextGroup()) {
    pins = -1;
    if (!library.findDefinition(location, pins, name, kind, simulatorType, preferredFile))
      continue;
    if (preferredFile.isEmpty() || sameFile(preferredFile, location.path))
      return true;
  }
  return false;
}

} // namespace

bool sameFile(const YString& a, const YString& b) {
  std::error_code error;
  // Compares the files themselves, so two spellings of one path match; an error gives false.
  return std::filesystem::equivalent(a.str(), b.str(), error) && !error;
}

bool findModelDefinition(const YString& name, const YString& type, const YString& simulator, SymbolLoc& location,
                         int& pins, const YString& preferredFile, MessageHandler* handler) {
  pins = -1;
  std::int32_t kind = lkNonLetter;
  // A type the table does not know may still be a device letter, such as "X"; any other ends the
  // search.
  if (!lookupModelTypeKind(*getModelMapTable(), CKTprocessDeviceDatabase(), type, kind))
    kind = type.length() == 1 ? lineKindFromLetter(type[0]) : lkNonLetter;
  if (kind == lkNonLetter)
    return false;
  const int simulatorType = support_CrackSimulatorType(simulator.c_str());
  const LibraryDefinitionKind libraryKind =
      kind == lkDeviceX ? LibraryDefinitionKind::Subcircuit : LibraryDefinitionKind::Model;
  ModelLibrary library({}, false, handler);
  library.loadLibrary();
  library.rewindGroups();
  bool found = searchGroups(library, name, libraryKind, simulatorType, preferredFile, location, pins);
  if (!found && !preferredFile.isEmpty()) {
    // The first search has run through the groups, so the second must start over.
    library.rewindGroups();
    found = searchGroups(library, name, libraryKind, simulatorType, YString(), location, pins);
  }
  if (!found) {
    pins = -1;
    return false;
  }
  // The definition gave no count. Without a letter row `pins` stays -1 although the definition was
  // found.
  if (pins == -1) {
    const DeviceLetterRow* row = findDeviceLetterRow(kind);
    pins = row ? row->maxTerminals.load() : -1;
  }
  return true;
}
