// The program runtime: command line, run of one model, MAT-file input and output,
// logging, and the engine functions through which it drives the solver.
#pragma once

#include <cstdint>
#include <string>

#include "rsim/sim_record.h"

// What the runtime needs of the model it runs.
struct RsimModelEntry {
  const char* name;
  SimRecord* record;  // the static record (filled by registerModel)
  SimRecord* (*registerModel)();
  void (*sizes)();
  void (*sampleTimes)();
  void (*setChecksum)(SimRecord* S);
  void (*preLoggingHook)(SimRecord* S);
  void (*start)();
  void (*terminate)();
};

// The model linked into the program (defined by the model; used by main()).
extern const RsimModelEntry rsim_model;

// Runs the program with its command line; returns the exit status.
int rsim_main(int argc, char** argv, const RsimModelEntry& model);

// Version text printed by --get-checksum.
extern const char* const rsim_version;

// ---------------------------------------------------------------------------------------
// Command line
struct RsimArguments {
  std::string paramFile;
  std::string solverOptionsFile;
  std::string outputFile;  // empty: "<model>.mat"
  std::string writeParamsFile;
  bool haveStopTime = false;
  double stopTime = 0.0;
  double timeLimit = -1.0;  // seconds of wall-clock time, -1 = none
  bool getChecksum = false;
  bool help = false;
};

// Parses argv[1..argc-1]; returns an empty text on success, else what is wrong.
std::string sim_parse_arguments(int argc, char** argv, RsimArguments& args);
std::string sim_usage(const char* program);

// ---------------------------------------------------------------------------------------
// MAT-files.  Each returns an empty text on success, else the reason; the record is changed
// only on success.  A writer that replaced a file but could not keep all of it (its owner,
// group or extended attributes) says so in *warning.
std::string rsim_load_parameters(SimRecord* S, const std::string& file);
std::string rsim_write_parameters(const SimRecord* S, const std::string& file, std::string* warning = nullptr);
std::string rsim_load_solver_options(SimRecord* S, const std::string& file);

// ---------------------------------------------------------------------------------------
// Logging of time and states (the logging part of the record).
// Starts logging and checks that the results file can be written (failures go to the error
// status); the file itself is made when logging stops.  A log that runs out of memory ends
// the run as a model error does, and the rows logged so far are written.
void sim_log_start(SimRecord* S, double tStart, double tStop, double stepSize, const std::string& file);
void sim_log_update(SimRecord* S);
// Writes what was logged to the results file; returns an empty text on success.
std::string sim_log_stop(SimRecord* S, std::string* warning = nullptr);
// Rows currently held by the log.
long sim_log_rows();

// ---------------------------------------------------------------------------------------
// Solver engine.  Failures go to the record's error status.
void rsimInitializeEngine(SimRecord* S);
void rsimCreateSolverData(SimRecord* S, const char* jacobianPatternFile);
void rsimInstallAllHandlers(SimRecord* S, void (*stopLogging)(SimRecord*), double timeLimit);
void rsimUpdateDiscreteTaskTimesAndSampleHits(SimRecord* S);
void rsimAdvanceSolver(SimRecord* S);
void rsimUpdateTimingEngineAndSolverStopTime(SimRecord* S);
void rsimUninstallNonfatalHandlers();
void rsimTerminateEngine(SimRecord* S, int status);

// Stop request from outside (SIGINT, SIGTERM, and SIGHUP unless it was ignored when the run
// began): the step loop ends after the current step.
bool rsimStopRequested();
void rsimRequestStop();

// Counters of the last run.
struct RsimRunStats {
  long majorSteps = 0;
  long majorOutputsCalls = 0;
  long minorOutputsCalls = 0;
  long derivativeCalls = 0;
  long zeroCrossingCalls = 0;
  long solverResets = 0;
};
const RsimRunStats& rsimRunStats();
RsimRunStats& rsimRunStatsMutable();
