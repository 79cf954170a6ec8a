// Evaporator block (chart 6): outlet enthalpy h1 between the inlet enthalpy h3 and the maximal
// enthalpy hmax by the effectiveness eff, and the heat rate Pevapo (kW) at mass flow qmff.
//
// In the plug-ins this block's frame stands inside the chart's gateway: the gateway runs
// open_step (nargin, nargout, port addresses) first, then its own opening calls, then
// finish_step, then its state-consistency check.
#pragma once

#include "hp/blocks/frame.hpp"

namespace hp::blocks {

struct Evaporator {
#define HP_EVAPORATOR_SYMBOLS(X) \
  X(nargin, rw) X(nargout, rw) X(qmff, ro) X(hmax, ro) X(h3, ro) X(eff, ro) X(Pevapo, rw) X(h1, rw)
  HP_BLOCK_SYMBOLS(HP_EVAPORATOR_SYMBOLS)
#undef HP_EVAPORATOR_SYMBOLS

  static constexpr double Vars::*inputs[] = {&Vars::qmff, &Vars::hmax, &Vars::h3, &Vars::eff};
  static constexpr double Vars::*outputs[] = {&Vars::Pevapo, &Vars::h1};
  HP_BODY_FRAME("evaporator", 4, 0, 0);

  template <class F>
  static void statements(F& f, Vars& v) {
    f.line(3);
    v.h1 = v.h3 + (v.hmax - v.h3) * v.eff;
    f.line(4);
    v.Pevapo = (v.qmff * (v.hmax - v.h3)) * v.eff;
  }
};

}  // namespace hp::blocks
