// Reading a device quantity through the instance ask.
#include "kernel/expr/ReadbackVariable.h"

#include "kernel/InstanceAsk.h"
#include "kernel/device/IFparamValue.h"

double ReadbackVariable::getValue(int derivative) const {
  if (derivative != 0)
    return 0.0;
  IFparamValue value;
  if (CKTaskInstance(circuit, instance, paramId, &value, nullptr) != 0)
    return 0.0;
  return negate ? -value.real() : value.real();
}
