// Physical and logical line reading of netlist files.
#include "platform/support/SpiceStream.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/support/RunFiles.h"

namespace {

std::string_view withoutLineEnd(std::string_view line) {
  std::size_t n = line.size();
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
    --n;
  return line.substr(0, n);
}

bool isBlank(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
      return false;
  return true;
}

// Where a logical line stands between its physical lines: inside quotes or
// braces opened on an earlier line, a ';' is text, not a comment.
struct CommentState {
  char quote = 0;
  int braces = 0;
};

// The text before an in-line comment (';' outside quotes and braces), the
// state carried on from the physical lines before it and left for the next.
std::string_view withoutComment(std::string_view text, CommentState& state) {
  // Only these characters change the state; a line is mostly other text.
  static constexpr auto kSyntax = [] {
    std::array<bool, 256> syntax{};
    for (const unsigned char c : {'"', '\'', '{', '}', ';'})
      syntax[c] = true;
    return syntax;
  }();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!kSyntax[static_cast<unsigned char>(c)])
      continue;
    if (state.quote) {
      if (c == state.quote)
        state.quote = 0;
    } else if (c == '"' || c == '\'') {
      state.quote = c;
    } else if (c == '{') {
      ++state.braces;
    } else if (c == '}') {
      if (state.braces > 0)
        --state.braces;
    } else if (c == ';' && state.braces == 0) {
      return text.substr(0, i);
    }
  }
  return text;
}

// The text from the first character that is no blank or tab.
std::string_view withoutLeadingBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

bool continuesLine(std::string_view physical) {
  const std::size_t start = physical.find_first_not_of(" \t");
  return start != std::string_view::npos && physical[start] == '+';
}

} // namespace

qzstream::qzstream(const char* path, const char* what) {
  // Only regular files: a folder, device or pipe named in a netlist would read
  // nothing useful, or never end.
  struct stat info{};
  if (!path || !*path || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
    return;
  // What a run reads, its outputs may not replace.
  if (what && !(refusal_ = sp_RecordRunInput(YString(path), what)).isEmpty())
    return;
  file_ = std::fopen(path, "rb");
}

qzstream::qzstream(InMemory, std::string text) : text_(std::move(text)) {
  if (!text_.empty())
    file_ = fmemopen(text_.data(), text_.size(), "rb");
}

qzstream::~qzstream() {
  if (file_)
    std::fclose(file_);
  std::free(buffer_);
}

bool qzstream::readPhysical(std::string& line) {
  line.clear();
  if (!file_)
    return false;
  // The whole line at once, line end and any zero bytes included.
  const ssize_t length = ::getline(&buffer_, &bufferSize_, file_);
  if (length <= 0)
    return false;
  line.assign(buffer_, static_cast<std::size_t>(length));
  return true;
}

void qzstream::consume(const std::string& line) {
  charCount_ += static_cast<long>(line.size());
  ++lineCount_;
}

bool qzstream::getline(YString& line) {
  std::string physical;
  if (!readPhysical(physical))
    return false;
  consume(physical);
  line = YString(std::string(withoutLineEnd(physical)));
  return true;
}

void qzstream::seek(long offset) {
  if (!file_)
    return;
  std::fseek(file_, offset, SEEK_SET);
  startOffset_ = offset;
  charCount_ = 0;
  lineCount_ = 0;
}

SpiceStream::SpiceStream(const char* path, int language, const char* what)
    : qzstream(path, what), language_(language) {}

SpiceStream::SpiceStream(InMemory, std::string text, int language)
    : qzstream(InMemory{}, std::move(text)), language_(language) {}

std::unique_ptr<SpiceStream> NewSpiceStream(std::string text, int language) {
  return std::make_unique<SpiceStream>(qzstream::InMemory{}, std::move(text), language);
}

void SpiceStream::seek(long offset) {
  hasPending_ = false;
  pending_.clear();
  qzstream::seek(offset);
}

bool SpiceStream::nextPhysical(std::string& line) {
  if (hasPending_) {
    hasPending_ = false;
    line = std::move(pending_);
    return true;
  }
  return readPhysical(line);
}

bool SpiceStream::gets(YString& text, int& lineNumber) {
  std::string physical;
  for (;;) {
    if (!nextPhysical(physical))
      return false;
    consume(physical);
    if (embeddedFile_ || !isBlank(physical))
      break;
  }
  lineNumber = lineCount();
  CommentState state;
  std::string logical(embeddedFile_ ? withoutLineEnd(physical)
                                    : withoutComment(withoutLeadingBlanks(withoutLineEnd(physical)), state));
  std::string raw = std::move(physical);
  if (raw.back() != '\n')
    raw += '\n';
  if (!embeddedFile_) {
    std::string next;
    while (nextPhysical(next)) {
      if (!continuesLine(next)) {
        pending_ = std::move(next);
        hasPending_ = true;
        break;
      }
      consume(next);
      raw += next;
      if (raw.back() != '\n')
        raw += '\n';
      logical += ' ';
      logical += withoutComment(withoutLeadingBlanks(withoutLineEnd(next)).substr(1), state);
    }
  }
  raw_ = YString(std::move(raw));
  text = YString(std::move(logical));
  return true;
}
