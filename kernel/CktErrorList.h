// The per-circuit lists of errors, warnings and device messages (each without
// case-blind duplicates), the functions that add to them, and the debug log.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "kernel/CktLocalData.h"
#include "platform/support/PrintfArg.h"
#include "platform/support/YString.h"

class CktErrorList : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "CktErrorList";
  explicit CktErrorList(Circuit*) {}
  ~CktErrorList() override;

  // Texts in the order added; within a list no two are equal ignoring case.
  struct TextList {
    std::vector<YString> texts;
    std::unordered_set<std::string, NoCaseHash, NoCaseEqual> seen;
    void addOnce(const YString& text);
    void clear();
  };

  TextList errors;
  TextList warnings;
  TextList messages;
  FILE* debugLog = nullptr;
  bool debugLogFailed = false; // opening failed once: never tried again
};

CktErrorList* CKTgetErrorList(Circuit* circuit);

// Format (printf conversions over PrintfArg values) and add one text.
void CKTwriteError(Circuit* circuit, const char* format, const PrintfArg& a1 = {}, const PrintfArg& a2 = {},
                   const PrintfArg& a3 = {}, const PrintfArg& a4 = {});
void CKTwriteWarning(Circuit* circuit, const char* format, const PrintfArg& a1 = {}, const PrintfArg& a2 = {},
                     const PrintfArg& a3 = {}, const PrintfArg& a4 = {});
void devif_Error(Circuit* circuit, const char* format, const PrintfArg& a1 = {}, const PrintfArg& a2 = {},
                 const PrintfArg& a3 = {}, const PrintfArg& a4 = {}, const PrintfArg& a5 = {});
void devif_Warning(Circuit* circuit, const char* format, const PrintfArg& a1 = {}, const PrintfArg& a2 = {},
                   const PrintfArg& a3 = {}, const PrintfArg& a4 = {}, const PrintfArg& a5 = {});
// An error for the current circuit of the calling thread; nothing without one.
void devif_ErrorCurrent(const char* format, const PrintfArg& a1 = {}, const PrintfArg& a2 = {},
                        const PrintfArg& a3 = {}, const PrintfArg& a4 = {}, const PrintfArg& a5 = {});
// An informational device message for the circuit (dropped under "nowarnings").
void devif_Message(Circuit* circuit, const char* format, const PrintfArg& a1 = {}, const PrintfArg& a2 = {},
                   const PrintfArg& a3 = {});
// Printed at once through the process-wide message handler.
void devif_Message(const char* format, const PrintfArg& a1 = {}, const PrintfArg& a2 = {}, const PrintfArg& a3 = {});

// "Internal, module <module> line <line>:" followed by the formatted text, cut
// to 1,999 characters.
void CKTinternalError(Circuit* circuit, const char* module, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Add an already formatted text.
void localWriteError(Circuit* circuit, const YString& text);
void localWriteWarning(Circuit* circuit, const YString& text);

bool CKThasErrors(Circuit* circuit);
// Append copies of the listed texts, in order, to `out`. Always true.
bool CKTgetErrors(Circuit* circuit, std::vector<YString>* out);
bool CKTgetWarnings(Circuit* circuit, std::vector<YString>* out);
bool CKTgetMessages(Circuit* circuit, std::vector<YString>* out);
// Deletes the errors; warnings and messages stay. Always true.
bool CKTclearErrors(Circuit* circuit);

// Writes to "debug_log.log" in the current folder, opened (truncated) on first
// use per circuit; a failed open is tried only once.
void devif_vDebugLog(Circuit* circuit, const char* format, va_list args);
void devif_DebugLog(Circuit* circuit, const char* format, ...) __attribute__((format(printf, 2, 3)));
