"""Independent reader and editor of the Marovin program's MAT-files (scipy), for the tests.

  mat_tool.py summary FILE...           print the variables of each FILE as JSON, a line a
                                        file ({"error": ...} for a file scipy does not load;
                                        the status is then 1)
  mat_tool.py edit-params IN OUT EDITS  apply the JSON list EDITS to parameter file IN
  mat_tool.py solver-opts OUT FIELDS    write a structure slvrOpts with the JSON FIELDS (a
                                        value {"sparse": [...]} as a sparse row)
"""
import json
import sys

import numpy as np
import scipy.io as sio
import scipy.sparse


def number(v):
    return v if np.isfinite(v) else str(v)


def describe(value):
    if scipy.sparse.issparse(value):
        return {"class": "sparse " + str(value.dtype), "shape": list(value.shape)}
    if isinstance(value, np.ndarray) and value.dtype == object:
        return {
            "class": "cell",
            "shape": list(value.shape),
            "elements": [describe(v) for v in value.flatten(order="F")],
        }
    if isinstance(value, np.ndarray) and value.dtype.names:
        return {
            "class": "struct",
            "shape": list(value.shape),
            "fields": list(value.dtype.names),
            "elements": [
                {name: describe(element[name]) for name in value.dtype.names}
                for element in value.flatten(order="F")
            ],
        }
    if isinstance(value, np.ndarray) and value.dtype.kind == "U":
        # char arrays come as their rows, one string each
        return {"class": "char", "rows": value.size, "text": "".join(value.flat) if value.size else ""}
    array = np.asarray(value)
    flat = array.flatten(order="F")
    out = {
        "class": str(array.dtype),
        "shape": list(array.shape),
        "values": [number(v) for v in flat.real.astype(float).tolist()],
    }
    if array.dtype.kind == "c":
        out["imag"] = [number(v) for v in flat.imag.astype(float).tolist()]
    return out


def summary(paths):
    failed = False
    for path in paths:
        try:
            data = sio.loadmat(path)
        except Exception as e:  # scipy's refusal, as it gives it
            print(json.dumps({"error": type(e).__name__ + ": " + str(e)}))
            failed = True
            continue
        names = [k for k in data if not k.startswith("__")]
        print(json.dumps({"names": names, "vars": {k: describe(data[k]) for k in names}}))
    return 1 if failed else 0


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
        elif what == "sparse":
            section = rtp[0, 0]["parameters"][0, edit["section"]]
            section["values"] = scipy.sparse.csc_matrix(section["values"].astype(edit["dtype"]))
        elif what == "drop-section":
            rtp[0, 0]["parameters"] = rtp[0, 0]["parameters"][:, : edit["keep"]]
    sio.savemat(target, {name: rtp})


def solver_opts(target, fields):
    opts = {}
    for key, value in json.loads(fields).items():
        if isinstance(value, dict):
            opts[key] = scipy.sparse.csc_matrix(np.array([value["sparse"]], dtype=float))
        else:
            opts[key] = np.array(value, dtype=float) if isinstance(value, (int, float, list)) else value
    sio.savemat(target, {"slvrOpts": opts})


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "summary":
        sys.exit(summary(sys.argv[2:]))
    elif command == "edit-params":
        edit_params(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "solver-opts":
        solver_opts(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + command)
