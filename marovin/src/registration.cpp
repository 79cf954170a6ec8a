// Registration of the Marovin model with the program runtime: the simulation record, its
// model-wide, solver and logging parts, the data map and the function slots.
#include <cstddef>
#include <cstring>
#include <limits>

#include "marovin/marovin.h"
#include "marovin_internal.h"
#include "rsim/nonfinite.h"
#include "rsim/rsim.h"

// Builds the one static instance of the model and hands it out through the rsim_model table.
// Marovin_register clears the record and the model data, links them to the file's static arrays
// and installs the run functions. It must come first, because sizes, sample times and start all
// reach their data through the mdlInfo pointer it sets. Nothing is allocated here, so registering
// again resets the same objects and returns the same address. The parameters in rtP are linked but
// not reset, so values loaded earlier survive.
SimRecord Marovin_record;
Marovin_BlockIO Marovin_blockIO;
Marovin_ContStates Marovin_contStates;
Marovin_DWork Marovin_dwork;

// Identifies this build of the model; parameter files made for it carry the same words.
const uint32_t Marovin_checksum[4] = {2926356493u, 1406839412u, 3377520180u, 614231977u};

// The solver and the data map address these structures as plain arrays from a start address and a
// count, so the layout must not shift. A new field or a changed order has to be matched in the
// counts of fill_data_map.
static_assert(sizeof(Marovin_ContStates) == 11 * sizeof(double));
static_assert(offsetof(Marovin_BlockIO, massFlow) == 42 * sizeof(double));
static_assert(offsetof(Marovin_BlockIO, latchA_Q) == 43 * sizeof(double));
// An offset of 6 from latchA_Q makes secondBranchSelected the seventh boolean, matching the count
// of 7 in the signal section.
static_assert(offsetof(Marovin_BlockIO, secondBranchSelected) == offsetof(Marovin_BlockIO, latchA_Q) + 6);
static_assert(offsetof(Marovin_Parameters, u) == 108 * sizeof(double));
static_assert(offsetof(Marovin_Parameters, b) == offsetof(Marovin_Parameters, u) + 3 * sizeof(uint32_t));
static_assert(offsetof(Marovin_DWork, tdelayValues1) == 7 * sizeof(double));
static_assert(offsetof(Marovin_DWork, reservedFlag) == offsetof(Marovin_DWork, latchB_memory) + 4);
static_assert(sizeof(tdelay_ring) == 5 * sizeof(int32_t));

namespace {

// These sizes are tied to code elsewhere: 11 states to the entries written by Marovin_derivatives,
// 3 crossings to those written by Marovin_zero_crossings. The 14 logged states are the 11
// continuous ones plus the three Delay states.
constexpr int kStates = 11;
constexpr int kSampleTimes = 3;
constexpr int kLogged = 14;
constexpr int kZc = 3;

// The record keeps bare pointers to these objects and to the arrays below, so they need static
// storage that lasts for the whole run.
SimModelInfo g_mdlInfo;
SimSolverInfo g_solverInfo;
SimLoggingInfo g_loggingInfo;
SimDataMap g_dataMap;

double g_samplePeriods[kSampleTimes];
double g_sampleOffsets[kSampleTimes];
int32_t g_sampleTimeTaskIds[kSampleTimes];
double g_taskTimes[kSampleTimes];
int32_t g_sampleHits[kSampleTimes];
bool g_perTaskSampleHitFlags[kSampleTimes];
// Three by three entries, a flag for each pair of sample times.
int32_t g_perTaskSampleHits[kSampleTimes * kSampleTimes];
double g_nextSampleHitTimes[kSampleTimes];

double g_absTol[kStates];
uint8_t g_absTolControl[kStates];
bool g_contStateDisabled[kStates];
uint8_t g_zcAttributes[kZc];
SimWatchedSignal g_watched[6];

double* g_loggedStates[kLogged];
SimDataSection g_signalSections[9];
SimDataSection g_paramSections[3];
const void* g_extModeInfo[18];
const int32_t g_one = 1;

// Sizes and names are parallel tables: entry 8 is boolean_T with 1 byte, entry 11 pointer_T with 8
// bytes, which assumes a 64-bit platform.
const int32_t kDataTypeSizes[14] = {8, 4, 1, 1, 2, 2, 4, 4, 1, 8, 4, 8, 8, 8};
const char* const kDataTypeNames[14] = {"real_T",    "real32_T",   "int8_T",   "uint8_T",  "int16_T",
                                        "uint16_T",  "int32_T",    "uint32_T", "boolean_T", "fcn_call_T",
                                        "int_T",     "pointer_T",  "action_T", "timer_uint32_pair_T"};

// Description of the 14 logged states: scalar reals, no conversion.
const int32_t kOnes[kLogged] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const int32_t kZeros[kLogged] = {};
const bool kFalse[kLogged] = {};
const SimDataConversion kNoConversion[kLogged] = {
    {1.0, 0.0, 0, 0, 0}, {1.0, 0.0, 0, 0, 0}, {1.0, 0.0, 0, 0, 0}, {1.0, 0.0, 0, 0, 0}, {1.0, 0.0, 0, 0, 0},
    {1.0, 0.0, 0, 0, 0}, {1.0, 0.0, 0, 0, 0}, {1.0, 0.0, 0, 0, 0}, {1.0, 0.0, 0, 0, 0}, {1.0, 0.0, 0, 0, 0},
    {1.0, 0.0, 0, 0, 0}, {1.0, 0.0, 0, 0, 0}, {1.0, 0.0, 0, 0, 0}, {1.0, 0.0, 0, 0, 0}};
// Labels, block paths and the pointer list in Marovin_register share one order. Entry 10 is the
// capacitor voltage x10 and entry 11 is delay2State; moving a state in one table alone would log
// it under another block's name.
const char* const kLabels[kLogged] = {"CSTATE", "CSTATE", "CSTATE", "CSTATE", "CSTATE", "CSTATE", "CSTATE",
                                      "CSTATE", "CSTATE", "CSTATE", "CSTATE", "DSTATE", "DSTATE", "DSTATE"};
// The prefixes rely on adjacent string literals being joined by the compiler, so each must end in
// its slash or newline text exactly as the path needs it.
#define MAROVIN_MACHINE "Marovin/Single Phase\nAsynchronous Machine\n1/"
#define MAROVIN_POWER "Marovin/Active & Reactive\nPower/"
const char* const kBlockPaths[kLogged] = {
    MAROVIN_MACHINE "Electrical model/Continuous/Axe Q/Integrator1",
    MAROVIN_MACHINE "Electrical model/Continuous/Axe Q/Integrator",
    MAROVIN_MACHINE "Electrical model/Continuous/Axe D/Integrator3",
    MAROVIN_MACHINE "Electrical model/Continuous/Axe D/Integrator2",
    MAROVIN_MACHINE "Mechanical model/Continuous Tm input/Integrator1",
    MAROVIN_MACHINE "Mechanical model/Continuous Tm input/Integrator",
    MAROVIN_POWER "V_Fundamental/integ1",
    MAROVIN_POWER "V_Fundamental/Integ2",
    MAROVIN_POWER "I_Fundamental/integ1",
    MAROVIN_POWER "I_Fundamental/Integ2",
    MAROVIN_MACHINE "Electrical model/Continuous/disconnection system/Integrator",
    "Marovin/Circuit Frigorifique/Delay2",
    "Marovin/Circuit Frigorifique/Delay",
    "Marovin/Circuit Frigorifique/Delay1",
};
#undef MAROVIN_MACHINE
#undef MAROVIN_POWER
const char* const kStateNames[kLogged] = {"", "", "", "", "", "", "", "", "", "", "", "", "", ""};
const SimLogSignalInfo kStateSignalInfo = {kLogged, kOnes,  kOnes,  kOnes,  kFalse,      kZeros,
                                           kFalse,  kNoConversion, kLabels, kBlockPaths, kStateNames, kFalse};

// Clears raw bytes, padding included, so it suits only plain data types without constructors or
// virtual functions. Pointers become null and flags false.
template <typename T>
void zero(T& object) {
  std::memset(static_cast<void*>(&object), 0, sizeof(T));
}

void fill_data_map() {
  Marovin_BlockIO& B = Marovin_blockIO;
  Marovin_DWork& D = Marovin_dwork;
  // A section is a start address, a type and a count, so its members must lie next to each other
  // in memory. The tables are built locally and then copied, because the map keeps the address of
  // the static arrays.
  const SimDataSection signals[9] = {
      {&B.auxCurrent, SIM_REAL, 0, 43},      {&B.latchA_Q, SIM_BOOLEAN, 0, 7},
      {&D.delay2State, SIM_REAL, 0, 7},      {&D.tdelayValues1, SIM_POINTER, 0, 8},
      {&D.tsatEvent, SIM_INT32, 0, 7},       {&D.tdelayRing[0], SIM_INT, 0, 5},
      {&D.sqrtVoltageFlag, SIM_INT8, 0, 2},  {&D.tsatFlag, SIM_UINT8, 0, 7},
      {&D.latchB_memory, SIM_BOOLEAN, 0, 18},
  };
  // The counts add up to 108 + 3 + 38 = 149, the numParams set in Marovin_sizes.
  const SimDataSection params[3] = {
      {rtP.p, SIM_REAL, 0, 108}, {rtP.u, SIM_UINT32, 0, 3}, {rtP.b, SIM_BOOLEAN, 0, 38}};
  std::memcpy(g_signalSections, signals, sizeof signals);
  std::memcpy(g_paramSections, params, sizeof params);
  g_dataMap.numDataTypes = 14;
  g_dataMap.dataTypeSizes = kDataTypeSizes;
  g_dataMap.dataTypeNames = kDataTypeNames;
  g_dataMap.numSignalSections = 9;
  g_dataMap.signalSections = g_signalSections;
  g_dataMap.numParamSections = 3;
  g_dataMap.paramSections = g_paramSections;
}

}  // namespace

SimRecord* Marovin_register() {
  SimRecord* S = &Marovin_record;
  SimModelInfo* mi = &g_mdlInfo;

  // 1. Record, model-wide part and timing arrays.
  zero(*S);
  zero(*mi);
  S->mdlInfo = mi;
  // The zero periods and offsets are placeholders until Marovin_sample_times sets them. Each
  // sample time maps to the task of the same number.
  for (int k = 0; k < kSampleTimes; ++k) {
    g_samplePeriods[k] = 0.0;
    g_sampleOffsets[k] = 0.0;
    g_taskTimes[k] = 0.0;
    g_sampleTimeTaskIds[k] = k;
    g_sampleHits[k] = 1;
    g_perTaskSampleHitFlags[k] = false;
    g_nextSampleHitTimes[k] = 0.0;
  }
  std::memset(g_perTaskSampleHits, 0, sizeof g_perTaskSampleHits);
  mi->samplePeriods = g_samplePeriods;
  mi->sampleOffsets = g_sampleOffsets;
  mi->taskTimes = g_taskTimes;
  mi->sampleTimeTaskIds = g_sampleTimeTaskIds;
  mi->sampleHits = g_sampleHits;
  mi->perTaskSampleHitFlags = g_perTaskSampleHitFlags;
  mi->perTaskSampleHits = g_perTaskSampleHits;
  mi->nextSampleHitTimes = g_nextSampleHitTimes;
  mi->timingMode = 1;
  mi->numSampleTimes = kSampleTimes;

  // 2. Model data and data map.
  zero(Marovin_blockIO);
  // The block signals are now zero. A circuit block that found its inputs unchanged since an
  // earlier run would keep those zeros as its outputs, so the remembered inputs must go too.
  marovin::circuit_forget_last_runs();
  mi->blockIO = &Marovin_blockIO;
  mi->defaultParams = &rtP;
  zero(Marovin_contStates);
  // The address of x0 stands for an array of 11 doubles, which the size assertion above
  // guarantees.
  mi->contStates = &Marovin_contStates.x0;
  // This also drops the pointers to the delay buffers, so a repeated registration belongs after
  // Marovin_terminate has freed them.
  zero(Marovin_dwork);
  mi->dwork = &Marovin_dwork;
  zero(g_dataMap);
  fill_data_map();
  mi->dataMap = &g_dataMap;

  // 3. Identity and time span.
  S->root = S;
  S->version = 8480229;
  S->modelName = "Marovin";
  S->path = "Marovin";
  mi->startTime = 0.0;
  mi->stopTime = 2.0;

  // 4. Logging part.
  zero(g_loggingInfo);
  // The entries point at the live states, so the log sees current values without a copy step in
  // the model.
  double* const states[kLogged] = {
      &Marovin_contStates.x0, &Marovin_contStates.x1, &Marovin_contStates.x2, &Marovin_contStates.x3,
      &Marovin_contStates.x4, &Marovin_contStates.x5, &Marovin_contStates.x6, &Marovin_contStates.x7,
      &Marovin_contStates.x8, &Marovin_contStates.x9, &Marovin_contStates.x10, &Marovin_dwork.delay2State,
      &Marovin_dwork.delayState, &Marovin_dwork.delay1State};
  std::memcpy(g_loggedStates, states, sizeof states);
  SimLoggingInfo* li = &g_loggingInfo;
  S->loggingInfo = li;
  li->numLoggedStates = kLogged;
  li->loggedStates = g_loggedStates;
  li->stateSignalInfo = &kStateSignalInfo;
  li->timeSaveName = "tout";
  li->stateSaveName = "tmp_raccel_xout";
  li->finalStateName = "xFinal";
  li->outputSaveName = "";
  li->signalLoggingName = "";
  li->nameModifier = "none";
  li->saveFormat = 0;
  li->maxDataPoints = 1000;
  li->decimation = 1;

  // 5. Tolerances, step settings and the signals the engine may watch.
  mi->relTol = 0.001;
  mi->stepSize = 0.0;
  mi->minStep = 0.0;
  mi->maxNumMinSteps = -1;
  // Clears the lowest three bits and leaves the others: 0x1F would become 0x18.
  mi->flags &= ~0x7u;
  // Equals a fiftieth of the 2 s run, but as a literal it does not follow a changed stopTime.
  mi->maxStep = 0.04;
  mi->maxOrder = -1;
  mi->refineFactor = 1;
  mi->outputTimes = nullptr;
  mi->numOutputTimes = 0;
  mi->outputTimeIndex = 0;
  mi->outputTimesOnly = 0;
  const SimWatchedSignal watched[6] = {
      {1, &Marovin_blockIO.secondBranchSelected, nullptr}, {1, &Marovin_blockIO.capacitorPresent, nullptr},
      {1, &Marovin_blockIO.auxWindingOpen, nullptr},       {8, &Marovin_blockIO.evaporatingPressure, nullptr},
      {8, &Marovin_blockIO.evapOutletEnthalpy, nullptr},   {8, &Marovin_blockIO.suctionVolume, nullptr}};
  std::memcpy(g_watched, watched, sizeof watched);
  mi->numWatchedSignals = 6;
  mi->watchedSignals = g_watched;

  // 6. Solver part.
  zero(g_solverInfo);
  SimSolverInfo* si = &g_solverInfo;
  S->solverInfo = si;
  si->solverName = "ode23";
  si->variableStep = 1;
  // Solver name and step mode are held in both the solver part and the model-wide part, so change
  // both together.
  mi->solverName = "ode23";
  mi->variableStep = 1;
  si->robustResetMethod = 0;
  for (int i = 0; i < kStates; ++i) {
    g_absTol[i] = 1e-6;
    g_absTolControl[i] = 0;
    g_contStateDisabled[i] = false;
  }
  // Record, model-wide part and solver part share one tolerance array, so a change to an entry
  // shows in all three.
  S->absTol = g_absTol;
  S->absTolControl = g_absTolControl;
  mi->absTol = g_absTol;
  mi->absTolControl = g_absTolControl;
  si->absTol = g_absTol;
  si->absTolControl = g_absTolControl;
  for (int i = 0; i < 5; ++i) si->engineSettings[i] = 0;

  // 7. Function slots and engine settings.
  S->outputs = Marovin_outputs;
  li->logFcn = sim_log_update;
  S->update = Marovin_update;
  S->derivatives = Marovin_derivatives;
  for (int i = 0; i < kZc; ++i) g_zcAttributes[i] = 0x3F;
  si->zcSignalAttributes = g_zcAttributes;
  si->numZcSignals = kZc;
  S->zeroCrossings = Marovin_zero_crossings;
  // This is 1280 times the double-precision epsilon of 2 to the power -52.
  si->consecutiveZcsStepRelTol = 2.8421709430404007e-13;
  si->maxConsecutiveZcs = 1000;
  si->maxConsecutiveMinStep = 1;
  si->engineSettings[5] = 2;
  si->engineSettings[6] = 1;
  si->engineSettings[7] = 1;
  si->engineSettings[8] = 2;
  S->timingInt = std::numeric_limits<int32_t>::min();
  S->timingReal = rtMinusInf;
  // Makes the solver start afresh at its first step; the square-root blocks raise the same request
  // during the run.
  mi->solverNeedsReset = 1;
  S->numZeroCrossings = kZc;
  mi->contStateDisabled = g_contStateDisabled;

  // 8. Check sum and External Mode information.
  Marovin_set_checksum(S);
  // Entries 0..14 all point at the constant one, and the last three carry the data map, the
  // checksum and the task times, which makes the 18 announced below.
  for (int i = 0; i < 15; ++i) g_extModeInfo[i] = &g_one;
  g_extModeInfo[15] = &g_dataMap;
  g_extModeInfo[16] = S->checksum;
  g_extModeInfo[17] = g_taskTimes;
  mi->extModeInfo = g_extModeInfo;
  mi->numExtModeInfo = 18;
  return S;
}

// Writes through mdlInfo, so the record must be registered first. The literal counts do not follow
// the model: an added parameter, for example, must be counted in numParams by hand.
void Marovin_sizes() {
  SimModelInfo* mi = Marovin_record.mdlInfo;
  mi->numContStates = kStates;
  mi->numOutputs = 0;
  mi->numInputs = 0;
  mi->sizeWord = 0;
  mi->numSampleTimes = kSampleTimes;
  mi->numBlocks = 201;
  mi->numBlockIO = 47;
  mi->numParams = 149;
}

// Index 0 is continuous and also runs in minor steps. Index 1 has period 0 with offset 1, the
// convention for continuous but held in minor steps, which suits the latches. Index 2 hits at 0,
// 0.1, 0.2 s and so on. The indices are those passed to simIsSampleHit.
void Marovin_sample_times() {
  SimModelInfo* mi = Marovin_record.mdlInfo;
  mi->samplePeriods[0] = 0.0;
  mi->samplePeriods[1] = 0.0;
  mi->samplePeriods[2] = 0.1;
  mi->sampleOffsets[0] = 0.0;
  mi->sampleOffsets[1] = 1.0;
  mi->sampleOffsets[2] = 0.0;
}

void Marovin_set_checksum(SimRecord* S) {
  for (int i = 0; i < 4; ++i) S->checksum[i] = Marovin_checksum[i];
}

// Does nothing, but gives the table below a function to point at.
void Marovin_pre_logging_hook(SimRecord*) {}

// The entries are matched by position, so their order must follow the fields of RsimModelEntry.
const RsimModelEntry rsim_model = {
    "Marovin",     &Marovin_record,   Marovin_register, Marovin_sizes,     Marovin_sample_times,
    Marovin_set_checksum, Marovin_pre_logging_hook, Marovin_start, Marovin_terminate};
