"""Prints a short summary of a Marovin results file (run with Debian's /usr/bin/python3)."""
import sys

import numpy as np
import scipy.io

STATES = [
    "electrical model, axis Q, Integrator1",
    "electrical model, axis Q, Integrator",
    "electrical model, axis D, Integrator3",
    "electrical model, axis D, Integrator2",
    "mechanical model, Integrator1",
    "mechanical model, Integrator",
    "power measurement, V fundamental, integ1",
    "power measurement, V fundamental, Integ2",
    "power measurement, I fundamental, integ1",
    "power measurement, I fundamental, Integ2",
    "disconnection system, Integrator",
    "refrigerant circuit, Delay2",
    "refrigerant circuit, Delay",
    "refrigerant circuit, Delay1",
]


def main(path):
    m = scipy.io.loadmat(path)
    tout = np.ravel(m["tout"])
    x = m["tmp_raccel_xout"]
    print(f"{path}: tout {m['tout'].shape}, tmp_raccel_xout {x.shape}, xFinal {m['xFinal'].shape}")
    print(f"logged from t = {tout[0]:.6g} s to t = {tout[-1]:.6g} s ({len(tout)} rows kept)")
    print("final states (xFinal):")
    for name, value in zip(STATES, np.ravel(m["xFinal"])):
        print(f"  {name:45s} {value: .10g}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "Marovin.mat")
