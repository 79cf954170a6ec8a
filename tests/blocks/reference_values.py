#!/usr/bin/env python3
"""Independent reference of the refrigerant blocks of the three plug-ins.

Each block is written again here from its formulas, with the same order of floating-point
operations. Python floats are IEEE doubles; pow, exp and log are the C library's, called
directly (the host's scalar power, exponential and logarithm are those functions), so that no
Python rule (an exception for 0 ** -1, an overflow, a negative base) stands between them and
the result. Where a division by zero occurs, the block is evaluated again on numpy doubles,
which divide as IEEE doubles do.

  reference_values.py            print the cases the C++ block tests hold as exact values
  reference_values.py table SEED print, as JSON, a seeded table of inputs of every block of
                                 the three models with the reference's outputs, or the domain
                                 error the inputs raise (doubles as hex texts, "nan", "inf")
"""
import ctypes
import ctypes.util
import json
import random
import sys

import numpy as np

_libm = ctypes.CDLL(ctypes.util.find_library("m"))
for _name, _args in (("pow", 2), ("exp", 1), ("log", 1)):
    getattr(_libm, _name).restype = ctypes.c_double
    getattr(_libm, _name).argtypes = [ctypes.c_double] * _args


# The result keeps the argument's type: on numpy doubles a block stays on numpy doubles.
def pow_(x, y):
    return type(x)(_libm.pow(x, y))


def exp(x):
    return type(x)(_libm.exp(x))


def log(x):
    return type(x)(_libm.log(x))


class DomainError(Exception):
    def __init__(self, identifier):
        super().__init__(identifier)
        self.identifier = identifier


POWER_ERROR = "Coder:toolbox:power_domainError"
LOG_ERROR = "Coder:toolbox:log_domainError"


def checked_pow(x, y):
    if x < 0:
        raise DomainError(POWER_ERROR)
    return pow_(x, y)


def checked_log(x):
    if x < 0:
        raise DomainError(LOG_ERROR)
    return log(x)


def ieee(block):
    """The block on Python floats; again on numpy doubles when it divides by zero."""

    def run(*args):
        try:
            out = block(*(float(a) for a in args))
        except ZeroDivisionError:
            with np.errstate(all="ignore"):
                out = block(*(np.float64(a) for a in args))
        return tuple(float(o) for o in out)

    return run


Tc, Pc, R = 374.21, 40.59, 8.14892e-4
e1, e2, e3, e4 = -0.00140114, 2.19433e-6, -6.7358e-10, -4.668e-12
f1, f2, f4 = 1.63714e-6, -2.7886e-9, 1.02574e-14
g1, g2, g4 = -0.0269555, 2.67772e-5, 1.69513e-10
b, k = 2.99628e-4, 5.475
d1, d2, d3, d5 = 0.249202, 0.00245251, -1.6565e-6, -6.96764
Ho = 295.57
A = (-7.7069, 2.4932, -2.9212, -3.8684, 0.46898, -8.336e-5)
B = (1.5158, 1.9907, 4.3798, 1.7461)


def resid(P, T, Tr, z):
    return (P - (R * T) / z - ((e1 + f1 * T) + g1 * exp(-k * Tr)) / (z * z)
            - ((e2 + f2 * T) + g2 * exp(-k * Tr)) / (z * z * z) - e3 / (z * z * z * z)
            - ((e4 + f4 * T) + g4 * exp(-k * Tr)) / (z * z * z * z * z))


# How a bisection pass ends its search when it cannot narrow the bracket (the searches have no
# bound on their passes): a product exactly 0, or a bracket that the update left as it was,
# ends the loop with the result of a normal last pass; a NaN product ends it with a NaN value.
NARROWED, STALLED, UNDEFINED = "narrowed", "stalled", "undefined"


def update(fm, fl, lo, mid, hi):
    """The sign-product rule: (outcome, lo, hi)."""
    if fm * fl < 0:
        return (NARROWED if mid != hi else STALLED), lo, mid
    if fm * fl > 0:
        return (NARROWED if mid != lo else STALLED), mid, hi
    return (UNDEFINED if fm * fl != fm * fl else STALLED), lo, hi


def zsolve(P, T, Tr):
    zmax, zmin, z = 1.0, 0.008, 0.0
    while zmax - zmin >= 1e-8:
        zmoy = (zmax + zmin) / 2
        fm = resid(P, T, Tr, zmoy)
        fl = resid(P, T, Tr, zmin)
        outcome, zmin, zmax = update(fm, fl, zmin, zmoy, zmax)
        z = zmoy
        if outcome == UNDEFINED:
            return float("nan")
        if outcome == STALLED:
            break
    return z


def enth(T, Tr, P, v, z, lnT):
    X = exp(-k * Tr)
    return (Ho + 100 * (P * v - R * T) + d1 * T + (d2 * T * T) / 2 + (d3 * T * T * T) / 3 + d5 * lnT
            + 100 * (e1 / z + (e2 / 2) / z / z + (e3 / 3) / z / z / z + (e4 / 4) / z / z / z / z
                     + (X * (1 + k * Tr)) * (g1 / z + (g2 / 2) / z / z + (g4 / 4) / z / z / z / z)))


def ratio(Tr, power=checked_pow):
    t = 1 - Tr
    s = A[0] * t + A[1] * power(t, B[0]) + A[2] * power(t, B[1]) + A[3] * power(t, B[2]) + A[4] * power(t, B[3]) + A[5]
    return exp(s / Tr)


def specific_volume(T, P):
    T = T + 273.15
    return (zsolve(P, T, T / Tc) + b,)


def saturation_search(Pr, power=checked_pow):
    """Tmoy in kelvin of the search of Pr - ratio(T / Tc) = 0 over [100, Tc]."""
    tmax, tmin, tmoy = Tc, 100.0, 100.0
    while tmax - tmin >= 1e-9:
        tmoy = (tmax + tmin) / 2
        zm = Pr - ratio(tmoy / Tc, power)
        zl = Pr - ratio(tmin / Tc, power)
        outcome, tmin, tmax = update(zm, zl, tmin, tmoy, tmax)
        tmoy = (tmax + tmin) / 2
        if outcome == UNDEFINED:
            return float("nan")
        if outcome == STALLED:
            break
    return tmoy


def saturation_temperature(P):
    if P < 1:
        P = 1.0
    return (saturation_search(P / Pc) - 273.15,)


def saturation_pressure(T):
    T = T + 273.15
    return (ratio(T / Tc) * Pc,)


def enthalpy(T, P, v, clamp=False):
    z = v - b
    T = T + 273.15
    H = enth(T, T / Tc, P, v, z, checked_log(T))
    return (500.0 if clamp and H > 500 else H,)


def suction_search(P, h, v, Tupper, Tlower, ln=checked_log):
    """(T, v) of the suction search between Tlower and Tupper (kelvin)."""
    tmax, tmin, T = Tupper, Tlower, 0.0
    if tmax - tmin != tmax - tmin:  # a NaN bound: no pass, and no value either
        return float("nan"), float("nan")
    while tmax - tmin >= 0.001:
        tmoy = (tmax + tmin) / 2
        T = tmoy
        z = zsolve(P, T, T / Tc)
        v = z + b
        hm = h - enth(T, T / Tc, P, v, z, ln(T))
        T = tmin
        z = zsolve(P, T, T / Tc)
        v = z + b
        hl = h - enth(T, T / Tc, P, v, z, ln(T))
        outcome, tmin, tmax = update(hm, hl, tmin, tmoy, tmax)
        if outcome == UNDEFINED:
            return float("nan"), float("nan")
        if outcome == STALLED:
            break
    return T, v


def suction_state(P, h, v, T1max, T3):
    T1max += 273.15
    T3 += 273.15
    if P < 1:
        P = 1.0
    T, v = suction_search(P, h, v, T1max, T3)
    return T - 273.15, v


def compressor(N, Tee, BP, h1, v1, cyl, Vpmh, model="Brennick"):
    HP = 0.255 * Tee + 3.667
    if BP < 0:
        BP = 1.0
    if model == "Brennick":
        Vpmb = (cyl - Vpmh) / 1000000
    elif model == "Tolvaine":
        Vpmb = cyl / 1000000
    else:
        Vpmb = (cyl + Vpmh) / 1000000
    Vpmh = Vpmh / 1000000
    HP = HP * 100000
    BP = BP * 100000
    if model == "Quessark":
        a = (Vpmb * 1.1064058800893963) / 0.10640588008939633
        Wtot = a * (HP * checked_pow(HP / BP, -0.9038274452402595) - BP) - Vpmh * (HP - BP)
    else:
        p = checked_pow(BP / HP, 0.9038274452402595)
        Wtot = ((HP * p - BP) * Vpmb) / 0.10640588008939633 + HP * (Vpmb * p - Vpmh) - BP * (Vpmb - Vpmh)
    P = ((Wtot * N) / 60) / 1000 if N > 0 else 0.0
    neff = (0.85 if model == "Brennick" else 0.8) - 0.004 * pow_(HP / BP - 5, 2) - 0.5 / (HP / BP - 0.3)
    nv = 0.9 * (1 + (Vpmh / (Vpmb - Vpmh)) * (1 - checked_pow(HP / BP, 0.72)))
    qmff = (((nv * (Vpmb - Vpmh)) / v1) * N) / 60 if N > 0 else 0.0
    h2 = h1 + (((Wtot / 1000) / nv) / (Vpmb - Vpmh)) * v1
    Tm = ((Wtot / neff) / 2) / 3.14
    return P, Tm, h2, qmff


def condenser_h3max(Tee):
    Tr = (Tee + 273.15) / 374.21
    return 13807 * pow_(Tr, 5) - 50330 * pow_(Tr, 4) + 73272 * pow_(Tr, 3) - 53050 * pow_(Tr, 2) + 19531 * Tr - 2860


def condenser(Tee, h2, qmff, qveau, eff, model="Brennick"):
    HP = 0.0 if model == "Brennick" else 0.232 * Tee + 5.497
    h3 = h2 - (h2 - condenser_h3max(Tee)) * eff
    Pcond = (h2 - h3) * qmff if qmff > 0 else 0.0
    Tse = Tee + ((Pcond * 1000) / 4185) / (qveau / 3600)
    return HP, h3, Tse, Pcond


def condenser_display(Tee):
    """The two values the Brennick condenser shows on the console after "HP = 0"."""
    return 2 * pow_(Tee, 2), 67 * Tee + 8


def quessark_condenser(Tee, h2, qmff, eff):
    HP = 0.232 * Tee + 5.497
    h3 = h2 - (h2 - condenser_h3max(Tee)) * eff
    Pcond = (h2 - h3) * qmff if qmff > 0 else 0.0
    return HP, h3, Pcond


def evaporator(qmff, hmax, h3, eff):
    return (qmff * (hmax - h3)) * eff, h3 + (hmax - h3) * eff


def motor(Tm):
    N = 1496 - 12.95 * Tm
    poly = 0.004511 * pow_(Tm, 5) - 0.0626 * pow_(Tm, 4) + 0.3357 * pow_(Tm, 3) - 0.905 * pow_(Tm, 2) + 1.0198 * Tm + 0.12
    return ((((Tm * N) / 60) * 2) * 3.14) / poly / 1000, N


def quessark_motor(Tm, Teau, Tcons):
    if not Tcons > Teau:
        return 0.0, 0.0
    N = 1496 - 12.96 * Tm
    poly = 0.003 * pow_(Tm, 5) - 0.045 * pow_(Tm, 4) + 0.228 * pow_(Tm, 3) - 0.553 * pow_(Tm, 2) + 0.779 * Tm + 0.02
    return (0.55 * (((((Tm * N) / 60) * 2) * 3.14) / poly)) / 1000, N


CASES = [
    ("Compressor", compressor, (1450.0, 20.0, 3.0, 400.0, 0.07, 30.0, 2.0)),
    ("TolvaineCompressor", lambda *a: compressor(*a, model="Tolvaine"), (1450.0, 20.0, 3.0, 400.0, 0.07, 30.0, 2.0)),
    ("QuessarkCompressor", lambda *a: compressor(*a, model="Quessark"), (1450.0, 20.0, 3.0, 400.0, 0.07, 30.0, 2.0)),
    ("QuessarkCompressor", lambda *a: compressor(*a, model="Quessark"), (2900.0, 35.0, 2.5, 395.0, 0.09, 10.0, 1.0)),
    ("SpecificVolume", specific_volume, (10.0, 3.0)),
    ("SpecificVolume", specific_volume, (-10.0, 1.5)),
    ("Condenser", condenser, (20.0, 430.0, 0.01, 500.0, 0.9)),
    ("SaturationTemperature", saturation_temperature, (3.0,)),
    ("SaturationTemperature", saturation_temperature, (12.5,)),
    ("Enthalpy", enthalpy, (10.0, 3.0, 0.07)),
    ("Evaporator", evaporator, (0.01, 400.0, 250.0, 0.9)),
    ("SuctionState", suction_state, (3.0, 400.0, 0.07, 40.0, 0.0)),
    ("Motor", motor, (2.0,)),
    ("SaturationPressure", saturation_pressure, (0.0,)),
    ("SaturationPressure", saturation_pressure, (45.0,)),
    ("QuessarkMotor", quessark_motor, (2.0, 40.0, 50.0)),
]


# ---- the seeded table ---------------------------------------------------------------------

NAN, INF = float("nan"), float("inf")
ALL = ("Brennick", "Tolvaine", "Quessark")


def spread(rng, count, *ranges):
    """count inputs, each drawn uniformly from its range (lo, hi) or taken as given (a number)."""
    return [tuple(rng.uniform(*r) if isinstance(r, tuple) else float(r) for r in ranges) for _ in range(count)]


def specials(typical, choices):
    """One input per special value, put in turn in each position of a typical input."""
    out = []
    for i, values in enumerate(choices):
        for x in values:
            row = list(typical)
            row[i] = x
            out.append(tuple(row))
    return out


NON_FINITE = (NAN, INF, -INF)


def compressor_inputs(rng):
    typical = (1450.0, 20.0, 3.0, 400.0, 0.07, 30.0, 2.0)
    edges = [
        (0.0, 20, 3, 400, 0.07, 30, 2), (-100.0, 20, 3, 400, 0.07, 30, 2),  # no speed: no power, no flow
        (1450, 20, 0.0, 400, 0.07, 30, 2), (1450, 20, -0.0, 400, 0.07, 30, 2),  # BP = 0 is not clamped
        (1450, 20, -2.0, 400, 0.07, 30, 2),  # clamped to 1 bar
        (1450, -20, 3, 400, 0.07, 30, 2), (1450, -3.667 / 0.255, 3, 400, 0.07, 30, 2),  # HP < 0, HP ~ 0
        (1450, 20, 3, 400, 0.07, 4, 2), (1450, 20, 3, 400, 0.07, 2, 2), (1450, 20, 3, 400, 0.07, 6, 2),
        (1450, 20, 3, 400, 0.0, 30, 2), (1450, 20, 3, 400, 0.07, 30, 0.0), (1450, 20, 3, 400, 0.07, 0.0, 0.0),
        (1450, 20, (0.255 * 20 + 3.667) / 0.3, 400, 0.07, 30, 2), (1450, 20, (0.255 * 20 + 3.667) / 5, 400, 0.07, 30, 2),
    ]
    edges += specials(typical, [NON_FINITE] * 7)
    return edges + spread(rng, 300, (-500, 3500), (-30, 70), (-1, 12), (350, 450), (0.01, 0.3), (5, 60), (0.5, 5))


def volume_inputs(rng):
    edges = [(-273.15, 3.0), (20.0, 0.0), (20.0, -1.0), (1e6, 3.0), (20.0, 1e6), (-300.0, 3.0), (101.06, 40.59)]
    edges += specials((20.0, 3.0), [NON_FINITE, NON_FINITE])
    return edges + spread(rng, 250, (-40, 120), (0.2, 45))


def condenser_inputs(rng):
    typical = (20.0, 430.0, 0.01, 500.0, 0.9)
    edges = [(20, 430, 0.01, 0.0, 0.9), (20, 430, 0.0, 0.0, 0.9), (20, 430, 0.0, 500, 0.9), (20, 430, -0.01, 500, 0.9),
             (20, 430, 0.01, 500, 0.0), (20, 430, 0.01, 500, 1.0), (0.0, 430, 0.01, 500, 0.9), (-273.15, 430, 0.01, 500, 0.9),
             (-30.0, 430, 0.01, 500, 0.9)]
    edges += specials(typical, [NON_FINITE] * 5)
    return edges + spread(rng, 300, (-30, 80), (380, 480), (-0.01, 0.1), (0, 1000), (0, 1))


def quessark_condenser_inputs(rng):
    return [(r[0], r[1], r[2], r[4]) for r in condenser_inputs(rng)]


def saturation_temperature_inputs(rng):
    edges = [(x,) for x in (0.0, -1.0, 0.5, 1.0, 40.0, 40.587, 40.59, 41.0, 100.0, 1e-300, 1e300) + NON_FINITE]
    return edges + spread(rng, 250, (-1, 45))


def enthalpy_inputs(rng):
    typical = (10.0, 3.0, 0.07)
    edges = [(-273.15, 3.0, 0.07), (-273.16, 3.0, 0.07), (-300.0, 3.0, 0.07), (10.0, 3.0, b), (10.0, 3.0, 0.0),
             (10.0, 3.0, -0.05), (-273.15, 3.0, b), (10.0, 0.0, 0.07), (10.0, -2.0, 0.07), (400.0, 3.0, 0.2),
             (1000.0, 3.0, 0.5)]
    edges += specials(typical, [NON_FINITE] * 3)
    # vapour near its ideal-gas volume, and any volume above the co-volume
    near = [(T, P, R * (T + 273.15) / P * rng.uniform(0.7, 1.3)) for T, P in spread(rng, 500, (-50, 150), (0.2, 30))]
    return edges + near + spread(rng, 100, (-60, 260), (0.2, 45), (0.0004, 0.5))


def evaporator_inputs(rng):
    typical = (0.01, 400.0, 250.0, 0.9)
    edges = [(0.01, 400, 250, 0.0), (0.01, 400, 250, 1.0), (-0.01, 400, 250, 0.9), (0.0, 400, 250, 0.9), (0.01, 250, 250, 0.9)]
    edges += specials(typical, [NON_FINITE] * 4)
    return edges + spread(rng, 300, (-0.02, 0.1), (350, 450), (200, 300), (0, 1))


def suction_inputs(rng):
    typical = (3.0, 400.0, 0.07, 40.0, 0.0)
    edges = [(3, 400, 0.07, 20, 20), (3, 400, 0.07, 10, 20), (3, 400, 0.07, 20, 19.9995), (3, 400, 0.07, 20, 19.9985),
             (0.2, 400, 0.07, 30, 0), (-1.0, 400, 0.07, 30, 0), (3, 300, 0.07, 40, 0), (3, 500, 0.07, 40, 0),
             (3, 400, 0.07, 40, -300.0), (3, 400, 0.07, -280.0, -300.0), (3, 400, 0.07, 40, -273.15),
             (3, 400, 0.07, 1e6, 0)]
    edges += specials(typical, [NON_FINITE] * 5)
    return edges + spread(rng, 250, (0.2, 12), (380, 440), (0.01, 0.3), (-10, 80), (-40, 20))


def motor_inputs(rng):
    edges = [(x,) for x in (0.0, -0.0, 1.0, 100.0, -100.0, 1e100) + NON_FINITE]
    return edges + spread(rng, 300, (-5, 15))


def quessark_motor_inputs(rng):
    typical = (2.0, 40.0, 50.0)
    edges = [(2.0, 40.0, 40.0), (2.0, 50.0, 40.0), (0.0, 40.0, 50.0), (-0.0, 40.0, 50.0)]
    edges += specials(typical, [NON_FINITE] * 3)
    return edges + spread(rng, 300, (-5, 15), (10, 60), (10, 60))


def saturation_pressure_inputs(rng):
    edges = [(x,) for x in (101.06, 101.0600000001, 101.07, 150.0, -273.15, -273.16, -300.0, 0.0, 45.0) + NON_FINITE]
    return edges + spread(rng, 250, (-60, 101.06))


# Every block of the three models: its name in the model descriptions, the models that hold
# it, its reference and its inputs. One table serves the models whose block is the same.
BLOCKS = [
    ("Compressor", ("Brennick",), compressor, compressor_inputs),
    ("Compressor", ("Tolvaine",), lambda *a: compressor(*a, model="Tolvaine"), compressor_inputs),
    ("Compressor", ("Quessark",), lambda *a: compressor(*a, model="Quessark"), compressor_inputs),
    ("Specific volume", ALL, specific_volume, volume_inputs),
    ("Condenser", ("Brennick",), condenser, condenser_inputs),
    ("Condenser", ("Tolvaine",), lambda *a: condenser(*a, model="Tolvaine"), condenser_inputs),
    ("Condenser", ("Quessark",), quessark_condenser, quessark_condenser_inputs),
    ("Saturation temperature", ALL, saturation_temperature, saturation_temperature_inputs),
    ("Enthalpy", ("Brennick",), enthalpy, enthalpy_inputs),
    ("Enthalpy", ("Tolvaine", "Quessark"), lambda *a: enthalpy(*a, clamp=True), enthalpy_inputs),
    ("Evaporator", ALL, evaporator, evaporator_inputs),
    ("Suction state", ALL, suction_state, suction_inputs),
    ("Motor speed and power", ("Brennick", "Tolvaine"), motor, motor_inputs),
    ("Motor speed and power", ("Quessark",), quessark_motor, quessark_motor_inputs),
    ("Saturation pressure", ALL, saturation_pressure, saturation_pressure_inputs),
]


def text(x):
    return float(x).hex() if x == x else "nan"


def table(seed):
    blocks = []
    for name, models, block, inputs in BLOCKS:
        rng = random.Random("%s/%s/%d" % (name, "+".join(models), seed))
        run = ieee(block)
        cases = []
        for args in inputs(rng):
            case = {"in": [text(a) for a in args]}
            try:
                case["out"] = [text(o) for o in run(*args)]
            except DomainError as e:
                case["error"] = e.identifier
            if block is condenser:
                case["console"] = [text(o) for o in ieee(condenser_display)(args[0])]
            cases.append(case)
        blocks.append({"block": name, "models": list(models), "cases": cases})
    return {"seed": seed, "blocks": blocks}


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "table":
        json.dump(table(int(sys.argv[2])), sys.stdout)
    elif len(sys.argv) == 1:
        for name, fn, args in CASES:
            out = ieee(fn)(*args)
            print("    {\"%s\", {%s}, {%s}}," % (name, ", ".join(repr(a) for a in args),
                                              ", ".join(repr(float(o)) for o in out)))
    else:
        sys.exit(__doc__)
