// Library groups over the process's file indexes: loading, search, the
// catalogue entries and listings, the configured specifications and the
// change stamp.
#include "platform/modelindex/ModelLibrary.h"

#include <algorithm>
#include <cstdio>
#include <glob.h>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include "platform/support/MessageHandler.h"
#include "platform/support/PathNames.h"
#include "platform/support/Tokenizer.h"
#include "platform/support/UserOptions.h"
#include "platform/modelindex/LibraryFileIndex.h"

namespace {

const MakeOption kModelLibraries("ModelLibraries", UserOptionType::String, "", 0, false);

// One instance serves all libraries of the process, and the mutex guards the other fields.
struct LibraryState {
  std::mutex mutex;
  // Keyed by path. The indexes are immutable and shared, so a group that holds one keeps it intact
  // when a newer index replaces it here.
  std::map<std::string, std::shared_ptr<const LibraryFileIndex>> indexes;
  YString configuredSetting; // the option's text the list was made from
  std::vector<YString> configured;
  std::vector<YString> errors;
  YString loadedStamp; // of the configured groups when last loaded
};

LibraryState& libraryState() {
  // Never deleted, so it remains usable while other static objects are destroyed at exit.
  static LibraryState* state = new LibraryState;
  return *state;
}

// The files of a specification: a '*' in its file name part matches by glob
// pattern, in name order; otherwise the file itself.
std::vector<YString> filesOfSpecification(const YString& specification) {
  const std::string& spec = specification.str();
  const std::size_t slash = spec.rfind('/');
  if (spec.find('*', slash == std::string::npos ? 0 : slash) == std::string::npos)
    return {specification};
  std::vector<YString> files;
  glob_t matches{};
  // With no flags glob sorts its matches, which gives the name order. A pattern without matches
  // yields an empty list and so a group without files.
  if (::glob(spec.c_str(), 0, nullptr, &matches) == 0)
    for (std::size_t i = 0; i < matches.gl_pathc; ++i)
      files.emplace_back(matches.gl_pathv[i]);
  ::globfree(&matches);
  return files;
}

bool sameFileState(const LibraryFileIndex& index) {
  struct stat status {};
  // A file that cannot be examined agrees only with an index that was not readable either.
  if (::stat(index.path.c_str(), &status) != 0)
    return !index.readable;
  return index.readable && index.size == status.st_size &&
         index.modified == std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

std::string fileStateText(const YString& path) {
  struct stat status {};
  // A missing file still contributes text, so its appearing or going changes the stamp.
  if (::stat(path.c_str(), &status) != 0)
    return path.str() + ";missing";
  return path.str() + ";" + std::to_string(status.st_size) + ";" +
         std::to_string(std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec);
}

// The index of the file: the process's one when the file did not change
// (unless rebuilding), else read now; `fresh` says it was read now.
std::shared_ptr<const LibraryFileIndex> fileIndex(const YString& path, bool rebuild, bool& fresh) {
  LibraryState& state = libraryState();
  {
    // The lock is released before the file is read, so a slow read does not block other threads.
    // Two threads may then read the same file, and the later one's index stays in the map.
    std::lock_guard lock(state.mutex);
    const auto known = state.indexes.find(path.str());
    if (!rebuild && known != state.indexes.end() && sameFileState(*known->second)) {
      fresh = false;
      return known->second;
    }
  }
  auto index = std::make_shared<const LibraryFileIndex>(indexLibraryFile(path));
  fresh = true;
  std::lock_guard lock(state.mutex);
  // An unreadable result is not kept, so the next load tries the file again. Its messages still
  // reach the process-wide list, which grows on fresh reads and not when a kept index is reused.
  if (index->readable)
    state.indexes[path.str()] = index;
  for (const std::string& message : index->diagnostics)
    state.errors.emplace_back(message);
  return index;
}

bool isSystemFile(const YString& path) {
  const YString share = sp_TranslateSystemPath("%SHAREPATH%");
  // The added slash keeps "/opt/share2/a.lib" from matching a share path of "/opt/share". An empty
  // share path has to be excluded, because the bare slash would match every absolute path.
  return !share.isEmpty() && path.str().rfind(share.str() + "/", 0) == 0;
}

// A file name with extension, or a whole path, naming the file.
bool namesFile(const YString& preferred, const YString& path) {
  // With a slash the whole path must be equal; without one, "opamps.lib" names
  // "/models/opamps.lib".
  if (preferred.str().find('/') != std::string::npos)
    return preferred == path;
  const std::size_t slash = path.str().rfind('/');
  return preferred.str() == path.str().substr(slash == std::string::npos ? 0 : slash + 1);
}

YString stampOf(const std::vector<YString>& specifications, bool full) {
  std::string text;
  // Files are examined on disk but not opened. Their lines follow search order, so the order of
  // the specifications enters the hash too.
  for (const YString& specification : specifications)
    for (const YString& file : filesOfSpecification(specification))
      text += fileStateText(file) + "\n";
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text)
    hash = (hash ^ c) * 1099511628211ull;
  // Sixteen hex digits and the terminating zero.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return YString(full ? std::string(hex) + "\n" + text : std::string(hex));
}

} // namespace

std::vector<YString> plm_ConfiguredLibraries() {
  LibraryState& state = libraryState();
  std::lock_guard lock(state.mutex);
  // Read again when the user changed the option since.
  const YString setting = sp_GetStringOption("ModelLibraries");
  // The comparison uses the option's raw text, before path translation. Additions and removals
  // made at run time last until that text changes; then the list is built anew and they are
  // dropped.
  if (setting.str() != state.configuredSetting.str()) {
    state.configuredSetting = setting;
    state.configured.clear();
    for (const YString& part : sp_SplitTokens(setting.c_str(), ";"))
      state.configured.push_back(sp_TranslateSystemPath(part.c_str()));
  }
  return state.configured;
}

// The specifications are fixed here, so later changes to the configured list do not reach an
// existing library. The handler is held as a plain pointer and must outlive the library's loads.
ModelLibrary::ModelLibrary(std::vector<YString> files, bool diagnostics, MessageHandler* handler)
    : specifications_(files.empty() ? plm_ConfiguredLibraries() : std::move(files)), diagnostics_(diagnostics),
      handler_(handler) {}

void ModelLibrary::diagnose(const std::string& text) {
  if (diagnostics_ && handler_)
    handler_->emit(MessageHandler::Info, text);
}

void ModelLibrary::loadGroups(bool rebuild) {
  // current_ points into groups_, so it is reset together with the vector; a search after loading
  // needs nextGroup first.
  groups_.clear();
  current_ = nullptr;
  next_ = 0;
  for (const YString& specification : specifications_) {
    Group group{specification, {}};
    for (const YString& path : filesOfSpecification(specification)) {
      bool fresh = false;
      group.files.push_back(fileIndex(path, rebuild, fresh));
      // Diagnostics are repeated on each load, even when the index came from the process's store.
      for (const std::string& message : group.files.back()->diagnostics)
        diagnose(message);
    }
    groups_.push_back(std::move(group));
  }
  // A library over its own files must not move the stamp that hasChanged compares with. Both calls
  // come before the lock because plm_ConfiguredLibraries takes the same non-recursive mutex.
  if (specifications_ == plm_ConfiguredLibraries()) {
    const YString stamp = stampOf(specifications_, false);
    LibraryState& state = libraryState();
    std::lock_guard lock(state.mutex);
    state.loadedStamp = stamp;
  }
}

void ModelLibrary::rebuildIndex() { loadGroups(true); }

void ModelLibrary::loadLibrary() { loadGroups(false); }

void ModelLibrary::rewindGroups() {
  next_ = 0;
  current_ = nullptr;
}

bool ModelLibrary::nextGroup() {
  while (next_ < groups_.size()) {
    // next_ advances before the test, so a group without a readable file is passed over for good
    // until a rewind or a new load.
    Group& group = groups_[next_++];
    if (std::any_of(group.files.begin(), group.files.end(), [](const auto& f) { return f->readable; })) {
      current_ = &group;
      return true;
    }
  }
  current_ = nullptr;
  return false;
}

bool ModelLibrary::findDefinition(SymbolLoc& location, int& pins, const YString& name, LibraryDefinitionKind kind,
                                  int, const YString& preferredFile) {
  pins = -1;
  if (!current_)
    return false;
  // Pass 0 looks only in files that match the preferred name, pass 1 in all files of the group.
  // Without a preferred file the loop starts at pass 1. A preferred file outside the current group
  // has no effect.
  for (int pass = preferredFile.isEmpty() ? 1 : 0; pass < 2; ++pass) {
    for (const auto& file : current_->files) {
      if (pass == 0 && !namesFile(preferredFile, file->path))
        continue;
      const LibraryFileIndex::NameIndex& index = kind == LibraryDefinitionKind::Subcircuit ? file->subcircuits
                                                 : kind == LibraryDefinitionKind::Parameter ? file->parameters
                                                                                             : file->models;
      const auto entry = index.find(name.view());
      if (entry == index.end())
        continue;
      // The location is a copy, so setting the qualifier leaves the shared index alone. When
      // nothing is found the caller's location stays as it was, but pins is already -1.
      location = entry->second.location;
      location.qualifier = current_->specification;
      pins = entry->second.pins;
      return true;
    }
  }
  return false;
}

void ModelLibrary::collectEntries(CatalogTable& table, YHashTable<YString, int>* duplicates) {
  if (!current_)
    return;
  // The group's position counted from 1, with skipped unreadable groups included.
  const std::int32_t groupNumber = static_cast<std::int32_t>(current_ - groups_.data()) + 1;
  const YString simulator("Quorvane");
  for (const auto& file : current_->files) {
    const bool system = isSystemFile(file->path);
    for (const auto& [subcircuit, name] : file->order) {
      const LibraryDefinition& definition = (subcircuit ? file->subcircuits : file->models).at(name);
      // The table carries over from group to group, so the first definition in search order wins.
      // The name goes into `duplicates` once, however often it recurs.
      if (table.find(YString(name), simulator)) {
        if (duplicates && !duplicates->contains(YString(name)))
          duplicates->add(YString(name), 0);
        continue;
      }
      CatalogEntry entry;
      entry.name = YString(name);
      entry.type = definition.type;
      entry.simulator = simulator;
      entry.libraryText = file->path;
      entry.libraryNumber = groupNumber;
      entry.libraryValue = definition.location.startOffset;
      entry.systemModel = system;
      table.insert(entry);
    }
  }
}

void ModelLibrary::listModels(std::ostream& out) {
  if (!current_)
    return;
  // Unlike collectEntries this does not filter across files: a name defined in two files of the
  // group is listed for both.
  for (const auto& file : current_->files)
    for (const auto& [subcircuit, name] : file->order) {
      const LibraryDefinition& definition = (subcircuit ? file->subcircuits : file->models).at(name);
      out << name << ';' << definition.type.str() << ';' << file->path.str() << ';'
          << definition.location.lineNumber + 1 << '\n';
    }
}

void ModelLibrary::getModelFiles(YList<YString>& files) {
  for (const YString& specification : specifications_)
    files.add(specification);
}

int ModelLibrary::removeModelFiles(const YList<YString>& files) {
  // Called to take in a changed option first; otherwise the next call would rebuild the list and
  // lose this edit. It must precede the lock, since it takes the same mutex.
  plm_ConfiguredLibraries();
  LibraryState& state = libraryState();
  std::lock_guard lock(state.mutex);
  int removed = 0;
  for (const YString& file : files)
    removed += static_cast<int>(std::erase(state.configured, file));
  return removed;
}

int ModelLibrary::addModelFiles(const YList<YString>& files) {
  // Refreshed before locking, for the same reasons as in removeModelFiles.
  plm_ConfiguredLibraries();
  LibraryState& state = libraryState();
  std::lock_guard lock(state.mutex);
  int added = 0;
  for (const YString& file : files)
    if (!file.isEmpty() && std::find(state.configured.begin(), state.configured.end(), file) == state.configured.end()) {
      // New specifications go to the end and are searched last. A repeat within `files` is also
      // skipped, because the search sees what was just added.
      state.configured.push_back(file);
      ++added;
    }
  return added;
}

bool ModelLibrary::hasChanged() {
  // This concerns the configured list, not this object's own specifications. An edit of that list
  // counts as a change as well as an edit on disk.
  const YString stamp = stampOf(plm_ConfiguredLibraries(), false);
  LibraryState& state = libraryState();
  std::lock_guard lock(state.mutex);
  return stamp != state.loadedStamp;
}

// Computed from the files as they are now, not as they were when loaded.
void ModelLibrary::getIdStamp(YString& stamp, bool full) { stamp = stampOf(specifications_, full); }

void ModelLibrary::getErrors(std::vector<YString>& errors) {
  LibraryState& state = libraryState();
  std::lock_guard lock(state.mutex);
  errors = state.errors;
}

void ModelLibrary::clearErrors() {
  LibraryState& state = libraryState();
  std::lock_guard lock(state.mutex);
  // Clears the messages for all libraries of the process; those of a kept index return only when
  // its file is read again.
  state.errors.clear();
}

// The library comes back unloaded: nextGroup finds nothing until loadLibrary or rebuildIndex has
// run.
std::shared_ptr<ModelLibrary> plm_CreateModelLibrary(const std::vector<YString>& files, bool diagnostics,
                                                     MessageHandler* handler) {
  return std::make_shared<ModelLibrary>(files, diagnostics, handler);
}
