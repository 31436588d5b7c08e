// Event-driven values written as step-shaped vectors with x values of their own.
#include "runcontrol/RunDescEvtDataHandler.h"

#include <algorithm>

#include "runcontrol/NewSimData.h"

namespace {

// Values staged per vector before they go to the sink together.
constexpr std::size_t kStagedValues = 512;

} // namespace

void RunDescEvtDataHandler::addVector(unsigned key, int primary, int second) {
  if (key >= byKey_.size())
    byKey_.resize(static_cast<std::size_t>(key) + 1, -1);
  byKey_[key] = static_cast<int>(streams_.size());
  Stream& stream = streams_.emplace_back();
  stream.primary = primary;
  stream.second = second;
}

void RunDescEvtDataHandler::add(Stream& stream, double x, double y) {
  stream.ys.push_back(y);
  bytes_ += 8;
  if (stream.second >= 0) {
    stream.xs.push_back(x);
    bytes_ += 8;
  }
  stream.hasLast = true;
  stream.lastX = x;
  stream.lastY = y;
  if (stream.ys.size() >= kStagedValues)
    flush(stream);
}

void RunDescEvtDataHandler::write(double x, double y, unsigned key) {
  if (key >= byKey_.size() || byKey_[key] < 0)
    return;
  Stream& stream = streams_[static_cast<std::size_t>(byKey_[key])];
  if (atPointX_)
    x = pointX_;
  if (!stream.hasLast) {
    add(stream, x, y);
    return;
  }
  // One value only in an operating point; an unchanged value adds nothing.
  if (stream.second < 0 || y == stream.lastY)
    return;
  // The step never goes back before the last x: two changes at one time
  // follow each other.
  if (x > stream.lastX)
    add(stream, x, stream.lastY);
  else
    x = stream.lastX;
  add(stream, x + kStepWidth, y);
}

void RunDescEvtDataHandler::extendTo(double x) {
  for (Stream& stream : streams_)
    if (stream.second >= 0 && stream.hasLast && x > stream.lastX)
      add(stream, x, stream.lastY);
}

void RunDescEvtDataHandler::flush(Stream& stream) {
  if (!stream.ys.empty())
    sink_->addBlock(stream.primary, stream.ys.data(), stream.ys.size());
  if (!stream.xs.empty())
    sink_->addBlock(stream.second, stream.xs.data(), stream.xs.size());
  stream.ys.clear();
  stream.xs.clear();
}

void RunDescEvtDataHandler::flush() {
  for (Stream& stream : streams_)
    flush(stream);
}

void RunDescEvtDataHandler::endSegments() {
  for (Stream& stream : streams_) {
    flush(stream);
    if (stream.hasLast) {
      sink_->endSegment(stream.primary);
      if (stream.second >= 0)
        sink_->endSegment(stream.second);
    }
    stream.hasLast = false;
  }
}
