// Test fixtures of the Marovin model: the model registered (and started when asked), and
// in-process runs of the program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marovin/marovin.h"
#include "rsim/nonfinite.h"
#include "rsim/rsim.h"

// Registers the model with the stored parameters; start() starts it, and TearDown ends it.
class RegisteredModel : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_init_nonfinite();
    rtP = Marovin_default_parameters;
    S = Marovin_register();
    Marovin_sizes();
    Marovin_sample_times();
  }
  void TearDown() override {
    if (started) Marovin_terminate();
    rtP = Marovin_default_parameters;
  }
  void start() {
    started = true;
    Marovin_start();
  }
  SimRecord* S = nullptr;
  bool started = false;
};

// Runs the program in this process on the given model entry; returns the exit status and
// the standard error text.
inline int run_in_process(const RsimModelEntry& model, std::vector<std::string> args, std::string* err) {
  args.insert(args.begin(), "Marovin");
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  ::testing::internal::CaptureStderr();
  const int status = rsim_main(static_cast<int>(argv.size()), argv.data(), model);
  *err = ::testing::internal::GetCapturedStderr();
  return status;
}
