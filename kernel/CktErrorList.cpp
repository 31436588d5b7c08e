// Collecting errors, warnings and device messages per circuit. One lock guards
// every list, since device loads of several partitions may report at once.
#include "kernel/CktErrorList.h"

#include <cstdio>
#include <mutex>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "platform/support/EchoText.h"
#include "platform/support/MessageHandler.h"

namespace {

// Gathers errors, warnings and device messages into per-circuit lists that keep each text once,
// and writes an optional debug log. The formatting functions build the text and pass it on to
// localWriteError or localWriteWarning, which take this lock and add it to the list. The lock is
// shared by all circuits and is not recursive, so code that holds it must not call a function that
// adds to a list.
std::mutex& errorListMutex() {
  static std::mutex m;
  return m;
}

// A separate lock lets the devif_Message without a circuit run while the error-list lock is held,
// as happens when the debug log is opened. Where both are taken, the error-list lock comes first.
std::mutex& messageHandlerMutex() {
  static std::mutex m;
  return m;
}

// A circuit without an option block keeps its warnings.
bool warningsSuppressed(Circuit* circuit) { return circuit->optionBlock && circuit->optionBlock->nowarnings; }

void appendCopies(const CktErrorList::TextList& from, std::vector<YString>* out) {
  out->insert(out->end(), from.texts.begin(), from.texts.end());
}

} // namespace

// The caller holds the error-list lock.
void CktErrorList::TextList::addOnce(const YString& text) {
  // The set decides whether the text is new and the vector keeps the order. After "Bad model", a
  // later "BAD MODEL" is dropped and the first spelling stays.
  if (seen.insert(text.str()).second)
    texts.push_back(text);
}

// Both containers must be emptied together; a text left in `seen` could never be added again.
void CktErrorList::TextList::clear() {
  texts.clear();
  seen.clear();
}

CktErrorList::~CktErrorList() {
  if (debugLog)
    std::fclose(debugLog);
}

CktErrorList* CKTgetErrorList(Circuit* circuit) { return CKTlocalData<CktErrorList>(circuit); }

void localWriteError(Circuit* circuit, const YString& text) {
  std::lock_guard lock(errorListMutex());
  // The text passes through sp_EchoMessage before the duplicate test, so repeats are passed to it
  // too, and the result is what gets compared and stored.
  CKTgetErrorList(circuit)->errors.addOnce(YString(sp_EchoMessage(text.view())));
}

void localWriteWarning(Circuit* circuit, const YString& text) {
  // Tested before the lock is taken, so suppressed warnings do not hold up other threads.
  if (warningsSuppressed(circuit))
    return;
  std::lock_guard lock(errorListMutex());
  CKTgetErrorList(circuit)->warnings.addOnce(YString(sp_EchoMessage(text.view())));
}

void devif_Error(Circuit* circuit, const char* format, const PrintfArg& a1, const PrintfArg& a2, const PrintfArg& a3,
                 const PrintfArg& a4, const PrintfArg& a5) {
  // The text is formatted before localWriteError takes the lock, which keeps the locked part
  // short.
  localWriteError(circuit, YString(PrintfBuf::printf(format, {a1, a2, a3, a4, a5})));
}

void devif_Warning(Circuit* circuit, const char* format, const PrintfArg& a1, const PrintfArg& a2,
                   const PrintfArg& a3, const PrintfArg& a4, const PrintfArg& a5) {
  localWriteWarning(circuit, YString(PrintfBuf::printf(format, {a1, a2, a3, a4, a5})));
}

void CKTwriteError(Circuit* circuit, const char* format, const PrintfArg& a1, const PrintfArg& a2,
                   const PrintfArg& a3, const PrintfArg& a4) {
  devif_Error(circuit, format, a1, a2, a3, a4, PrintfArg());
}

void CKTwriteWarning(Circuit* circuit, const char* format, const PrintfArg& a1, const PrintfArg& a2,
                     const PrintfArg& a3, const PrintfArg& a4) {
  devif_Warning(circuit, format, a1, a2, a3, a4, PrintfArg());
}

void devif_ErrorCurrent(const char* format, const PrintfArg& a1, const PrintfArg& a2, const PrintfArg& a3,
                        const PrintfArg& a4, const PrintfArg& a5) {
  // A thread without a current circuit has no list to add to, so the error is dropped.
  if (!hasCurrentCircuit())
    return;
  Circuit* circuit = nullptr;
  currentCircuit(&circuit);
  devif_Error(circuit, format, a1, a2, a3, a4, a5);
}

void devif_Message(Circuit* circuit, const char* format, const PrintfArg& a1, const PrintfArg& a2,
                   const PrintfArg& a3) {
  if (warningsSuppressed(circuit))
    return;
  std::lock_guard lock(errorListMutex());
  CKTgetErrorList(circuit)->messages.addOnce(YString(sp_EchoMessage(PrintfBuf::printf(format, {a1, a2, a3}))));
}

void devif_Message(const char* format, const PrintfArg& a1, const PrintfArg& a2, const PrintfArg& a3) {
  std::lock_guard lock(messageHandlerMutex());
  sp_GetDefaultMessageHandler()->printf(format, a1, a2, a3, PrintfArg());
}

void CKTinternalError(Circuit* circuit, const char* module, int line, const char* format, ...) {
  char text[2000];
  const int prefix = std::snprintf(text, sizeof text, "Internal, module %s line %d:", module, line);
  // snprintf returns the length it wanted to write, which can exceed the buffer. The test keeps
  // the offset inside the buffer and the size subtraction from wrapping; if it fails, the cut
  // prefix is stored alone. A prefix of 40 characters leaves 1,960 bytes, that is 1,959 characters
  // and the terminator.
  if (prefix >= 0 && static_cast<std::size_t>(prefix) < sizeof text) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + prefix, sizeof text - static_cast<std::size_t>(prefix), format, args);
    va_end(args);
  }
  // Locked like every other writer: partitions of a device load may report at once.
  std::lock_guard lock(errorListMutex());
  // Unlike the other writers, this one stores the text directly, without sp_EchoMessage.
  CKTgetErrorList(circuit)->errors.addOnce(YString(text));
}

bool CKThasErrors(Circuit* circuit) { return !CKTgetErrorList(circuit)->errors.texts.empty(); }

bool CKTgetErrors(Circuit* circuit, std::vector<YString>* out) {
  appendCopies(CKTgetErrorList(circuit)->errors, out);
  return true;
}

bool CKTgetWarnings(Circuit* circuit, std::vector<YString>* out) {
  appendCopies(CKTgetErrorList(circuit)->warnings, out);
  return true;
}

bool CKTgetMessages(Circuit* circuit, std::vector<YString>* out) {
  appendCopies(CKTgetErrorList(circuit)->messages, out);
  return true;
}

bool CKTclearErrors(Circuit* circuit) {
  CKTgetErrorList(circuit)->errors.clear();
  return true;
}

void devif_vDebugLog(Circuit* circuit, const char* format, va_list args) {
  if (!circuit)
    return;
  // Held across both the open and the write, so only one thread opens the file and lines from
  // different threads do not mix.
  std::lock_guard lock(errorListMutex());
  CktErrorList* list = CKTgetErrorList(circuit);
  if (!list->debugLog && !list->debugLogFailed) {
    list->debugLog = std::fopen("debug_log.log", "w");
    // The notice uses the devif_Message overload without a circuit. The one that takes a circuit
    // would lock the error-list mutex again and hang.
    if (list->debugLog)
      devif_Message("%s\n", "***** Debug log file opened *****");
    else
      list->debugLogFailed = true;
  }
  if (list->debugLog)
    std::vfprintf(list->debugLog, format, args);
}

void devif_DebugLog(Circuit* circuit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The call uses up `args`, so it cannot be read a second time before va_end.
  devif_vDebugLog(circuit, format, args);
  va_end(args);
}
