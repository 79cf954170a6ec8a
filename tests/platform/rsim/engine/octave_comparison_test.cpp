// Comparison with GNU Octave's ode23, an independent implementation of the same method: the
// same problems, tolerances, initial and maximum steps; final values agree to the tolerance
// level and the step counts are in the same range. One Octave run serves every comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_model.h"

namespace rsim::test {
namespace {

struct Case {
  const char* name;
  const char* octave_rhs;  // anonymous function of (t, y)
  std::vector<double> x0;
  OdeModel::Rhs rhs;
  double tf, rtol, atol, max_step, initial_step;
  // Exact final state, or empty: then a tight ode45 run in Octave is the reference.
  std::vector<double> exact;
};

const double kMu = 1.0;

std::vector<Case> cases() {
  auto vdp = [](double, const double* x, double* dx) {
    dx[0] = x[1];
    dx[1] = kMu * (1.0 - x[0] * x[0]) * x[1] - x[0];
  };
  auto osc = [](double, const double* x, double* dx) {
    dx[0] = x[1];
    dx[1] = -x[0];
  };
  return {
      {"decay", "@(t,y) -y", {1.0}, [](double, const double* x, double* dx) { dx[0] = -x[0]; }, 5.0, 1e-3,
       1e-6, 1.0, 0.01, {std::exp(-5.0)}},
      {"oscillator", "@(t,y) [y(2); -y(1)]", {1.0, 0.0}, osc, 20.0, 1e-3, 1e-6, 0.5, 0.01,
       {std::cos(20.0), -std::sin(20.0)}},
      {"stiffish", "@(t,y) -100*(y - cos(t)) - sin(t)", {2.0},
       [](double t, const double* x, double* dx) { dx[0] = -100.0 * (x[0] - std::cos(t)) - std::sin(t); },
       2.0, 1e-3, 1e-6, 0.5, 0.001, {std::cos(2.0) + std::exp(-200.0)}},
      {"vanderpol", "@(t,y) [y(2); (1 - y(1)^2)*y(2) - y(1)]", {2.0, 0.0}, vdp, 10.0, 1e-3, 1e-6, 0.5, 0.01, {}},
      {"vanderpol_tight", "@(t,y) [y(2); (1 - y(1)^2)*y(2) - y(1)]", {2.0, 0.0}, vdp, 10.0, 1e-6, 1e-9, 0.5,
       0.001, {}},
  };
}

std::string vec(const std::vector<double>& v) {
  std::ostringstream s;
  s.precision(17);
  s << "[";
  for (double d : v) s << d << ";";
  s << "]";
  return s.str();
}

// Octave prints "RESULT name nsteps nfailed y..." per case, a tight ode45 reference
// "REFERENCE name y..." where no exact solution is known, and the first downward zero of y(1) of Van der Pol, by ode23 as in
// the tight run and by a tight ode45 refined with one Newton step (y1' = y2): "EVENT te23 te"
// (Octave locates events on a linear interpolant only).
std::string octave_script() {
  std::ostringstream s;
  s.precision(17);
  s << "1;\n";
  for (const Case& c : cases()) {
    s << "f = " << c.octave_rhs << ";\n"
      << "o = odeset('RelTol'," << c.rtol << ",'AbsTol'," << c.atol << ",'MaxStep'," << c.max_step
      << ",'InitialStep'," << c.initial_step << ",'Stats','on');\n"
      << "[~, sol] = evalc('ode23(f, [0 " << c.tf << "], " << vec(c.x0) << ", o)');\n"
      << "printf('RESULT " << c.name << " %d %d', sol.stats.nsteps, sol.stats.nfailed);\n"
      << "printf(' %.17g', sol.y(:, end)); printf('\\n');\n";
    if (!c.exact.empty()) continue;
    s << "r = odeset('RelTol',1e-10,'AbsTol',1e-13);\n"
      << "[~, yr] = ode45(f, [0 " << c.tf << "], " << vec(c.x0) << ", r);\n"
      << "printf('REFERENCE " << c.name << "'); printf(' %.17g', yr(end, :)); printf('\\n');\n";
  }
  s << "function [v, term, dir] = ev(t, y)\n  v = y(1); term = 1; dir = -1;\nend\n"
    << "o = odeset('RelTol',1e-6,'AbsTol',1e-9,'MaxStep',0.5,'InitialStep',0.001,'Events',@ev);\n"
    << "[~, ~, te] = ode23(@(t,y) [y(2); (1 - y(1)^2)*y(2) - y(1)], [0 10], [2; 0], o);\n"
    << "o = odeset('RelTol',1e-10,'AbsTol',1e-13,'Events',@ev);\n"
    << "[~, ~, te45] = ode45(@(t,y) [y(2); (1 - y(1)^2)*y(2) - y(1)], [0 3], [2; 0], o);\n"
    << "r = odeset('RelTol',1e-10,'AbsTol',1e-13);\n"
    << "[~, yr] = ode45(@(t,y) [y(2); (1 - y(1)^2)*y(2) - y(1)], [0 te45(1)], [2; 0], r);\n"
    << "printf('EVENT %.17g %.17g\\n', te(1), te45(1) - yr(end, 1) / yr(end, 2));\n";
  return s.str();
}

struct OctaveAnswers {
  std::map<std::string, std::vector<double>> result, reference;  // result: nsteps, nfailed, y...
  double event_time = NAN, event_reference = NAN;
};

class OctaveComparison : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v octave-cli >/dev/null 2>&1") != 0) return;
    const std::string path = ::testing::TempDir() + "rsim_engine_octave_compare.m";
    std::ofstream(path) << octave_script();
    const std::string command = "octave-cli --no-gui --norc --quiet " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return;
    answers_ = new OctaveAnswers;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      raw_ += line;
      std::istringstream in(line);
      std::string kind, name;
      in >> kind;
      if (kind == "EVENT") {
        in >> answers_->event_time >> answers_->event_reference;
        continue;
      }
      if (kind != "RESULT" && kind != "REFERENCE") continue;
      in >> name;
      std::vector<double> values;
      for (double v; in >> v;) values.push_back(v);
      (kind == "RESULT" ? answers_->result : answers_->reference)[name] = values;
    }
    pclose(pipe);
    std::remove(path.c_str());
  }
  static void TearDownTestSuite() {
    delete answers_;
    answers_ = nullptr;
  }
  void SetUp() override {
    if (answers_ == nullptr) GTEST_SKIP() << "octave-cli is not installed";
  }
  static OctaveAnswers* answers_;
  static std::string raw_;
};

OctaveAnswers* OctaveComparison::answers_ = nullptr;
std::string OctaveComparison::raw_;

// One test, so that Octave runs once.
TEST_F(OctaveComparison, FinalValuesStepCountsAndEventTimeAgree) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(answers_->result.count(c.name) && (!c.exact.empty() || answers_->reference.count(c.name)))
        << raw_;
    const std::vector<double>& oct = answers_->result[c.name];
    const std::vector<double>& ref = c.exact.empty() ? answers_->reference[c.name] : c.exact;
    ASSERT_EQ(oct.size(), c.x0.size() + 2);
    ASSERT_EQ(ref.size(), c.x0.size());

    OdeModel model(c.x0, c.rhs);
    EngineSettings s = settings_for(c.tf, c.rtol, c.atol);
    s.max_step = c.max_step;
    s.initial_step = c.initial_step;
    Engine engine(model.engine_model(), s);
    run(engine, model, c.tf);

    const double steps = static_cast<double>(engine.counters().steps);
    EXPECT_GE(steps, 0.5 * oct[0]) << "octave steps " << oct[0];
    EXPECT_LE(steps, 2.0 * oct[0]) << "octave steps " << oct[0];
    double ours_err = 0.0, octave_err = 0.0;
    for (std::size_t i = 0; i < c.x0.size(); ++i) {
      ours_err = std::max(ours_err, std::fabs(model.x[i] - ref[i]));
      octave_err = std::max(octave_err, std::fabs(oct[2 + i] - ref[i]));
      EXPECT_NEAR(model.x[i], oct[2 + i], 20.0 * (c.rtol * std::fabs(ref[i]) + c.atol)) << i;
    }
    // Our global error (against a tight ode45) is of the same size as Octave's or smaller.
    EXPECT_LE(ours_err, 10.0 * octave_err + 10.0 * c.atol) << "ours " << ours_err << ", octave " << octave_err;
  }

  // Event location (the tight Van der Pol run).
  ASSERT_FALSE(std::isnan(answers_->event_time)) << raw_;
  const Case c = cases().back();
  OdeModel model(c.x0, c.rhs, 1, [](double, const double* x, double* zc) { zc[0] = x[0]; });
  EngineSettings s = settings_for(c.tf, c.rtol, c.atol);
  s.max_step = c.max_step;
  s.initial_step = c.initial_step;
  Engine engine(model.engine_model(), s);
  while (!engine.last_step_zero_crossing() && engine.time() < c.tf) {
    model.major_outputs(engine.time());
    engine.advance(c.tf);
  }
  ASSERT_TRUE(engine.last_step_zero_crossing());
  // Octave's ode23 places the event less closely than we do: compare both with ode45.
  const double ours = std::fabs(engine.time() - answers_->event_reference);
  const double octave = std::fabs(answers_->event_time - answers_->event_reference);
  EXPECT_LT(ours, 1e-5);
  EXPECT_LE(ours, std::max(octave, 1e-6)) << "octave " << octave;
}

}  // namespace
}  // namespace rsim::test
