// The model's outputs: motor, supply and disconnection system, the Fourier power measurement
// and the refrigerant circuit with its groups; single calls and whole runs.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "marovin/marovin.h"
#include "marovin_internal.h"
#include "mat_helpers.h"
#include "model_fixture.h"
#include "program_helpers.h"
#include "rsim/nonfinite.h"
#include "rsim/rsim.h"
#include "rsim/ut.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The model registered and started, driven call by call.
class Model : public RegisteredModel {
 protected:
  void SetUp() override {
    RegisteredModel::SetUp();
    start();
  }
  // One outputs call at time t; a major step with or without the 0.1 s hit, or a minor step.
  void call(double t, bool major, bool hit2 = false) {
    SimModelInfo* mi = S->mdlInfo;
    mi->taskTimes[0] = mi->taskTimes[1] = t;
    mi->majorTimeStep = major;
    mi->sampleHits[2] = hit2 ? 1 : 0;
    Marovin_outputs(0);
  }
  void major_step(double t, bool hit2) {
    call(t, true, hit2);
    Marovin_update(0);
    S->mdlInfo->tLastMajorOutput = t;
  }
  Marovin_BlockIO& B = Marovin_blockIO;
  Marovin_DWork& D = Marovin_dwork;
};

TEST_F(Model, ValuesAtTimeZero) {
  call(0.0, true, true);
  EXPECT_EQ(B.supplyVoltage, 325.2691193458119);  // the source starts at its peak
  EXPECT_EQ(B.dMainFlux, 314.15926535897927);
  EXPECT_EQ(B.mainCurrent, 0.0);
  EXPECT_EQ(B.auxCurrent, 0.0);
  EXPECT_EQ(B.speedRpm, 0.0);
  EXPECT_EQ(B.dAngle, 0.0);
  EXPECT_EQ(B.activePower, 0.0);
  EXPECT_EQ(B.evaporatingPressure, 3.4);
  EXPECT_EQ(B.condensingPressure, 15.142);
  EXPECT_EQ(B.evaporatingPressureNext, 4.391179999999999);
  // zero speed: no compressor power and no mass flow, hence an infinite condenser outlet
  // enthalpy for a positive evaporator heat
  EXPECT_EQ(B.compressorPower, 0.0);
  EXPECT_EQ(B.massFlow, 0.0);
  EXPECT_GT(B.evaporatorHeat, 0.0);
  EXPECT_EQ(B.condOutletEnthalpy, -INFINITY);
  EXPECT_GT(B.compressorTorque, 0.0);
  EXPECT_LT(B.dSpeed, 0.0);  // only the load torque acts at standstill
  // kelvin results of the property blocks
  EXPECT_GT(B.saturationTemperature, 260.0);
  EXPECT_LT(B.saturationTemperature, 280.0);
  EXPECT_GT(B.suctionTemperature, B.saturationTemperature);
  EXPECT_LE(B.suctionTemperature, 293.15);
  EXPECT_TRUE(std::isfinite(B.suctionVolume));
  EXPECT_TRUE(B.capacitorPresent);
  EXPECT_FALSE(B.auxWindingOpen);
  EXPECT_FALSE(B.latchA_Q);
  EXPECT_TRUE(B.latchA_notQ);
}

TEST_F(Model, CompressorWorkLawWithTheFixedCylinder) {
  EXPECT_EQ(1.6956e-5 - 2.1195e-6, 1.4836500000000001e-5);
  EXPECT_EQ((1.6956e-5 * 1.1064058800893963) / 0.10640588008939633, 0.00017630809582172064);
  call(0.0, true, true);
  Marovin_contStates.x4 = 0.5;  // 750 rev/min
  call(0.01, false);
  const double HP = 15.142 * 100000, BP = 3.4 * 100000;
  const double Wtot = (HP * std::pow(HP / BP, -0.9038274452402595) - BP) * 0.00017630809582172064 -
                      (HP - BP) * 2.1195e-06;
  EXPECT_NEAR(B.speedRpm, 750.0, 1e-9);
  EXPECT_EQ(B.compressorPower, Wtot * B.speedRpm / 60 / 1000);
  const double neff = 0.8 - 0.004 * std::pow(HP / BP - 5, 2) - 0.5 / (HP / BP - 0.3);
  EXPECT_EQ(B.compressorTorque, Wtot / neff / 2 / 3.14);
  EXPECT_GT(B.massFlow, 0.0);
  EXPECT_EQ(B.condenserHeat, B.compressorPower + B.evaporatorHeat);
}

TEST_F(Model, GroupsRunInTheirSteps) {
  call(0.0, true, true);
  const double tsat = B.saturationTemperature, volume = B.evapOutletVolume, h1 = B.evapOutletEnthalpy;
  int32_t* const events[7] = {&D.tsatEvent,     &D.volumeEvent,    &D.evaporatorEvent, &D.suctionEvent,
                              &D.enthalpyEvent, &D.condenserEvent, &D.compressorEvent};
  auto ran = [&] {
    std::vector<bool> r;
    for (int32_t* e : events) r.push_back(*e == -1);
    for (int32_t* e : events) *e = 0;
    return r;
  };
  ran();
  // a lower pressure waiting in Delay2 does not reach the blocks before the next hit
  D.delay2State = 2.0;
  call(0.01, false);
  EXPECT_EQ(ran(), (std::vector<bool>{false, false, false, false, false, true, true}));
  EXPECT_EQ(B.evaporatingPressure, 3.4);
  call(0.02, true, false);
  EXPECT_EQ(ran(), (std::vector<bool>{false, true, true, true, true, true, true}));
  EXPECT_EQ(B.saturationTemperature, tsat);
  EXPECT_EQ(B.evapOutletVolume, volume);
  EXPECT_EQ(B.evapOutletEnthalpy, h1);
  call(0.1, true, true);
  EXPECT_EQ(ran(), (std::vector<bool>(7, true)));
  EXPECT_EQ(B.evaporatingPressure, 2.0);
  EXPECT_LT(B.saturationTemperature, tsat);
  EXPECT_GT(B.evapOutletVolume, volume);
}

// The major group keeps a block's outputs while its inputs stay the same bit for bit. Each
// case runs two major steps; before the second it changes some input (or none), and, in a
// model started afresh for each block, overwrites that block's outputs with a mark: a block
// that keeps its outputs shows the mark, one that runs shows what a model that always runs
// the group computes. The fresh starts also show that a new registration forgets the runs of
// the last model: the first step computes every block again.
struct InputChange {
  const char* name;
  void (*prepare)();  // before the first step
  void (*change)();   // before the second step
  bool hit;           // the second step is a 0.1 s hit
  std::array<bool, 4> runs;  // specific volume, enthalpy, evaporator, suction state
};

void PrintTo(const InputChange& c, std::ostream* os) { *os << c.name; }

double nan_with_payload(std::uint64_t payload) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN()) | payload);
}

class MajorGroupReuse : public Model, public ::testing::WithParamInterface<InputChange> {
 protected:
  using Outputs = std::vector<double Marovin_BlockIO::*>;
  static inline const std::array<Outputs, 4> kOutputs = {
      Outputs{&Marovin_BlockIO::evapOutletVolume}, Outputs{&Marovin_BlockIO::evapMaxEnthalpy},
      Outputs{&Marovin_BlockIO::evaporatorHeat, &Marovin_BlockIO::evapOutletEnthalpy},
      Outputs{&Marovin_BlockIO::suctionTemperature, &Marovin_BlockIO::suctionVolume}};
  static constexpr double kMark = 12345.678;

  void TearDown() override {
    marovin::circuit_keep_outputs(true);
    Model::TearDown();
  }
  void restart() {
    Marovin_terminate();
    rtP = Marovin_default_parameters;
    S = Marovin_register();
    Marovin_sizes();
    Marovin_sample_times();
    Marovin_start();
  }
  std::vector<std::uint64_t> bits() const {
    std::vector<std::uint64_t> r;
    for (const Outputs& o : kOutputs)
      for (double Marovin_BlockIO::*m : o) r.push_back(std::bit_cast<std::uint64_t>(B.*m));
    return r;
  }
  // The two steps; `mark` overwrites that block's outputs between them (-1: none).
  std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>> steps(int mark) {
    const InputChange& c = GetParam();
    if (c.prepare != nullptr) c.prepare();
    call(0.0, true, true);
    const std::vector<std::uint64_t> first = bits();
    if (mark >= 0)
      for (double Marovin_BlockIO::*m : kOutputs[mark]) B.*m = kMark;
    if (c.change != nullptr) c.change();
    call(0.02, true, c.hit);
    return {first, bits()};
  }
};

TEST_P(MajorGroupReuse, BlockRunsOnlyWhenAnInputChanged) {
  const InputChange& c = GetParam();
  marovin::circuit_keep_outputs(false);
  const auto [first, second] = steps(-1);
  marovin::circuit_keep_outputs(true);
  size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    restart();
    const auto [firstK, secondK] = steps(k);
    EXPECT_EQ(firstK, first) << "block " << k << " after the new start";
    for (size_t i = 0; i < kOutputs[k].size(); ++i, ++at) {
      if (c.runs[k])
        EXPECT_EQ(secondK[at], second[at]) << "block " << k << " output " << i;
      else
        EXPECT_EQ(secondK[at], std::bit_cast<std::uint64_t>(kMark)) << "block " << k << " output " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MajorGroupReuse,
    ::testing::Values(
        InputChange{"pressureWaitingInDelay2", nullptr, [] { Marovin_dwork.delay2State = 2.0; }, false,
                    {false, false, false, false}},
        InputChange{"hitWithTheSameInputs", nullptr, nullptr, true, {false, false, false, false}},
        InputChange{"hitWithANewPressure", nullptr, [] { Marovin_dwork.delay2State = 2.0; }, true,
                    {true, true, true, true}},
        InputChange{"hitWithANewMassFlow", nullptr, [] { Marovin_dwork.delayState = 0.01; }, true,
                    {false, false, true, false}},
        InputChange{"hitWithANewInletEnthalpy", nullptr, [] { Marovin_dwork.delay1State = 240.0; }, true,
                    {false, false, true, true}},
        InputChange{"newEffectiveness", nullptr, [] { rtP.p[44] = 0.9; }, false, {false, false, true, true}},
        InputChange{"newHeatSourceTemperature", nullptr, [] { rtP.p[42] = 25.0; }, false,
                    {true, true, true, true}},
        // A first run on inputs that are all +0 (0 degC, no pressure yet): nothing is held, the
        // block runs.
        InputChange{"firstRunOnZeroInputs", [] {
                      rtP.p[42] = 0.0;
                      Marovin_dwork.delay2State = 0.0;
                    },
                    nullptr, false, {false, false, false, false}},
        // +0 and -0 are different inputs: the heat comes out with the other sign
        InputChange{"massFlowFromPlusToMinusZero", [] { Marovin_dwork.delayState = 0.0; },
                    [] { Marovin_dwork.delayState = -0.0; }, true, {false, false, true, false}},
        // a NaN is the same input only with the same bits
        InputChange{"sameNaNMassFlow", [] { Marovin_dwork.delayState = nan_with_payload(1); },
                    [] { Marovin_dwork.delayState = nan_with_payload(1); }, true, {false, false, false, false}},
        InputChange{"otherNaNMassFlow", [] { Marovin_dwork.delayState = nan_with_payload(1); },
                    [] { Marovin_dwork.delayState = nan_with_payload(2); }, true, {false, false, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Model, PressureBelowOneBarEntersThePropertyBlocksAsOneBar) {
  D.delay2State = 0.5;
  call(0.0, true, true);
  const double tsat = B.saturationTemperature, volume = B.evapOutletVolume, work = B.compressorTorque;
  D.delay2State = 1.0;
  call(0.1, true, true);
  EXPECT_EQ(B.saturationTemperature, tsat);
  EXPECT_EQ(B.evapOutletVolume, volume);
  EXPECT_NE(B.compressorTorque, work);  // the compressor takes the pressure as it is
}

TEST_F(Model, SuctionSearchWithoutPassKeepsTheVolume) {
  rtP.p[42] = -30.0;  // heat source below the saturation temperature
  call(0.0, true, true);
  EXPECT_EQ(B.suctionTemperature, 0.0);
  EXPECT_EQ(B.suctionVolume, B.evapOutletVolume);
}

TEST_F(Model, SquareRootBlocksRaiseTheResetRequestOnceAfterMinorSteps) {
  SimModelInfo* mi = S->mdlInfo;
  call(0.0, true, true);
  mi->solverNeedsReset = 0;
  call(0.001, true);  // no minor step before: nothing raised
  EXPECT_EQ(mi->solverNeedsReset, 0);
  call(0.0015, false);
  call(0.002, false);
  EXPECT_EQ(D.sqrtVoltageFlag, 1);
  EXPECT_EQ(D.sqrtCurrentFlag, 1);
  EXPECT_EQ(mi->solverNeedsReset, 0);
  call(0.002, true);
  EXPECT_EQ(mi->solverNeedsReset, 1);
  EXPECT_EQ(D.sqrtVoltageFlag, 0);
  EXPECT_EQ(D.sqrtCurrentFlag, 0);
  mi->solverNeedsReset = 0;
  call(0.003, true);
  EXPECT_EQ(mi->solverNeedsReset, 0);
}

TEST_F(Model, AbsoluteValueHoldsItsModeInMinorSteps) {
  Marovin_contStates.x3 = 0.01;  // positive auxiliary current
  call(0.0, true, true);
  ASSERT_GT(B.auxCurrent, 0.0);
  EXPECT_EQ(D.absMode, 1);
  Marovin_contStates.x3 = -0.01;
  call(0.001, false);
  EXPECT_LT(B.auxCurrent, 0.0);
  EXPECT_EQ(B.auxCurrentAbs, B.auxCurrent);  // negative until the next major step
  call(0.001, true);
  EXPECT_EQ(D.absMode, 0);
  EXPECT_EQ(B.auxCurrentAbs, -B.auxCurrent);
}

TEST_F(Model, LatchesFollowTheirTruthTables) {
  call(0.0, true, true);
  Marovin_update(0);
  // the auxiliary current below the threshold before the speed: nothing sets
  EXPECT_TRUE(D.r1Result);
  EXPECT_FALSE(B.latchB_Q);
  Marovin_contStates.x4 = 0.8;
  Marovin_contStates.x3 = 0.1;  // large auxiliary current
  call(0.01, true);
  EXPECT_TRUE(D.r2Result);
  EXPECT_TRUE(B.latchA_Q);
  EXPECT_FALSE(B.latchB_Q);
  Marovin_update(0);
  Marovin_contStates.x4 = 0.5;  // latch A holds once set
  Marovin_contStates.x3 = 0.0;
  call(0.02, true);
  EXPECT_TRUE(B.latchA_Q);
  EXPECT_TRUE(B.latchB_Q);
  EXPECT_TRUE(B.auxWindingOpen);
  EXPECT_FALSE(B.secondBranchSelected);
  // an open winding takes its voltage from the rotor flux derivative
  call(0.02, false);
  EXPECT_EQ(B.dAuxFlux,
            (rtP.p[84] * (rtP.p[14] * 0.0 + rtP.p[12] * Marovin_contStates.x2) + rtP.p[3] * B.dRotorFluxD -
             rtP.p[93] * 0.0) *
                rtP.p[94]);
  // a truth table from the parameters can clear a latch again (row 4: Qprev = 1, S = 0)
  Marovin_update(0);
  rtP.b[3 + 4] = false;
  Marovin_contStates.x4 = 0.0;
  call(0.03, true);
  EXPECT_FALSE(B.latchA_Q);
}

TEST_F(Model, DelayedReadsGiveTheInitialOutputForOneDelay) {
  rtP.p[48] = 5.0;  // the initial output of delay 1 (the ring was created with the stored 0)
  D.tdelayValues1[0] = 5.0;
  for (int k = 0; k <= 30; ++k) {
    const double t = 0.001 * k;
    Marovin_contStates.x6 = t;  // a growing integral
    call(t, true, k % 100 == 0);
    tdelay_ring& r = D.tdelayRing[0];
    const double read = tdelay_interpolate(t - 0.02, 0.0, D.tdelayTimes1, D.tdelayValues1, r.bufferSize, r.last,
                                           r.tail, r.head, rtP.p[48], false, false);
    if (t <= 0.02)
      EXPECT_EQ(read, 5.0) << t;
    else
      EXPECT_NEAR(read, t - 0.02, 1e-12) << t;
    Marovin_update(0);
    S->mdlInfo->tLastMajorOutput = t;
  }
}

// A voltage A sin(w t + phi) and a current I sin(w t + psi), their running integrals given
// exactly: after one window the measurement gives 0.5 A I cos(phi - psi) W.
struct SineCase {
  double A, phiDeg, I, psiDeg;
};
void PrintTo(const SineCase& c, std::ostream* os) {
  *os << c.A << " V at " << c.phiDeg << " deg, " << c.I << " A at " << c.psiDeg << " deg";
}

class SineMeasurement : public Model, public ::testing::WithParamInterface<SineCase> {};

TEST_P(SineMeasurement, GivesAmplitudesAndPhases) {
  const SineCase sc = GetParam();
  const double w = 314.1592653589793, phi = sc.phiDeg * M_PI / 180, psi = sc.psiDeg * M_PI / 180;
  // integral of 100 X sin(w s + a) sin(w s) and of 100 X sin(w s + a) cos(w s) from 0 to t
  auto sinInt = [&](double X, double a, double t) {
    return 100 * X * (0.5 * t * std::cos(a) - (std::sin(2 * w * t + a) - std::sin(a)) / (4 * w));
  };
  auto cosInt = [&](double X, double a, double t) {
    return 100 * X * (0.5 * t * std::sin(a) - (std::cos(2 * w * t + a) - std::cos(a)) / (4 * w));
  };
  marovin::OutputsCall c{};
  const double h = 1e-4;
  for (int k = 0; k <= 500; ++k) {
    const double t = k * h;
    Marovin_ContStates& x = Marovin_contStates;
    x.x6 = sinInt(sc.A, phi, t);
    x.x7 = cosInt(sc.A, phi, t);
    x.x8 = sinInt(sc.I, psi, t);
    x.x9 = cosInt(sc.I, psi, t);
    c.major = true;
    c.t = t;
    c.measuredVoltage = sc.A * std::sin(w * t + phi);
    c.lineCurrent = sc.I * std::sin(w * t + psi);
    S->mdlInfo->taskTimes[0] = t;
    S->mdlInfo->majorTimeStep = true;
    marovin::power_measurement(c);
    Marovin_update(0);
  }
  const double expected = 0.5 * sc.A * sc.I * std::cos(phi - psi) * 0.001;
  EXPECT_NEAR(B.activePower, expected, 1e-6 * sc.A * sc.I * 0.001);
  // the integrands of the same call
  const double t = 500 * h;
  EXPECT_NEAR(B.vSinIntegrand, 100 * sc.A * std::sin(w * t + phi) * std::sin(w * t), 1e-9 * sc.A);
  EXPECT_NEAR(B.vCosIntegrand, 100 * sc.A * std::sin(w * t + phi) * std::cos(w * t), 1e-9 * sc.A);
}

INSTANTIATE_TEST_SUITE_P(Phases, SineMeasurement,
                         ::testing::Values(SineCase{325.2691193458119, 90, 2.0, 90}, SineCase{230, 90, 3, 30},
                                           SineCase{100, 0, 1, 90}, SineCase{50, 45, 4, -135},
                                           SineCase{10, -20, 0.5, -20}));

// ---------------------------------------------------------------------------------------
// Whole runs, with a record of the disconnection signals at every major step.
struct StepRecord {
  double t, speed, auxCurrent, auxCurrentAbs;
  bool latchA, latchB, open, capacitor, second;
};
std::vector<StepRecord> g_steps;

void record_and_log(SimRecord* S) {
  const Marovin_BlockIO& B = Marovin_blockIO;
  g_steps.push_back({S->mdlInfo->taskTimes[0], B.speedPu, B.auxCurrent, B.auxCurrentAbs, B.latchA_Q, B.latchB_Q,
                     B.auxWindingOpen, B.capacitorPresent, B.secondBranchSelected});
  sim_log_update(S);
}

SimRecord* register_recording() {
  SimRecord* S = Marovin_register();
  S->loggingInfo->logFcn = record_and_log;
  return S;
}

const RsimModelEntry kRecordingModel = {"Marovin",     &Marovin_record,          register_recording,
                                        Marovin_sizes, Marovin_sample_times,     Marovin_set_checksum,
                                        Marovin_pre_logging_hook, Marovin_start, Marovin_terminate};

int run_recorded(std::vector<std::string> args, std::string* err) {
  g_steps.clear();
  return run_in_process(kRecordingModel, std::move(args), err);
}

class Run : public ::testing::Test {
 protected:
  void SetUp() override { rtP = Marovin_default_parameters; }
  void TearDown() override { rtP = Marovin_default_parameters; }
  TempDir dir;
  std::string err;
};

TEST_F(Run, MotorRunsUpAndTheAuxiliaryWindingOpens) {
  const std::string out = (dir / "r.mat").string(), opts = (dir / "o.mat").string();
  ASSERT_EQ(mat_solver_opts(opts, {{"MaxDataPoints", 0}}).status, 0);
  ASSERT_EQ(run_recorded({"-S", opts, "-o", out}, &err), 0) << err;
  ASSERT_GT(g_steps.size(), 100u);
  EXPECT_EQ(g_steps.back().t, 2.0);
  EXPECT_GT(g_steps.back().speed, 0.95);

  size_t a = 0, b = 0;
  while (a < g_steps.size() && !g_steps[a].latchA) ++a;
  while (b < g_steps.size() && !g_steps[b].latchB) ++b;
  ASSERT_LT(a, g_steps.size());
  ASSERT_LT(b, g_steps.size());
  // latch A at the step where the speed reached 0.75, located by the zero crossing
  EXPECT_GE(g_steps[a].speed, 0.75);
  EXPECT_LT(g_steps[a].speed - 0.75, 1e-9);
  EXPECT_LT(g_steps[a - 1].speed, 0.75);
  // latch B only after latch A, where the auxiliary current fell below 0.001
  EXPECT_GT(b, a);
  EXPECT_LT(g_steps[b].auxCurrentAbs, 0.001);
  EXPECT_GT(g_steps[b].auxCurrentAbs, 0.001 - 1e-9);
  for (size_t i = 0; i < g_steps.size(); ++i) {
    ASSERT_EQ(g_steps[i].latchA, i >= a) << g_steps[i].t;
    ASSERT_EQ(g_steps[i].latchB, i >= b) << g_steps[i].t;
    ASSERT_EQ(g_steps[i].open, i >= b) << g_steps[i].t;
    ASSERT_TRUE(g_steps[i].capacitor);
    ASSERT_FALSE(g_steps[i].second);
  }
  // the opened winding carries no current
  EXPECT_LT(std::fabs(g_steps.back().auxCurrent), 1e-9);

  // the results file: every major step, 14 states, the Delay states as the circuit gives them
  const json s = mat_summary(out);
  const int n = s["vars"]["tout"]["shape"][0];
  EXPECT_EQ(n, static_cast<int>(g_steps.size()));
  const std::vector<json> t = s["vars"]["tout"]["values"];
  const std::vector<json> x = s["vars"]["tmp_raccel_xout"]["values"];
  EXPECT_EQ(x[4 * n + a], g_steps[a].speed);
  for (int i = 0; i < n; ++i) {
    const double ti = t[i];
    const json& pressure = x[11 * n + i];
    const json& flow = x[12 * n + i];
    const json& enthalpy = x[13 * n + i];
    if (i == 0) {
      EXPECT_EQ(pressure, 3.4);
      EXPECT_EQ(flow, 0.00795);
      EXPECT_EQ(enthalpy, 228.3);
    } else {
      ASSERT_EQ(pressure, 4.391179999999999) << ti;
      if (ti <= 0.1) {
        ASSERT_EQ(flow, 0.0) << ti;          // zero speed at t = 0: no mass flow
        ASSERT_EQ(enthalpy, "-inf") << ti;   // h2 - heat / 0
      } else {
        ASSERT_EQ(flow, "nan") << ti;        // from the 0.1 s hit on the circuit gives NaN
        ASSERT_EQ(enthalpy, "nan") << ti;
      }
    }
  }
  EXPECT_EQ(s["vars"]["xFinal"]["values"][4], x[4 * n + n - 1]);
}

// A major-group block that keeps its outputs while its inputs stay the same leaves the
// results file as it was: a short run with and without the reuse, with the stored parameters,
// each configuration of the disconnection logic and a start at speed (a circuit without NaN).
struct ReuseCase {
  const char* name;
  void (*edit)(Marovin_Parameters&);
};

void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }

void set_configuration(Marovin_Parameters& p, bool b0, bool b35, bool b36, bool b37) {
  p.b[0] = b0;
  p.b[35] = b35;
  p.b[36] = b36;
  p.b[37] = b37;
}

class ResultsWithReuse : public Run, public ::testing::WithParamInterface<ReuseCase> {
 protected:
  void TearDown() override {
    marovin::circuit_keep_outputs(true);
    Run::TearDown();
  }
  // tout, tmp_raccel_xout and xFinal of a run, as the bits of the file.
  std::vector<std::vector<std::uint64_t>> results(bool keep, const char* file) {
    marovin::circuit_keep_outputs(keep);
    rtP = Marovin_default_parameters;
    GetParam().edit(rtP);
    const std::string out = (dir / file).string();
    EXPECT_EQ(run_in_process(rsim_model, {"-tf", "0.5", "-o", out}, &err), 0) << err;
    std::vector<std::vector<std::uint64_t>> r;
    for (const char* name : {"tout", "tmp_raccel_xout", "xFinal"}) {
      std::vector<double> v;
      size_t rows = 0, cols = 0;
      EXPECT_TRUE(testmat::read_doubles(out, name, v, rows, cols)) << name;
      r.push_back({rows, cols});
      for (double x : v) r.back().push_back(std::bit_cast<std::uint64_t>(x));
    }
    return r;
  }
};

TEST_P(ResultsWithReuse, AreTheResultsOfTheGroupRunAtEveryMajorStep) {
  const auto kept = results(true, "kept.mat");
  const auto ran = results(false, "ran.mat");
  ASSERT_GT(kept[0][0], 100u);  // rows of tout
  EXPECT_EQ(kept[0], ran[0]);
  EXPECT_EQ(kept[1], ran[1]);
  EXPECT_EQ(kept[2], ran[2]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResultsWithReuse,
    ::testing::Values(
        ReuseCase{"storedParameters", [](Marovin_Parameters&) {}},
        ReuseCase{"capacitorRun", [](Marovin_Parameters& p) { set_configuration(p, false, true, false, true); }},
        ReuseCase{"secondBranchAndOpening",
                  [](Marovin_Parameters& p) { set_configuration(p, false, false, false, true); }},
        ReuseCase{"noCapacitor", [](Marovin_Parameters& p) { set_configuration(p, false, false, false, false); }},
        ReuseCase{"neverOpened", [](Marovin_Parameters& p) { set_configuration(p, false, false, true, false); }},
        ReuseCase{"startAtSpeed", [](Marovin_Parameters& p) { p.p[29] = 0.9; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Configurations of the disconnection logic set through a parameter file.
struct Config {
  const char* name;
  bool b0, b35, b36, b37;
};

void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

class DisconnectionConfig : public Run, public ::testing::WithParamInterface<Config> {};

TEST_P(DisconnectionConfig, FollowsTheConfigurationTerms) {
  const Config c = GetParam();
  rtP.b[0] = c.b0;
  rtP.b[35] = c.b35;
  rtP.b[36] = c.b36;
  rtP.b[37] = c.b37;
  const std::string params = (dir / "p.mat").string();
  ASSERT_EQ(run_recorded({"--write-params", params}, &err), 0) << err;
  rtP = Marovin_default_parameters;
  ASSERT_EQ(run_recorded({"-p", params, "-tf", "0.5", "-o", (dir / "r.mat").string()}, &err), 0) << err;
  EXPECT_EQ(rtP.b[37], c.b37);
  bool everOpen = false, everLatched = false;
  for (const StepRecord& s : g_steps) {
    ASSERT_EQ(s.capacitor, c.b37 || c.b0) << s.t;
    ASSERT_EQ(s.open, (c.b0 && s.latchB) || (s.latchB && !c.b35 && !c.b36)) << s.t;
    ASSERT_EQ(s.second, c.b37 && s.latchB) << s.t;
    everOpen |= s.open;
    everLatched |= s.latchB;
  }
  EXPECT_EQ(everOpen, everLatched && (c.b0 || (!c.b35 && !c.b36)));
}

INSTANTIATE_TEST_SUITE_P(Table, DisconnectionConfig,
                         ::testing::Values(Config{"capacitorRun", false, true, false, true},
                                           Config{"secondBranchAndOpening", false, false, false, true},
                                           Config{"noCapacitor", false, false, false, false},
                                           Config{"neverOpened", false, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
