// The run of one model: registration, parameter and solver-option files, engine, logging,
// start, the step loop and the teardown, with each stage's message and the exit status.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include "matfile/matfile.h"
#include "rsim/nonfinite.h"
#include "rsim/rsim.h"
#include "runtime_internal.h"

const char* const rsim_version = "heatpump rsim 1.0";

namespace rsim {

namespace {
// Owns the text that the record's error status points to. There is one such string for the whole
// program, so a new message replaces the one before.
std::string g_errorText;
}

void set_error(SimRecord* S, const std::string& message) {
  // The string is assigned before its pointer is taken, since the assignment may move the buffer.
  g_errorText = message;
  simSetErrorStatus(S, g_errorText.c_str());
}

void set_out_of_memory(SimRecord* S) {
  // Must come before set_error, whose string may need an allocation. The text itself is formatted
  // on the stack for the same reason.
  release_log_reserve();
  char text[96];
  std::snprintf(text, sizeof text, "out of memory (at t = %.17g)", S->mdlInfo->taskTimes[0]);
  set_error(S, text);
}

bool is_valid_variable_name(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  // Letters are tested by range instead of with isalpha, so the answer does not depend on the
  // locale.
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(name[0])) return false;
  for (char c : name)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

std::string apply_name_modifier(const std::string& name, const std::string& modifier) {
  if (modifier.empty() || modifier == "none" || name.empty()) return name;
  // With the name tout, the modifier _1 gives tout_1 and run gives runtout. The cut takes
  // characters off the end, so a 60-character name with _abcd keeps only _ab of it.
  std::string result = modifier[0] == '_' ? name + modifier : modifier + name;
  if (result.size() > 63) result.resize(63);
  return result;
}

NameStore& name_store() {
  static NameStore store;
  return store;
}

std::vector<double>& output_times_store() {
  static std::vector<double> times;
  return times;
}

}  // namespace rsim

namespace {

// One major step: task times and sample hits, outputs, logging, update, timing.
void major_step_service(SimRecord* S) {
  SimModelInfo* mi = S->mdlInfo;
  // Comes first because the time read below is the one this call sets.
  rsimUpdateDiscreteTaskTimesAndSampleHits(S);
  if (simGetErrorStatus(S) != nullptr) return;

  const double t = mi->taskTimes[0];
  // Without outputTimesOnly every major step is logged; with it, only steps that hit a listed
  // time.
  mi->outputTimeFlag = mi->outputTimesOnly == 0;
  // Skip listed output times already passed (a list that is not increasing would otherwise
  // stop all later output times), then take the one at t.
  while (mi->outputTimeIndex < mi->numOutputTimes && mi->outputTimes[mi->outputTimeIndex] < t)
    ++mi->outputTimeIndex;
  // The match is exact, with no tolerance. For the list 0, 0.5, 1 at t = 0.5, the loop above
  // passes 0, this test takes 0.5 and the index is left at 1.
  if (mi->outputTimeIndex < mi->numOutputTimes && mi->outputTimes[mi->outputTimeIndex] == t) {
    mi->outputTimeFlag = true;
    ++mi->outputTimeIndex;
  }

  // Outputs, then logging, then update: the log gets the outputs at t before the update moves the
  // discrete states on.
  S->outputs(0);
  ++rsimRunStatsMutable().majorOutputsCalls;
  if (mi->outputTimeFlag) {
    S->loggingInfo->logFcn(S);
    if (simGetErrorStatus(S) != nullptr) return;
  }
  S->update(0);
  if (simGetErrorStatus(S) != nullptr) return;

  mi->outputTimeFlag = false;
  mi->tLastMajorOutput = t;
  // Counts completed steps only. A step ended by an error has already returned, though its outputs
  // call was counted above.
  ++rsimRunStatsMutable().majorSteps;
  rsimUpdateTimingEngineAndSolverStopTime(S);
}

// `format` must contain exactly one %s, which takes `text`.
void print_error(const char* format, const char* text) {
  std::fprintf(stderr, format, text);
  std::fflush(stderr);
}

// Why the results file may not be written where the command line says: it is a file the run
// reads (the same file, however it is spelled or linked). "" when it may.
std::string results_file_conflict(const RsimArguments& args, const std::string& outputFile) {
  const struct {
    const std::string& file;
    const char* option;
    const char* what;
  } inputs[] = {{args.paramFile, "-p", "parameter file"}, {args.solverOptionsFile, "-S", "solver-options file"}};
  for (const auto& in : inputs) {
    // With the error code, a file that does not exist yet gives false instead of an exception, so
    // a new results file is no conflict.
    std::error_code ec;
    if (!in.file.empty() && std::filesystem::equivalent(in.file, outputFile, ec))
      return "the results file '" + outputFile + "' is the " + in.what + " given with " + in.option +
             ": the results would replace it";
  }
  return {};
}

// These objects live as long as the program, so they are emptied before arguments are parsed and
// the model registered; otherwise a second call of rsim_main would start with the values of the
// first.
void reset_runtime_state() {
  rsimRunStatsMutable() = RsimRunStats{};
  rsim::name_store() = rsim::NameStore{};
  rsim::output_times_store().clear();
}

}  // namespace

int rsim_main(int argc, char** argv, const RsimModelEntry& model) {
  sim_init_nonfinite();
  reset_runtime_state();

  RsimArguments args;
  const std::string argError = sim_parse_arguments(argc, argv, args);
  if (!argError.empty()) {
    print_error("Error parsing input arguments: %s\n", argError.c_str());
    return 1;
  }
  // Answered from the record directly, without registering the model or opening a file.
  if (args.getChecksum) {
    model.setChecksum(model.record);
    const uint32_t* c = model.record->checksum;
    std::printf("%u, %u, %u, %u, Version: '%s'\n", c[0], c[1], c[2], c[3], rsim_version);
    std::fflush(stdout);
    return 0;
  }
  if (args.help) {
    std::fputs(sim_usage(argc > 0 ? argv[0] : model.name).c_str(), stdout);
    return 0;
  }

  const std::string outputFile = args.outputFile.empty() ? std::string(model.name) + ".mat" : args.outputFile;
  // A run that only writes parameters returns before any results file is opened, so the conflict
  // matters only otherwise.
  if (args.writeParamsFile.empty()) {
    const std::string conflict = results_file_conflict(args, outputFile);
    if (!conflict.empty()) {
      print_error("Error parsing input arguments: %s\n", conflict.c_str());
      return 1;
    }
  }

  SimRecord* S = model.registerModel();
  if (simGetErrorStatus(S) != nullptr) {
    print_error("Error during model registration: %s\n", simGetErrorStatus(S));
    return 1;
  }
  SimModelInfo* mi = S->mdlInfo;
  // Set after registration, which would otherwise have the last word, and before the solver
  // options, so a StopTime in that file overrides the command line.
  if (args.haveStopTime) mi->stopTime = args.stopTime;
  model.sizes();
  model.sampleTimes();

  if (!args.paramFile.empty()) {
    const std::string err = rsim_load_parameters(S, args.paramFile);
    if (!err.empty()) {
      print_error("Error reading parameter data from mat-file: %s\n", err.c_str());
      return 1;
    }
  }
  // Follows the loading of parameters, so giving both files writes the loaded values back out.
  if (!args.writeParamsFile.empty()) {
    std::string warning;
    const std::string err = rsim_write_parameters(S, args.writeParamsFile, &warning);
    if (!warning.empty()) print_error("Warning: %s\n", warning.c_str());
    if (!err.empty()) {
      print_error("Error writing parameter data to mat-file: %s\n", err.c_str());
      return 1;
    }
    return 0;
  }
  // Done before the engine is initialized, so that it starts from the replaced settings.
  if (!args.solverOptionsFile.empty()) {
    const std::string err = rsim_load_solver_options(S, args.solverOptionsFile);
    if (!err.empty()) {
      print_error("Error loading solver options: %s\n", err.c_str());
      return 1;
    }
  }

  rsimInitializeEngine(S);
  if (simGetErrorStatus(S) != nullptr) {
    print_error("Error initializing RSIM engine: %s\n", simGetErrorStatus(S));
    rsimTerminateEngine(S, 1);
    return 1;
  }
  model.preLoggingHook(S);

  // From here on a failure still runs the teardown.
  const char* stageFormat = "Error: %s\n";
  // These flags record how far the run got, so the teardown undoes only what was begun.
  bool loggingStarted = false;
  bool startCalled = false;
  bool handlersInstalled = false;

  // A failed allocation anywhere in the run ends it as a model error does.
  try {
    // Runs once; a break leaves for the teardown with the stage's message format chosen.
    do {
      sim_log_start(S, mi->startTime, mi->stopTime, 0.0, outputFile);
      if (simGetErrorStatus(S) != nullptr) {
        stageFormat = "Error starting data logging: %s\n";
        break;
      }
      loggingStarted = true;

      // Set before the call, unlike loggingStarted, so that a start that fails halfway is still
      // followed by terminate.
      startCalled = true;
      model.start();
      if (simGetErrorStatus(S) != nullptr) {
        stageFormat = "Error starting model: %s\n";
        break;
      }

      const std::string jpattern =
          std::string("slprj\\raccel\\") + model.name + "\\" + model.name + "_Jpattern.mat";
      rsimCreateSolverData(S, jpattern.c_str());
      if (simGetErrorStatus(S) != nullptr) {
        stageFormat = "Error creating solver data: %s\n";
        break;
      }

      rsimInstallAllHandlers(S, nullptr, args.timeLimit);
      // Set before the status is tested, so handlers are removed even when installing them
      // reported an error.
      handlersInstalled = true;
      if (simGetErrorStatus(S) != nullptr) break;

      // The remaining time must exceed the rounding error of t, about 2.2e-13 at t = 1000;
      // otherwise a tiny leftover would cause one more step. With an infinite stop time only an
      // error or a stop request ends the loop.
      while (mi->stopTime - mi->taskTimes[0] > std::fabs(mi->taskTimes[0]) * DBL_EPSILON &&
             simGetErrorStatus(S) == nullptr && !rsimStopRequested()) {
        mi->majorTimeStep = true;
        major_step_service(S);
        if (simGetErrorStatus(S) == nullptr && !rsimStopRequested()) rsimAdvanceSolver(S);
      }
      // The loop ends on reaching the stop time without having handled it, so this step computes
      // and logs the last point. No solver advance follows.
      if (simGetErrorStatus(S) == nullptr && !rsimStopRequested()) {
        mi->majorTimeStep = true;
        major_step_service(S);
      }
    } while (false);
  } catch (const std::bad_alloc&) {
    rsim::set_out_of_memory(S);
  }

  // Teardown.
  bool failed = simGetErrorStatus(S) != nullptr;
  if (failed) print_error(stageFormat, simGetErrorStatus(S));
  {
    // The handlers go, but a signal that would end the program waits until the results are
    // written and in place.
    const matfile::HeldSignals held;
    if (handlersInstalled) rsimUninstallNonfatalHandlers();
    if (loggingStarted) {
      std::string warning;
      // Also runs after a failed step loop, so the points logged up to the error still reach the
      // results file.
      const std::string err = sim_log_stop(S, &warning);
      if (!warning.empty()) print_error("Warning: %s\n", warning.c_str());
      if (!err.empty()) {
        print_error("Error writing the results file: %s\n", err.c_str());
        failed = true;
      }
    }
  }
  rsimTerminateEngine(S, 0);
  // The model's own teardown comes last, after the results are written and the engine is ended.
  if (startCalled) model.terminate();
  return failed ? 1 : 0;
}
