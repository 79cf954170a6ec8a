// The frame every block step runs in.
//
// A block body states its MATLAB statements once. Everything a step does besides arithmetic
// (port access, debugger hooks, coverage decisions, interrupt polls, console display, domain
// errors and the scalar math functions) goes through a *frame*, a template parameter that
// satisfies `StepFrame`. The plug-ins run a body with their Stateflow frame, tests with the
// recording frame, the Marovin circuit and the benchmarks with the silent frame.
//
// Order of one step (run_step = open_step + finish_step):
//   open_step:   1. nargin / nargout assigned         2. f.fetch_ports(nin, nout)
//   finish_step: 3. f.event_hook(3, object)           4. inputs copied: f.input(0..nin-1)
//                5. f.enter_scope(body), then one add_writable_symbol / add_readonly_symbol
//                   per symbol, in table order        6. f.decision(0, 0, false)
//                7. the statements: f.line(n) before each, f.decision(1|3, j, c) for each
//                   if / while test (the body branches on the returned value), f.poll() once
//                   per loop pass after the repeated line hook of the while line
//                8. f.line(-last_line)                9. f.leave_scope()
//               10. f.output(1..nout, value)         11. f.event_hook(999, object)
// A domain error (f.domain_error) that does not return ends the step where it is raised:
// steps 8 to 11 do not run and no output is written. A hook or poll that does not return (the
// plug-in's, on a user stop) likewise ends the step there: nothing after it runs.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace hp::blocks {

// Decision kinds reported to coverage.
inline constexpr int kDecisionFunction = 0;
inline constexpr int kDecisionIf = 1;
inline constexpr int kDecisionWhile = 3;

// Event-hook tags of the step.
inline constexpr int kEventEnterFunction = 3;
inline constexpr int kEventLeaveFunction = 999;

enum class DomainError { power, log };

constexpr std::string_view message_id(DomainError e) {
  return e == DomainError::power ? std::string_view{"Coder:toolbox:power_domainError"}
                                 : std::string_view{"Coder:toolbox:log_domainError"};
}

// Frame data that belongs to a block body: its debugger symbol table and the counts the glue
// needs to register it. Constant, one per body.
struct BodyFrame {
  const char* block;                // what the block computes, e.g. "specific volume"
  int symbol_count;
  const char* const* symbol_names;  // in table order; index = position from 0
  const bool* symbol_read_only;     // per symbol: true = read-only, false = writable
  int nargin;                       // number of inputs  (= input ports 0 .. nargin-1)
  int nargout;                      // number of outputs (= output ports 1 .. nargout)
  int last_line;                    // the step ends with line hook -last_line
  int if_count;                     // coverage decisions of kind 1
  int while_count;                  // coverage decisions of kind 3
};

// Frame data of one chart of one model: the body's data plus the debugger object number that
// the step passes to its event hooks (and the gateway to its chart-entry hook).
struct ChartFrameData {
  int chart;         // chart file number within the model
  int event_object;  // debugger object number
  const BodyFrame* body;
};

// What a block body needs from its frame. Ports: inputs are numbered from 0, outputs from 1.
//   fetch_ports(nin, nout)           step 2: obtain the port addresses (plug-in) or nothing
//   input(k) -> double               value of input port k (k = 0 .. nin-1)
//   output(k, value)                 write output port k (k = 1 .. nout), only at the step's end
//   event_hook(tag, object)          tag 3 on entry, 999 on exit
//   enter_scope(body)                open the debugger symbol scope with body's table
//   add_writable_symbol(addr, i)     register symbol i at addr with getter and setter
//   add_readonly_symbol(addr, i)     register symbol i at addr with getter only
//   decision(kind, index, cond)      coverage; the body branches on the returned value
//   line(n)                          line hook (n < 0: the function's last line, at its end)
//   poll()                           interrupt poll, once per loop pass
//   leave_scope()                    close the symbol scope
//   display(name, value)             console display "<name> =\n" followed by disp(value)
//   domain_error(kind)               raise the power / log domain error. The plug-in and
//                                    recording frames never return from it (they throw); a
//                                    frame that returns lets the computation go on with the
//                                    IEEE result of the unchecked operation (silent frame).
//   pow(x, y), exp(x), log(x)        the host's scalar math functions
template <class F>
concept StepFrame = requires(F& f, double x, double* p, int k, bool c, const BodyFrame& body,
                             const char* name, DomainError e) {
  f.fetch_ports(k, k);
  { f.input(k) } -> std::convertible_to<double>;
  f.output(k, x);
  f.event_hook(k, k);
  f.enter_scope(body);
  f.add_writable_symbol(p, k);
  f.add_readonly_symbol(p, k);
  { f.decision(k, k, c) } -> std::convertible_to<bool>;
  f.line(k);
  f.poll();
  f.leave_scope();
  f.display(name, x);
  f.domain_error(e);
  { f.pow(x, x) } -> std::convertible_to<double>;
  { f.exp(x) } -> std::convertible_to<double>;
  { f.log(x) } -> std::convertible_to<double>;
};

// ---- frames nobody observes ----------------------------------------------------------------
//
// A frame that declares `static constexpr bool quiet = true` runs steps that nothing observes:
// no trace, no coverage, no debugger, no recording. Its hooks do nothing and its decisions
// return their condition, so what a step leaves is its outputs, its console display and its
// domain errors alone. Only in such a frame may a search take a value it already holds bit for
// bit in place of computing it again (hp/refrigerant/bisection.hpp). A frame that does not
// declare it counts as observed: every statement runs as written, with every hook.
template <class F>
inline constexpr bool quiet_frame = requires { requires std::remove_cvref_t<F>::quiet; };

// ---- small statement helpers used by the bodies -------------------------------------------

template <class F>
inline bool cov_if(F& f, int index, bool cond) {
  return static_cast<bool>(f.decision(kDecisionIf, index, cond));
}

template <class F>
inline bool cov_while(F& f, int index, bool cond) {
  return static_cast<bool>(f.decision(kDecisionWhile, index, cond));
}

// Non-integer power with the domain check: a negative base raises the power domain error;
// 0, -0 and NaN pass.
template <class F>
inline double checked_pow(F& f, double x, double y) {
  if (x < 0.0) f.domain_error(DomainError::power);
  return f.pow(x, y);
}

// Natural logarithm with the domain check: a negative argument raises the log domain error;
// 0 gives -Inf, NaN passes.
template <class F>
inline double checked_log(F& f, double x) {
  if (x < 0.0) f.domain_error(DomainError::log);
  return f.log(x);
}

// One constant assignment statement of a block: line hook, then var = value.
template <class V>
struct ConstantStatement {
  int line;
  double V::*var;
  double value;
};

template <class F, class V, std::size_t N>
inline void assign_constants(F& f, V& v, const std::array<ConstantStatement<V>, N>& statements) {
  for (const auto& s : statements) {
    f.line(s.line);
    v.*(s.var) = s.value;
  }
}

// ---- symbol tables ------------------------------------------------------------------------
//
// A body lists its variables once, in debugger table order, as X(name, ro) or X(name, rw).
// HP_BLOCK_SYMBOLS(LIST) then declares, inside the body's struct:
//   struct Vars { double name = 0; ... };           the step's variables
//   symbol_names[], symbol_read_only[]             the constant debugger table
//   addresses(Vars&) -> std::array<double*, N>     variable addresses in table order
#define HP_SYM_KIND_ro true
#define HP_SYM_KIND_rw false
#define HP_SYM_FIELD(name, kind) double name = 0.0;
#define HP_SYM_NAME(name, kind) #name,
#define HP_SYM_RO(name, kind) HP_SYM_KIND_##kind,
#define HP_SYM_ADDR(name, kind) &v.name,
#define HP_BLOCK_SYMBOLS(LIST)                                                   \
  struct Vars {                                                                  \
    LIST(HP_SYM_FIELD)                                                           \
  };                                                                             \
  static constexpr const char* symbol_names[] = {LIST(HP_SYM_NAME)};             \
  static constexpr bool symbol_read_only[] = {LIST(HP_SYM_RO)};                  \
  static constexpr int symbol_count = static_cast<int>(std::size(symbol_names)); \
  static std::array<double*, std::size(symbol_names)> addresses(Vars& v) {       \
    return {{LIST(HP_SYM_ADDR)}};                                                \
  }

// Declares the body's BodyFrame, after HP_BLOCK_SYMBOLS and the inputs / outputs tables.
#define HP_BODY_FRAME(block, last_line, if_count, while_count)                             \
  static constexpr ::hp::blocks::BodyFrame frame {                                         \
    block, symbol_count, symbol_names, symbol_read_only, static_cast<int>(std::size(inputs)), \
        static_cast<int>(std::size(outputs)), last_line, if_count, while_count             \
  }

// ---- the step -----------------------------------------------------------------------------
//
// A body type B provides:
//   B::Vars, B::symbol_names, B::symbol_read_only, B::symbol_count, B::addresses(Vars&)
//   B::frame                          its BodyFrame
//   B::inputs[]  (double Vars::*)     block variables of input ports 0, 1, ...
//   B::outputs[] (double Vars::*)     block variables of output ports 1, 2, ...
//   template <class F> static void statements(F&, Vars&)

template <class B>
struct StepState {
  typename B::Vars vars{};
};

// Steps 1 and 2 of the frame. Chart 6's gateway calls this first, makes its own opening calls
// (current time, chart-entry hook, signal ranges, currentEvent), then finish_step.
template <class B, StepFrame F>
inline void open_step(F& f, StepState<B>& s) {
  s.vars.nargin = B::frame.nargin;
  s.vars.nargout = B::frame.nargout;
  f.fetch_ports(B::frame.nargin, B::frame.nargout);
}

// Steps 3 to 11 of the frame.
template <class B, StepFrame F>
inline void finish_step(F& f, StepState<B>& s, int event_object) {
  auto& v = s.vars;
  f.event_hook(kEventEnterFunction, event_object);
  for (std::size_t k = 0; k < std::size(B::inputs); ++k) v.*(B::inputs[k]) = f.input(static_cast<int>(k));
  f.enter_scope(B::frame);
  const auto addr = B::addresses(v);
  for (std::size_t i = 0; i < addr.size(); ++i) {
    if (B::symbol_read_only[i])
      f.add_readonly_symbol(addr[i], static_cast<int>(i));
    else
      f.add_writable_symbol(addr[i], static_cast<int>(i));
  }
  f.decision(kDecisionFunction, 0, false);
  B::statements(f, v);
  f.line(-B::frame.last_line);
  f.leave_scope();
  for (std::size_t k = 0; k < std::size(B::outputs); ++k) f.output(static_cast<int>(k) + 1, v.*(B::outputs[k]));
  f.event_hook(kEventLeaveFunction, event_object);
}

// The whole step (every chart but 6 in the plug-ins' gateways).
template <class B, StepFrame F>
inline void run_step(F& f, int event_object) {
  StepState<B> s;
  open_step<B>(f, s);
  finish_step<B>(f, s, event_object);
}

template <class B, StepFrame F>
inline void run_step(F& f, const ChartFrameData& chart) {
  run_step<B>(f, chart.event_object);
}

}  // namespace hp::blocks
