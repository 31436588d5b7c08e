// The run descriptor's receiver of event-driven (digital) values: each
// output's changes become steps of a vector with x values of its own, so a
// viewer draws the node's level between its changes.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/ExtSimInterface.h"
#include "platform/support/YRef.h"

class NewSimData;

class RunDescEvtDataHandler : public NewEvtDataHandler {
public:
  // The width of the step that shows a change.
  static constexpr double kStepWidth = 1e-12;

  explicit RunDescEvtDataHandler(YRef<NewSimData> sink) : sink_(std::move(sink)) {}

  // A vector of the event output `key`, made in the sink as `primary`, with
  // its x values in `second` (-1: none, in an operating point, where it
  // takes one value).
  void addVector(unsigned key, int primary, int second);
  bool empty() const { return streams_.empty(); }

  // The point being written: with `atPointX`, values go at the point's x
  // instead of the co-simulator's time (sweeps other than time).
  void beginPoint(double x, bool atPointX) {
    pointX_ = x;
    atPointX_ = atPointX;
  }
  // A value of an output: its first value, or a change, drawn as a step.
  void write(double x, double y, unsigned key) override;
  // Every vector holds its last value up to `x`.
  void extendTo(double x);
  // Hands the staged values to the sink.
  void flush();
  // Each vector's segment ends; the next begins with its own first value.
  void endSegments();
  // Bytes written since the last call.
  std::int64_t takeBytes() {
    const std::int64_t bytes = bytes_;
    bytes_ = 0;
    return bytes;
  }

private:
  struct Stream {
    int primary = -1;
    int second = -1;
    bool hasLast = false;
    double lastX = 0.0;
    double lastY = 0.0;
    std::vector<double> xs, ys; // staged, not yet with the sink
  };

  void add(Stream& stream, double x, double y);
  void flush(Stream& stream);

  YRef<NewSimData> sink_;
  std::vector<Stream> streams_;
  std::vector<int> byKey_; // the stream of each key; -1 none
  double pointX_ = 0.0;
  bool atPointX_ = false;
  std::int64_t bytes_ = 0;
};
