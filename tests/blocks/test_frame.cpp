// The step frame: order of a step's calls, symbol tables and their registration, chart tables
// of the three models, and how a step ends early.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "hp/blocks/brennick.hpp"
#include "hp/blocks/variants/quessark.hpp"
#include "hp/blocks/variants/tolvaine.hpp"
#include "support.hpp"

using namespace hp::blocks;
using namespace hp::blocks::test;
using Kind = RecordedEvent::Kind;

namespace {

// Runs block bodies on a recording frame and checks the calls they make: their order, the symbols
// they register, the chart and object numbers they report, and what remains when a step is cut
// short. Expected symbol tables are space-separated strings, split here and compared with each
// body's static frame data, then with the symbols registered during a real step. The later tests
// steer a step through the frame's on_poll and decide hooks. Outputs are numbered from 1, while
// inputs and symbols are numbered from 0.
std::vector<std::string> words(const std::string& s) {
  std::istringstream is(s);
  std::vector<std::string> r;
  for (std::string w; is >> w;) r.push_back(w);
  return r;
}

// Flattens an event into a short string so that a whole step can be compared as one list and a
// mismatch is readable in the failure message. A symbol's flag means writable: symbol 2, qmff,
// with the flag clear becomes "ro 2 qmff".
std::string describe(const RecordedEvent& e) {
  std::ostringstream os;
  switch (e.kind) {
    case Kind::fetch_ports: os << "fetch " << e.a << " " << e.b; break;
    case Kind::input: os << "in " << e.a << " " << e.value; break;
    case Kind::output: os << "out " << e.a << " " << e.value; break;
    case Kind::event_hook: os << "event " << e.a << " " << e.b; break;
    case Kind::enter_scope: os << "scope " << e.a; break;
    case Kind::symbol: os << (e.flag ? "rw " : "ro ") << e.a << " " << e.text; break;
    case Kind::decision: os << "dec " << e.a << " " << e.b << " " << e.flag; break;
    case Kind::line: os << "line " << e.a; break;
    case Kind::poll: os << "poll"; break;
    case Kind::leave_scope: os << "leave"; break;
    case Kind::display: os << "display " << e.text << " " << e.value; break;
    case Kind::domain_error: os << "error " << e.text; break;
  }
  return os.str();
}

}  // namespace

// The whole call sequence of one step, on the evaporator, in its gateway arrangement: the
// gateway opens the step, makes its own calls, then finishes it.
TEST(StepFrame, EvaporatorStepInGatewayOrder) {
  // The expected outputs can be checked by hand: 0.02 * (400 - 250) * 0.5 = 1.5 and 250 + 0.5 *
  // (400 - 250) = 325.
  RecordingFrame f({0.02, 400, 250, 0.5}, 8, kUnwritten);
  StepState<Evaporator> s;
  open_step<Evaporator>(f, s);
  // Taken before finish_step adds its own events, so the last check can tell the two halves apart.
  const std::size_t opened = f.events().size();
  // Both counts are already set when open_step returns, although their symbols are registered only
  // in finish_step.
  EXPECT_EQ(s.vars.nargin, 4);
  EXPECT_EQ(s.vars.nargout, 2);
  finish_step<Evaporator>(f, s, brennick::Chart<6>::data.event_object);

  std::vector<std::string> got;
  for (const auto& e : f.events()) got.push_back(describe(e));
  // The order matters here: inputs are read before the scope opens, symbols are registered before
  // the first line runs, and outputs are written only after the scope is left. A step that stops
  // inside the body therefore writes none. The closing line number is reported negated, as "line
  // -4".
  const std::vector<std::string> want = {
      "fetch 4 2",      "event 3 5",   "in 0 0.02",  "in 1 400",    "in 2 250",  "in 3 0.5", "scope 8",
      "rw 0 nargin",    "rw 1 nargout", "ro 2 qmff",  "ro 3 hmax",   "ro 4 h3",   "ro 5 eff", "rw 6 Pevapo",
      "rw 7 h1",        "dec 0 0 0",   "line 3",     "line 4",      "line -4",   "leave",    "out 1 1.5",
      "out 2 325",      "event 999 5",
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(opened, 1u);  // open_step makes only the port fetch
}

// Debugger symbol tables as the blocks' documentation lists them.
struct TableCase {
  const char* label;
  const BodyFrame* body;
  // Space-separated, in registration order; the position of a name is its symbol index.
  const char* names;
  // The subset of names flagged read-only; its order does not matter because it is looked up as a
  // set.
  const char* read_only;
  int nargin, nargout, last_line, ifs, whiles;
};

// GoogleTest calls this to show the parameter; without it a failure would print the raw bytes of
// the struct.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.label; }

class SymbolTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(SymbolTable, MatchesDocumentedTable) {
  const auto& c = GetParam();
  const auto names = words(c.names);
  const auto ro = words(c.read_only);
  // Stops the test on a length mismatch, since the loop below indexes names by the body's own
  // count.
  ASSERT_EQ(c.body->symbol_count, static_cast<int>(names.size()));
  const std::set<std::string> ro_set(ro.begin(), ro.end());
  // Counts the read-only names actually met. The loop looks up only names from the symbol table,
  // so a misspelt entry in the expected read-only list would otherwise go unnoticed: with three
  // entries and one unknown, ro_seen ends at 2.
  int ro_seen = 0;
  for (int i = 0; i < c.body->symbol_count; ++i) {
    EXPECT_EQ(names[i], c.body->symbol_names[i]) << "symbol " << i;
    const bool want_ro = ro_set.count(names[i]) > 0;
    EXPECT_EQ(want_ro, c.body->symbol_read_only[i]) << names[i];
    ro_seen += want_ro;
  }
  EXPECT_EQ(ro_seen, static_cast<int>(ro.size())) << "read-only list names an unknown symbol";
  EXPECT_EQ(c.body->nargin, c.nargin);
  EXPECT_EQ(c.body->nargout, c.nargout);
  EXPECT_EQ(c.body->last_line, c.last_line);
  EXPECT_EQ(c.body->if_count, c.ifs);
  EXPECT_EQ(c.body->while_count, c.whiles);
}

// Shared by the plain and the clamped enthalpy, whose tables differ only in last line and number
// of ifs.
constexpr const char* kEnthalpyNames = "Tc Pc R d1 d2 d3 d5 e1 e2 e3 e4 g1 g2 g4 b k Ho z Tr nargin nargout T P v H";
constexpr const char* kEnthalpyRo = "Tc R d1 d2 d3 d5 e1 e2 e3 e4 g1 g2 g4 k T P v";
constexpr const char* kCompressorNames =
    "HP d1 d2 d3 d4 d5 T cp R gam Vpmb Wtot neff nv nargin nargout N Tee BP h1 v1 cyl Vpmh P Tm h2 qmff";
constexpr const char* kCompressorRo = "d1 d2 d3 d4 d5 T cp R gam N Tee BP h1 v1 cyl Vpmh";
constexpr const char* kCondenserNames = "Tc Tr h3max nargin nargout Tee h2 qmff qveau eff HP h3 Tse Pcond";
constexpr const char* kCondenserRo = "Tc Tee h2 qmff qveau eff";

// Take the flags from each body's own table and not from a similar one: in specific_volume e3 is
// read-only while e1, e2 and e4 are writable, whereas enthalpy has all four read-only.
INSTANTIATE_TEST_SUITE_P(
    AllBodies, SymbolTable,
    ::testing::Values(
        TableCase{"compressor", &Compressor::frame, kCompressorNames, kCompressorRo, 7, 4, 46, 3, 0},
        TableCase{"specific_volume", &SpecificVolume::frame,
                  "Tc R e1 e2 e3 e4 f1 f2 f4 g1 g2 g4 b k Tr Zmax Zmin z Zmoy zer fzmoy fzmin nargin nargout T P v",
                  "Tc R e3 f1 f2 f4 g1 g2 g4 k T P", 2, 1, 46, 2, 1},
        TableCase{"condenser", &Condenser::frame, kCondenserNames, kCondenserRo, 5, 4, 17, 1, 0},
        TableCase{"saturation_temperature", &SaturationTemperature::frame,
                  "a1g a2g a3g a4g a5g a6g b1 b2 b3 b4 Tc Pc Pr Tmax Tmin Tmoy Tr zer zermax zermin nargin nargout P T",
                  "a1g a2g a3g a4g a5g b1 b2 b3 b4 Tc Pc P", 1, 1, 42, 3, 1},
        TableCase{"enthalpy", &Enthalpy::frame, kEnthalpyNames, kEnthalpyRo, 3, 1, 39, 0, 0},
        TableCase{"evaporator", &Evaporator::frame, "nargin nargout qmff hmax h3 eff Pevapo h1", "qmff hmax h3 eff", 4,
                  2, 4, 0, 0},
        TableCase{"suction_state", &SuctionState::frame,
                  "R Tc Pc d1 d2 d3 d5 e1 e2 e3 e4 f1 f2 f4 g1 g2 g4 b k Ho Tmax Tmin T Tmoy Tr Zmax Zmin z Zmoy "
                  "zer fzmoy fzmin zerhmax zerhmin nargin nargout P h v T1max T3 T1 v1",
                  "R Tc d1 d2 d3 d5 e1 e2 e3 e4 f1 f2 f4 g1 g2 g4 k P h v T1max T3", 5, 2, 110, 7, 3},
        TableCase{"motor", &Motor::frame, "nargin nargout Tm P N", "Tm", 1, 2, 4, 0, 0},
        TableCase{"saturation_pressure", &SaturationPressure::frame,
                  "a1g a2g a3g a4g a5g a6g b1 b2 b3 b4 Tc Pc Tr Pr nargin nargout T BP",
                  "a1g a2g a3g a4g a5g b1 b2 b3 b4 Tc Pc T", 1, 1, 18, 0, 0},
        TableCase{"tolvaine_compressor", &TolvaineCompressor::frame, kCompressorNames, kCompressorRo, 7, 4, 46, 3, 0},
        TableCase{"tolvaine_condenser", &TolvaineCondenserBody::frame, kCondenserNames, kCondenserRo, 5, 4, 17, 1, 0},
        TableCase{"clamped_enthalpy", &ClampedEnthalpy::frame, kEnthalpyNames, kEnthalpyRo, 3, 1, 41, 1, 0},
        TableCase{"quessark_compressor", &QuessarkCompressor::frame, kCompressorNames, kCompressorRo, 7, 4, 46, 3, 0},
        TableCase{"quessark_condenser", &QuessarkCondenserBody::frame,
                  "Tc Tr h3max nargin nargout Tee h2 qmff eff HP h3 Pcond", "Tc Tee h2 qmff eff", 4, 3, 15, 1, 0},
        TableCase{"quessark_motor", &QuessarkMotor::frame, "nargin nargout Tm Teau Tcons P N", "Tm Teau Tcons", 3, 2, 8,
                  1, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// Every body registers each symbol once, in table order, with the address of the variable of
// that name: the value read there when the scope closes is the variable's.
struct RegistrationCase {
  const char* label;
  // Runs one step and returns its frame by value, so the test reads only what the recording kept.
  std::function<RecordingFrame()> run;
  const BodyFrame* body;
  // In port order, because the k-th name is compared with output k + 1.
  const char* output_names;
};

void PrintTo(const RegistrationCase& c, std::ostream* os) { *os << c.label; }

class SymbolRegistration : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(SymbolRegistration, EachSymbolAtItsVariable) {
  const auto& c = GetParam();
  const RecordingFrame f = c.run();
  const auto symbols = f.of_kind(Kind::symbol);
  ASSERT_EQ(static_cast<int>(symbols.size()), c.body->symbol_count);
  // The step is over by now, so these pointers serve only to be compared and must not be
  // dereferenced. A set smaller than the symbol count means two names were bound to one variable.
  std::set<const double*> addresses;
  for (int i = 0; i < c.body->symbol_count; ++i) {
    EXPECT_EQ(symbols[i].a, i);
    // The recorded flag says writable and the table says read-only, hence the negation.
    EXPECT_EQ(symbols[i].flag, !c.body->symbol_read_only[i]) << symbols[i].text;
    addresses.insert(symbols[i].address);
  }
  EXPECT_EQ(static_cast<int>(addresses.size()), c.body->symbol_count) << "two symbols share an address";
  // These values were read through the registered addresses, so a swapped pair of symbols shows up
  // as a wrong number under the right name.
  EXPECT_EQ(f.final_values.at("nargin"), c.body->nargin);
  EXPECT_EQ(f.final_values.at("nargout"), c.body->nargout);
  const auto outs = words(c.output_names);
  for (std::size_t k = 0; k < outs.size(); ++k)
    EXPECT_TRUE(same_double(f.final_values.at(outs[k]), f.output_value(static_cast<int>(k) + 1))) << outs[k];
  // No body is required to have all of these, so the count check comes first; at() would throw for
  // a missing name. A zero would mean the symbol does not point at the initialised constant.
  for (const char* constant : {"Tc", "Ho", "b", "a6g", "d5"})
    if (f.final_values.count(constant)) {
      EXPECT_NE(f.final_values.at(constant), 0.0) << constant;
    }
}

// Every output name must also be in the body's symbol table, because the test looks it up with
// at(), which throws for an unknown name.
INSTANTIATE_TEST_SUITE_P(
    AllBodies, SymbolRegistration,
    ::testing::Values(
        RegistrationCase{"compressor", [] { return record<Compressor>({1450, 20, 3, 400, 0.07, 30, 2}); },
                         &Compressor::frame, "P Tm h2 qmff"},
        RegistrationCase{"specific_volume", [] { return record<SpecificVolume>({10, 3}); }, &SpecificVolume::frame,
                         "v"},
        RegistrationCase{"condenser", [] { return record<Condenser>({20, 430, 0.01, 500, 0.9}); }, &Condenser::frame,
                         "HP h3 Tse Pcond"},
        RegistrationCase{"saturation_temperature", [] { return record<SaturationTemperature>({3}); },
                         &SaturationTemperature::frame, "T"},
        RegistrationCase{"enthalpy", [] { return record<Enthalpy>({10, 3, 0.07}); }, &Enthalpy::frame, "H"},
        RegistrationCase{"evaporator", [] { return record<Evaporator>({0.01, 400, 250, 0.9}); }, &Evaporator::frame,
                         "Pevapo h1"},
        RegistrationCase{"suction_state", [] { return record<SuctionState>({3, 400, 0.07, 10, 5}); },
                         &SuctionState::frame, "T1 v1"},
        RegistrationCase{"motor", [] { return record<Motor>({2}); }, &Motor::frame, "P N"},
        RegistrationCase{"saturation_pressure", [] { return record<SaturationPressure>({0}); },
                         &SaturationPressure::frame, "BP"},
        RegistrationCase{"quessark_condenser", [] { return record<QuessarkCondenserBody>({20, 430, 0.01, 0.9}); },
                         &QuessarkCondenserBody::frame, "HP h3 Pcond"},
        RegistrationCase{"quessark_motor", [] { return record<QuessarkMotor>({2, 40, 50}); }, &QuessarkMotor::frame,
                         "P N"}),
    [](const auto& info) { return std::string(info.param.label); });

// Chart numbers and debugger object numbers of the three models.
TEST(ChartTables, ChartAndObjectNumbers) {
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(brennick::kCharts[i].chart, i + 1);
    EXPECT_EQ(brennick::kCharts[i].event_object, i);
    EXPECT_EQ(quessark::kCharts[i].chart, i + 1);
    EXPECT_EQ(quessark::kCharts[i].event_object, i);
    EXPECT_EQ(tolvaine::kCharts[i].event_object, i);
  }
  // Chart 8 is skipped while object numbers stay consecutive, so from the gap on they trail the
  // chart number by two: chart 9 has object 7 and chart 10 has object 8.
  const int tolvaine_charts[] = {1, 2, 3, 4, 5, 6, 7, 9, 10};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(tolvaine::kCharts[i].chart, tolvaine_charts[i]);
  // Bodies shared with Brennick, and the changed ones.
  EXPECT_EQ(tolvaine::Chart<10>::data.body, &Motor::frame);
  EXPECT_EQ(tolvaine::Chart<9>::data.event_object, 7);
  EXPECT_EQ(tolvaine::Chart<5>::data.body->last_line, 41);
  EXPECT_EQ(quessark::Chart<8>::data.body, &QuessarkMotor::frame);
  EXPECT_EQ(quessark::Chart<7>::data.body, &SuctionState::frame);
  EXPECT_EQ(brennick::Chart<3>::data.body, &Condenser::frame);

  // The step reports the chart's object number to both event hooks.
  RecordingFrame f({2}, 8, kUnwritten);
  // Chart 10 with object 8 is a telling choice: passing the chart number, or the chart number less
  // one, to the hooks would fail here.
  run_step<tolvaine::Chart<10>::Body>(f, tolvaine::Chart<10>::data);
  const auto hooks = f.of_kind(Kind::event_hook);
  // Must hold before hooks[0] and hooks[1] are indexed.
  ASSERT_EQ(hooks.size(), 2u);
  EXPECT_EQ(hooks[0].a, kEventEnterFunction);
  EXPECT_EQ(hooks[0].b, 8);
  EXPECT_EQ(hooks[1].a, kEventLeaveFunction);
  EXPECT_EQ(hooks[1].b, 8);
}

// A user stop at an interrupt poll ends the step like a domain error: outputs keep their values.
TEST(StepFrame, UserStopAtPollLeavesOutputs) {
  RecordingFrame f({3}, 8, kUnwritten);
  // The hook receives the running poll count, so the throw comes in the middle of the search and
  // not before it starts.
  f.on_poll = [](int polls) {
    if (polls == 5) throw std::runtime_error("user stop");
  };
  EXPECT_THROW(run_step<SaturationTemperature>(f, 3), std::runtime_error);
  // The interrupted poll is included in the count.
  EXPECT_EQ(f.polls(), 5);
  EXPECT_EQ(f.output_value(1), kUnwritten);
  // The exception skips the normal closing of the scope, so no leave event is recorded.
  EXPECT_TRUE(f.of_kind(Kind::leave_scope).empty());
}

// The body branches on what coverage returns, not on the condition it computed.
TEST(StepFrame, BranchesOnCoverageResult) {
  {  // saturation temperature: the first while test answered 0 -> no pass, T = 100 K.
    RecordingFrame f({3}, 8, kUnwritten);
    // Overrides only the while tests; if decisions keep the condition the body computed.
    f.decide = [](int kind, int, bool cond) { return kind == kDecisionWhile ? false : cond; };
    run_step<SaturationTemperature>(f, 3);
    // Written as the same subtraction in kelvin so that the comparison can be exact; the value is
    // about -173.15 °C.
    EXPECT_EQ(f.output_value(1), 100 - 273.15);
    // Polls belong to the loop passes, so a search without a pass makes none.
    EXPECT_EQ(f.polls(), 0);
  }
  {  // compressor: both speed tests answered 1 for N = 0 -> P and qmff by the formula (0).
    RecordingFrame f({0, 20, 3, 400, 0.07, 30, 2}, 8, kUnwritten);
    // The body has three ifs, numbered from 0; the first keeps its own result and the other two
    // are forced true.
    f.decide = [](int kind, int index, bool cond) { return kind == kDecisionIf && index > 0 ? true : cond; };
    run_step<Compressor>(f, 0);
    const auto lines = f.lines();
    // The formula also gives 0 at N = 0, so the outputs would not prove which branch ran. The
    // recorded lines do: 29 must appear and 31 must not.
    EXPECT_NE(std::find(lines.begin(), lines.end(), 29), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), 31), lines.end());
  }
}

// Picking a chart's body by its number: every chart of each model runs its own body with its
// own frame data; numbers without a chart are refused.
TEST(ChartTables, VisitByChartNumber) {
  // Takes visit wrapped in a lambda, because the name of a function template cannot itself be
  // passed as an argument.
  auto check = [](auto visit, const auto& charts, int missing) {
    for (const auto& data : charts) {
      // The return value of visit only says that the number was found; this flag proves that the
      // callback was really called.
      bool ran = false;
      EXPECT_TRUE(visit(data.chart, [&](auto chart) {
        using C = decltype(chart);
        // The input count comes from the body itself, so one generic callback serves bodies with
        // one input as well as those with seven.
        RecordingFrame f(std::vector<double>(std::size(C::Body::inputs), 1.0), 8, kUnwritten);
        run_step<typename C::Body>(f, C::data);
        // Ties the type chosen by number to the row of the run-time table, so the two cannot drift
        // apart.
        EXPECT_EQ(C::data.body, data.body);
        EXPECT_EQ(f.of_kind(Kind::event_hook).at(0).b, data.event_object);
        // A completed step ends with its last line negated, for example -46 for the compressor.
        EXPECT_EQ(f.lines().back(), -data.body->last_line);
        ran = true;
      }));
      EXPECT_TRUE(ran) << data.chart;
    }
    // The empty callback accepts any chart type, so only the returned false is tested.
    EXPECT_FALSE(visit(missing, [](auto) {}));
    EXPECT_FALSE(visit(0, [](auto) {}));
  };
  check([](int n, auto fn) { return brennick::visit(n, fn); }, brennick::kCharts, 10);
  // Here the missing number, 8, is a gap inside the range, so a plain upper-bound check in visit
  // would not pass; for the other two models 10 lies just past the end.
  check([](int n, auto fn) { return tolvaine::visit(n, fn); }, tolvaine::kCharts, 8);
  check([](int n, auto fn) { return quessark::visit(n, fn); }, quessark::kCharts, 10);
}
