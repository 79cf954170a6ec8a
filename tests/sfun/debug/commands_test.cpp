// The "sf_debug_api" commands: reading and changing a chart's data through its getters and
// setters, the refusal of data without a setter, bad arguments, a step held at a line hook
// whose variables are read and changed, and the debugger after its shutdown.
#include "debug_host.hpp"

namespace debug_test {
namespace {

const std::string kRefusal =
    "Cannot change value of '%s' at debugger prompt. This might be because the data being modified:\n"
    "1. Is Stateflow data of CONSTANT or INPUT scope. \n"
    "2. Is MATLAB function data that has been optimized during model compilation and is not writable.";

// Works on a copy and replaces the first %s, the only one in the pattern, so refusal("P") names
// 'P'.
std::string refusal(const std::string& name) {
  std::string s = kRefusal;
  return s.replace(s.find("%s"), 2, name);
}

class Commands : public DebugHost {
 protected:
  Commands() : DebugHost("Brennick") {}
};

TEST_F(Commands, DataAreReadThroughTheirGettersAndOutputsChangedThroughTheirSetters) {
  simhost::Block& b = block(4);  // saturation temperature: data 0 T (out 1), 1 P (in 0)
  start(b);
  ASSERT_TRUE(step(b, {5}).ok());
  ArrayPtr t = answer({"data_get", b.spec().path, "T"});
  ASSERT_TRUE(t);
  EXPECT_TRUE(mxIsDouble(t.get()) && mxGetNumberOfElements(t.get()) == 1);
  // The getter must give the very value that stands at the output port, hence the exact
  // comparison.
  EXPECT_EQ(mxGetScalar(t.get()), b.output(1));

  ArrayPtr list = answer({"data_list", b.spec().path});
  ASSERT_EQ(count(list.get()), 2u);
  // The list is in the order of the data numbers, so entry 1 is P, which the step was given as 5.
  EXPECT_EQ(num(list.get(), 1, "value"), 5) << "the input's value";

  // The setter writes straight to the output port: 12.5 shows there without another step.
  EXPECT_TRUE(api({"data_set", b.spec().path, "T", 12.5}).ok);
  EXPECT_EQ(b.output(1), 12.5);

  // P is an input and has no setter, so the call must fail with the full refusal text and leave
  // the port alone.
  const simhost::CommandResult r = api({"data_set", b.spec().path, "P", 3.0});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, refusal("P"));
  EXPECT_EQ(b.input(0), 5) << "the input keeps its value";
}

// Each case is one call and a part of the message it must end in. The block is started but no step
// runs, so the path resolves while the symbol commands find no open step.
TEST_F(Commands, BadArgumentsEndTheCallWithAnErrorThatSaysWhy) {
  simhost::Block& b = block(4);
  start(b);
  const std::string path = b.spec().path;
  struct Case {
    std::vector<Arg> args;
    std::string error;  // a part of the message
    // Errors raised by the chart's setter are checked by message only; the others must also carry
    // the debugger's own identifier.
    bool fromSetter = false;  // the chart's setter refused the value (its own fatal error)
  } cases[] = {
      {{"no_such_command"}, "Unknown debugger command 'no_such_command'"},
      {{42.0}, "must be a text"},
      {{"data_list"}, "needs a block path"},
      {{"data_list", "Brennick/nowhere"}, "No chart instance of block 'Brennick/nowhere'"},
      {{"data_list", std::vector<double>{0, 0}}, "three whole numbers"},
      {{"data_list", std::vector<double>{0, 0.5, 0}}, "three whole numbers"},
      {{"data_list", std::vector<double>{0, 3, 0}}, "knows no chart instance [0 3 0]"},
      {{"data_get", path}, "needs a datum name"},
      {{"data_get", path, "X"}, "has no datum 'X'"},
      {{"data_get", path, 2.0}, "data numbers 0 to 1"},
      {{"data_get", path, -1.0}, "data numbers 0 to 1"},
      {{"data_set", path, "T"}, "needs the new value"},
      {{"data_set", path, "T", std::vector<double>{1, 2}},
       "Size mismatch for MATLAB expression 'T'. Expected = 1x1 Actual = 1x2",
       true},
      {{"data_set", path, "T", "text"}, "Class mismatch for variable 'T'. Expected 'double', Actual 'char'.", true},
      {{"symbols"}, "No step is open"},
      {{"symbol_get", "T"}, "No step is open"},
  };
  // Taken before the loop, so that a refused data_set that had still written something would show
  // at the end.
  const double before = b.output(1);
  for (const Case& c : cases) {
    const simhost::CommandResult r = api(c.args);
    EXPECT_FALSE(r.ok) << c.error;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    if (!c.fromSetter) {
      EXPECT_EQ(r.identifier, "Stateflow:debugApi") << c.error;
    }
  }
  EXPECT_EQ(b.output(1), before) << "a refused value changes nothing";
}

TEST_F(Commands, AStepHeldAtALineHookShowsItsVariablesAndTakesANewValue) {
  simhost::Block& b = block(2);  // specific volume; line 46: v = z + b
  start(b);
  ASSERT_TRUE(step(b, {20, 5}).ok());
  // The result of an undisturbed step with the same inputs, to compare with z and b as read at the
  // hook.
  const double plain = b.output(1);

  sim->set_tracing(true);
  double covolume = 0, z = 0;
  std::size_t symbols = 0;
  std::string refusedT, changed;
  bool zKept = false;
  sim->set_trace_observer([&](const simhost::TraceEvent& event) {
    // The operation is tested first, so argument 5, the line number, is read only from line hook
    // events.
    if (event.op != "sf_debug_line_hook" || event.args.at(5) != 46) return;
    ArrayPtr list = answer({"symbols"});
    symbols = count(list.get());
    ArrayPtr bv = answer({"symbol_get", "b"}), zv = answer({"symbol_get", "z"});
    if (bv) covolume = mxGetScalar(bv.get());
    if (zv) z = mxGetScalar(zv.get());
    // A text is refused for z, and reading z again shows whether the refused call left it alone.
    const bool badRefused = !api({"symbol_set", "z", "text"}).ok;
    ArrayPtr zAgain = answer({"symbol_get", "z"});
    zKept = badRefused && zAgain && mxGetScalar(zAgain.get()) == z;
    const simhost::CommandResult set = api({"symbol_set", "b", 1.0});
    changed = set.ok ? "" : set.error;
    refusedT = api({"symbol_set", "T", 0.0}).error;
  });
  ASSERT_TRUE(step(b, {20, 5}).ok());
  // The observer holds references to locals of this test, while sim belongs to the fixture and
  // outlives them.
  sim->set_trace_observer(nullptr);

  EXPECT_EQ(symbols, 27u);
  // Also fails if the hook never fired, since covolume would still be 0.
  EXPECT_GT(covolume, 0);
  EXPECT_EQ(changed, "");
  EXPECT_TRUE(zKept) << "a value that is no real double scalar is refused; the variable keeps its value";
  EXPECT_EQ(refusedT, refusal("T")) << "T is read-only";
  EXPECT_EQ(b.output(1), z + 1.0) << "v = z + b with the new b";
  EXPECT_EQ(plain, z + covolume) << "the step as it runs unchanged";
  EXPECT_NE(b.output(1), plain);
}

TEST_F(Commands, AStepEndedByAnErrorLeavesNoVariablesBehind) {
  simhost::Block& b = block(9);  // saturation pressure: above Tc the power has a negative base
  start(b);
  sim->set_tracing(true);
  bool open = false;
  sim->set_trace_observer([&](const simhost::TraceEvent& event) {
    // Overwritten at every line hook, so it ends up with the answer from the last one before the
    // error.
    if (event.op == "sf_debug_line_hook") open = api({"symbols"}).ok;
  });
  EXPECT_FALSE(step(b, {150}).ok());
  sim->set_trace_observer(nullptr);
  EXPECT_TRUE(open) << "the variables were shown while the step ran";
  const simhost::CommandResult r = api({"symbols"});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("No step is open"), std::string::npos);
}

// The condenser's display is a MATLAB function the step calls: from there an attached debugger
// sees the step's variables with tracing and coverage off. With nothing attached the step runs
// unobserved and shows none.
TEST_F(Commands, AnAttachedDebuggerSeesTheStepFromAFunctionTheStepCalls) {
  simhost::Block& b = block(3);
  start(b);
  // The detached pass comes second on the same started block, so it also shows that nothing stays
  // visible from the attached one.
  for (const bool attached : {true, false}) {
    SCOPED_TRACE(attached ? "debugger attached" : "nothing attached");
    sim->set_debugger_attached(attached);
    bool asked = false;
    std::size_t symbols = 0;
    double tee = 0;
    std::string error;
    // The display's console output is the way in: the sink is called while the step is still
    // running and asks the debugger from there.
    mathost::set_console_sink([&](std::string_view) {
      if (asked) return;
      // Set before the queries, so only the first piece of output asks and anything printed by a
      // query is ignored.
      asked = true;
      // Uses api, not answer, because a refusal is the expected result of the detached pass and
      // answer would record it as a failure.
      const simhost::CommandResult list = api({"symbols"});
      error = list.error;
      if (list.ok && !list.outputs.empty()) symbols = count(list.outputs[0].get());
      if (list.ok) {
        ArrayPtr t = answer({"symbol_get", "Tee"});
        if (t) tee = mxGetScalar(t.get());
      }
    });
    const simhost::MethodResult r = step(b, {15.5, 300, 0.02, 500, 0.8});
    // Removed before the assertions, which may leave the test early while the sink still refers to
    // locals of this loop.
    mathost::set_console_sink(nullptr);
    sim->set_debugger_attached(false);
    ASSERT_TRUE(r.ok()) << r.message;
    // Shows that the display did print, so the values checked below come from a real query.
    ASSERT_TRUE(asked);
    if (attached) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(symbols, 14u);
      EXPECT_EQ(tee, 15.5);
    } else {
      EXPECT_NE(error.find("No step is open"), std::string::npos) << error;
    }
  }
  EXPECT_TRUE(sim->trace().empty()) << "nothing traced";
}

TEST_F(Commands, ShutdownLeavesNoDebuggerAndTheNextStartBeginsAfresh) {
  // With coverage on, the step of the first block has something to count, which makes the zero at
  // the end meaningful.
  sim->set_coverage(true);
  simhost::Block& a = block(8);
  simhost::Block& b = block(9);
  start(a);
  start(b);
  ASSERT_TRUE(step(a, {3}).ok());
  ArrayPtr before = answer({"instances"});
  EXPECT_EQ(count(before.get()), 2u);

  ASSERT_TRUE(a.terminate().ok());  // the first terminate ends the machine
  // After the shutdown the command still succeeds, but its one output is null instead of an empty
  // list.
  const simhost::CommandResult none = api({"instances"});
  EXPECT_TRUE(none.ok) << "answered, doing nothing";
  ASSERT_EQ(none.outputs.size(), 1u);
  EXPECT_EQ(none.outputs[0], nullptr);
  // The second block must still terminate cleanly although the machine has already ended.
  ASSERT_TRUE(b.terminate().ok());

  // Only this block is started again, so the new debugger must list one instance, not the two from
  // before.
  start(a);
  ArrayPtr after = answer({"instances"});
  ASSERT_EQ(count(after.get()), 1u);
  EXPECT_EQ(num(after.get(), 0, "machine"), 0);
  EXPECT_EQ(num(after.get(), 0, "chartFileNumber"), 8);
  ArrayPtr cov = answer({"coverage", a.spec().path});
  EXPECT_EQ(num(cov.get(), 0, "functionEntries"), 0) << "no count survives the shutdown";
}

}  // namespace
}  // namespace debug_test
