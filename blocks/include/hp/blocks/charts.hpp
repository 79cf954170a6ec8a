// Per-model chart tables: which body a chart runs and its frame data.
//
//   ChartEntry<Body, chart, object>::Body   the body type (run_step<Body>(frame, data))
//   ChartEntry<Body, chart, object>::data   ChartFrameData {chart, event object, &Body::frame}
#pragma once

#include "hp/blocks/frame.hpp"

namespace hp::blocks {

template <class B, int ChartNumber, int EventObject>
struct ChartEntry {
  using Body = B;
  static constexpr ChartFrameData data{ChartNumber, EventObject, &B::frame};
};

}  // namespace hp::blocks
