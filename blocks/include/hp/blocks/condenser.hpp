// Condenser block (Brennick chart 3; Tolvaine and Quessark chart 3 through their variants):
// from the water inlet temperature Tee (degC), the refrigerant inlet enthalpy h2 (kJ/kg) and
// mass flow qmff (kg/s), the water flow qveau (kg/h) and the effectiveness eff, the high
// pressure HP (bar), the outlet enthalpy h3 (kJ/kg), the water outlet temperature Tse (degC)
// and the heat rate Pcond (kW).
//
// A variant V supplies the symbol table and ports (HP_BLOCK_SYMBOLS, inputs, outputs, frame)
// and:
//   V::high_pressure(f, v)      the statements of line 5
//   V::water_outlet             whether line 17 (Tse from qveau) exists
#pragma once

#include "hp/blocks/frame.hpp"

namespace hp::blocks {

template <class V>
struct CondenserBody : V {
  using Vars = typename V::Vars;

  template <class F>
  static void statements(F& f, Vars& v) {
    f.line(3);
    v.Tc = 374.21;
    V::high_pressure(f, v);
    f.line(7);
    v.Tr = (v.Tee + 273.15) / 374.21;
    f.line(9);
    v.h3max = 13807 * f.pow(v.Tr, 5) - 50330 * f.pow(v.Tr, 4) + 73272 * f.pow(v.Tr, 3) -
              53050 * f.pow(v.Tr, 2) + 19531 * v.Tr - 2860;
    f.line(11);
    v.h3 = v.h2 - (v.h2 - v.h3max) * v.eff;
    f.line(12);
    if (cov_if(f, 0, v.qmff > 0.0)) {
      f.line(13);
      v.Pcond = (v.h2 - v.h3) * v.qmff;
    } else {
      f.line(15);
      v.Pcond = 0;
    }
    if constexpr (V::water_outlet) {
      f.line(17);
      v.Tse = v.Tee + ((v.Pcond * 1000) / 4185) / (v.qveau / 3600);
    }
  }
};

// The symbol table and ports of the condenser with a water circuit (Brennick, Tolvaine).
struct WaterCondenserSymbols {
#define HP_CONDENSER_SYMBOLS(X)                                                                                \
  X(Tc, ro) X(Tr, rw) X(h3max, rw) X(nargin, rw) X(nargout, rw) X(Tee, ro) X(h2, ro) X(qmff, ro) X(qveau, ro) \
  X(eff, ro) X(HP, rw) X(h3, rw) X(Tse, rw) X(Pcond, rw)
  HP_BLOCK_SYMBOLS(HP_CONDENSER_SYMBOLS)
#undef HP_CONDENSER_SYMBOLS

  static constexpr double Vars::*inputs[] = {&Vars::Tee, &Vars::h2, &Vars::qmff, &Vars::qveau, &Vars::eff};
  static constexpr double Vars::*outputs[] = {&Vars::HP, &Vars::h3, &Vars::Tse, &Vars::Pcond};
  static constexpr bool water_outlet = true;
};

// Brennick: HP is always 0, and line 5 shows HP, 2 Tee^2 and 67 Tee + 8 on the console.
struct BrennickCondenser : WaterCondenserSymbols {
  HP_BODY_FRAME("condenser", 17, 1, 0);

  template <class F>
  static void high_pressure(F& f, Vars& v) {
    f.line(5);
    v.HP = 0;
    f.display("HP", v.HP);
    f.line(5);
    f.display("ans", 2 * f.pow(v.Tee, 2));
    f.line(5);
    f.display("ans", 67 * v.Tee + 8);
    f.line(5);
  }
};

using Condenser = CondenserBody<BrennickCondenser>;

}  // namespace hp::blocks
