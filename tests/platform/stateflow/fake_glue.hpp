// A plug-in's entry glue as the runtime tests need it: every call is logged, the chart-method
// dispatch and the machine hooks do what the test says.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sf_runtime.h"

namespace fakeglue {

struct Dispatch {
  std::string machine;
  int chartFileNumber;
  std::string specialization;
  unsigned int method;
};

struct State {
  std::vector<std::string> log;  // "hook", "router", "initializer", "terminator", "dispatch 117", ...
  std::vector<Dispatch> dispatches;
  bool bypass = false;
  bool installAtSetWorkWidths = true;
  // What a dispatch does; answers whether the chart was found (default: found, nothing done).
  std::function<int(SimRecord*, unsigned int)> onDispatch;
  std::function<void(SimRecord*)> onInitializer;
};

State& state();
void reset();

// Every generic method of the runtime into the record's slots.
void install_all(SimRecord* S);

}  // namespace fakeglue
