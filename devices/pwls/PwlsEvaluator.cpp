// The process-wide evaluator of the independent sources' PWLS text.
#include "devices/pwls/PwlsEvaluator.h"

DummyEvaluator& pwlsDummyEvaluator() {
  static DummyEvaluator evaluator;
  return evaluator;
}
