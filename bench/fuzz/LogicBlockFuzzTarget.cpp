// Fuzz target of the logic-block language: any text either compiles or is
// refused with messages (never both, never neither); a compiled definition
// is copied, initialised and run over events whose inputs come from the
// text's bytes, its ports starting on the instance's pins, and rolled
// back and accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "logicblocks/LogicCompiler.h"
#include "logicblocks/LogicDefinitionStore.h"
#include "logicblocks/LogicRun.h"

namespace {

constexpr int kInputPins = 8, kOutputPins = 8;

// An instance of 8 inputs and 8 outputs that checks what the definition does with them.
struct Instance : LogicRunHost {
  std::uint32_t inputs = 0, previous = 0;
  std::uint32_t inputBits(int word, unsigned first, unsigned last) override { return bits(inputs, word, first, last); }
  std::uint32_t previousInputBits(int word, unsigned first, unsigned last) override {
    return bits(previous, word, first, last);
  }
  void setOutputs(std::uint32_t, unsigned first, unsigned last, double delay, std::uint32_t) override {
    if (first >= kOutputPins || last < first || last / 32 != first / 32 || !(delay >= 0.0))
      std::abort();
  }
  void callAt(double time) override {
    if (!(time > now))
      std::abort();
  }
  void warning(const std::string&) override {}
  void error(const std::string&) override {}
  // A port starts on a pin of the instance (the port check refuses others);
  // its pins past the last one read as 0, as on a real instance.
  static std::uint32_t bits(std::uint32_t word, int index, unsigned first, unsigned last) {
    if (index != 0 || first > last || first >= kInputPins || last > 31)
      std::abort();
    return (word >> first) & (last - first >= 31 ? ~0u : (1u << (last - first + 1)) - 1u);
  }
  double now = 0.0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string errors;
  LogicDefinitionStore store;
  LogicDefinition* compiled = store.compile(text.c_str(), nullptr, &errors);
  if ((compiled == nullptr) == errors.empty())
    std::abort();
  if (!compiled)
    return 0;
  Instance instance;
  LogicRunContext run;
  run.host = &instance;
  run.digMinTime = 1e-12;
  run.outDelay = run.regDelay = 1e-9;
  run.instanceName = "a1";
  LogicDefinition* copy = store.instantiate(*compiled, "a1", nullptr);
  albInitialise(*copy, run);
  if (!albCheckPorts(*copy, kInputPins, kOutputPins, run))
    return 0;
  albEvaluate(*copy, run, true);
  for (std::size_t i = 0; i < size && i < 64; ++i) {
    instance.previous = instance.inputs;
    instance.inputs = data[i];
    run.time = instance.now = 1e-9 * static_cast<double>(i + 1);
    albEvaluate(*copy, run, false);
    if (i % 8 == 7)
      albRollBack(*copy, run.time - 3.5e-9);
    if (i % 16 == 15)
      albAccept(*copy);
  }
  return 0;
}
