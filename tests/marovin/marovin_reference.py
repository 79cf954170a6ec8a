#!/usr/bin/env python3
"""Independent evaluation of the Marovin model's outputs, for the tests.

  marovin_reference.py TEMPLATE DIR

TEMPLATE is a parameter file of the model (as Marovin --write-params writes it). For each
configuration below, the script writes DIR/<configuration>.mat: the same file with every
parameter set to a value of its own (no two real parameters equal, no real parameter at its
stored value; the booleans set to exercise the disconnection logic and the latch tables), and
evaluates the model on those parameters along a fixed sequence of steps: the start, major steps
with and without the 0.1 s hit, minor steps, each step from continuous states set here. It
prints, as JSON, per configuration: the parameter values it wrote and per step the time, the
kind of step, the states and the model's signals (43 reals, 7 booleans), its derivatives and its
zero-crossing signals after the outputs call. Doubles are hex texts ("nan", "inf", "-inf").

The model is written again here from its equations, in their order of operations, on numpy
doubles (IEEE arithmetic, also for a division by zero) with the C library's sin, cos, atan2,
sqrt, pow, exp and log; the refrigerant equations and searches are those of the block
reference (tests/blocks/reference_values.py), without domain checks.
"""
import ctypes
import json
import os
import sys

import numpy as np
import scipy.io as sio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blocks"))
import reference_values as ref  # noqa: E402

np.seterr(all="ignore")
F = np.float64

_libm = ref._libm
for _name, _args in (("sin", 1), ("cos", 1), ("atan2", 2), ("sqrt", 1)):
    getattr(_libm, _name).restype = ctypes.c_double
    getattr(_libm, _name).argtypes = [ctypes.c_double] * _args


def sin(x):
    return F(_libm.sin(x))


def cos(x):
    return F(_libm.cos(x))


def atan2(y, x):
    return F(_libm.atan2(y, x))


def sqrt(x):
    return F(_libm.sqrt(x))


SIGNALS = [
    "auxCurrent", "mainCurrent", "auxLineCurrent", "supplyVoltage", "evaporatingPressure", "speedPu", "speedRpm",
    "massFlowDelayed", "evapInletEnthalpy", "vSinIntegral", "vCosIntegral", "iSinIntegral", "iCosIntegral",
    "activePower", "heatToPowerRatio", "iSinIntegrand", "iCosIntegrand", "vSinIntegrand", "vCosIntegrand",
    "evaporatingPressureNext", "dRotorFluxD", "auxCurrentAbs", "dAuxFlux", "dMainFlux", "dRotorFluxQ",
    "dCapacitorVoltage", "dSpeed", "dAngle", "saturationTemperature", "evapOutletVolume", "evaporatorHeat",
    "evapOutletEnthalpy", "suctionTemperature", "suctionVolume", "evapMaxEnthalpy", "condensingPressure",
    "condOutletEnthalpy", "waterOutletTemperature", "condenserHeat", "compressorPower", "compressorTorque",
    "dischargeEnthalpy", "massFlow",
]
BOOLEANS = ["latchA_Q", "latchA_notQ", "latchB_Q", "latchB_notQ", "auxWindingOpen", "capacitorPresent",
            "secondBranchSelected"]
DERIVATIVES = ["dRotorFluxQ", "dMainFlux", "dRotorFluxD", "dAuxFlux", "dSpeed", "dAngle", "vSinIntegrand",
               "vCosIntegrand", "iSinIntegrand", "iCosIntegrand", "dCapacitorVoltage"]

# ---- the parameters -------------------------------------------------------------------------

# Values for the entries whose stored value is 0 or that the steps below rely on; every other
# real parameter is its stored value times 1 + (index + 1)/1000.
OWN_VALUES = {
    6: 0.0123, 8: 0.0217, 11: -0.0131, 13: 0.0149,  # initial fluxes
    19: 1.7, 29: 0.31, 35: 0.7,  # supply bias, initial speed and angle
    46: 0.53, 49: -0.47, 52: 0.061, 55: -0.043, 92: 0.021,  # initial integrals, capacitor voltage
    47: 0.0113, 50: 0.0127, 53: 0.0171, 56: 0.0189,  # transport delays
    48: -0.29, 51: 0.37, 54: -0.031, 57: 0.023,  # their outputs before a full delay
    66: 0.013, 68: 0.11, 70: -0.017, 76: 0.019, 78: -0.07, 80: 0.029,  # biases and phases of the references
    27: 0.83,  # evaporating pressure before the first 0.1 s hit: below 1 bar, searched at 1 bar
    44: 0.93,  # evaporator efficiency: a suction enthalpy inside the search range
    105: 0.0017,  # friction
}
UINT32 = [7, 11, 13]
# Latch tables, rows 0 to 7 (row = 4 Qprev + 2 S + R): Q of latch A, not-Q of latch A, Q of
# latch B, not-Q of latch B. Latch B clears again when its set input falls; no not-Q column is
# the negation of its Q column.
LATCH_TABLES = [0, 1, 1, 0, 1, 0, 1, 1] + [1, 0, 1, 1, 0, 1, 1, 0] + [0, 0, 1, 1, 0, 1, 1, 0] + [1, 1, 0, 0, 0, 1, 1, 1]
# b0, b35, b36, b37 of each configuration, with b1 (latch B's initial Q) set and b2 (latch A's)
# clear. Each term of the disconnection logic decides the outcome in one of them.
CONFIGURATIONS = {
    "b0": (True, False, True, False),  # capacitor through b0; the winding opens with latch B through b0
    "b35-b37": (False, True, False, True),  # capacitor through b37; never opens; p1 and p5 after latch B
    "b36": (False, False, True, False),  # no capacitor branch; never opens
    "b37": (False, False, False, True),  # capacitor through b37; opens with latch B; p5 after it
}


def distinct_reals(stored):
    p = [F(OWN_VALUES[i]) if i in OWN_VALUES else F(stored[i] * (1 + (i + 1) / 1000)) for i in range(108)]
    assert len(set(float(x) for x in p)) == 108, "two real parameters are equal"
    assert all(float(p[i]) != float(stored[i]) for i in range(108)), "a parameter kept its stored value"
    return p


def booleans(config):
    b0, b35, b36, b37 = CONFIGURATIONS[config]
    return [b0, True, False] + [bool(x) for x in LATCH_TABLES] + [b35, b36, b37]


def write_parameters(template, target, p, u, b):
    data = sio.loadmat(template)
    rtp = data["rtP"]
    sections = rtp[0, 0]["parameters"]
    sections[0, 0]["values"] = np.array([[float(x) for x in p]], dtype=np.float64)
    sections[0, 1]["values"] = np.array([u], dtype=np.uint32)
    sections[0, 2]["values"] = np.array([[1 if x else 0 for x in b]], dtype=np.uint8)
    sio.savemat(target, {"rtP": rtp})


# ---- the model ------------------------------------------------------------------------------


class Ring:
    """A transport delay: its kept points and the index its reads start from."""

    SIZE = 2048

    def __init__(self, t, value):
        self.times, self.values = [F(t)], [F(value)]
        self.tail = self.head = self.last = 0

    def record(self, t, value):
        self.times.append(F(t))
        self.values.append(F(value))
        self.head += 1  # the few points of these steps never fill the ring

    def read(self, tm, initial, minor_at_last_output):
        times, values = self.times, self.values
        oldest, newest = self.tail, self.head
        if newest == 0 and oldest == 0 and tm > 0:
            return initial
        if tm <= 0:
            return initial
        if tm <= times[oldest]:
            return self.between(oldest, oldest + 1, tm)
        if minor_at_last_output:  # the newest point is left out
            if self.last == newest:
                self.last -= 1
            newest -= 1
        i = self.last
        if tm > times[i]:
            while tm > times[i] and i != newest:
                i += 1
        else:
            while times[i] >= tm:
                i -= 1
            i += 1
        self.last = i
        return self.between(i - 1, i, tm)

    def between(self, i1, i2, tm):
        t1, u1, t2, u2 = self.times[i1], self.values[i1], self.times[i2], self.values[i2]
        if t2 == t1:
            return u2 if tm >= t2 else u1
        f = (t2 - tm) / (t2 - t1)
        return f * u1 + (1 - f) * u2


class Model:
    def __init__(self, p, b):
        self.p, self.b = p, b
        self.s = {name: F(0) for name in SIGNALS}
        self.s.update({name: False for name in BOOLEANS})
        self.absMode, self.r1, self.r2 = 0, False, False
        self.sqrtFlags = [0, 0]
        self.solverNeedsReset = 0
        # start: the rings (start time 0, the initial outputs), then the initial conditions
        self.rings = [Ring(0.0, p[48]), Ring(0.0, p[51]), Ring(0.0, p[54]), Ring(0.0, p[57])]
        self.x = [p[6], p[8], p[11], p[13], p[29], p[35], p[46], p[49], p[52], p[55], p[92]]
        self.delay2, self.delay, self.delay1 = p[27], p[41], p[43]
        self.latchB, self.latchA = b[1], b[2]

    # -- refrigerant circuit --

    def circuit(self, hit1, hit2):
        p, s = self.p, self.s
        b = ref.b
        if hit2:
            s["massFlowDelayed"] = self.delay
        P = s["evaporatingPressure"]
        Pf = F(1) if P < 1 else P
        if hit1:
            T = p[42] + 273.15
            Tr = T / 374.21
            s["evapOutletVolume"] = ref.zsolve(Pf, T, Tr) + b
            v = s["evapOutletVolume"]
            s["evapMaxEnthalpy"] = ref.enth(T, Tr, Pf, v, v - b, ref.log(T))
        if hit2:
            s["evapInletEnthalpy"] = self.delay1
        if hit1:
            hmax, h3, eff = s["evapMaxEnthalpy"], s["evapInletEnthalpy"], p[44]
            s["evapOutletEnthalpy"] = (hmax - h3) * eff + h3
            s["evaporatorHeat"] = ((hmax - h3) * s["massFlowDelayed"]) * eff
        if hit2:
            s["saturationTemperature"] = ref.saturation_search(Pf / 40.59, power=ref.pow_)
        if hit1:
            T, v = ref.suction_search(Pf, s["evapOutletEnthalpy"], s["evapOutletVolume"], p[42] + 273.15,
                                      s["saturationTemperature"], ln=ref.log)
            s["suctionTemperature"], s["suctionVolume"] = T, v
        # compressor, its cylinder fixed
        N, Tee, h1, v1 = s["speedRpm"], p[28], s["evapOutletEnthalpy"], s["suctionVolume"]
        HP = (0.255 * Tee + 3.667) * 100000
        BP = P * 100000
        Wtot = (HP * ref.pow_(HP / BP, -0.9038274452402595) - BP) * 0.00017630809582172064 - (HP - BP) * 2.1195e-06
        s["compressorPower"] = Wtot * N / 60 / 1000
        nv = ((1 - ref.pow_(HP / BP, 0.72)) * 0.14285714285714285 + 1) * 0.9
        s["massFlow"] = nv * 1.4836500000000001e-5 / v1 * N / 60
        s["dischargeEnthalpy"] = Wtot / 1000 / nv / 1.4836500000000001e-5 * v1 + h1
        neff = 0.8 - 0.004 * ref.pow_(HP / BP - 5, 2) - 0.5 / (HP / BP - 0.3)
        s["compressorTorque"] = Wtot / neff / 2 / 3.14
        # condenser
        Pc, Pe, qmff, h2, qveau = s["compressorPower"], s["evaporatorHeat"], s["massFlow"], s["dischargeEnthalpy"], p[45]
        s["condensingPressure"] = 0.255 * Tee + 3.667
        s["condOutletEnthalpy"] = h2 - (Pc + Pe) / qmff
        s["waterOutletTemperature"] = (Pc + Pe) * 1000 / 4185 / (qveau / 3600) + Tee
        s["condenserHeat"] = Pc + Pe

    # -- power measurement --

    def root(self, u, k, major):
        if major:
            if self.sqrtFlags[k]:
                self.solverNeedsReset = 1
                self.sqrtFlags[k] = 0
            return sqrt(u)
        self.sqrtFlags[k] = 1
        return -sqrt(abs(u)) if u < 0 else sqrt(u)

    def measurement(self, t, major, minor_at_last_output, measured, line):
        p, s, x = self.p, self.s, self.x

        def delayed(k, delay, initial):
            return self.rings[k].read(t - delay, initial, minor_at_last_output)

        s["vSinIntegral"] = x[6]
        a = s["vSinIntegral"] - delayed(0, p[47], p[48])
        s["vCosIntegral"] = x[7]
        bq = s["vCosIntegral"] - delayed(1, p[50], p[51])
        V = self.root(bq * bq + a * a, 0, major)
        s["iSinIntegral"] = x[8]
        c = s["iSinIntegral"] - delayed(2, p[53], p[54])
        s["iCosIntegral"] = x[9]
        d = s["iCosIntegral"] - delayed(3, p[56], p[57])
        I = self.root(d * d + c * c, 1, major)
        m = V * I
        phiV = p[58] * atan2(bq, a)
        phiI = p[59] * atan2(d, c)
        s["activePower"] = (p[61] * (cos((phiV - phiI) * p[60]) * m)) * p[62]
        s["heatToPowerRatio"] = s["condenserHeat"] / s["activePower"]
        ui = (p[63] * line) * p[64]
        s["iSinIntegrand"] = (p[65] * sin(p[67] * t + p[68]) + p[66]) * ui
        s["iCosIntegrand"] = ui * (p[69] * sin(p[71] * t + p[72]) + p[70])
        uv = (p[73] * measured) * p[74]
        s["vSinIntegrand"] = (p[75] * sin(p[77] * t + p[78]) + p[76]) * uv
        s["vCosIntegrand"] = uv * (p[79] * sin(p[81] * t + p[82]) + p[80])

    # -- one outputs call --

    def outputs(self, t, major, hit2, t_last_major):
        p, b, s, x = self.p, self.b, self.s, self.x
        t = F(t)
        hit1 = major
        hit2 = major and hit2
        # currents, supply, branch voltages, line current
        psiMq = p[9] * x[1] + p[7] * x[0]
        iMain = (x[1] - psiMq) * p[10]
        psiMd = p[14] * x[3] + p[12] * x[2]
        s["auxCurrent"] = (x[3] - psiMd) * p[15]
        s["mainCurrent"] = p[17] * iMain
        s["auxLineCurrent"] = (p[16] * s["auxCurrent"]) * p[17]
        s["supplyVoltage"] = p[18] * sin(p[20] * t + p[21]) + p[19]
        mainVoltage = p[22] * s["supplyVoltage"]
        auxSupplyVoltage = p[23] * s["supplyVoltage"]
        measuredVoltage = p[24] * s["supplyVoltage"]
        lineCurrent = p[25] * s["mainCurrent"] + p[26] * s["auxLineCurrent"]
        if hit2:
            s["evaporatingPressure"] = self.delay2
        # speed, torque
        s["speedPu"] = x[4]
        Te = p[34] * (p[33] * (((x[2] - psiMd) * p[32]) * x[0]) - (((x[0] - psiMq) * p[30]) * x[2]) * p[31])
        s["speedRpm"] = (p[37] * s["speedPu"]) * p[40]
        self.circuit(hit1, hit2)
        self.measurement(t, major, (not major) and t_last_major == t, measuredVoltage, lineCurrent)
        s["evaporatingPressureNext"] = p[83] * s["condensingPressure"]
        # rotor d axis, disconnection system, the other derivatives
        w = p[86] * s["speedPu"]
        s["dRotorFluxD"] = (p[85] * psiMd - x[0] * w * p[87] - p[88] * x[2]) * p[89]
        if major:
            self.absMode = 1 if s["auxCurrent"] >= 0 else 0
        s["auxCurrentAbs"] = s["auxCurrent"] if self.absMode > 0 else -s["auxCurrent"]
        if hit1:
            qB = self.latchB
            self.r1 = bool(p[90] > s["auxCurrentAbs"])
            qA = self.latchA
            self.r2 = bool(s["speedPu"] >= p[91])
            row = 4 * qA + 2 * self.r2
            s["latchA_Q"], s["latchA_notQ"] = b[3 + row], b[11 + row]
            row = 4 * qB + 2 * (self.r1 and s["latchA_Q"])
            s["latchB_Q"], s["latchB_notQ"] = b[19 + row], b[27 + row]
            s["auxWindingOpen"] = (b[0] and s["latchB_Q"]) or (s["latchB_Q"] and not b[35] and not b[36])
            s["capacitorPresent"] = b[37] or b[0]
        branchCurrent = s["auxCurrent"] if s["capacitorPresent"] else F(0)
        if hit1:
            s["secondBranchSelected"] = b[37] and s["latchB_Q"]
        if s["auxWindingOpen"]:
            auxVoltage = p[3] * s["dRotorFluxD"]
        else:
            r = p[1] if s["secondBranchSelected"] else p[0]
            drop = r * branchCurrent + x[10] if s["capacitorPresent"] else F(0)
            auxVoltage = p[2] * auxSupplyVoltage - drop
        s["dAuxFlux"] = (p[84] * psiMd + auxVoltage - p[93] * x[3]) * p[94]
        s["dMainFlux"] = (p[95] * psiMq + p[96] * mainVoltage - p[97] * x[1]) * p[98]
        s["dRotorFluxQ"] = (w * x[2] * p[100] + p[99] * psiMq - p[101] * x[0]) * p[102]
        c = p[5] if s["secondBranchSelected"] else p[4]
        s["dCapacitorVoltage"] = p[103] * (c * branchCurrent)
        s["dSpeed"] = (Te - p[104] * s["compressorTorque"] - p[105] * s["speedPu"]) * p[106]
        s["dAngle"] = p[107] * s["speedPu"]

    def update(self, t, hit2):
        s = self.s
        if hit2:
            self.delay2 = s["evaporatingPressureNext"]
            self.delay = s["massFlow"]
            self.delay1 = s["condOutletEnthalpy"]
        for ring, name in zip(self.rings, ("vSinIntegral", "vCosIntegral", "iSinIntegral", "iCosIntegral")):
            ring.record(t, s[name])
        self.latchB, self.latchA = s["latchB_Q"], s["latchA_Q"]

    def zero_crossings(self):
        s = self.s
        return [s["auxCurrent"], s["auxCurrentAbs"] - self.p[90], s["speedPu"] - self.p[91]]


# ---- the steps ------------------------------------------------------------------------------


def with_aux_current(p, x, current):
    """x with x2 chosen so that the auxiliary current is about `current` (x3 kept)."""
    x = list(x)
    x[2] = F((x[3] * (1 - p[14]) - current / p[15]) / p[12])
    return x


def steps(p):
    """(t, major, 0.1 s hit, states or None to keep them) of the sequence."""
    base = [F(v) for v in (0.031, 0.52, -0.0, 0.043, 0.0, 1.3, 0.8, -0.6, 0.05, 0.04, 0.09)]

    def states(speed, current, **others):
        x = list(base)
        x[4] = F(speed)
        for k, v in others.items():
            x[int(k[1:])] = F(v)
        return with_aux_current(p, x, current)

    return [
        (0.0, True, True, None),  # the start: the initial states (latch B's initial Q, row 4)
        (0.01, True, False, states(0.9, 0.4, x0=0.027, x6=1.1, x7=-0.9)),  # speed above its threshold: latch A, row 2
        (0.02, True, False, states(0.6, 0.0003, x1=0.47, x6=1.4, x7=-1.2, x8=0.07)),  # small current: latch B, row 2
        (0.03, True, False, states(0.85, -0.0005, x9=0.06, x10=0.11)),  # both latches in row 6
        (0.035, False, False, states(0.66, 0.2, x5=1.9)),  # a minor step
        (0.1, True, True, states(0.7, -0.35, x6=2.2, x7=-1.9, x8=0.12, x9=0.1)),  # the 0.1 s hit; latch B in row 4
        (0.1, False, False, states(0.71, 0.0002, x3=0.05)),  # a minor step at the time of that major step
        (0.105, False, False, states(0.72, 0.25, x4=0.73)),  # and after it
        (0.11, True, False, states(0.74, 0.0001, x10=-0.08)),  # latch B set again
    ]


def text(x):
    return float(x).hex() if x == x else "nan"


def run(p, b):
    model = Model(p, b)
    out = []
    t_last_major = None
    for t, major, hit2, x in steps(p):
        if x is not None:
            model.x = x
        model.outputs(t, major, hit2, t_last_major)
        s = model.s
        out.append({
            "t": text(t), "major": major, "hit2": hit2, "set": x is not None, "states": [text(v) for v in model.x],
            "signals": [text(s[n]) for n in SIGNALS], "booleans": [bool(s[n]) for n in BOOLEANS],
            "derivatives": [text(s[n]) for n in DERIVATIVES], "zeroCrossings": [text(v) for v in model.zero_crossings()],
        })
        if major:
            model.update(t, hit2)
            t_last_major = F(t)
    return out


def main(template, folder):
    stored = sio.loadmat(template)["rtP"][0, 0]["parameters"][0, 0]["values"][0]
    p = distinct_reals(stored)
    result = {"signals": SIGNALS, "booleans": BOOLEANS, "derivatives": DERIVATIVES, "configurations": []}
    for config in CONFIGURATIONS:
        b = booleans(config)
        file = os.path.join(folder, config + ".mat")
        write_parameters(template, file, p, UINT32, b)
        result["configurations"].append({
            "name": config, "file": file, "p": [text(x) for x in p], "u": UINT32, "b": b, "steps": run(p, b)})
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
