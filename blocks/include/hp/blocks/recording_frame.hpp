// The recording frame: records every port access, hook, scope registration, coverage decision,
// poll, display and domain error of a step, in order. For tests of the block bodies and of
// anything that drives them.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hp/blocks/frame.hpp"
#include "hp/blocks/silent_frame.hpp"

namespace hp::blocks {

struct RecordedEvent {
  enum class Kind {
    fetch_ports,   // a = nin, b = nout
    input,         // a = port, value
    output,        // a = port, value
    event_hook,    // a = tag, b = object
    enter_scope,   // a = symbol count, text = block
    symbol,        // a = index, flag = writable, text = name, address
    decision,      // a = kind, b = index, flag = condition given, result = value returned
    line,          // a = line number (negative: last line)
    poll,
    leave_scope,
    display,       // text = name, value
    domain_error,  // text = message id
  };
  Kind kind = Kind::line;
  int a = 0;
  int b = 0;
  bool flag = false;
  bool result = false;
  double value = 0;
  std::string text;
  double* address = nullptr;

  static RecordedEvent make(Kind k, int a = 0, int b = 0) {
    RecordedEvent e;
    e.kind = k;
    e.a = a;
    e.b = b;
    return e;
  }
};

// Thrown by the recording frame's domain_error: the step ends where it is raised.
class RecordedDomainError : public std::runtime_error {
 public:
  explicit RecordedDomainError(DomainError e) : std::runtime_error(std::string(message_id(e))), kind(e) {}
  DomainError kind;
};

class RecordingFrame {
 public:
  using Kind = RecordedEvent::Kind;

  // `inputs` are the input ports' values; the output ports start as `initial_output` (the
  // host's previous values), so a step that does not write them leaves that value.
  explicit RecordingFrame(std::vector<double> inputs, int output_ports = 8,
                          double initial_output = std::numeric_limits<double>::lowest())
      : inputs_(std::move(inputs)), outputs_(static_cast<std::size_t>(output_ports) + 1, initial_output) {}

  // ---- StepFrame ----
  void fetch_ports(int nin, int nout) { push(RecordedEvent::make(Kind::fetch_ports, nin, nout)); }
  double input(int k) {
    const double v = inputs_.at(static_cast<std::size_t>(k));
    RecordedEvent e = RecordedEvent::make(Kind::input, k);
    e.value = v;
    push(std::move(e));
    return v;
  }
  void output(int k, double value) {
    outputs_.at(static_cast<std::size_t>(k)) = value;
    RecordedEvent e = RecordedEvent::make(Kind::output, k);
    e.value = value;
    push(std::move(e));
  }
  void event_hook(int tag, int object) { push(RecordedEvent::make(Kind::event_hook, tag, object)); }
  void enter_scope(const BodyFrame& body) {
    scope_ = &body;
    RecordedEvent e = RecordedEvent::make(Kind::enter_scope, body.symbol_count);
    e.text = body.block;
    push(std::move(e));
  }
  void add_writable_symbol(double* addr, int index) { add_symbol(addr, index, true); }
  void add_readonly_symbol(double* addr, int index) { add_symbol(addr, index, false); }
  bool decision(int kind, int index, bool cond) {
    const bool r = decide ? decide(kind, index, cond) : cond;
    RecordedEvent e = RecordedEvent::make(Kind::decision, kind, index);
    e.flag = cond;
    e.result = r;
    push(std::move(e));
    return r;
  }
  void line(int n) { push(RecordedEvent::make(Kind::line, n)); }
  void poll() {
    push(RecordedEvent::make(Kind::poll));
    if (++polls_ > max_polls) throw std::runtime_error("recording frame: poll limit reached (search does not end)");
    if (on_poll) on_poll(polls_);
  }
  void leave_scope() {
    // The values of every registered variable as the scope closes.
    final_values.clear();
    for (const auto& [name, addr] : symbol_addresses_) final_values[name] = *addr;
    push(RecordedEvent::make(Kind::leave_scope));
  }
  void display(const char* name, double value) {
    RecordedEvent e = RecordedEvent::make(Kind::display);
    e.text = name;
    e.value = value;
    push(std::move(e));
  }
  [[noreturn]] void domain_error(DomainError kind) {
    RecordedEvent e = RecordedEvent::make(Kind::domain_error);
    e.text = std::string(message_id(kind));
    push(std::move(e));
    throw RecordedDomainError(kind);
  }
  double pow(double x, double y) { return StdMath::pow(x, y); }
  double exp(double x) { return StdMath::exp(x); }
  double log(double x) { return StdMath::log(x); }

  // ---- inspection ----
  const std::vector<RecordedEvent>& events() const { return events_; }
  double output_value(int k) const { return outputs_.at(static_cast<std::size_t>(k)); }
  int polls() const { return polls_; }

  std::vector<RecordedEvent> of_kind(Kind k) const {
    std::vector<RecordedEvent> r;
    for (const auto& e : events_)
      if (e.kind == k) r.push_back(e);
    return r;
  }
  std::vector<int> lines() const {
    std::vector<int> r;
    for (const auto& e : events_)
      if (e.kind == Kind::line) r.push_back(e.a);
    return r;
  }

  // The hooks, decisions and polls of the statements as compact tokens:
  //   L<n>  line hook      D<kind>.<index>=<0|1>  decision (value returned)      P  poll
  std::vector<std::string> trace() const {
    std::vector<std::string> r;
    for (const auto& e : events_) {
      switch (e.kind) {
        case Kind::line: r.push_back("L" + std::to_string(e.a)); break;
        case Kind::decision:
          r.push_back("D" + std::to_string(e.a) + "." + std::to_string(e.b) + "=" + (e.result ? "1" : "0"));
          break;
        case Kind::poll: r.push_back("P"); break;
        default: break;
      }
    }
    return r;
  }
  std::string trace_text() const {
    std::ostringstream os;
    bool first = true;
    for (const auto& t : trace()) {
      os << (first ? "" : " ") << t;
      first = false;
    }
    return os.str();
  }

  // Optional controls for tests.
  std::function<bool(int kind, int index, bool cond)> decide;  // replaces the coverage result
  std::function<void(int polls)> on_poll;                      // may throw (a user stop)
  int max_polls = 1000000;
  std::map<std::string, double> final_values;  // symbol name -> value when the scope closed

 private:
  void push(RecordedEvent e) { events_.push_back(std::move(e)); }
  void add_symbol(double* addr, int index, bool writable) {
    RecordedEvent e = RecordedEvent::make(Kind::symbol, index);
    e.flag = writable;
    e.address = addr;
    if (scope_ && index >= 0 && index < scope_->symbol_count) {
      e.text = scope_->symbol_names[index];
      symbol_addresses_[e.text] = addr;
    }
    push(std::move(e));
  }

  std::vector<double> inputs_;
  std::vector<double> outputs_;  // index = output port (0 unused)
  std::vector<RecordedEvent> events_;
  std::map<std::string, double*> symbol_addresses_;
  const BodyFrame* scope_ = nullptr;
  int polls_ = 0;
};

static_assert(StepFrame<RecordingFrame>);

}  // namespace hp::blocks
