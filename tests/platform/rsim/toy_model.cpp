/*
 * Simulates a small oscillator with a sampled counter, kept in static storage and handed to the
 * runtime as a table of callbacks. The continuous states follow x0' = x1 and x1' = -p[0] * x0, and
 * the counter rises at each hit of the 0.25 s sample time. The outputs callback computes the
 * slopes and the zero-crossing signal that two later callbacks merely copy out, so it must run
 * first for the current states. Tests steer the model and read its records through two globals,
 * and run it through a helper that imitates a command line.
 */
#include "toy_model.h"

#include <gtest/gtest.h>

#include <cstring>

ToyControl toy;
ToyParams toyP;

namespace {

SimRecord rec;
SimModelInfo mi;
SimSolverInfo si;
SimLoggingInfo li;
SimDataMap map;
double periods[2], offsets[2], taskTimes[2], nextHits[2];
int32_t taskIds[2], hits[2];
double x[2];
double counter;
double tol[2];
uint8_t tolControl[2];
// Points at the live states, so a logged row shows their values at that moment. The order must
// match the labels and paths below.
double* logged[3] = {&x[0], &x[1], &counter};
double zcValue;
double dx0, dx1;

const int32_t ones[3] = {1, 1, 1};
const int32_t zeros[3] = {0, 0, 0};
const bool no[3] = {false, false, false};
const SimDataConversion conv[3] = {{1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}};
const char* const labels[3] = {"CSTATE", "CSTATE", "DSTATE"};
const char* const paths[3] = {"Toy/Integrator\nx", "Toy/Integrator\nv", "Toy/Counter"};
const char* const names[3] = {"", "", ""};
const SimLogSignalInfo signalInfo = {3, ones, ones, ones, no, zeros, no, conv, labels, paths, names, no};
const int32_t typeSizes[9] = {8, 4, 1, 1, 2, 2, 4, 4, 1};
const char* const typeNames[9] = {"real_T", "real32_T", "int8_T", "uint8_T", "int16_T",
                                  "uint16_T", "int32_T", "uint32_T", "boolean_T"};
SimDataSection paramSections[3];

void outputs(int32_t) {
  const double t = mi.taskTimes[0];
  if (mi.majorTimeStep) {
    toy.majorTimes.push_back(t);
    if (simIsSampleHit(&rec, 1)) toy.discreteHits.push_back(mi.taskTimes[1]);
  }
  dx0 = x[1];
  dx1 = -toyP.p[0] * x[0];
  zcValue = x[0];
}

void update(int32_t) {
  const double t = mi.taskTimes[0];
  if (simIsSampleHit(&rec, 1)) counter += 1.0;
  // A negative time switches the trigger off, so a test can ask for one at t = 0.
  if (toy.failUpdateAt >= 0 && t >= toy.failUpdateAt) simSetErrorStatus(&rec, "toy update failed");
  if (toy.requestStopAt >= 0 && t >= toy.requestStopAt) rsimRequestStop();
}

void derivatives() {
  mi.derivatives[0] = dx0;
  mi.derivatives[1] = dx1;
}

void zero_crossings() { si.zcSignalVector[0] = zcValue; }

// Clears and refills the static records, because many runs share one process and nothing may
// remain from the run before.
SimRecord* toy_register() {
  std::memset(static_cast<void*>(&rec), 0, sizeof rec);
  std::memset(static_cast<void*>(&mi), 0, sizeof mi);
  std::memset(static_cast<void*>(&si), 0, sizeof si);
  std::memset(static_cast<void*>(&li), 0, sizeof li);
  rec.root = &rec;
  rec.mdlInfo = &mi;
  rec.solverInfo = &si;
  rec.loggingInfo = &li;
  rec.modelName = "Toy";
  rec.path = "Toy";
  mi.numSampleTimes = 2;
  mi.samplePeriods = periods;
  mi.sampleOffsets = offsets;
  mi.taskTimes = taskTimes;
  mi.nextSampleHitTimes = nextHits;
  mi.sampleTimeTaskIds = taskIds;
  mi.sampleHits = hits;
  taskIds[0] = 0;
  taskIds[1] = 1;
  taskTimes[0] = taskTimes[1] = 0.0;
  mi.contStates = x;
  mi.startTime = 0.0;
  mi.stopTime = 1.0;
  mi.solverName = "ode23";
  mi.variableStep = 1;
  mi.relTol = 1e-6;
  tol[0] = tol[1] = 1e-9;
  tolControl[0] = tolControl[1] = 0;
  mi.absTol = tol;
  mi.absTolControl = tolControl;
  mi.maxStep = 0.1;
  mi.maxNumMinSteps = -1;
  mi.refineFactor = 1;
  mi.solverNeedsReset = 1;
  si.numZcSignals = 1;
  si.consecutiveZcsStepRelTol = 2.8421709430404007e-13;
  si.maxConsecutiveZcs = 1000;
  si.maxConsecutiveMinStep = 1;
  li.timeSaveName = "tout";
  li.stateSaveName = "xout";
  li.finalStateName = "xFinal";
  li.outputSaveName = "";
  li.signalLoggingName = "";
  li.nameModifier = "none";
  li.maxDataPoints = 1000;
  li.decimation = 1;
  li.logFcn = sim_log_update;
  li.numLoggedStates = 3;
  li.loggedStates = logged;
  li.stateSignalInfo = &signalInfo;
  paramSections[0] = {toyP.p, SIM_REAL, 0, 2};
  paramSections[1] = {toyP.u, SIM_UINT32, 0, 1};
  paramSections[2] = {toyP.b, SIM_BOOLEAN, 0, 1};
  map = {9, typeSizes, typeNames, 0, nullptr, 3, paramSections};
  mi.dataMap = &map;
  rec.outputs = outputs;
  rec.update = update;
  rec.derivatives = derivatives;
  rec.zeroCrossings = zero_crossings;
  rec.checksum[0] = 1;
  rec.checksum[1] = 2;
  rec.checksum[2] = 3;
  rec.checksum[3] = 4000000000u;
  // Has to come after the clearing above, which would wipe the error.
  if (toy.registrationError != nullptr) simSetErrorStatus(&rec, toy.registrationError);
  return &rec;
}

void toy_sizes() { mi.numContStates = 2; }
void toy_sample_times() {
  periods[0] = 0.0;
  periods[1] = 0.25;
  offsets[0] = offsets[1] = 0.0;
}
void toy_checksum(SimRecord* S) {
  S->checksum[0] = 1;
  S->checksum[1] = 2;
  S->checksum[2] = 3;
  S->checksum[3] = 4000000000u;
}
void toy_hook(SimRecord*) {}
void toy_start() {
  // Read here and not at registration, so that a value from a parameter file takes effect.
  x[0] = toyP.p[1];
  x[1] = 0.0;
  counter = 0.0;
  if (toy.startError != nullptr) simSetErrorStatus(&rec, toy.startError);
}
void toy_terminate() { toy.terminated = true; }

}  // namespace

const RsimModelEntry toy_model = {"Toy",       &rec,         toy_register, toy_sizes, toy_sample_times,
                                  toy_checksum, toy_hook,    toy_start,    toy_terminate};

int run_toy(const std::vector<std::string>& args, std::string* errText) {
  std::vector<std::string> storage = {"Toy"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  // The closing null pointer follows the convention for main and is not counted in the argument
  // count passed below.
  argv.push_back(nullptr);
  // Restores the defaults before each run, so parameters loaded by an earlier run do not carry
  // over. The toy record is left alone, since callers set it up beforehand.
  toyP = ToyParams{{1.0, 1.0}, {7}, {true}};
  ::testing::internal::CaptureStderr();
  const int status = rsim_main(static_cast<int>(storage.size()), argv.data(), toy_model);
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (errText != nullptr) *errText = err;
  return status;
}
