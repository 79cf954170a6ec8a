// MAT-files from outside: files that GNU Octave and scipy save in each of their formats, and
// files made by hand, read by the reader as scipy reads them, or refused with their own
// reason where scipy refuses them or where the reader does not take them; and the program's
// -p and -S on files that Octave saves and appends to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "marovin/marovin.h"
#include "matfile/matfile.h"
#include "program_helpers.h"

namespace {

namespace fs = std::filesystem;
using matfile::Array;
using matfile::Class;
using matfile::Fault;
using nlohmann::json;
using Bytes = std::string;

bool have_octave() { return std::system("command -v octave-cli >/dev/null 2>&1") == 0; }
bool have_scipy() { return std::system(PYTHON_EXE " -c 'import scipy.io' >/dev/null 2>&1") == 0; }

ProcessResult octave(const std::string& script, const fs::path& cwd) {
  return run_process("/usr/bin/env", {"octave-cli", "--no-gui", "--norc", "--quiet", "--eval", script}, cwd);
}

ProcessResult python(const std::string& script, const fs::path& cwd) {
  return run_process(PYTHON_EXE, {"-c", script}, cwd);
}

// ---- files made by hand ----------------------------------------------------------------------

void put32(Bytes& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

// A data element (the small format for 1 to 4 bytes, as MATLAB writes it).
Bytes element(uint32_t type, const Bytes& data) {
  Bytes b;
  if (!data.empty() && data.size() <= 4) {
    put32(b, static_cast<uint32_t>(data.size()) << 16 | type);
    b += data;
    b.append(4 - data.size(), '\0');
    return b;
  }
  put32(b, type);
  put32(b, static_cast<uint32_t>(data.size()));
  b += data;
  b.append((8 - data.size() % 8) % 8, '\0');
  return b;
}

template <class T>
Bytes raw(std::initializer_list<T> values) {
  Bytes b;
  for (T v : values) b.append(reinterpret_cast<const char*>(&v), sizeof v);
  return b;
}

// An array element: class and flags, dimensions, name, then its content elements.
Bytes matrix(uint32_t flags, std::initializer_list<int32_t> dims, const Bytes& name, const Bytes& content) {
  Bytes b = element(6, raw<uint32_t>({flags, 0})) + element(5, raw<int32_t>(dims)) + element(1, name) + content;
  Bytes m;
  put32(m, 14);
  put32(m, static_cast<uint32_t>(b.size()));
  return m + b;
}

Bytes dbl(const Bytes& name, double v, uint32_t flags = 0) {
  return matrix(6 | flags, {1, 1}, name, element(9, raw<double>({v})));
}

// A 1x1 struct of the given fields, each name in `len` bytes.
Bytes structure(const Bytes& name, const std::vector<std::pair<Bytes, Bytes>>& fields, uint32_t flags = 0,
                std::size_t len = 0) {
  for (const auto& f : fields) len = std::max(len, f.first.size() + 1);
  Bytes names, values;
  for (const auto& f : fields) {
    names += f.first;
    names.append(len - f.first.size(), '\0');
    values += f.second;
  }
  const Bytes length = element(5, raw<int32_t>({static_cast<int32_t>(len)}));
  return matrix(2 | flags, {1, 1}, name, length + element(1, names) + values);
}

Bytes file_of(const Bytes& variables) {
  Bytes header = "MATLAB 5.0 MAT-file, made by hand";
  header.resize(116, ' ');
  header.append(8, '\0');
  header += raw<uint16_t>({0x0100});
  header += "IM";
  return header + variables;
}

const char kEmoji[] = "\xF0\x9F\x98\x80";  // U+1F600, beyond U+FFFF: a surrogate pair in UTF-16
const std::string kText = "a" + std::string(kEmoji) + "bcde";  // 6 characters, 7 UTF-16 code units

// The hand-made files, by name.
std::vector<std::pair<std::string, Bytes>> hand_made() {
  const Bytes utf16 = raw<uint16_t>({'a', 0xD83D, 0xDE00, 'b', 'c', 'd', 'e'});
  const Bytes utf32 = raw<uint32_t>({'a', 0x1F600, 'b', 'c', 'd', 'e'});
  // A 1x38 sparse logical row true in its first and last column: where each column starts.
  Bytes sparse_columns = raw<int32_t>({0});
  for (int k = 1; k < 38; ++k) sparse_columns += raw<int32_t>({1});
  sparse_columns += raw<int32_t>({2});
  return {
      {"utf16_characters.mat", file_of(matrix(4, {1, 6}, "t", element(17, utf16)))},
      {"utf16_units.mat", file_of(matrix(4, {1, 7}, "t", element(17, utf16)))},
      {"utf32.mat", file_of(matrix(4, {1, 6}, "t", element(18, utf32)))},
      {"utf8_characters.mat", file_of(matrix(4, {1, 6}, "t", element(16, kText)))},
      {"utf8_short.mat", file_of(matrix(4, {1, 5}, "t", element(16, kText)))},
      {"struct_logical.mat", file_of(structure("s", {{"RelTol", dbl("", 0.01)}}, 0x200))},
      {"struct_complex.mat", file_of(structure("s", {{"RelTol", dbl("", 0.01)}}, 0x800))},
      {"cell_logical.mat", file_of(matrix(1 | 0x200, {1, 1}, "c", dbl("", 1)))},
      {"double_logical.mat", file_of(dbl("x", 2.5, 0x200))},
      {"name_4096.mat", file_of(structure("s", {{Bytes(4096, 'n'), dbl("", 1)}}))},
      {"name_5000.mat", file_of(structure("s", {{Bytes(5000, 'n'), dbl("", 1)}}))},
      {"twice.mat", file_of(dbl("x", 1) + dbl("y", 5) + dbl("x", 2))},
      {"sparse_logical.mat", file_of(matrix(5 | 0x200, {1, 38}, "s",
                                            element(5, raw<int32_t>({0, 0})) + element(5, sparse_columns) +
                                                element(2, raw<uint8_t>({1, 1}))))},
  };
}

// ---- what the reader reads, in the form mat_tool.py gives scipy's reading ---------------------

std::string utf8_of(const uint16_t* u, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    uint32_t c = u[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | c >> 6), s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | c >> 12), s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | c >> 18), s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      s += static_cast<char>(0x80 | (c >> 6 & 0x3F)), s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

// The characters of a char array, element by element (a surrogate pair is one element where
// the dimensions count characters).
std::vector<std::vector<uint16_t>> characters(const Array& a) {
  std::vector<uint16_t> units(a.data.size() / 2);
  if (!units.empty()) std::memcpy(units.data(), a.data.data(), a.data.size());
  std::vector<std::vector<uint16_t>> out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const bool pair = a.counts_characters() && units[i] >= 0xD800 && units[i] < 0xDC00 && i + 1 < units.size();
    out.push_back(pair ? std::vector<uint16_t>{units[i], units[i + 1]} : std::vector<uint16_t>{units[i]});
    i += pair;
  }
  return out;
}

double value_at(const Array& a, const std::vector<unsigned char>& data, std::size_t k) {
  auto get = [&](auto tag) {
    decltype(tag) v;
    std::memcpy(&v, data.data() + k * sizeof v, sizeof v);
    return static_cast<double>(v);
  };
  switch (a.cls) {
    case Class::Double: return get(double{});
    case Class::Single: return get(float{});
    case Class::Int8: return get(int8_t{});
    case Class::UInt8: return get(uint8_t{});
    case Class::Int16: return get(int16_t{});
    case Class::UInt16: return get(uint16_t{});
    case Class::Int32: return get(int32_t{});
    case Class::UInt32: return get(uint32_t{});
    case Class::Int64: return get(int64_t{});
    case Class::UInt64: return get(uint64_t{});
    default: return 0;
  }
}

json number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

// mat_tool.py's describe() of what scipy makes of the same array.
json describe(const Array& a) {
  json shape = a.dims;
  if (a.cls == Class::Struct) {
    json elements = json::array();
    for (std::size_t e = 0; e < a.numel(); ++e) {
      json fields = json::object();
      for (std::size_t f = 0; f < a.fields.size(); ++f) fields[a.fields[f]] = describe(a.elements[e * a.fields.size() + f]);
      elements.push_back(fields);
    }
    return {{"class", "struct"}, {"shape", shape}, {"fields", a.fields}, {"elements", elements}};
  }
  if (a.cls == Class::Cell) {
    json elements = json::array();
    for (const Array& v : a.elements) elements.push_back(describe(v));
    return {{"class", "cell"}, {"shape", shape}, {"elements", elements}};
  }
  if (a.cls == Class::Sparse)
    return {{"class", a.logical ? "sparse uint8" : a.complex ? "sparse complex128" : "sparse float64"}, {"shape", shape}};
  if (a.cls == Class::Char) {  // as its rows, one after the other
    const std::vector<std::vector<uint16_t>> c = characters(a);
    const std::size_t rows = a.dims[0], cols = rows == 0 ? 0 : c.size() / rows;
    std::vector<uint16_t> units;
    for (std::size_t r = 0; r < rows; ++r)
      for (std::size_t k = 0; k < cols; ++k) units.insert(units.end(), c[r + rows * k].begin(), c[r + rows * k].end());
    return {{"class", "char"}, {"rows", rows}, {"text", utf8_of(units.data(), units.size())}};
  }
  static const std::map<Class, std::string> dtypes = {
      {Class::Double, "float64"}, {Class::Single, "float32"}, {Class::Int8, "int8"},     {Class::UInt8, "uint8"},
      {Class::Int16, "int16"},    {Class::UInt16, "uint16"},  {Class::Int32, "int32"},   {Class::UInt32, "uint32"},
      {Class::Int64, "int64"},    {Class::UInt64, "uint64"}};
  std::string dtype = dtypes.at(a.cls);
  if (a.complex) dtype = a.cls == Class::Single ? "complex64" : "complex128";
  json values = json::array(), imag = json::array();
  for (std::size_t k = 0; k < a.numel(); ++k) {
    values.push_back(number(value_at(a, a.data, k)));
    if (a.complex) imag.push_back(number(value_at(a, a.imag, k)));
  }
  json out = {{"class", dtype}, {"shape", shape}, {"values", values}};
  if (a.complex) out["imag"] = imag;
  return out;
}

// ---- the table -------------------------------------------------------------------------------

enum class Expect {
  as_scipy,  // read, and equal to what scipy makes of it
  text,      // read as the text given (where scipy refuses the file and Octave reads it so)
  refused,   // refused with the fault and a reason that holds `detail`
};

struct Case {
  std::string file;
  std::string variable;  // "" as -p reads: the first variable's name, the last of that name
  Expect expect;
  std::string detail = "";
  Fault fault = Fault::none;
};

const char* const kVersion4 = "a MAT-file of version 4, which cannot hold a structure: save it as version 5, 6 or 7";

// Octave's formats: the option and the tag of the files saved with it.
const std::pair<const char*, const char*> kOctaveFormats[] = {
    {"-v7", "v7"}, {"-v6", "v6"}, {"-7", "7"}, {"-mat7-binary", "mat7_binary"}};

std::vector<Case> cases() {
  std::vector<Case> c;
  for (const auto& format : kOctaveFormats) {
    // opts saved, changed and appended: the last copy; Octave's UTF-16 text counts its units
    // (scipy refuses it); Octave's sparse logical is written as a full uint8 array holding
    // sparse data (scipy refuses it too, and Octave reads it back as a full array).
    const std::string file = std::string("octave_") + format.second;
    c.push_back({file + ".mat", "opts", Expect::as_scipy});
    c.push_back({file + ".mat", "", Expect::as_scipy});
    c.push_back({file + "_note.mat", "note", Expect::text, kText});
    c.push_back({file + "_spl.mat", "spl", Expect::refused, "damaged: in 'spl', 38 elements declared, 2 values stored",
                 Fault::malformed});
  }
  const std::vector<Case> others = {
      {"octave_v4.mat", "x", Expect::refused, kVersion4, Fault::version4},
      {"octave_v4_struct.mat", "opts", Expect::refused, kVersion4, Fault::version4},
      {"scipy_5.mat", "opts", Expect::as_scipy},
      {"scipy_5z.mat", "opts", Expect::as_scipy},
      {"scipy_4.mat", "x", Expect::refused, kVersion4, Fault::version4},
      {"utf16_characters.mat", "t", Expect::as_scipy},
      {"utf16_units.mat", "t", Expect::text, kText},
      {"utf32.mat", "t", Expect::as_scipy},
      {"utf8_characters.mat", "t", Expect::as_scipy},
      // scipy cuts the text to the length declared, and the reader refuses to
      {"utf8_short.mat", "t", Expect::refused, "damaged: in 't', 5 characters declared, 6 stored (7 UTF-16 code units)",
       Fault::malformed},
      {"struct_logical.mat", "s", Expect::as_scipy},
      {"struct_complex.mat", "s", Expect::as_scipy},
      {"cell_logical.mat", "c", Expect::as_scipy},
      // scipy reads the values as doubles, Octave as logical values: the reader refuses them
      {"double_logical.mat", "x", Expect::refused, "damaged: in 'x', logical values of class double", Fault::malformed},
      {"name_4096.mat", "s", Expect::as_scipy},
      {"name_5000.mat", "s", Expect::refused,
       "too large to read: in 's', field names of up to 5000 bytes, longer than the 4096 a name may have here",
       Fault::too_large},
      {"twice.mat", "x", Expect::as_scipy},
      {"twice.mat", "", Expect::as_scipy},
      {"sparse_logical.mat", "s", Expect::as_scipy},
  };
  c.insert(c.end(), others.begin(), others.end());
  return c;
}

// Octave's files in each format (opts appended to with a changed copy), and its version 4
// files (a struct it writes as a header alone, with a warning).
std::string octave_script() {
  std::string s =
      "opts = struct('RelTol', 1e-4, 'Solver', 'ode23', 'Flags', logical([1 0 1]), 'Count', int32(7), "
      "'Cube', reshape(1:8, 2, 2, 2), 'Z', 1+2i, 'Empty', [], 'Cell', {{1, 'a'}}, 'Arr', struct('v', {1, 2}), "
      "'Sd', sparse([1 0 2]));\n"
      "other = 3; note = '" + kText + "'; spl = sparse(logical([1 zeros(1, 36) 1]));\n";
  for (const auto& [option, tag] : kOctaveFormats) {
    const std::string o = std::string("'") + option + "'", f = std::string("'octave_") + tag;
    s += "opts.RelTol = 1e-4; save(" + o + ", " + f + ".mat', 'opts', 'other'); opts.RelTol = 2e-4; save(" + o +
         ", '-append', " + f + ".mat', 'opts');\n";
    s += "save(" + o + ", " + f + "_note.mat', 'note'); save(" + o + ", " + f + "_spl.mat', 'spl');\n";
    s += "x = load(" + f + "_note.mat'); printf('%s\\n', x.note);\n";
  }
  s += "x = [1 2 3]; save('-v4', 'octave_v4.mat', 'x'); x = [4 5 6]; save('-v4', '-append', 'octave_v4.mat', 'x');\n"
       "save('-v4', 'octave_v4_struct.mat', 'opts');\n";
  return s;
}

// scipy's files: format 5, compressed and not, and format 4.
const char kScipyScript[] = R"(
import numpy as np, scipy.io as sio, scipy.sparse as sp
opts = {"RelTol": 1e-4, "Solver": "ode23", "Flags": np.array([[True, False, True]]), "Count": np.int32(7),
        "Cube": np.arange(1.0, 9.0).reshape((2, 2, 2), order="F"), "Z": 1 + 2j, "Empty": np.zeros((0, 0)),
        "Cell": np.array([[1.0, "a"]], dtype=object), "Arr": np.array([[(1.0,), (2.0,)]], dtype=[("v", object)]),
        "Sd": sp.csc_matrix(np.array([[1.0, 0, 2]])), "Spl": sp.csc_matrix(np.array([[True] + [False] * 36 + [True]])),
        "Note": "a\U0001F600bcde", "Rows": np.array(["ab\U0001F600", "cde"])}
sio.savemat("scipy_5.mat", {"opts": opts})
sio.savemat("scipy_5z.mat", {"opts": opts}, do_compression=True)
sio.savemat("scipy_4.mat", {"x": np.array([[1.0, 2, 3]])}, format="4")
)";

// Whether the writer writes the array (of a sparse array only the class and size are read).
bool writable(const Array& a) {
  if (a.cls == Class::Sparse) return false;
  for (const Array& v : a.elements)
    if (!writable(v)) return false;
  return true;
}

TEST(OutsideFiles, AreReadAsScipyReadsThemOrRefusedWithTheirReason) {
  if (!have_octave()) GTEST_SKIP() << "octave-cli is not installed";
  if (!have_scipy()) GTEST_SKIP() << PYTHON_EXE << " with scipy is not available";
  TempDir dir;
  const ProcessResult o = octave(octave_script(), dir.path());
  ASSERT_EQ(o.status, 0) << o.err;
  // What Octave reads of its own text in each format.
  std::string expected_lines;
  for (std::size_t k = 0; k < std::size(kOctaveFormats); ++k) expected_lines += kText + "\n";
  EXPECT_EQ(o.out, expected_lines);
  const ProcessResult p = python(kScipyScript, dir.path());
  ASSERT_EQ(p.status, 0) << p.err;
  for (const auto& [name, bytes] : hand_made()) std::ofstream(dir.path() / name, std::ios::binary) << bytes;

  const std::vector<Case> table = cases();
  std::vector<std::string> args = {MAT_TOOL, "summary"};
  for (const Case& c : table) args.push_back(c.file);
  const ProcessResult s = run_process(PYTHON_EXE, args, dir.path());
  std::istringstream lines(s.out);
  for (const Case& c : table) {
    SCOPED_TRACE(c.file + " '" + c.variable + "'");
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << s.err;
    const json scipy = json::parse(line);
    Array a;
    const matfile::Status st = matfile::read_variable(dir.path() / c.file, c.variable, a);
    switch (c.expect) {
      case Expect::as_scipy: {
        ASSERT_TRUE(st.ok()) << st.text();
        ASSERT_FALSE(scipy.contains("error")) << scipy;
        const std::string name = !c.variable.empty() ? c.variable : scipy["names"][0].get<std::string>();
        EXPECT_EQ(a.name, name);
        EXPECT_EQ(describe(a), scipy["vars"][name]);
        if (!writable(a)) break;
        // what is read is written as it was read
        const Array* vars[] = {&a};
        Array back;
        ASSERT_TRUE(matfile::read_variable(matfile::encode(vars), name, back).ok());
        EXPECT_EQ(describe(back), describe(a));
        EXPECT_EQ(back.data, a.data);
        break;
      }
      case Expect::text: {
        ASSERT_TRUE(st.ok()) << st.text();
        EXPECT_TRUE(scipy.contains("error")) << "scipy reads it: compare with scipy instead";
        EXPECT_EQ(a.cls, Class::Char);
        EXPECT_EQ(utf8_of(reinterpret_cast<const uint16_t*>(a.data.data()), a.data.size() / 2), c.detail);
        EXPECT_EQ(a.numel(), a.data.size() / 2) << "the dimensions count the code units";
        break;
      }
      case Expect::refused:
        EXPECT_EQ(st.fault, c.fault) << st.text();
        EXPECT_NE(st.text().find(c.detail), std::string::npos) << st.text();
        break;
    }
  }
}

// ---- the program's -p and -S on files Octave saves -------------------------------------------

// A parameter file and an options file that Octave saves and then changes with save -append:
// the program reads the last copy, as Octave loads it; a version 4 file and a first variable
// that is no parameter structure are refused with what they are.
TEST(OutsideFiles, TheProgramReadsWhatOctaveAppends) {
  if (!have_octave()) GTEST_SKIP() << "octave-cli is not installed";
  TempDir dir;
  ASSERT_EQ(run_marovin({"--write-params", "p.mat"}, dir.path()).status, 0);
  std::string script = "p = load('p.mat'); rtP = p.rtP; slvrOpts = struct('StopTime', 0.05);\n";
  for (const auto& [option, tag] : kOctaveFormats) {
    const std::string o = std::string("'") + option + "'", t = tag;
    script += "rtP.parameters(1).values(28) = 1.5; save(" + o + ", 'p_" + t + ".mat', 'rtP');\n"
              "rtP.parameters(1).values(28) = 2.5; save(" + o + ", '-append', 'p_" + t + ".mat', 'rtP');\n"
              "slvrOpts.Solver = 'ode4'; save(" + o + ", 'o_" + t + ".mat', 'slvrOpts');\n"
              "slvrOpts.Solver = 'ode23'; save(" + o + ", '-append', 'o_" + t + ".mat', 'slvrOpts');\n";
  }
  script += "x = 1; save('-v7', 'first.mat', 'x', 'rtP'); save('-v4', 'v4.mat', 'x');\n";
  const ProcessResult o = octave(script, dir.path());
  ASSERT_EQ(o.status, 0) << o.err;

  for (const auto& [option, tag] : kOctaveFormats) {
    SCOPED_TRACE(option);
    const std::string t = tag;
    ProcessResult r = run_marovin({"-p", "p_" + t + ".mat", "--write-params", "w.mat"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mat_summary(dir / "w.mat")["vars"]["rtP"]["elements"][0]["parameters"]["elements"][0]["values"]["values"][27],
              2.5);
    r = run_marovin({"-S", "o_" + t + ".mat", "-o", "r.mat"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mat_summary(dir / "r.mat")["vars"]["tout"]["values"].back(), 0.05);
  }
  ProcessResult r = run_marovin({"-p", "first.mat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error reading parameter data from mat-file: the file's first variable, 'x', is read as the "
                   "parameters and must be a 1x1 structure, not double 1x1\n");
  for (const char* option : {"-p", "-S"}) {
    r = run_marovin({option, "v4.mat"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(": 'v4.mat': " + std::string(kVersion4) + "\n"), std::string::npos) << r.err;
  }
}

// Sparse values are described as sparse: a boolean section of a parameter file, an option.
TEST(OutsideFiles, SparseValuesAreNamedSparse) {
  TempDir dir;
  ASSERT_EQ(run_marovin({"--write-params", "p.mat"}, dir.path()).status, 0);
  ASSERT_EQ(mat_edit_params(dir / "p.mat", dir / "s.mat",
                            json::array({{{"what", "sparse"}, {"section", 2}, {"dtype", "bool"}}}))
                .status,
            0);
  ASSERT_EQ(mat_solver_opts(dir / "o.mat", {{"RelTol", {{"sparse", json::array({1e-3})}}}}).status, 0);
  ProcessResult r = run_marovin({"-p", "s.mat"}, dir.path());
  EXPECT_EQ(r.err, "Error reading parameter data from mat-file: parameters(3).values must be of class logical, not "
                   "sparse logical 1x38\n");
  r = run_marovin({"-S", "o.mat"}, dir.path());
  EXPECT_EQ(r.err, "Error loading solver options: RelTol must be a real number, not sparse double 1x1\n");
}

// Names echoed in messages and warnings are cut to their first 63 characters and a mark.
TEST(OutsideFiles, LongNamesAreCutInMessages) {
  TempDir dir;
  const std::string cut = std::string(63, 'n') + "...";
  const Bytes name(4096, 'n');
  const struct {
    const char* option;
    Bytes variables;
    std::string err;
  } cases[] = {
      {"-S",
       structure("slvrOpts", {{name, dbl("", 1)}, {"StopTime", dbl("", 0)}}),
       "Warning: ignoring unknown solver option '" + cut + "'\n"},
      {"-S", structure("slvrOpts", {{"TimeSaveName", matrix(4, {1, 4096}, "", element(16, name))}}),
       "Error loading solver options: TimeSaveName '" + cut + "' is not a valid variable name\n"},
      {"-S", structure("slvrOpts", {{name, matrix(4, {1, 1}, "", element(16, "\xFF"))}}),
       "Error loading solver options: 'f.mat': damaged: in 'slvrOpts." + cut + "', text that is not valid UTF-8\n"},
      {"-p", dbl(name, 1),
       "Error reading parameter data from mat-file: the file's first variable, '" + cut +
           "', is read as the parameters and must be a 1x1 structure, not double 1x1\n"},
  };
  for (const auto& c : cases) {
    std::ofstream(dir / "f.mat", std::ios::binary) << file_of(c.variables);
    const ProcessResult r = run_marovin({c.option, "f.mat", "-o", "r.mat"}, dir.path());
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
