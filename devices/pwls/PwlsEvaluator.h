// Evaluation of the brace expressions of PWLS text, and the evaluator the
// independent sources use, for which every expression is 0.
#pragma once

#include "platform/support/YString.h"

class Evaluator {
public:
  virtual ~Evaluator() = default;
  // 0 with the value, or 1 or 2 on failure, when the text may have been
  // replaced by a message.
  virtual int evaluate(YString& text, double* value) = 0;
  virtual int expand(const YString& in, YString& out) = 0;
};

class DummyEvaluator : public Evaluator {
public:
  int evaluate(YString&, double* value) override {
    *value = 0.0;
    return 0;
  }
  int expand(const YString& in, YString& out) override {
    out = in;
    return 0;
  }
};

// The one process-wide evaluator of the independent sources.
DummyEvaluator& pwlsDummyEvaluator();
