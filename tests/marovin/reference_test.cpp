// The model on parameter files in which every real parameter has a value of its own, against an
// independent evaluation of its equations (marovin_reference.py): the signals, derivatives and
// zero-crossing signals after each outputs call of a fixed sequence of steps (the start, major
// steps with and without the 0.1 s hit, minor steps), for three settings of the disconnection
// logic. An index slip between two parameters that share their stored value shows here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "marovin/marovin.h"
#include "model_fixture.h"
#include "program_helpers.h"
#include "rsim/rsim.h"

namespace {

using nlohmann::json;

double number(const json& j) { return std::strtod(j.get<std::string>().c_str(), nullptr); }

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

class DistinctParameters : public RegisteredModel {
 protected:
  // The reference's evaluation; null JSON with a failure when it cannot be run.
  json reference(const TempDir& dir) {
    const std::string tmpl = (dir / "stored.mat").string();
    EXPECT_EQ(rsim_write_parameters(S, tmpl), "");
    const ProcessResult r = run_process(PYTHON_EXE, {MAROVIN_REFERENCE, tmpl, dir.path().string()}, dir.path());
    if (r.status != 0) {
      ADD_FAILURE() << "marovin_reference.py failed: " << r.err;
      return nullptr;
    }
    return json::parse(r.out);
  }

  // Compares `got` with the reference's `want` (a hex text) for one value of one step.
  void expect(const std::string& where, double got, const json& want) {
    const double w = number(want);
    EXPECT_TRUE(same(got, w)) << where << ": " << got << " (" << std::hexfloat << got << "), the reference "
                              << std::defaultfloat << w << " (" << std::hexfloat << w << ")" << std::defaultfloat;
  }
};

TEST_F(DistinctParameters, OutputsAndDerivativesAgreeWithTheIndependentEvaluation) {
  TempDir dir;
  const json ref = reference(dir);
  ASSERT_FALSE(ref.is_null());
  const std::vector<std::string> signals = ref.at("signals"), booleans = ref.at("booleans"),
                                 derivatives = ref.at("derivatives");
  ASSERT_EQ(signals.size(), 43u);
  ASSERT_EQ(booleans.size(), 7u);
  ASSERT_EQ(derivatives.size(), 11u);

  for (const json& config : ref.at("configurations")) {
    const std::string name = config.at("name");
    SCOPED_TRACE(name);
    // As the program does: registration, then the parameter file, then the start.
    rtP = Marovin_default_parameters;
    S = Marovin_register();
    Marovin_sizes();
    Marovin_sample_times();
    ASSERT_EQ(rsim_load_parameters(S, config.at("file")), "");
    for (int i = 0; i < 108; ++i) ASSERT_TRUE(same(rtP.p[i], number(config.at("p").at(i)))) << "p" << i;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rtP.u[i], config.at("u").at(i).get<uint32_t>()) << "u" << i;
    for (int i = 0; i < 38; ++i) ASSERT_EQ(rtP.b[i], config.at("b").at(i).get<bool>()) << "b" << i;

    SimModelInfo* mi = S->mdlInfo;
    double dx[11], zc[3];
    mi->derivatives = dx;
    S->solverInfo->zcSignalVector = zc;
    mi->taskTimes[0] = mi->taskTimes[1] = 0.0;
    start();
    const double* real = static_cast<const double*>(mi->dataMap->signalSections[0].address);
    const bool* flags = static_cast<const bool*>(mi->dataMap->signalSections[1].address);
    int k = 0;
    for (const json& step : config.at("steps")) {
      const double t = number(step.at("t"));
      const bool major = step.at("major"), hit2 = step.at("hit2");
      const std::string at = "step " + std::to_string(k++) + " (t = " + std::to_string(t) + (major ? ", major" : ", minor") +
                             (hit2 ? ", 0.1 s hit" : "") + ")";
      // The states of the start as the model set them; later ones set here.
      for (int i = 0; i < 11; ++i) {
        if (step.at("set"))
          mi->contStates[i] = number(step.at("states").at(i));
        else
          expect(at + " x" + std::to_string(i), mi->contStates[i], step.at("states").at(i));
      }
      mi->taskTimes[0] = mi->taskTimes[1] = t;
      mi->majorTimeStep = major;
      mi->sampleHits[2] = hit2 ? 1 : 0;
      Marovin_outputs(0);
      Marovin_derivatives();
      Marovin_zero_crossings();
      for (int i = 0; i < 43; ++i) expect(at + " " + signals[i], real[i], step.at("signals").at(i));
      for (int i = 0; i < 7; ++i)
        EXPECT_EQ(flags[i], step.at("booleans").at(i).get<bool>()) << at << " " << booleans[i];
      for (int i = 0; i < 11; ++i) expect(at + " derivative of x" + std::to_string(i) + " (" + derivatives[i] + ")", dx[i],
                                          step.at("derivatives").at(i));
      for (int i = 0; i < 3; ++i) expect(at + " zero-crossing signal " + std::to_string(i), zc[i], step.at("zeroCrossings").at(i));
      if (major) {
        Marovin_update(0);
        mi->tLastMajorOutput = t;
      }
    }
    Marovin_terminate();
    started = false;
  }
}

}  // namespace
