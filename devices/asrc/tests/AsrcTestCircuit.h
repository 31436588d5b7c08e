// The source test circuit with the arbitrary source added: expressions set
// by text, the state vectors sized for direct loads, and a Newton loop for
// nonlinear expressions.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "loadservices/LoadMode.h"
#include "devices/asrc/Asrc.h"
#include "devices/vsrc/tests/SourceTestCircuit.h"

namespace asrc_test {

class AsrcCircuit : public source_test::SourceCircuit {
public:
  // `extra`: devices of the test besides the sources.
  explicit AsrcCircuit(std::vector<SPICEdev*> extra = {}) : SourceCircuit(withArbitrarySource(std::move(extra))) {}

  int expression(DEVinstance* instance, const char* param, const char* text) {
    IFparamValue value;
    value.setExpression(text);
    return devif_SetInstanceParam(*this, param, instance, &value, -1);
  }
  DEVinstance* source(const char* name, const char* p, const char* n, const char* param, const char* text) {
    DEVinstance* b = add("ASRC", name, {p, n});
    expression(b, param, text);
    return b;
  }

  // Newton steps until the solution moves by less than 1e-14 relative; the
  // number of steps, or -1 when it does not settle in 50.
  int newton(const LoadMode& mode = LoadMode(1, 1)) {
    Circuit* c = *this;
    const int n = c->nodeCount;
    for (int step = 1; step <= 50; ++step) {
      std::vector<double> before(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i)
        before[static_cast<std::size_t>(i)] = static_cast<double>(c->solution[i]);
      if (solve(mode) != OK)
        return -1;
      double change = 0;
      for (int i = 0; i < n; ++i)
        change = std::max(change, std::fabs(static_cast<double>(c->solution[i]) - before[static_cast<std::size_t>(i)]) /
                                      (1 + std::fabs(before[static_cast<std::size_t>(i)])));
      if (change < 1e-14)
        return step;
    }
    return -1;
  }

private:
  static std::vector<SPICEdev*> withArbitrarySource(std::vector<SPICEdev*> devices) {
    devices.push_back(&ASRC_dev);
    return devices;
  }
};

} // namespace asrc_test
