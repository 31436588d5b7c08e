// A waveform written in the PWLS language: its reader, which turns the text
// into a tree of lazily evaluated data blocks, and its playback, which keeps
// only the three newest points and pulls further points as time moves on.
#pragma once

#include <memory>
#include <vector>

#include "devices/pwls/PwlSetDataBlock.h"
#include "devices/pwls/PwlUserSpec.h"
#include "platform/support/YString.h"

class Evaluator;

class PwlsWaveform {
public:
  PwlsWaveform(const YString& text, Evaluator* evaluator, const PwlUserSpecList& registry);
  ~PwlsWaveform();
  PwlsWaveform(const PwlsWaveform&) = delete;
  PwlsWaveform& operator=(const PwlsWaveform&) = delete;

  // Builds the tree from the text, from scratch on every call: 0 (also when
  // the text ends inside an unfinished statement), or pwlsInvalid,
  // pwlsEvalFailure or pwlsSyntax with the message in `error`.
  int parse(YString& error);

  // Playback. Rewinds the tree and clears the history; 0.
  int reset();
  // Pulls the next point and returns its circuit time and value; an ended
  // stream reports the time +1e100 (times the time scale) and its last value.
  int advance(double* time, double* value);
  // The value at circuit time t from the history: 0, or 5 when t lies outside
  // the two newest intervals (the newest value is then given), or 1 when the
  // stream could not answer.
  int valueAt(double t, double* value);
  void mark();
  void restore();
  bool isPulseType() const { return root_ && root_->isPulseType(); }
  // Shortest positive interval between consecutive points before stopTime;
  // consumes the stream (reset afterwards).
  double minimumInterval(double stopTime);

  const YString& text() const { return text_; }
  double timeScale() const { return timeScale_; }
  double valueScale() const { return valueScale_; }
  // The stream time of the newest point pulled: -1e100 before the first pull
  // after a reset, +1e100 once the stream has ended.
  double currentTime() const { return times_[0]; }

  double lastQueryTime = -1.0; // kept by the source that queries the waveform

private:
  struct Cursor;
  int readToken(Cursor& cursor, YString& token, bool& quoted);
  int parseStatement(Cursor& cursor, const YString& first, PwlDataBlock** block, int depth);
  int parseRepeat(Cursor& cursor, int count, PwlDataBlock** block, int depth);
  int parseFile(const YString& path, PwlDataBlock** block, int depth);
  int parseSpecification(Cursor& cursor, const PwlUserSpec* prototype, PwlDataBlock** block);
  int readSpecificationText(Cursor& cursor, YString& text);
  // Parses statements until the text ends, appending each block to `set`.
  int parseStatements(Cursor& cursor, PwlSetDataBlock* set, int depth);
  int setError(const YString& message, int code);
  template <class Block, class... A>
  Block* makeBlock(A&&... args);
  void clearHistory();

  YString text_;
  Evaluator* evaluator_;
  std::unique_ptr<PwlSetDataBlock> root_;
  std::vector<std::unique_ptr<PwlDataBlock>> blocks_;
  const PwlUserSpecList& registry_;
  std::vector<std::unique_ptr<PwlUserSpec>> specs_;
  double timeScale_ = 1.0;
  double valueScale_ = 1.0;
  double times_[3] = {};
  double values_[3] = {};
  double markedTimes_[3] = {};
  double markedValues_[3] = {};
  YString* error_ = nullptr; // where messages go while a parse runs
};
