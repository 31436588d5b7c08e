// Files that a netlist embeds between .file and .endf: each is written under a
// temporary folder of its own, and found again by the name the netlist gave.
// Files a run opens by name are recorded beside them.
#pragma once

#include <cstdio>
#include <list>
#include <memory>

#include "platform/support/YString.h"

class EmbeddedFile {
public:
  EmbeddedFile(const YString& name, const YString& path) : name_(name), path_(path) {}
  const YString& name() const { return name_; }
  const YString& path() const { return path_; }
  // Same name, compared as the netlist compares names.
  bool operator==(const EmbeddedFile& other) const { return name_.equalsNoCase(other.name_.view()); }

private:
  YString name_;
  YString path_;
};

class EmbeddedFileList {
public:
  EmbeddedFileList() = default;
  // Removes the files written for the list, and their folder.
  ~EmbeddedFileList();
  EmbeddedFileList(const EmbeddedFileList&) = delete;
  EmbeddedFileList& operator=(const EmbeddedFileList&) = delete;

  // Opens a new file for `name` with `mode`; null when the list already has a
  // file of that name or the file cannot be made. The caller closes it.
  FILE* createEmbeddedFile(const YString& name, const char* mode);
  // Records a file opened for a run under `name` (nothing when the list has
  // that name already); the file is the caller's, never removed with the list.
  void record(const YString& name, const YString& path);
  // The path of the file written or recorded for `name`; empty when there is none.
  YString findPath(const YString& name) const;

private:
  YString folder_;
  std::list<EmbeddedFile> files_;
};

using SharedEmbeddedFileList = std::shared_ptr<EmbeddedFileList>;
