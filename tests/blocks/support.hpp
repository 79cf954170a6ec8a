// Helpers shared by the block tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "hp/blocks/recording_frame.hpp"
#include "hp/blocks/silent_frame.hpp"

namespace hp::blocks::test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The previous value of every output port in the tests: a step that writes nothing leaves it.
inline constexpr double kUnwritten = -12345.678;

// Exact equality that also holds for NaN == NaN and tells +0 from -0.
inline bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A step in a frame nobody observes: the silent frame, raising domain errors. Its outputs
// (kUnwritten where not written) and the domain error that ended it, if any.
struct QuietStep {
  std::vector<double> outputs;
  std::optional<DomainError> error;
};

template <class B>
QuietStep quiet_step(const std::vector<double>& inputs) {
  QuietStep r{std::vector<double>(std::size(B::outputs), kUnwritten), std::nullopt};
  SilentFrame f(inputs.data(), r.outputs.data(), SilentDomainErrors::raise);
  try {
    run_step<B>(f, 0);
  } catch (const DomainErrorException& e) {
    r.error = e.kind;
  }
  return r;
}

// What every step recorded here is held to: run where nobody observes it (where the searches
// take what they hold), it leaves the same outputs to the bit, or ends with the same error.
template <class B>
void expect_quiet_as_recorded(const std::vector<double>& inputs, const RecordingFrame& recorded,
                              std::optional<DomainError> recorded_error) {
  if (inputs.size() != std::size(B::inputs)) return;
  const QuietStep quiet = quiet_step<B>(inputs);
  EXPECT_EQ(quiet.error, recorded_error) << B::frame.block << " in a quiet frame";
  for (std::size_t k = 0; k < quiet.outputs.size(); ++k)
    EXPECT_TRUE(same_double(quiet.outputs[k], recorded.output_value(static_cast<int>(k) + 1)))
        << B::frame.block << " in a quiet frame, output " << k + 1 << ": " << quiet.outputs[k] << " against "
        << recorded.output_value(static_cast<int>(k) + 1);
}

template <class B>
RecordingFrame record(std::vector<double> inputs, int event_object = 0) {
  RecordingFrame f(inputs, 8, kUnwritten);
  run_step<B>(f, event_object);
  expect_quiet_as_recorded<B>(inputs, f, std::nullopt);
  return f;
}

template <class B>
std::vector<double> outputs_of(const RecordingFrame& f) {
  std::vector<double> r;
  for (std::size_t k = 1; k <= std::size(B::outputs); ++k) r.push_back(f.output_value(static_cast<int>(k)));
  return r;
}

template <class B>
std::vector<double> run(std::vector<double> inputs) {
  return outputs_of<B>(record<B>(std::move(inputs)));
}

// Runs a body that must raise the given domain error; checks that the step ended where it was
// raised: no last-line hook, no scope exit, no output written, no exit event hook.
template <class B>
void expect_domain_error(std::vector<double> inputs, DomainError kind) {
  RecordingFrame f(inputs, 8, kUnwritten);
  try {
    run_step<B>(f, 0);
    ADD_FAILURE() << "no domain error";
  } catch (const RecordedDomainError& e) {
    EXPECT_EQ(e.kind, kind);
    EXPECT_EQ(std::string(e.what()), std::string(message_id(kind)));
  }
  expect_quiet_as_recorded<B>(inputs, f, kind);
  ASSERT_FALSE(f.events().empty());
  EXPECT_EQ(f.events().back().kind, RecordedEvent::Kind::domain_error);
  EXPECT_TRUE(f.of_kind(RecordedEvent::Kind::output).empty());
  EXPECT_TRUE(f.of_kind(RecordedEvent::Kind::leave_scope).empty());
  EXPECT_EQ(f.of_kind(RecordedEvent::Kind::event_hook).size(), 1u);
  for (int k = 1; k <= static_cast<int>(std::size(B::outputs)); ++k) EXPECT_EQ(f.output_value(k), kUnwritten);
  for (int n : f.lines()) EXPECT_GT(n, 0) << "last-line hook after a domain error";
}

// Walks a recorded trace token by token, for tests that state a hook sequence as the loops
// and branches of the block's text.
class TraceWalker {
 public:
  explicit TraceWalker(std::vector<std::string> trace) : t_(std::move(trace)) {}

  void line(int n) { expect("L" + std::to_string(n)); }
  void lines(std::initializer_list<int> ns) {
    for (int n : ns) line(n);
  }
  void poll() { expect("P"); }
  // A decision of the given kind and index; returns the value recorded.
  bool decision(int kind, int index) {
    const std::string head = "D" + std::to_string(kind) + "." + std::to_string(index) + "=";
    if (!ok_ || pos_ >= t_.size() || t_[pos_].rfind(head, 0) != 0) {
      fail(head + "?");
      return false;
    }
    return t_[pos_++].back() == '1';
  }
  bool at_end() const { return ok_ && pos_ == t_.size(); }
  std::size_t position() const { return pos_; }

 private:
  void expect(const std::string& token) {
    if (!ok_) return;
    if (pos_ >= t_.size() || t_[pos_] != token) {
      fail(token);
      return;
    }
    ++pos_;
  }
  void fail(const std::string& wanted) {
    if (!ok_) return;
    ok_ = false;
    ADD_FAILURE() << "trace position " << pos_ << ": expected " << wanted << ", found "
                  << (pos_ < t_.size() ? t_[pos_] : std::string("end of trace"));
  }
  std::vector<std::string> t_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// One specific-volume solve laid out from `first` (25 in the specific-volume block, 48 and 76
// in the suction-state block); returns the number of passes.
inline int walk_volume_solve(TraceWalker& w, int first, int while_index, int if_index) {
  w.lines({first, first + 1, first + 2, first + 3});
  int passes = 0;
  while (w.decision(3, while_index)) {
    ++passes;
    w.lines({first + 4, first + 5, first + 6, first + 7, first + 8, first + 9, first + 10, first + 12});
    if (w.decision(1, if_index)) {
      w.line(first + 13);
    } else {
      w.line(first + 14);
      if (w.decision(1, if_index + 1)) w.line(first + 15);
    }
    w.line(first + 17);
    w.line(first + 3);
    w.poll();
    if (passes > 100) break;
  }
  return passes;
}

}  // namespace hp::blocks::test
