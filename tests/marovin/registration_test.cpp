// Registration record, sizes, sample times, start, update and the other lifecycle functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "marovin/marovin.h"
#include "model_fixture.h"
#include "rsim/nonfinite.h"
#include "rsim/rsim.h"
#include "rsim/ut.h"

namespace {

using Registered = RegisteredModel;

// Holds the registration record to fixed values, before the model is started. Comparisons are
// exact, doubles included, because registration is expected to store these constants and not
// compute them.
TEST_F(Registered, IdentitySizesAndTiming) {
  const SimModelInfo* mi = S->mdlInfo;
  EXPECT_EQ(S, &Marovin_record);
  EXPECT_EQ(S->root, S);
  EXPECT_EQ(S->parent, nullptr);
  EXPECT_EQ(S->errorStatus, nullptr);
  EXPECT_STREQ(S->modelName, "Marovin");
  EXPECT_STREQ(S->path, "Marovin");
  EXPECT_EQ(S->version, 8480229);
  const int32_t sizes[8] = {mi->numContStates, mi->numOutputs, mi->numInputs, mi->sizeWord,
                            mi->numSampleTimes, mi->numBlocks, mi->numBlockIO, mi->numParams};
  // The last entry, 149, is the sum of the three parameter arrays checked in the data map test:
  // 108 reals, 3 unsigned integers and 38 booleans. Adding a parameter therefore changes this
  // number as well as the section count.
  const int32_t expected[8] = {11, 0, 0, 0, 3, 201, 47, 149};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sizes[i], expected[i]) << i;
  // Sample times 0 and 1 share the period 0.0 and differ only in offset: 0.0 is continuous, 1.0 is
  // continuous but held during minor steps. The third is the discrete 0.1 s rate, whose hit flag
  // gates the delay states in the update.
  const double periods[3] = {0.0, 0.0, 0.1}, offsets[3] = {0.0, 1.0, 0.0};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(mi->samplePeriods[k], periods[k]);
    EXPECT_EQ(mi->sampleOffsets[k], offsets[k]);
    EXPECT_EQ(mi->sampleTimeTaskIds[k], k);
    EXPECT_EQ(mi->sampleHits[k], 1);
    EXPECT_EQ(mi->taskTimes[k], 0.0);
  }
  EXPECT_EQ(mi->timingMode, 1);
  EXPECT_EQ(S->timingReal, -INFINITY);
  EXPECT_EQ(S->timingInt, INT32_MIN);
  EXPECT_EQ(mi->startTime, 0.0);
  EXPECT_EQ(mi->stopTime, 2.0);
  EXPECT_EQ(S->numZeroCrossings, 3);
  // The checksum is compared with the model's own constant, so this shows that it was copied into
  // the record, not that its value is right.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(S->checksum[i], Marovin_checksum[i]);
}

TEST_F(Registered, SolverSettings) {
  const SimModelInfo* mi = S->mdlInfo;
  const SimSolverInfo* si = S->solverInfo;
  EXPECT_STREQ(mi->solverName, "ode23");
  EXPECT_STREQ(si->solverName, "ode23");
  EXPECT_EQ(mi->variableStep, 1);
  EXPECT_EQ(mi->relTol, 0.001);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(mi->absTol[i], 1e-6);
    EXPECT_EQ(mi->absTolControl[i], 0);
    EXPECT_FALSE(mi->contStateDisabled[i]);
  }
  // These two checks compare pointers, not numbers: the record, the model info and the solver info
  // share one tolerance array, so a change made through one is seen through the others.
  EXPECT_EQ(S->absTol, mi->absTol);
  EXPECT_EQ(si->absTol, mi->absTol);
  EXPECT_EQ(mi->stepSize, 0.0);
  EXPECT_EQ(mi->minStep, 0.0);
  EXPECT_EQ(mi->maxNumMinSteps, -1);
  EXPECT_EQ(mi->maxStep, 0.04);
  EXPECT_EQ(mi->maxOrder, -1);
  EXPECT_EQ(mi->refineFactor, 1);
  EXPECT_EQ(mi->numOutputTimes, 0);
  EXPECT_EQ(mi->outputTimesOnly, 0);
  EXPECT_EQ(mi->solverNeedsReset, 1);
  EXPECT_EQ(si->robustResetMethod, 0);
  EXPECT_EQ(si->numZcSignals, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(si->zcSignalAttributes[i], 0x3F);
  EXPECT_EQ(si->consecutiveZcsStepRelTol, 2.8421709430404007e-13);
  EXPECT_EQ(si->maxConsecutiveZcs, 1000);
  EXPECT_EQ(si->maxConsecutiveMinStep, 1);
  const int32_t settings[9] = {0, 0, 0, 0, 0, 2, 1, 1, 2};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(si->engineSettings[i], settings[i]) << i;

  // A fatal assertion, since the loop below indexes six entries and must not run on a shorter
  // list.
  ASSERT_EQ(mi->numWatchedSignals, 6);
  const Marovin_BlockIO& B = Marovin_blockIO;
  const void* addresses[6] = {&B.secondBranchSelected, &B.capacitorPresent,  &B.auxWindingOpen,
                              &B.evaporatingPressure,  &B.evapOutletEnthalpy, &B.suctionVolume};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(mi->watchedSignals[i].address, addresses[i]) << i;
    // The first three watched signals are one-byte booleans and the last three are eight-byte
    // doubles. The order of the address list above has to keep that split.
    EXPECT_EQ(mi->watchedSignals[i].sizeBytes, i < 3 ? 1 : 8) << i;
  }
  EXPECT_EQ(S->outputs, &Marovin_outputs);
  EXPECT_EQ(S->update, &Marovin_update);
  EXPECT_EQ(S->derivatives, &Marovin_derivatives);
  EXPECT_EQ(S->zeroCrossings, &Marovin_zero_crossings);
}

TEST_F(Registered, LoggingPart) {
  const SimLoggingInfo* li = S->loggingInfo;
  EXPECT_STREQ(li->timeSaveName, "tout");
  EXPECT_STREQ(li->stateSaveName, "tmp_raccel_xout");
  EXPECT_STREQ(li->finalStateName, "xFinal");
  EXPECT_STREQ(li->outputSaveName, "");
  EXPECT_STREQ(li->signalLoggingName, "");
  EXPECT_STREQ(li->nameModifier, "none");
  EXPECT_EQ(li->saveFormat, 0);
  EXPECT_EQ(li->maxDataPoints, 1000);
  EXPECT_EQ(li->decimation, 1);
  EXPECT_EQ(li->logFcn, &sim_log_update);
  // The 14 logged states are the 11 continuous ones followed by the 3 discrete delay states. The
  // discrete ones come in the order delay2, delay, delay1, and the labels and block paths use the
  // same indexes.
  ASSERT_EQ(li->numLoggedStates, 14);
  const Marovin_ContStates& x = Marovin_contStates;
  const double* refs[14] = {&x.x0, &x.x1, &x.x2, &x.x3, &x.x4, &x.x5, &x.x6, &x.x7, &x.x8, &x.x9, &x.x10,
                            &Marovin_dwork.delay2State, &Marovin_dwork.delayState, &Marovin_dwork.delay1State};
  const SimLogSignalInfo* info = li->stateSignalInfo;
  ASSERT_EQ(info->numSignals, 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(li->loggedStates[i], refs[i]) << i;
    EXPECT_STREQ(info->labels[i], i < 11 ? "CSTATE" : "DSTATE") << i;
    EXPECT_EQ(info->widths[i], 1);
    EXPECT_EQ(info->dataTypes[i], 0);
    EXPECT_FALSE(info->complexSignals[i]);
    EXPECT_EQ(info->conversions[i].factor, 1.0);
    EXPECT_STREQ(info->stateNames[i], "");
  }
  // Four paths are sampled, among them the last continuous state (10) and the last discrete one
  // (13), so a shift in the table shows up. The line breaks belong to the block names and must be
  // kept.
  EXPECT_STREQ(info->blockPaths[0],
               "Marovin/Single Phase\nAsynchronous Machine\n1/Electrical model/Continuous/Axe Q/Integrator1");
  EXPECT_STREQ(info->blockPaths[6], "Marovin/Active & Reactive\nPower/V_Fundamental/integ1");
  EXPECT_STREQ(info->blockPaths[10],
               "Marovin/Single Phase\nAsynchronous Machine\n1/Electrical model/Continuous/disconnection "
               "system/Integrator");
  EXPECT_STREQ(info->blockPaths[13], "Marovin/Circuit Frigorifique/Delay1");
}

TEST_F(Registered, DataMap) {
  const SimDataMap* map = S->mdlInfo->dataMap;
  ASSERT_EQ(map->numDataTypes, 14);
  EXPECT_STREQ(map->dataTypeNames[0], "real_T");
  EXPECT_STREQ(map->dataTypeNames[13], "timer_uint32_pair_T");
  EXPECT_EQ(map->dataTypeSizes[11], 8);
  EXPECT_EQ(map->dataTypeSizes[8], 1);
  // One expected section: the address of its first element, an index into the data type tables,
  // and the number of elements. Type 8, for example, is the one-byte type used for the boolean
  // sections.
  struct Expect {
    const void* address;
    int32_t type, count;
  };
  const Marovin_DWork& D = Marovin_dwork;
  // A section is known only by its first member and a count, so its members must lie next to each
  // other in the structure. Inserting or reordering a member can move a section's start or change
  // its count, and this table must then follow.
  const Expect signals[9] = {{&Marovin_blockIO.auxCurrent, 0, 43}, {&Marovin_blockIO.latchA_Q, 8, 7},
                             {&D.delay2State, 0, 7},              {&D.tdelayValues1, 11, 8},
                             {&D.tsatEvent, 6, 7},                {&D.tdelayRing[0], 10, 5},
                             {&D.sqrtVoltageFlag, 2, 2},          {&D.tsatFlag, 3, 7},
                             {&D.latchB_memory, 8, 18}};
  ASSERT_EQ(map->numSignalSections, 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(map->signalSections[i].address, signals[i].address) << i;
    EXPECT_EQ(map->signalSections[i].dataType, signals[i].type) << i;
    EXPECT_EQ(map->signalSections[i].count, signals[i].count) << i;
    EXPECT_EQ(map->signalSections[i].complex, 0);
  }
  const Expect params[3] = {{rtP.p, 0, 108}, {rtP.u, 7, 3}, {rtP.b, 8, 38}};
  ASSERT_EQ(map->numParamSections, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(map->paramSections[i].address, params[i].address) << i;
    EXPECT_EQ(map->paramSections[i].dataType, params[i].type) << i;
    EXPECT_EQ(map->paramSections[i].count, params[i].count) << i;
  }
  // The record points at the live rtP block and not at Marovin_default_parameters, so values
  // changed in rtP after registration are the ones reached through the record.
  EXPECT_EQ(S->mdlInfo->defaultParams, &rtP);
}

// Spot checks of the stored defaults. Other tests rest on some of them: p[27] is 3.4, the starting
// value of delay2State, and b[2] is false, which is why latchA_memory starts false.
TEST_F(Registered, ParameterVectorAsStored) {
  const Marovin_Parameters& P = Marovin_default_parameters;
  EXPECT_EQ(P.p[0], 0.007579867674858223);
  EXPECT_EQ(P.p[18], 325.2691193458119);
  EXPECT_EQ(P.p[27], 3.4);
  EXPECT_EQ(P.p[41], 0.00795);
  EXPECT_EQ(P.p[43], 228.3);
  EXPECT_EQ(P.p[83], 0.29);
  EXPECT_EQ(P.p[90], 0.001);
  EXPECT_EQ(P.p[91], 0.75);
  EXPECT_EQ(P.p[107], 314.1592653589793);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(P.u[i], 1u);
  const bool b[38] = {1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0,
                      0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 38; ++i) EXPECT_EQ(P.b[i], b[i]) << "b" << i;
}

// Dirties one field each of the block signals, continuous states and work data, plus the error
// text, then registers again. S needs no reassignment because registration returns the address of
// the single static record.
TEST_F(Registered, RegistrationClearsModelData) {
  Marovin_blockIO.speedPu = 5.0;
  Marovin_contStates.x4 = 3.0;
  Marovin_dwork.r2Result = true;
  S->errorStatus = "old";
  Marovin_register();
  EXPECT_EQ(Marovin_blockIO.speedPu, 0.0);
  EXPECT_EQ(Marovin_contStates.x4, 0.0);
  EXPECT_FALSE(Marovin_dwork.r2Result);
  EXPECT_EQ(S->errorStatus, nullptr);
}

TEST_F(Registered, StartCreatesRingsAndSetsInitialConditions) {
  // A nonzero value is planted first, so the later check for 0.0 proves that the start writes the
  // state and does not merely leave it as registration cleared it.
  Marovin_contStates.x4 = 9.0;
  start();
  ASSERT_EQ(S->errorStatus, nullptr);
  const Marovin_DWork& D = Marovin_dwork;
  double* const values[4] = {D.tdelayValues1, D.tdelayValues2, D.tdelayValues3, D.tdelayValues4};
  double* const times[4] = {D.tdelayTimes1, D.tdelayTimes2, D.tdelayTimes3, D.tdelayTimes4};
  for (int k = 0; k < 4; ++k) {
    ASSERT_NE(values[k], nullptr);
    // Values and times of a delay share one block: 2048 values, then 2048 times. Only the values
    // pointer owns the memory, and the times pointer has to be derived again whenever the block is
    // replaced.
    EXPECT_EQ(times[k], values[k] + 2048);
    EXPECT_EQ(D.tdelayRing[k].bufferSize, 2048);
    EXPECT_EQ(D.tdelayRing[k].tail, 0);
    // Head equal to tail does not mean an empty ring. Slot 0 already holds a point, the initial
    // output at the start time, and head is the index of the newest point.
    EXPECT_EQ(D.tdelayRing[k].head, 0);
    EXPECT_EQ(D.tdelayRing[k].maxBufferSize, 0);
    EXPECT_EQ(values[k][0], 0.0);
    EXPECT_EQ(times[k][0], 0.0);
  }
  EXPECT_EQ(Marovin_contStates.x4, 0.0);
  EXPECT_EQ(D.delay2State, 3.4);
  EXPECT_EQ(D.delayState, 0.00795);
  EXPECT_EQ(D.delay1State, 228.3);
  EXPECT_EQ(D.compressorEvent, -1);
  EXPECT_EQ(D.tsatEvent, -1);
  EXPECT_FALSE(D.latchA_memory);
  EXPECT_FALSE(D.latchB_memory);
}

// Changes rtP after registration and before the start, as loading a parameter file does. The start
// must read rtP at that moment, so parameters have to be in place before it runs.
TEST_F(Registered, StartUsesLoadedParameters) {
  rtP.p[27] = 2.5;
  rtP.p[51] = -4.0;  // initial output of delay 2
  rtP.b[2] = true;
  start();
  EXPECT_EQ(Marovin_dwork.delay2State, 2.5);
  EXPECT_EQ(Marovin_dwork.tdelayValues2[0], -4.0);
  EXPECT_TRUE(Marovin_dwork.latchA_memory);
}

// Allocation n of the start fails: the later delays and the initial conditions are skipped,
// and terminate frees exactly what was created.
class StartAllocationFailure : public Registered, public ::testing::WithParamInterface<int> {};

TEST_P(StartAllocationFailure, ReportsAndFreesWhatWasCreated) {
  const int n = GetParam();
  // The baseline is taken after registration, so the later counts cover only what the start
  // allocates.
  const long live = utLiveAllocations();
  utFailAllocationAt(n);
  Marovin_start();
  // Disarms the injected failure, so that it cannot reach allocations made after this point.
  utFailAllocationAt(0);
  EXPECT_STREQ(S->errorStatus, "tdelay memory allocation error");
  const Marovin_DWork& D = Marovin_dwork;
  double* const values[4] = {D.tdelayValues1, D.tdelayValues2, D.tdelayValues3, D.tdelayValues4};
  // Delays are created in order and creation stops at the first failure. With n = 3, delays 1 and
  // 2 (k = 0 and 1) have buffers, while the pointers for k = 2 and 3 stay null.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(values[k] != nullptr, k < n - 1) << k;
  EXPECT_EQ(D.delay2State, 0.0);  // initial conditions not applied
  // Each delay costs exactly one allocation, so n - 1 remain live; for n = 3 that is two.
  EXPECT_EQ(utLiveAllocations(), live + n - 1);
  // Terminate has to accept a partly started model, skipping the null buffers; with n = 1 there is
  // nothing to free.
  Marovin_terminate();
  EXPECT_EQ(utLiveAllocations(), live);
}

INSTANTIATE_TEST_SUITE_P(EachDelay, StartAllocationFailure, ::testing::Values(1, 2, 3, 4));

// Runs the update twice with hand-set block signals, first without and then with the 0.1 s hit, to
// separate what moves at each major step from what waits for the discrete rate.
TEST_F(Registered, UpdateMovesDelaysOnlyAtTenthSecondHits) {
  start();
  SimModelInfo* mi = S->mdlInfo;
  Marovin_BlockIO& B = Marovin_blockIO;
  B.evaporatingPressureNext = 4.4;
  B.massFlow = 0.01;
  B.condOutletEnthalpy = 250.0;
  B.latchA_Q = true;
  B.latchB_Q = true;
  B.vSinIntegral = 1.0;
  B.iCosIntegral = 4.0;
  mi->majorTimeStep = true;
  mi->taskTimes[0] = 0.05;
  mi->sampleHits[2] = 0;  // no 0.1 s hit
  Marovin_update(0);
  const Marovin_DWork& D = Marovin_dwork;
  EXPECT_EQ(D.delay2State, 3.4);
  EXPECT_EQ(D.delayState, 0.00795);
  EXPECT_EQ(D.delay1State, 228.3);
  EXPECT_TRUE(D.latchA_memory);  // sample time 1 hits at every major step
  EXPECT_TRUE(D.latchB_memory);
  // The transport delays record a point on both kinds of step. Slot 0 holds the initial point, so
  // the first update writes slot 1 and moves head there.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(D.tdelayRing[k].head, 1);
  EXPECT_EQ(D.tdelayTimes1[1], 0.05);
  EXPECT_EQ(D.tdelayValues1[1], 1.0);
  EXPECT_EQ(D.tdelayValues4[1], 4.0);

  mi->taskTimes[0] = 0.1;
  mi->sampleHits[2] = 1;
  Marovin_update(0);
  // With the hit flag set, each discrete state takes its own input: the next evaporating pressure,
  // the mass flow and the condenser outlet enthalpy.
  EXPECT_EQ(D.delay2State, 4.4);
  EXPECT_EQ(D.delayState, 0.01);
  EXPECT_EQ(D.delay1State, 250.0);
}

TEST_F(Registered, UpdateGrowthFailureStopsBeforeLatches) {
  start();
  SimModelInfo* mi = S->mdlInfo;
  mi->majorTimeStep = true;
  // Fill every ring with points all within the delay, so the next point must grow the ring.
  for (int i = 1; i < 2048; ++i) {
    // The start filled slot 0, so these 2047 updates fill slots 1 to 2047 and leave the rings full
    // without growing. The last time is 0.002047 s, too recent for old points to be dropped.
    mi->taskTimes[0] = 1e-6 * i;
    Marovin_update(0);
  }
  ASSERT_EQ(S->errorStatus, nullptr);
  // Set only after the filling loop; earlier, those updates would already have copied it into
  // latchA_memory and the final check could not show that the failing update stopped early.
  Marovin_blockIO.latchA_Q = true;
  utFailAllocationAt(2);  // delay 1 grows, delay 2 fails
  mi->taskTimes[0] = 0.0021;
  Marovin_update(0);
  utFailAllocationAt(0);
  EXPECT_STREQ(S->errorStatus, "tdelay memory allocation error");
  // Growth adds 1024 slots: 2048 becomes 3072. Delay 1 keeps its enlarged ring although the same
  // update fails at delay 2, whose ring keeps its old size.
  EXPECT_EQ(Marovin_dwork.tdelayRing[0].bufferSize, 3072);
  EXPECT_EQ(Marovin_dwork.tdelayRing[1].bufferSize, 2048);
  EXPECT_EQ(Marovin_dwork.tdelayRing[2].head, 2047);  // not reached
  EXPECT_FALSE(Marovin_dwork.latchA_memory);
}

TEST_F(Registered, DerivativesAndZeroCrossingsCopySignals) {
  Marovin_BlockIO& B = Marovin_blockIO;
  double* const derivs[11] = {&B.dRotorFluxQ,   &B.dMainFlux,     &B.dRotorFluxD,   &B.dAuxFlux,
                              &B.dSpeed,        &B.dAngle,        &B.vSinIntegrand, &B.vCosIntegrand,
                              &B.iSinIntegrand, &B.iCosIntegrand, &B.dCapacitorVoltage};
  // Distinct values, 100 to 110, make a swapped pair visible. The pointer list follows the order
  // of the continuous states x0 to x10.
  for (int i = 0; i < 11; ++i) *derivs[i] = 100.0 + i;
  double dx[11] = {};
  // The model writes through this pointer, so the caller must supply a buffer of 11 doubles before
  // asking for derivatives. The zero-crossing vector below needs room for 3 in the same way.
  S->mdlInfo->derivatives = dx;
  Marovin_derivatives();
  for (int i = 0; i < 11; ++i) EXPECT_EQ(dx[i], 100.0 + i);

  B.auxCurrent = -0.5;
  B.auxCurrentAbs = 0.0004;
  B.speedPu = 0.8;
  double zc[3] = {};
  S->solverInfo->zcSignalVector = zc;
  Marovin_zero_crossings();
  EXPECT_EQ(zc[0], -0.5);
  // The expected value is written as a subtraction so that it rounds as the model's does; the
  // literal -0.0006 could differ in the last bit. The signal is negative below the threshold 0.001
  // and changes sign on reaching it.
  EXPECT_EQ(zc[1], 0.0004 - 0.001);
  EXPECT_EQ(zc[2], 0.8 - 0.75);
}

}  // namespace
