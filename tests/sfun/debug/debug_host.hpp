// Fixture of the debugger tests: a model's built plug-in under the host (ModelHost), its
// debugger reached through <Model>_sfun("sf_debug_api", ...), and readers of the answers.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "model_host.hpp"

namespace debug_test {

using simhost::ArrayPtr;

// One argument of a command call: a text or a numeric row.
struct Arg {
  Arg(const char* text) : text(text), isText(true) {}
  Arg(std::string text) : text(std::move(text)), isText(true) {}
  Arg(double x) : numbers{x} {}
  Arg(std::vector<double> xs) : numbers(std::move(xs)) {}
  std::string text;
  std::vector<double> numbers;
  bool isText = false;
};

class DebugHost : public variant_test::ModelHost {
 protected:
  explicit DebugHost(std::string model) : ModelHost(std::move(model)) {}

  // <Model>_sfun("sf_debug_api", args...) with one result.
  simhost::CommandResult api(const std::vector<Arg>& args) const;
  // The same, expected to succeed; its answer (null when it gave none).
  ArrayPtr answer(const std::vector<Arg>& args) const;

  // Initialize sizes, set work widths, start, initialize conditions; expects no error.
  void start(simhost::Block& b);
  // One outputs call with these inputs; the outcome.
  simhost::MethodResult step(simhost::Block& b, const std::vector<double>& inputs);
  // A further block of the chart (its own path and handle).
  simhost::Block& another_block(int chart, const std::string& suffix);
};

// Field readers of struct answers; NaN or "" when the field is missing or empty.
double num(const mxArray* s, std::size_t i, const char* field);
std::string text(const mxArray* s, std::size_t i, const char* field);
const mxArray* sub(const mxArray* s, std::size_t i, const char* field);
std::size_t count(const mxArray* a);

}  // namespace debug_test
