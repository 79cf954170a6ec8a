#!/usr/bin/env python3
"""Independent reference for the block tests' exact values.

Each block is written again here from its formulas, with the same order of floating-point
operations (Python floats are IEEE doubles; ** and math.exp / math.log are the C library's pow,
exp and log). Run it to print the cases used as exact expectations in the C++ tests.
"""
import math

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
    return (P - (R * T) / z - ((e1 + f1 * T) + g1 * math.exp(-k * Tr)) / (z * z)
            - ((e2 + f2 * T) + g2 * math.exp(-k * Tr)) / (z * z * z) - e3 / (z * z * z * z)
            - ((e4 + f4 * T) + g4 * math.exp(-k * Tr)) / (z * z * z * z * z))


def zsolve(P, T, Tr):
    zmax, zmin, z = 1.0, 0.008, 0.0
    while zmax - zmin >= 1e-8:
        zmoy = (zmax + zmin) / 2
        fm = resid(P, T, Tr, zmoy)
        fl = resid(P, T, Tr, zmin)
        if fm * fl < 0:
            zmax = zmoy
        elif fm * fl > 0:
            zmin = zmoy
        else:
            raise RuntimeError("stalled")
        z = zmoy
    return z


def enth(T, Tr, P, v, z):
    X = math.exp(-k * Tr)
    return (Ho + 100 * (P * v - R * T) + d1 * T + (d2 * T * T) / 2 + (d3 * T * T * T) / 3 + d5 * math.log(T)
            + 100 * (e1 / z + (e2 / 2) / z / z + (e3 / 3) / z / z / z + (e4 / 4) / z / z / z / z
                     + (X * (1 + k * Tr)) * (g1 / z + (g2 / 2) / z / z + (g4 / 4) / z / z / z / z)))


def ratio(Tr):
    t = 1 - Tr
    s = A[0] * t + A[1] * t ** B[0] + A[2] * t ** B[1] + A[3] * t ** B[2] + A[4] * t ** B[3] + A[5]
    return math.exp(s / Tr)


def specific_volume(T, P):
    T = T + 273.15
    return zsolve(P, T, T / Tc) + b


def saturation_temperature(P):
    if P < 1:
        P = 1.0
    Pr = P / Pc
    tmax, tmin, tmoy = Tc, 100.0, 100.0
    while tmax - tmin >= 1e-9:
        tmoy = (tmax + tmin) / 2
        zm = Pr - ratio(tmoy / Tc)
        zl = Pr - ratio(tmin / Tc)
        if zm * zl < 0:
            tmax = tmoy
        elif zm * zl > 0:
            tmin = tmoy
        tmoy = (tmax + tmin) / 2
    return tmoy - 273.15


def saturation_pressure(T):
    T = T + 273.15
    return ratio(T / Tc) * Pc


def enthalpy(T, P, v, clamp=False):
    z = v - b
    T = T + 273.15
    H = enth(T, T / Tc, P, v, z)
    return 500.0 if clamp and H > 500 else H


def suction_state(P, h, v, T1max, T3):
    T1max += 273.15
    T3 += 273.15
    if P < 1:
        P = 1.0
    tmax, tmin, T = T1max, T3, 0.0
    while tmax - tmin >= 0.001:
        tmoy = (tmax + tmin) / 2
        T = tmoy
        z = zsolve(P, T, T / Tc)
        v = z + b
        hm = h - enth(T, T / Tc, P, v, z)
        T = tmin
        z = zsolve(P, T, T / Tc)
        v = z + b
        hl = h - enth(T, T / Tc, P, v, z)
        if hm * hl < 0:
            tmax = tmoy
        elif hm * hl > 0:
            tmin = tmoy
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
        Wtot = a * (HP * (HP / BP) ** -0.9038274452402595 - BP) - Vpmh * (HP - BP)
    else:
        p = (BP / HP) ** 0.9038274452402595
        Wtot = ((HP * p - BP) * Vpmb) / 0.10640588008939633 + HP * (Vpmb * p - Vpmh) - BP * (Vpmb - Vpmh)
    P = ((Wtot * N) / 60) / 1000 if N > 0 else 0.0
    neff = (0.85 if model == "Brennick" else 0.8) - 0.004 * (HP / BP - 5) ** 2 - 0.5 / (HP / BP - 0.3)
    nv = 0.9 * (1 + (Vpmh / (Vpmb - Vpmh)) * (1 - (HP / BP) ** 0.72))
    qmff = (((nv * (Vpmb - Vpmh)) / v1) * N) / 60 if N > 0 else 0.0
    h2 = h1 + (((Wtot / 1000) / nv) / (Vpmb - Vpmh)) * v1
    Tm = ((Wtot / neff) / 2) / 3.14
    return P, Tm, h2, qmff


def condenser(Tee, h2, qmff, qveau, eff):
    Tr = (Tee + 273.15) / 374.21
    h3max = 13807 * Tr ** 5 - 50330 * Tr ** 4 + 73272 * Tr ** 3 - 53050 * Tr ** 2 + 19531 * Tr - 2860
    h3 = h2 - (h2 - h3max) * eff
    Pcond = (h2 - h3) * qmff if qmff > 0 else 0.0
    Tse = Tee + ((Pcond * 1000) / 4185) / (qveau / 3600)
    return 0.0, h3, Tse, Pcond


def evaporator(qmff, hmax, h3, eff):
    return (qmff * (hmax - h3)) * eff, h3 + (hmax - h3) * eff


def motor(Tm):
    N = 1496 - 12.95 * Tm
    poly = 0.004511 * Tm ** 5 - 0.0626 * Tm ** 4 + 0.3357 * Tm ** 3 - 0.905 * Tm ** 2 + 1.0198 * Tm + 0.12
    return ((((Tm * N) / 60) * 2) * 3.14) / poly / 1000, N


def quessark_motor(Tm, Teau, Tcons):
    if not Tcons > Teau:
        return 0.0, 0.0
    N = 1496 - 12.96 * Tm
    poly = 0.003 * Tm ** 5 - 0.045 * Tm ** 4 + 0.228 * Tm ** 3 - 0.553 * Tm ** 2 + 0.779 * Tm + 0.02
    return (0.55 * (((((Tm * N) / 60) * 2) * 3.14) / poly)) / 1000, N


CASES = [
    ("Compressor", compressor, (1450.0, 20.0, 3.0, 400.0, 0.07, 30.0, 2.0)),
    ("TolvaineCompressor", lambda *a: compressor(*a, model="Tolvaine"), (1450.0, 20.0, 3.0, 400.0, 0.07, 30.0, 2.0)),
    ("QuessarkCompressor", lambda *a: compressor(*a, model="Quessark"), (1450.0, 20.0, 3.0, 400.0, 0.07, 30.0, 2.0)),
    ("QuessarkCompressor", lambda *a: compressor(*a, model="Quessark"), (2900.0, 35.0, 2.5, 395.0, 0.09, 10.0, 1.0)),
    ("SpecificVolume", lambda *a: (specific_volume(*a),), (10.0, 3.0)),
    ("SpecificVolume", lambda *a: (specific_volume(*a),), (-10.0, 1.5)),
    ("Condenser", condenser, (20.0, 430.0, 0.01, 500.0, 0.9)),
    ("SaturationTemperature", lambda *a: (saturation_temperature(*a),), (3.0,)),
    ("SaturationTemperature", lambda *a: (saturation_temperature(*a),), (12.5,)),
    ("Enthalpy", lambda *a: (enthalpy(*a),), (10.0, 3.0, 0.07)),
    ("Evaporator", evaporator, (0.01, 400.0, 250.0, 0.9)),
    ("SuctionState", suction_state, (3.0, 400.0, 0.07, 40.0, 0.0)),
    ("Motor", motor, (2.0,)),
    ("SaturationPressure", lambda *a: (saturation_pressure(*a),), (0.0,)),
    ("SaturationPressure", lambda *a: (saturation_pressure(*a),), (45.0,)),
    ("QuessarkMotor", quessark_motor, (2.0, 40.0, 50.0)),
]

if __name__ == "__main__":
    for name, fn, args in CASES:
        out = fn(*args)
        print("    {\"%s\", {%s}, {%s}}," % (name, ", ".join(repr(a) for a in args),
                                          ", ".join(repr(float(o)) for o in out)))
