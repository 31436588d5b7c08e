// The XML module's loading and the "msw" root and attribute conventions.
#include "platform/support/XmlDocument.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/support/LibraryLoading.h"
#include "platform/support/OutputFile.h"
#include "platform/support/PathNames.h"
#include "platform/support/ReplacingFile.h"

// Defined when the module's objects are linked into the program itself.
extern "C" YDomDocument* simxml_NewDocument() __attribute__((weak));

namespace {

using NewDocument = YDomDocument* (*)();

struct Maker {
  NewDocument make = nullptr;
  YString error; // why the module could not be loaded
};

const Maker& documentMaker() {
  static const Maker maker = []() -> Maker {
    if (simxml_NewDocument)
      return Maker{simxml_NewDocument, YString()};
    const std::string path = sp_GetExecutableFolder().str() + "/simxml.so";
    auto make = reinterpret_cast<NewDocument>(sp_GetLibraryFunction(path.c_str(), "simxml_NewDocument", false, nullptr));
    if (make)
      return Maker{make, YString()};
    // The loader's reason names the file.
    const std::string cause = *sp_LibraryOpenError() ? sp_LibraryOpenError() : path + ": it has no entry 'simxml_NewDocument'";
    return Maker{nullptr, YString("Cannot load the XML module: " + cause)};
  }();
  return maker;
}

thread_local YString lastXmlError;

constexpr const char* kNamespace = "http://www.quorvane.com/schemas/application/msw/";
constexpr const char* kSchemaLocation =
    "http://www.quorvane.com/schemas/application/msw https://www.quorvane.com/schemas/application/msw.xsd";

} // namespace

YString YDomDocument::save(const YString& fileName, const char* what) {
  ReplacingFile file(fileName, what);
  if (!file.file())
    return file.failure();
  // A failed write leaves the earlier file as it was.
  errno = 0;
  if (!writeText([&file](const std::string& piece) {
        return std::fwrite(piece.data(), 1, piece.size(), file.file()) == piece.size();
      })) {
    // The module's own failure (out of memory), else the write's.
    if (const YString cause = errorText(); !cause.isEmpty())
      return YString(std::string("Cannot write ") + what + " '" + fileName.str() + "': " + cause.str());
    return sp_OutputFailure(fileName, what, errno != 0 ? errno : EIO);
  }
  return file.commit() ? YString() : file.failure();
}

YString sp_XmlModuleFailure(const YString& fileName, const char* what) {
  return YString(std::string("Cannot write ") + what + " '" + fileName.str() + "': " + documentMaker().error.str());
}

YRef<YDomDocument> sp_CreateXMLDocument() {
  const Maker& maker = documentMaker();
  if (YDomDocument* document = maker.make ? maker.make() : nullptr) {
    lastXmlError = YString();
    return YRef<YDomDocument>(document);
  }
  lastXmlError = maker.make ? YString("The XML module is out of memory") : maker.error;
  return YRef<YDomDocument>();
}

bool YDomDocument::noted(bool done) {
  lastXmlError = done ? YString() : errorText();
  return done;
}

YString sp_LastXmlError() { return lastXmlError; }

void sp_DecorateMswRoot(YDomElement& root) {
  root.setAttribute("xmlns", YString(kNamespace));
  root.setAttribute("xmlns:xsi", YString("http://www.w3.org/2001/XMLSchema-instance"));
  root.setAttribute("xsi:schemaLocation", YString(kSchemaLocation));
  root.setAttribute("version", YString("1.0"));
  root.setAttribute("rev", YString("1"));
}

bool sp_TestMswVersion(const YDomElement& root) {
  // Files of format version 1 (any minor version) are read.
  const YString version = root.attribute("version");
  return root.tag().equalsNoCase("msw") && (version == "1" || version.view().starts_with("1."));
}

void sp_WriteElemRealValue(YDomElement& element, const char* name, double value) {
  // The shortest of 15 to 17 digits that reads back to the same double.
  char text[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value)
      break;
  }
  element.setAttribute(name, YString(text));
}

double sp_ReadElemRealValue(const YDomElement& element, const char* name) {
  const YString text = element.attribute(name);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? 0.0 : value;
}

std::int32_t sp_ReadElemIntValue(const YDomElement& element, const char* name) {
  // strtol rather than atoi, whose result is undefined out of range.
  const long value = std::strtol(element.attribute(name).c_str(), nullptr, 10);
  return static_cast<std::int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}
