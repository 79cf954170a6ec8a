// Every block of the three plug-ins, run through the host as a simulation runs it, against the
// independent reference (reference_values.py): a seeded table of a few hundred inputs per block,
// typical ranges and edge cases, each output the same double (any NaN matching any NaN), each
// domain error the same error with the block's outputs left as they were, and the Brennick
// condenser's console display. The table is made afresh by the reference for every run:
//
//     /usr/bin/python3 tests/blocks/reference_values.py table 1
//
// Each block runs the table twice: in the quiet step nobody observes, and with coverage counted
// (the observed step with every hook).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mathost.h"
#include "simhost/matlab_functions.h"
#include "simhost/simulation.h"

namespace {

constexpr int kSeed = 1;
constexpr int kReportedPerBlock = 5;

struct Case {
  std::vector<double> in, out;
  std::string error;             // the domain error's identifier; "" when the step succeeds
  std::vector<double> console;   // the values the Brennick condenser displays
};

struct BlockTable {
  std::string block;  // the block's name in the model descriptions
  std::vector<std::string> models;
  std::vector<Case> cases;
};

double number(const nlohmann::json& j) { return std::strtod(j.get<std::string>().c_str(), nullptr); }

std::vector<double> numbers(const nlohmann::json& j) {
  std::vector<double> out;
  for (const auto& x : j) out.push_back(number(x));
  return out;
}

// The reference's table; empty with a failure when the reference cannot be run.
std::vector<BlockTable> reference_table() {
  const std::string command = std::string(HP_PYTHON) + " '" + HP_REFERENCE + "' table " + std::to_string(kSeed);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string text;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
  if (::pclose(pipe) != 0) {
    ADD_FAILURE() << command << " failed";
    return {};
  }
  const nlohmann::json parsed = nlohmann::json::parse(text);
  std::vector<BlockTable> tables;
  for (const auto& b : parsed.at("blocks")) {
    BlockTable t{b.at("block"), b.at("models").get<std::vector<std::string>>(), {}};
    for (const auto& c : b.at("cases")) {
      Case k{numbers(c.at("in")), {}, {}, {}};
      if (c.contains("out")) k.out = numbers(c.at("out"));
      if (c.contains("error")) k.error = c.at("error");
      if (c.contains("console")) k.console = numbers(c.at("console"));
      t.cases.push_back(std::move(k));
    }
    tables.push_back(std::move(t));
  }
  return tables;
}

bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

std::string list(const std::vector<double>& v) {
  std::string out;
  for (double x : v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%.17g", out.empty() ? "" : " ", x);
    out += buf;
  }
  return out;
}

// What the Brennick condenser shows: "HP =", 0, then twice "ans =" and a value.
std::string condenser_console(const std::vector<double>& shown) {
  std::string out = "HP =\n" + simhost::format_short(0) + "\n";
  for (double x : shown) out += "ans =\n" + simhost::format_short(x) + "\n";
  return out;
}

// Started block of the description's block named `name` in the simulation's model.
simhost::Block* started_block(simhost::Simulation& sim, const std::string& name) {
  for (const auto& spec : sim.model().blocks) {
    if (spec.path != sim.model().name + "/" + name) continue;
    simhost::Block& block = sim.add_block(spec);
    for (int flag : {SS_CALL_MDL_INITIALIZE_SIZES, SS_CALL_MDL_SET_WORK_WIDTHS, SS_CALL_MDL_START,
                     SS_CALL_MDL_INITIALIZE_CONDITIONS}) {
      const simhost::MethodResult r = block.call(flag);
      if (!r.ok()) {
        ADD_FAILURE() << spec.path << ", " << simhost::method_name(flag) << ": " << r.message;
        return nullptr;
      }
    }
    return &block;
  }
  ADD_FAILURE() << sim.model().name << " has no block " << name;
  return nullptr;
}

// What one outputs call did against what the reference says; "" when they agree.
std::string disagreement(simhost::Block& block, const Case& c, simhost::ConsoleCapture& console) {
  const std::vector<double> before = block.outputs();
  block.set_inputs(c.in);
  const simhost::MethodResult r = block.outputs_method();
  const std::string shown = console.take();
  std::ostringstream why;
  if (!c.error.empty()) {
    const char* text = simhost::message_text(c.error);
    if (r.ok())
      why << "no error, outputs " << list(block.outputs()) << "; the reference raises " << c.error;
    else if (!text || r.message != text)
      why << "error \"" << r.message << "\"; the reference raises " << c.error;
    else if (!same(block.outputs(), before))
      why << "the error changed the outputs from " << list(before) << " to " << list(block.outputs());
  } else if (!r.ok()) {
    why << "error \"" << r.message << "\"; the reference gives " << list(c.out);
  } else if (!same(block.outputs(), c.out)) {
    why << "outputs " << list(block.outputs()) << "; the reference gives " << list(c.out);
  }
  if (!c.console.empty() && shown != condenser_console(c.console))
    why << (why.tellp() ? "; " : "") << "console \"" << shown << "\"; the reference shows \"" << condenser_console(c.console)
        << "\"";
  return why.str();
}

TEST(BlockReference, EveryBlockOfTheThreeModelsAgreesWithTheReferenceOverItsInputs) {
  const std::vector<BlockTable> tables = reference_table();
  ASSERT_FALSE(tables.empty());
  const std::size_t baseline = mathost::live_arrays();
  const simhost::Paths paths{HP_PLUGIN_DIR, HP_MODELS_DIR};
  simhost::ConsoleCapture console;
  std::size_t evaluated = 0;
  for (const char* model : {"Brennick", "Tolvaine", "Quessark"}) {
    std::unique_ptr<simhost::Simulation> sim = simhost::Simulation::open(model, paths);
    for (const BlockTable& t : tables) {
      if (std::find(t.models.begin(), t.models.end(), model) == t.models.end()) continue;
      simhost::Block* block = started_block(*sim, t.block);
      if (!block) continue;
      for (bool observed : {false, true}) {
        sim->set_coverage(observed);
        int failures = 0;
        for (const Case& c : t.cases) {
          ++evaluated;
          const std::string why = disagreement(*block, c, console);
          if (why.empty()) continue;
          if (++failures <= kReportedPerBlock)
            ADD_FAILURE() << "sfhost eval " << model << " " << block->spec().chart << " " << list(c.in)
                          << (observed ? " (coverage on)" : "") << ": " << why;
        }
        EXPECT_EQ(failures, 0) << block->spec().path << (observed ? " (coverage on)" : "") << ": of "
                               << t.cases.size() << " inputs";
      }
      sim->set_coverage(false);
    }
  }
  EXPECT_GT(evaluated, 0u);
  EXPECT_EQ(mathost::live_arrays(), baseline) << "arrays left alive";
}

}  // namespace
