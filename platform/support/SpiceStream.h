// Line readers of netlist files: qzstream reads physical lines of a file and
// counts them; SpiceStream forms the logical lines of a netlist from them.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/support/YString.h"

class qzstream {
public:
  // Opens a regular file for reading; other paths give a stream that is not
  // open. The file is recorded as the run's input `what` ("included file"),
  // and not opened when the run writes it (refusal() says so); a null
  // `what` reads a file of the run's own making, unrecorded.
  explicit qzstream(const char* path, const char* what = "netlist file");
  // Reads the text held in memory (a copy is kept) as if it were a file.
  struct InMemory {};
  qzstream(InMemory, std::string text);
  virtual ~qzstream();
  qzstream(const qzstream&) = delete;
  qzstream& operator=(const qzstream&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  // Why the run may not read the file ("it is a file the run writes ..."),
  // else empty.
  const YString& refusal() const { return refusal_; }
  // One physical line without its line end; false at the end of the file.
  bool getline(YString& line);
  // Moves to a byte position; the counts of characters and lines start again.
  virtual void seek(long offset);

  // Bytes and physical lines consumed since opening or the last seek.
  long getCharCount() const { return charCount_; }
  int lineCount() const { return lineCount_; }
  // Byte position in the file after the last line consumed.
  long bytePosition() const { return startOffset_ + charCount_; }

protected:
  // The next physical line as read, with its line end; false at the end.
  bool readPhysical(std::string& line);
  // Counts a physical line as consumed.
  void consume(const std::string& line);

private:
  std::string text_; // what an in-memory stream reads
  YString refusal_;
  FILE* file_ = nullptr;
  char* buffer_ = nullptr; // the line buffer of getline
  std::size_t bufferSize_ = 0;
  long startOffset_ = 0;
  long charCount_ = 0;
  int lineCount_ = 0;
};

// Logical lines of a netlist: blanks and tabs at the start of a line are
// dropped; a physical line that begins with '+' (after such blanks) continues
// the line before it (joined with a blank in place of the '+'); blank lines
// are skipped; text from a ';' outside quotes and braces to the line end is a
// comment, quotes and braces being followed over the whole logical line (a
// quoted text may go on over '+' lines). While the embedded-file flag is set (the lines of a .file block)
// every physical line is a line of its own, blank lines included, as written.
class SpiceStream : public qzstream {
public:
  SpiceStream(const char* path, int language, const char* what = "netlist file");
  SpiceStream(InMemory, std::string text, int language);

  // The next logical line and the number of its first physical line.
  virtual bool gets(YString& text, int& lineNumber);
  // Also drops a line read ahead.
  void seek(long offset) override;

  // The physical lines of the last logical line, each with its line end.
  const YString& rawText() const { return raw_; }
  void copyBuffer(const YString& text) { raw_ = text; }
  void flushBuffer() { raw_ = YString(); }

  int language() const { return language_; }
  // Prefix that some dialects put before a device name; none here.
  const char* deviceNameSeparator() const { return ""; }
  void setEmbeddedFile(bool on) { embeddedFile_ = on; }
  bool embeddedFile() const { return embeddedFile_; }

private:
  bool nextPhysical(std::string& line);

  int language_;
  bool embeddedFile_ = false;
  bool hasPending_ = false;
  std::string pending_;
  YString raw_;
};

// The logical lines of a netlist text held in memory.
std::unique_ptr<SpiceStream> NewSpiceStream(std::string text, int language);
