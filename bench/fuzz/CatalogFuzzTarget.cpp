// Fuzz target of the model-library and device configuration file readers.
// The first byte chooses, by its value modulo 4: 0, the rest is a catalogue
// file, each line read into an entry and written back by both writers, and
// applied to a table of its own entries; 1, the rest is split at its first
// line feed into two catalogues that are merged; 2, the rest is a library
// file, indexed, with the text of each definition read back; 3, the rest is a
// device configuration file, each line applied to a model map.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "devicetypes/DeviceConfigLine.h"
#include "devicetypes/ModelMapTable.h"
#include "modellib/CatalogFile.h"
#include "modellib/CatalogMerge.h"
#include "modellib/DefinitionText.h"
#include "platform/modelindex/LibraryFileIndex.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

void catalogue(const std::string& text) {
  CatalogTable table(11);
  const std::vector<std::string> lines = linesOf(text);
  for (const std::string& line : lines) {
    CatalogEntry entry = parseCatalogLine(line, 2);
    fullCatalogLine(entry, true);
    shortCatalogLine(entry);
    if (!table.find(entry.name, entry.simulator))
      table.insert(entry);
  }
  applyCatalogLines(table, lines, 4);
}

void merge(const std::string& text) {
  const std::size_t split = text.find('\n');
  const std::vector<std::string> first = linesOf(text.substr(0, split));
  const std::vector<std::string> second = linesOf(split == std::string::npos ? "" : text.substr(split + 1));
  FILE* sink = std::fopen("/dev/null", "w");
  mergeCatalogs(first, second, sink, sink);
  std::fclose(sink);
}

void library(const std::string& text) {
  char path[] = "/tmp/fuzz-library-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    return;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    close(fd);
    unlink(path);
    return;
  }
  close(fd);
  const LibraryFileIndex index = indexLibraryFile(YString(path));
  for (const auto* names : {&index.models, &index.subcircuits})
    for (const auto& [name, definition] : *names) {
      definitionText(definition.location, true);
      literalDefinitionText(definition.location, YString(name), true);
    }
  unlink(path);
}

void deviceConfig(const std::string& text) {
  ModelMapTable table(*getModelMapTable());
  bool report = false;
  for (const std::string& line : linesOf(text)) {
    YString message;
    applyDeviceConfigLine(table, nullptr, YString(line), report, &message);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
  case 0:
    catalogue(text);
    break;
  case 1:
    merge(text);
    break;
  case 2:
    library(text);
    break;
  default:
    deviceConfig(text);
    break;
  }
  return 0;
}
