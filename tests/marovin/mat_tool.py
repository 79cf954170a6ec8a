"""Independent reader and editor of the Marovin program's MAT-files (scipy), for the tests.

  mat_tool.py summary FILE              print the variables of FILE as JSON
  mat_tool.py edit-params IN OUT EDITS  apply the JSON list EDITS to parameter file IN
  mat_tool.py solver-opts OUT FIELDS    write a structure slvrOpts with the JSON FIELDS
"""
import json
import sys

import numpy as np
import scipy.io as sio


def describe(value):
    if isinstance(value, np.ndarray) and value.dtype.names:
        return {
            "class": "struct",
            "shape": list(value.shape),
            "fields": list(value.dtype.names),
            "elements": [
                {name: describe(value.flat[k][name]) for name in value.dtype.names} for k in range(value.size)
            ],
        }
    if isinstance(value, np.ndarray) and value.dtype.kind == "U":
        return {"class": "char", "text": "".join(value.flat) if value.size else ""}
    array = np.asarray(value)
    return {
        "class": str(array.dtype),
        "shape": list(array.shape),
        "values": [v if np.isfinite(v) else str(v) for v in array.flatten(order="F").astype(float).tolist()],
    }


def summary(path):
    data = sio.loadmat(path)
    names = [k for k in data if not k.startswith("__")]
    print(json.dumps({"names": names, "vars": {k: describe(data[k]) for k in names}}))


def edit_params(source, target, edits):
    data = sio.loadmat(source)
    name = [k for k in data if not k.startswith("__")][0]
    rtp = data[name]
    for edit in json.loads(edits):
        what = edit["what"]
        if what == "checksum":
            rtp[0, 0]["modelChecksum"][0, edit["index"]] += edit["delta"]
        elif what == "value":
            rtp[0, 0]["parameters"][0, edit["section"]]["values"][0, edit["index"]] = edit["value"]
        elif what == "dtype":
            section = rtp[0, 0]["parameters"][0, edit["section"]]
            section["values"] = section["values"].astype(edit["dtype"])
        elif what == "resize":
            section = rtp[0, 0]["parameters"][0, edit["section"]]
            section["values"] = section["values"][:, : edit["count"]]
        elif what == "drop-section":
            rtp[0, 0]["parameters"] = rtp[0, 0]["parameters"][:, : edit["keep"]]
    sio.savemat(target, {name: rtp})


def solver_opts(target, fields):
    opts = {}
    for key, value in json.loads(fields).items():
        opts[key] = np.array(value, dtype=float) if isinstance(value, (int, float, list)) else value
    sio.savemat(target, {"slvrOpts": opts})


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "summary":
        summary(sys.argv[2])
    elif command == "edit-params":
        edit_params(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "solver-opts":
        solver_opts(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + command)
