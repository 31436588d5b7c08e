// Resolution of file names written in netlists.
#include "reader/models/LoadPath.h"

#include "platform/support/EmbeddedFile.h"
#include "platform/support/PathNames.h"

// Turns a file name written in a netlist into the path to open: an embedded file of that name
// comes first, then a rooted path as translated, then a path beside the file that names it.
YString resolveNetlistPath(const YString& name, const YString& sourceFile) {
  YString path = sp_TranslateSystemPath(name.c_str());
  // An empty name stays empty here; joined, it would come out as the bare folder.
  if (path.isEmpty() || path[0] == '/')
    return path;
  return YString(sp_SplitPath(sourceFile.c_str()).folder.str() + path.str());
}

YString resolveLoadPath(const YString& name, const YString& sourceFile, const EmbeddedFileList* embeddedFiles) {
  if (embeddedFiles) {
    YString embedded = embeddedFiles->findPath(name);
    if (!embedded.isEmpty())
      return embedded;
  }
  return resolveNetlistPath(name, sourceFile);
}
