// Per-model chart tables: which body a chart runs and its frame data.
//
//   ChartEntry<Body, chart, object>::Body   the body type (run_step<Body>(frame, data))
//   ChartEntry<Body, chart, object>::data   ChartFrameData {chart, event object, &Body::frame}
//
// Each model header (brennick.hpp, variants/tolvaine.hpp, variants/quessark.hpp) defines
//   template <int N> struct Chart;        one ChartEntry per chart file number
//   kCharts                               the nine ChartFrameData in chart-number order
//   visit(n, fn) -> bool                  fn(Chart<n>{}) for an existing chart n, else false
// so glue can write, for chart number n known at run time:
//   model::visit(n, [&](auto chart) {
//     using C = decltype(chart);
//     run_step<typename C::Body>(frame, C::data);
//   });
#pragma once

#include <array>

#include "hp/blocks/frame.hpp"

namespace hp::blocks {

template <class B, int ChartNumber, int EventObject>
struct ChartEntry {
  using Body = B;
  static constexpr ChartFrameData data{ChartNumber, EventObject, &B::frame};
};

// Calls fn(Chart<n>{}) when n is one of Ns; answers whether it was.
template <template <int> class Chart, int... Ns, class Fn>
constexpr bool visit_chart(int n, Fn&& fn) {
  return ((n == Ns ? (fn(Chart<Ns>{}), true) : false) || ...);
}

// A model's set of charts: their frame data in chart-number order, and visit by number.
template <template <int> class Chart, int... Ns>
struct ChartSet {
  static constexpr std::array<ChartFrameData, sizeof...(Ns)> charts{Chart<Ns>::data...};
  template <class Fn>
  static constexpr bool visit(int n, Fn&& fn) {
    return visit_chart<Chart, Ns...>(n, fn);
  }
};

}  // namespace hp::blocks
