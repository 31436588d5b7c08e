// The command "RenameLibs": renames the definitions of a library file that
// collide with those of other library groups.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "modellib/LibraryRenaming.h"
#include "platform/support/ArgSwitch.h"
#include "platform/commands/ScpCommand.h"

namespace {

// Opens the optional files that the command line names, lends their FILE pointers to
// renameLibraryDuplicates together with the library name and the suffix, and turns the outcome
// into exit status 0 or 1. The handles stay owned by renameLibs, so the files remain open for the
// whole renaming and close when it returns.
constexpr const char* kRenameLibsUsage =
    "[/report] [/check] [/log logfile] <filename> <suffix> [catalog-file] [user-catalog-file]";

struct FileCloser {
  void operator()(FILE* file) const {
    if (file)
      std::fclose(file);
  }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

COMERROR renameLibs(int argc, char** argv, YRef<MessageHandler>, MessageHandler& messages, const ScpParseContext&,
                    LexArgs*) {
  const ArgSwitch report(argc, argv, "report", 0);
  const ArgSwitch check(argc, argv, "check", 0);
  const ArgSwitch log(argc, argv, "log", 1);
  // Read after the switches, so that with "/log f lib _1" the words begin at lib and not at the
  // log's file name.
  const WordArray words(argc, argv);
  if (words.count() < 2) {
    messages.error("Bad arguments to command. Correct usage:\n%s %s", argv[0], kRenameLibsUsage);
    return 1;
  }
  bool opened = true;
  FileHandle catalog;
  FileHandle userCatalog;
  FileHandle logFile;
  // The two catalogues are opened only as a pair, when both are named.
  if (words.count() >= 4) {
    catalog.reset(std::fopen(words[2].c_str(), "r"));
    if (!catalog) {
      messages.error("Cannot open catalog file '%s'", words[2]);
      opened = false;
    }
    userCatalog.reset(std::fopen(words[3].c_str(), "a"));
    if (!userCatalog) {
      messages.error("Cannot open user catalog file '%s'", words[3]);
      opened = false;
    }
  }
  if (log) {
    logFile.reset(std::fopen(log[0].c_str(), "a"));
    if (!logFile) {
      messages.error("Cannot open log file '%s'", log[0]);
      opened = false;
    }
  }
  // Tested once all files have been tried, so that one run reports each file that cannot be
  // opened, and before the library is touched.
  if (!opened)
    return 1;
  RenameOptions options;
  options.catalog = catalog.get();
  options.userCatalog = userCatalog.get();
  options.log = logFile.get();
  options.report = report.present();
  options.check = check.present();
  bool done = renameLibraryDuplicates({words[0]}, words[1], options, &messages);
  // Written lines may still sit in the stdio buffer, so a full disk can show first at this flush.
  // FileCloser drops the result of fclose, which makes this the last chance to report it.
  if (userCatalog && (std::fflush(userCatalog.get()) != 0 || std::ferror(userCatalog.get()))) {
    messages.error("Cannot write user catalog file '%s': %s", words[3], std::strerror(errno));
    done = false;
  }
  return done ? 0 : 1;
}

// Offered in the front end's command list, as every command is.
const ScpCommandDef kRenameLibs("RenameLibs", renameLibs, 8, SCP_HERE);

} // namespace
