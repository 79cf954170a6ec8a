// The stored parameter vector of the Marovin model.
#include "marovin/marovin.h"

const Marovin_Parameters Marovin_default_parameters = {
    {
        0.007579867674858223,  // p0 capacitor-branch resistance term, first branch
        0.00016302003780718338,  // p1 capacitor-branch resistance term, second branch
        -0.003074377309506728,  // p2 gain of the supply voltage into the auxiliary-winding voltage (-1/p18)
        0.003085479181518672,  // p3 gain of dRotorFluxD into the auxiliary-winding voltage while the winding is open
        0.044008149874552024,  // p4 capacitor-voltage derivative gain, first branch
        7.049044106790682e-09,  // p5 capacitor-voltage derivative gain, second branch
        0.0,  // p6 initial value of x0 (rotor q-axis flux)
        0.5591605334608357,  // p7 weight of x0 in psiMq
        0.0,  // p8 initial value of x1 (main-winding flux)
        0.4231485118082,  // p9 weight of x1 in psiMq
        122.00994840317749,  // p10 gain from x1 - psiMq to the main-winding current, per unit
        0.0,  // p11 initial value of x2 (rotor d-axis flux)
        0.5142214105850075,  // p12 weight of x2 in psiMd
        0.0,  // p13 initial value of x3 (auxiliary-winding flux)
        0.46950943744168155,  // p14 weight of x3 in psiMd
        105.72290611048166,  // p15 gain from x3 - psiMd to auxCurrent
        -1.0,  // p16 sign gain on auxCurrent before the current base
        1.1467427364460099,  // p17 current base: per-unit current to amperes, both windings
        325.2691193458119,  // p18 supply amplitude, V (230 times the square root of 2)
        0.0,  // p19 supply bias, V
        314.1592653589793,  // p20 supply angular frequency, rad/s
        1.5707963267948966,  // p21 supply phase, rad
        1.0,  // p22 gain from the supply to the main-winding voltage (mainVoltage)
        1.0,  // p23 gain from the supply to the auxiliary branch (auxSupplyVoltage)
        1.0,  // p24 gain from the supply to the measured voltage (measuredVoltage)
        1.0,  // p25 weight of mainCurrent in the line current
        1.0,  // p26 weight of auxLineCurrent in the line current
        3.4,  // p27 initial value of the Delay2 state (evaporating pressure, bar)
        45.0,  // p28 water inlet temperature, degC (compressor and condenser blocks)
        0.0,  // p29 initial value of x4 (speed, per unit)
        161.22743181848455,  // p30 torque coefficient on x0 - psiMq
        1.6949152542372883,  // p31 torque coefficient on the q-axis product (2/1.18)
        115.79103118247959,  // p32 torque coefficient on x2 - psiMd
        2.36,  // p33 torque coefficient on the d-axis product (2 times 1.18)
        -1.0,  // p34 sign of the electromagnetic torque
        0.0,  // p35 initial value of x5 (rotor angle)
        0.5,  // p36 not used by any computation of the model
        157.07963267948966,  // p37 mechanical base speed, rad/s (50 pi)
        1.1872958754655392,  // p38 not used by the model (equals 1/p104)
        1.0,  // p39 not used by the model
        9.549296585513721,  // p40 rad/s to rev/min (30/pi)
        0.00795,  // p41 initial value of the Delay state (refrigerant mass flow, kg/s)
        20.0,  // p42 heat-source temperature, degC (specific-volume, enthalpy and suction-state blocks)
        228.3,  // p43 initial value of the Delay1 state (evaporator inlet enthalpy, kJ/kg)
        0.98,  // p44 evaporator efficiency
        240.0,  // p45 condenser water flow, kg/h (divided by 3600 to kg/s against the water heat capacity 4185 J/(kg K))
        0.0,  // p46 initial value of x6
        0.02,  // p47 transport delay 1, s
        0.0,  // p48 transport delay 1: output before a full delay has passed
        0.0,  // p49 initial value of x7
        0.02,  // p50 transport delay 2, s
        0.0,  // p51 transport delay 2: initial output
        0.0,  // p52 initial value of x8
        0.02,  // p53 transport delay 3, s
        0.0,  // p54 transport delay 3: initial output
        0.0,  // p55 initial value of x9
        0.02,  // p56 transport delay 4, s
        0.0,  // p57 transport delay 4: initial output
        57.29577951308232,  // p58 radians to degrees, voltage phase (180/pi)
        57.29577951308232,  // p59 radians to degrees, current phase
        0.017453292519943295,  // p60 degrees to radians of the phase difference (pi/180)
        0.5,  // p61 factor of the active-power product
        0.001,  // p62 W to kW
        1.0,  // p63 gain on the line current before the current analysis
        100.0,  // p64 gain of the current analysis (2 divided by the 0.02 s window)
        1.0,  // p65 current analysis, sine reference: amplitude
        0.0,  // p66 current analysis, sine reference: bias
        314.1592653589793,  // p67 current analysis, sine reference: angular frequency
        0.0,  // p68 current analysis, sine reference: phase
        1.0,  // p69 current analysis, cosine reference: amplitude
        0.0,  // p70 current analysis, cosine reference: bias
        314.1592653589793,  // p71 current analysis, cosine reference: angular frequency
        1.5707963267948966,  // p72 current analysis, cosine reference: phase
        1.0,  // p73 gain on the measured voltage before the voltage analysis
        100.0,  // p74 gain of the voltage analysis
        1.0,  // p75 voltage analysis, sine reference: amplitude
        0.0,  // p76 voltage analysis, sine reference: bias
        314.1592653589793,  // p77 voltage analysis, sine reference: angular frequency
        0.0,  // p78 voltage analysis, sine reference: phase
        1.0,  // p79 voltage analysis, cosine reference: amplitude
        0.0,  // p80 voltage analysis, cosine reference: bias
        314.1592653589793,  // p81 voltage analysis, cosine reference: angular frequency
        1.5707963267948966,  // p82 voltage analysis, cosine reference: phase
        0.29,  // p83 ratio of evaporating to condensing pressure
        2.6612793762907088,  // p84 dAuxFlux coefficient on psiMd
        2.341851305495031,  // p85 dRotorFluxD coefficient on psiMd
        -1.0,  // p86 sign gain on the speed in the rotor equations
        1.18,  // p87 dRotorFluxD coefficient of the speed voltage
        2.341851305495031,  // p88 dRotorFluxD coefficient on x2
        314.1592653589793,  // p89 base angular frequency of dRotorFluxD
        0.001,  // p90 auxiliary-current threshold, per unit (relational R1, zero-crossing signal 1)
        0.75,  // p91 speed threshold, per unit (relational R2, zero-crossing signal 2)
        0.0,  // p92 initial value of x10 (capacitor voltage)
        2.6612793762907088,  // p93 dAuxFlux coefficient on x3
        314.1592653589793,  // p94 base angular frequency of dAuxFlux
        0.8688999595827799,  // p95 dMainFlux coefficient on psiMq
        0.003074377309506728,  // p96 gain of mainVoltage in dMainFlux (1/p18)
        0.8688999595827799,  // p97 dMainFlux coefficient on x1
        314.1592653589793,  // p98 base angular frequency of dMainFlux
        2.341851305495031,  // p99 dRotorFluxQ coefficient on psiMq
        0.8474576271186441,  // p100 dRotorFluxQ coefficient of the speed voltage (1/1.18)
        2.341851305495031,  // p101 dRotorFluxQ coefficient on x0
        314.1592653589793,  // p102 base angular frequency of dRotorFluxQ
        314.1592653589793,  // p103 base angular frequency of dCapacitorVoltage
        0.8422500411768883,  // p104 load-torque gain, N m to per unit
        0.0,  // p105 friction coefficient on the speed
        0.5177096095697533,  // p106 1/(2H) of the speed equation
        314.1592653589793,  // p107 base angular frequency of dAngle
    },
    {1u, 1u, 1u},  // u0..u2, not used by the model
    {
        // b0 opens the auxiliary winding with latch B and puts the capacitor branch in
        // circuit; b1, b2 initial stored Q of latch B and latch A; b3..b10 and b11..b18
        // latch A truth table (Q, then not-Q, rows 0..7, row = 4 Qprev + 2 S + R);
        // b19..b26 and b27..b34 latch B truth table; b35, b36 the second opening term
        // applies only when both are false; b37 capacitor branch and second branch
        // constants once latch B is set.
        true, false, false, false, false, true, false, true, false, true, true, true, true, false, true, false, true, false, false, false, false, true, false, true, false, true, true, true, true, false, true, false, true, false, false, true, false, false,
    },
};

Marovin_Parameters rtP = Marovin_default_parameters;
