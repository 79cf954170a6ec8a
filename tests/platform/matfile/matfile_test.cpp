// The MAT-file reader and writer: what is written reads back (here and in libmatio), what
// libmatio writes (compressed too) reads here, damaged files of every kind are refused with
// their fault, and a replaced file changes only when the new one is complete.
#include <gtest/gtest.h>
#include <matio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "matfile/matfile.h"
#include "matfile/system_calls.h"

namespace {

namespace fs = std::filesystem;
using matfile::Array;
using matfile::Class;
using matfile::Fault;
using Bytes = std::vector<unsigned char>;

class TempDir {
 public:
  TempDir() {
    // (a parameterised test's name holds a '/': one folder, not two)
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = fs::temp_directory_path() / ("matfile_test_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const char* name) const { return path_ / name; }
  const fs::path& path() const { return path_; }
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(path_), {})); }

 private:
  fs::path path_;
};

// A file that cannot be opened yields an empty vector, the same as an empty file.
Bytes slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncates what was there. The stream is a temporary, so the bytes are flushed and the file
// closed by the end of the statement.
void spit(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes encode(std::initializer_list<const Array*> vars) { return matfile::encode(std::vector<const Array*>(vars)); }

Array named(Array a, const char* name) {
  a.name = name;
  return a;
}

// Makes a 1 x N row. Only a pointer to the values goes on to make_numeric, so the caller must pair
// T with cls, as int8_t with Class::Int8.
template <class T>
Array numeric(Class cls, std::vector<T> values) {
  return matfile::make_numeric(cls, {1, values.size()}, values.data());
}

// Walks both trees together, extending where by the element index, so a failure deep down reads
// like "sample/3/0". Values are compared as stored bytes, which tells -0.0 from 0.0.
void expect_same(const Array& a, const Array& b, const std::string& where) {
  EXPECT_EQ(a.name, b.name) << where;
  EXPECT_EQ(a.cls, b.cls) << where;
  EXPECT_EQ(a.logical, b.logical) << where;
  EXPECT_EQ(a.complex, b.complex) << where;
  EXPECT_EQ(a.dims, b.dims) << where;
  EXPECT_EQ(a.data, b.data) << where;
  EXPECT_EQ(a.imag, b.imag) << where;
  EXPECT_EQ(a.fields, b.fields) << where;
  // Fatal, unlike the checks above: the loop below indexes b.elements with a's count. It leaves
  // just this level of the recursion, and the caller goes on with its next element.
  ASSERT_EQ(a.elements.size(), b.elements.size()) << where;
  for (std::size_t k = 0; k < a.elements.size(); ++k) expect_same(a.elements[k], b.elements[k], where + "/" + std::to_string(k));
}

// One variable of every kind the writer makes.
Array sample() {
  // Two elements but few fields set in both: "none" is set in neither, "c" only in the second, and
  // "inner" holds a complex number in one and a struct in the other. The fields left unset must
  // survive the round trip too.
  Array s = matfile::make_struct({1, 2}, {"d", "i8", "u64", "f", "flag", "text", "wide", "cube", "none", "inner", "c"});
  s.name = "sample";
  // Column-major for the 2 x 2 matrix, so infinity is the last value, index 3, which the libmatio
  // test looks up. The 1 x 1 array z further down takes just the 0.1.
  const double d[] = {0.1, -0.0, 1e308, std::numeric_limits<double>::infinity()};
  matfile::set_field(s, "d", 0, matfile::make_double(2, 2, d));
  matfile::set_field(s, "i8", 0, numeric<int8_t>(Class::Int8, {-128, 0, 127}));
  matfile::set_field(s, "u64", 0, numeric<uint64_t>(Class::UInt64, {0, std::numeric_limits<uint64_t>::max()}));
  matfile::set_field(s, "f", 0, numeric<float>(Class::Single, {1.5f}));
  const bool flags[] = {true, false, true};
  matfile::set_field(s, "flag", 0, matfile::make_logical(1, 3, flags));
  matfile::set_field(s, "text", 0, matfile::make_char("Marovin/Delay2\nx"));
  const uint16_t wide[] = {0x00E9, 0xD83D, 0xDE00};  // e acute and a pair beyond the BMP
  // The dimensions count 16-bit units, not characters: two characters, three units.
  matfile::set_field(s, "wide", 0, matfile::make_char_units({1, 3}, wide));
  const int32_t cube[] = {1, 2, 3, 4, 5, 6, 7, 8};
  matfile::set_field(s, "cube", 0, matfile::make_numeric(Class::Int32, {2, 2, 2}, cube));
  Array z = matfile::make_double(1, 1, d);
  z.complex = true;
  // The imaginary part needs as many bytes as the real part; copying it gives 0.1 + 0.1i.
  z.imag = z.data;
  matfile::set_field(s, "inner", 0, z);
  Array inner = matfile::make_struct({1, 1}, {"x"});
  // No values to copy, hence the null pointer, but the 0 x 3 shape itself has to come back, since
  // expect_same compares dims.
  matfile::set_field(inner, "x", 0, matfile::make_double(0, 3, nullptr));
  matfile::set_field(s, "inner", 1, inner);
  Array c;
  c.cls = Class::Cell;
  c.dims = {2, 1};
  // A cell is filled by hand, so the number of elements has to equal the product of dims, here 2 x
  // 1.
  c.elements = {matfile::make_char(""), numeric<uint16_t>(Class::UInt16, {65535})};
  matfile::set_field(s, "c", 1, c);
  return s;
}

TEST(MatFile, WhatIsWrittenReadsBack) {
  const Array s = sample();
  const Array other = named(matfile::make_char("second"), "other");
  const Bytes bytes = encode({&s, &other});
  Array back;
  ASSERT_TRUE(matfile::read_variable(bytes, "sample", back).ok());
  expect_same(back, s, "sample");
  // Reads into the Array that still holds the struct: the fields and elements of the earlier
  // result must be gone, or expect_same finds them.
  ASSERT_TRUE(matfile::read_variable(bytes, "other", back).ok());
  expect_same(back, other, "other");
  ASSERT_TRUE(matfile::read_variable(bytes, "", back).ok());  // the first variable
  EXPECT_EQ(back.name, "sample");
  const matfile::Status none = matfile::read_variable(bytes, "third", back);
  EXPECT_EQ(none.fault, Fault::no_variable);
  EXPECT_EQ(none.text(), "holds no variable 'third'");
}

// libmatio as an independent reader of our files and writer of files for us.
TEST(MatFile, LibmatioReadsOursAndWeReadLibmatiosCompressedOrNot) {
  TempDir dir;
  const Array s = sample();
  ASSERT_EQ(matfile::write_file(dir / "ours.mat", std::vector<const Array*>{&s}).error, "");
  mat_t* mat = Mat_Open((dir / "ours.mat").c_str(), MAT_ACC_RDONLY);
  ASSERT_NE(mat, nullptr);
  matvar_t* v = Mat_VarRead(mat, "sample");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->class_type, MAT_C_STRUCT);
  matvar_t* d = Mat_VarGetStructFieldByName(v, "d", 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(static_cast<const double*>(d->data)[3], std::numeric_limits<double>::infinity());
  matvar_t* cube = Mat_VarGetStructFieldByName(v, "cube", 0);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->rank, 3);
  EXPECT_EQ(static_cast<const int32_t*>(cube->data)[7], 8);
  matvar_t* text = Mat_VarGetStructFieldByName(v, "text", 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(text->data), text->nbytes), "Marovin/Delay2\nx");
  Mat_VarFree(v);
  Mat_Close(mat);

  for (const matio_compression compression : {MAT_COMPRESSION_NONE, MAT_COMPRESSION_ZLIB}) {
    const fs::path file = dir / "theirs.mat";
    mat = Mat_CreateVer(file.c_str(), nullptr, MAT_FT_MAT5);
    ASSERT_NE(mat, nullptr);
    std::vector<double> big(5000);
    for (std::size_t k = 0; k < big.size(); ++k) big[k] = std::sin(static_cast<double>(k));
    size_t dims[2] = {1, big.size()};
    const char* names[] = {"values", "label"};
    size_t one[2] = {1, 1};
    matvar_t* st = Mat_VarCreateStruct("opts", 2, one, names, 2);
    Mat_VarSetStructFieldByName(st, "values", 0, Mat_VarCreate(nullptr, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, big.data(), 0));
    size_t tdims[2] = {1, 5};
    Mat_VarSetStructFieldByName(st, "label", 0, Mat_VarCreate(nullptr, MAT_C_CHAR, MAT_T_UTF8, 2, tdims, (void*)"ode23", 0));
    double x = 7;
    matvar_t* first = Mat_VarCreate("first", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, one, &x, 0);
    Mat_VarWrite(mat, first, compression);
    Mat_VarWrite(mat, st, compression);
    Mat_VarFree(first);
    Mat_VarFree(st);
    Mat_Close(mat);
    Array back;
    ASSERT_TRUE(matfile::read_variable(file, "opts", back).ok()) << compression;
    ASSERT_NE(back.field("values"), nullptr);
    ASSERT_EQ(back.field("values")->data.size(), big.size() * 8);
    EXPECT_EQ(std::memcmp(back.field("values")->data.data(), big.data(), big.size() * 8), 0);
    EXPECT_EQ(back.field("label")->data.size(), 10u);
    EXPECT_EQ(back.field("label")->describe(), "char 1x5");
  }
}

// A file written on a big-endian machine: a double and a char row.
TEST(MatFile, ReadsBigEndianFiles) {
  // The 128-byte header: 116 bytes of text, 8 zero bytes, the version, and the two letters that
  // show the byte order. "MI" in this order marks big-endian; a little-endian file has "IM".
  Bytes b(116, ' ');
  b.resize(124, 0);
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
  };
  b.push_back(0x01), b.push_back(0x00), b.push_back('M'), b.push_back('I');
  // The count leaves out this tag itself: 16 bytes of flags, 16 of dimensions, 8 of name and 16 of
  // values make 56. The char variable below has 8 bytes of values in small format, hence 48.
  be32(14), be32(56);                  // miMATRIX
  be32(6), be32(8), be32(6), be32(0);  // flags: double
  be32(5), be32(8), be32(1), be32(1);  // dims 1x1
  // In the small format the upper half of the word is the byte count and the lower half the type,
  // with up to four data bytes following in place of a second word. One letter therefore needs
  // three bytes of padding.
  be32((1u << 16) | 1), b.push_back('x'), b.insert(b.end(), 3, 0);  // name "x", small format
  be32(9), be32(8);                    // one double, 2.5
  // 0x4004 in front gives exponent 1 and fraction 0.25, so 1.25 x 2 = 2.5.
  for (unsigned char c : {0x40, 0x04, 0, 0, 0, 0, 0, 0}) b.push_back(c);
  be32(14), be32(48);
  be32(6), be32(8), be32(4), be32(0);  // flags: char
  be32(5), be32(8), be32(1), be32(2);
  be32((1u << 16) | 1), b.push_back('t'), b.insert(b.end(), 3, 0);
  be32((4u << 16) | 4), b.push_back(0), b.push_back('o'), b.push_back(0), b.push_back('k');  // uint16 "ok"
  Array v;
  ASSERT_TRUE(matfile::read_variable(b, "x", v).ok());
  double x;
  // A plain copy into a double works only if the reader has already turned the bytes into this
  // machine's order; the 16-bit units of "t" are checked the same way.
  std::memcpy(&x, v.data.data(), 8);
  EXPECT_EQ(x, 2.5);
  ASSERT_TRUE(matfile::read_variable(b, "t", v).ok());
  const uint16_t ok[] = {'o', 'k'};
  EXPECT_EQ(std::memcmp(v.data.data(), ok, 4), 0);
}

// ---- damaged files ---------------------------------------------------------------------------

// A struct "s" (fields alpha = [1 2 3], name = 'xyz') and a double "t".
Bytes base_file() {
  // The order matters: the damage cases read "s", while the cutting test reads "t" and so has to
  // get past all of "s".
  Array s = matfile::make_struct({1, 1}, {"alpha", "name"});
  s.name = "s";
  const double a[] = {1, 2, 3};
  matfile::set_field(s, "alpha", 0, matfile::make_double(1, 3, a));
  matfile::set_field(s, "name", 0, matfile::make_char("xyz"));
  const Array t = named(matfile::make_double(1, 1, a), "t");
  return encode({&s, &t});
}

// Gives the first match at or after from. Throwing on no match stops a case whose pattern has
// vanished from editing some unrelated offset.
std::size_t find(const Bytes& b, std::string_view what, std::size_t from = 0) {
  const auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(), what.begin(), what.end());
  if (it == b.end()) throw std::runtime_error("fixture: no '" + std::string(what) + "'");
  return static_cast<std::size_t>(it - b.begin());
}

// Writes in the machine's own byte order, by memcpy because the offset need not be aligned. The
// four bytes from at on must lie inside b.
void put32(Bytes& b, std::size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Offsets in base_file(): the field names, and the alpha value (its flags element follows its tag).
std::size_t names_at(const Bytes& b) { return find(b, std::string_view("alpha\0name", 10)); }
// Relative to names_at(), the word at -12 is the length of one name, -8 the type of the names and
// -4 their byte count. Relative to alpha_at(), +16 is the class byte, +32 the rows, +36 the
// columns and +48 the type of the values. The edits in kDamages rest on these distances, so a
// change to base_file() or to the writer's layout has to be carried over to them.
std::size_t alpha_at(const Bytes& b) { return names_at(b) + 16; }  // 12 name bytes, padded

// An element tag of two words.
Bytes tag(uint32_t w0, uint32_t w1) {
  Bytes t(8);
  put32(t, 0, w0);
  put32(t, 4, w1);
  return t;
}

// Replaces n bytes at `at`, inside the alpha value of base_file(), by `with`; the byte counts
// of s (its tag at 128, after the header) and of alpha follow.
void splice_alpha(Bytes& b, std::size_t at, std::size_t n, const Bytes& with) {
  for (const std::size_t count_at : {std::size_t{128 + 4}, alpha_at(b) + 4}) {
    uint32_t count;
    std::memcpy(&count, b.data() + count_at, 4);
    put32(b, count_at, static_cast<uint32_t>(count - n + with.size()));
  }
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), with.begin(), with.end());
}

// A compressed variable: "s", a 1 x n double row of zeros, stored as doubles (size / 8 of
// them) or as int8 values (size of them: each held as a double).
Bytes bomb(std::size_t size, bool as_int8 = false) {
  Bytes out = base_file();
  out.resize(128);
  const uint32_t n = static_cast<uint32_t>(as_int8 ? size : size / 8), stored = as_int8 ? n : 8 * n;
  const uint32_t head[] = {14, 48 + stored, 6, 8, 6, 0, 5, 8, 1, n, (1u << 16) | 1, 's', as_int8 ? 1u : 9u, stored};
  z_stream z{};
  deflateInit(&z, 1);
  Bytes zeros(1 << 20), packed, chunk(1 << 16);
  auto feed = [&](const unsigned char* p, std::size_t k, bool last) {
    z.next_in = const_cast<unsigned char*>(p);
    z.avail_in = static_cast<uInt>(k);
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      packed.insert(packed.end(), chunk.data(), chunk.data() + chunk.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  feed(reinterpret_cast<const unsigned char*>(head), sizeof head, false);
  for (std::size_t left = stored; left > 0;) {
    const std::size_t k = std::min(left, zeros.size());
    left -= k;
    feed(zeros.data(), k, left == 0);
  }
  deflateEnd(&z);
  const uint32_t tag[2] = {15, static_cast<uint32_t>(packed.size())};
  out.insert(out.end(), reinterpret_cast<const unsigned char*>(tag), reinterpret_cast<const unsigned char*>(tag) + 8);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

// make is a function, not a finished file, so the bytes are built when the case runs; the bomb of
// more than 256 MiB costs nothing while the table is set up.
struct Damage {
  const char* what;
  std::function<Bytes()> make;
  Fault fault;
  const char* detail;  // part of the status text
};

// GoogleTest finds this by argument type, so it must stay in Damage's namespace. It prints the
// label where the bytes of the struct would otherwise appear.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

Bytes edited(const std::function<void(Bytes&)>& edit) {
  Bytes b = base_file();
  edit(b);
  return b;
}

const Damage kDamages[] = {
    {"empty", [] { return Bytes{}; }, Fault::not_mat, "not a MAT-file (an empty file)"},
    {"text", [] { return Bytes(300, 'a'); }, Fault::not_mat, "not a MAT-file"},
    {"header only, cut", [] { Bytes b = base_file(); b.resize(100); return b; }, Fault::not_mat, "not a MAT-file"},
    {"version 7.3", [] { return edited([](Bytes& b) { b[124] = 0x00, b[125] = 0x02; }); }, Fault::hdf5,
     "version 7.3 (HDF5)"},
    {"unknown version", [] { return edited([](Bytes& b) { b[124] = 0x07; }); }, Fault::not_mat, "unknown version"},
    // The field names claim 60 bytes and the file ends 10 bytes into them.
    {"names cut short",
     [] { return edited([](Bytes& b) { put32(b, names_at(b) - 4, 60); b.resize(names_at(b) + 10); }); },
     Fault::truncated, "cut short: an array claims"},
    // The same claim inside a variable that holds fewer bytes.
    {"names beyond their variable",
     [] { return edited([](Bytes& b) { put32(b, names_at(b) - 4, 600); }); }, Fault::malformed,
     "in 's', an element of type int8 claims 600 bytes where"},
    {"field-name length 0", [] { return edited([](Bytes& b) { put32(b, names_at(b) - 12, 0); }); },
     Fault::malformed, "a field-name length of 0"},
    {"field-name length not dividing", [] { return edited([](Bytes& b) { put32(b, names_at(b) - 12, 5); }); },
     Fault::malformed, "not a whole number of names of 5 bytes"},
    {"names stored as doubles", [] { return edited([](Bytes& b) { put32(b, names_at(b) - 8, 9); }); },
     Fault::malformed, "field names stored as double, not as text"},
    {"two fields of one name", [] { return edited([](Bytes& b) { std::memcpy(&b[names_at(b) + 6], "alpha", 5); }); },
     Fault::malformed, "two fields named 'alpha'"},
    {"empty field name", [] { return edited([](Bytes& b) { b[names_at(b) + 6] = 0; }); }, Fault::malformed,
     "an empty field name"},
    {"huge dimensions", [] { return edited([](Bytes& b) { put32(b, alpha_at(b) + 32, 1 << 30); }); },
     Fault::too_large, "more than 268435456 elements"},
    {"values missing", [] { return edited([](Bytes& b) { put32(b, alpha_at(b) + 36, 1000000); }); },
     Fault::malformed, "in 's.alpha', 1000000 elements declared, 3 values stored"},
    {"negative dimension", [] { return edited([](Bytes& b) { put32(b, alpha_at(b) + 36, 0xFFFFFFFF); }); },
     Fault::malformed, "a negative dimension"},
    {"unknown class", [] { return edited([](Bytes& b) { b[alpha_at(b) + 16] = 0; }); }, Fault::malformed,
     "unknown class 0"},
    {"values stored as text", [] { return edited([](Bytes& b) { put32(b, alpha_at(b) + 48, 16); }); },
     Fault::malformed, "values stored as UTF-8"},
    // A small element holds at most 4 bytes: one that claims more would be read from bytes that
    // are not its own ('xyz' as 5 characters, alpha as one double from 4 bytes).
    {"small element of 5 bytes",
     [] {
       return edited([](Bytes& b) {
         put32(b, find(b, "xyz") - 16, 5);  // name: 1 x 5
         put32(b, find(b, "xyz") - 4, 5u << 16 | 16);
       });
     },
     Fault::malformed, "in 's.name', a small element claims 5 bytes (at most 4)"},
    {"small double of 8 bytes",
     [] {
       return edited([](Bytes& b) {
         put32(b, alpha_at(b) + 36, 1);  // alpha: 1 x 1
         splice_alpha(b, alpha_at(b) + 48, 32, tag(8u << 16 | 9, 0));
       });
     },
     Fault::malformed, "in 's.alpha', a small element claims 8 bytes (at most 4)"},
    // One empty element of 8 bytes after alpha's values, inside alpha.
    {"empty element after the values",
     [] { return edited([](Bytes& b) { splice_alpha(b, alpha_at(b) + 80, 0, tag(9, 0)); }); }, Fault::malformed,
     "in 's.alpha', data after the values"},
    {"text not UTF-8", [] { return edited([](Bytes& b) { b[find(b, "xyz")] = 0xFF; }); }, Fault::malformed,
     "in 's.name', text that is not valid UTF-8"},
    {"element where a variable stands", [] { return edited([](Bytes& b) { put32(b, 128, 9); }); }, Fault::malformed,
     "an element of type double where a variable should stand"},
    {"inflates beyond the bound", [] { return bomb(matfile::kMaxVariableBytes + (1 << 20)); }, Fault::too_large,
     "inflates to more than 256 MiB"},
    {"compressed data damaged", [] { Bytes b = bomb(1 << 16); b[b.size() - 6] ^= 0x55; return b; }, Fault::malformed,
     "damaged"},
    {"compressed data cut short", [] { Bytes b = bomb(1 << 20); b.resize(b.size() - 20); return b; },
     Fault::truncated, "cut short: a compressed array claims"},
};

class Damaged : public ::testing::TestWithParam<Damage> {};

// Many rows share Fault::malformed, so the text is checked as well; otherwise a file refused for
// the wrong reason would pass.
TEST_P(Damaged, IsRefusedWithItsFault) {
  const Bytes bytes = GetParam().make();
  Array v;
  const matfile::Status st = matfile::read_variable(bytes, "s", v);
  EXPECT_EQ(st.fault, GetParam().fault) << st.text();
  EXPECT_NE(st.text().find(GetParam().detail), std::string::npos) << st.text();
}

// Test names may hold only letters, digits and underscores, so "version 7.3" becomes
// "version_7_3". Labels that differ only in punctuation would collide. The cast is needed because
// isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Table, Damaged, ::testing::ValuesIn(kDamages), [](const auto& info) {
  std::string n;
  for (char c : std::string(info.param.what)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
});

TEST(MatFile, EveryCutOfAFileIsRefused) {
  const Bytes whole = base_file();
  Array v;
  // Shows that "t" can be found in the uncut file; without this the refusals below would prove
  // nothing.
  ASSERT_TRUE(matfile::read_variable(whole, "t", v).ok());
  uint32_t first;  // bytes of the first variable, s
  // The first tag stands at 128, right after the header, and its second word, at 132, is the byte
  // count. So "s" ends at 136 + first.
  std::memcpy(&first, whole.data() + 132, 4);
  // Starts at 128, as shorter files lose part of the header and are a different fault, covered in
  // kDamages. The uncut length is left out.
  for (std::size_t keep = 128; keep < whole.size(); ++keep) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    const matfile::Status st = matfile::read_variable(cut, "t", v);
    // At these two lengths the cut falls between variables: the header alone, or the header and
    // all of "s". Such a file is well formed and merely has no "t". A cut anywhere else, even
    // inside "s", must be reported as truncated.
    const bool between = keep == 128 || keep == 136 + first;
    EXPECT_EQ(st.fault, between ? Fault::no_variable : Fault::truncated) << keep << ": " << st.text();
  }
}

// The head of a 1x1 struct element, no name, whose one field `name` holds an array element
// of value_bytes bytes (which follows the head).
Bytes struct_head(std::size_t value_bytes, std::string_view name = "x") {
  const uint32_t len = static_cast<uint32_t>(name.size() + 1), names = (len + 7) / 8 * 8;
  Bytes c;
  auto u32 = [&](uint32_t v) { c.insert(c.end(), reinterpret_cast<unsigned char*>(&v), reinterpret_cast<unsigned char*>(&v) + 4); };
  u32(14);
  u32(static_cast<uint32_t>(56 + names + value_bytes));
  for (uint32_t w : {6u, 8u, 2u, 0u, 5u, 8u, 1u, 1u, 1u, 0u, (4u << 16) | 5, len, 1u, len}) u32(w);
  c.insert(c.end(), name.begin(), name.end());
  c.resize(c.size() + names - name.size());
  return c;
}

// Structs nested as deep as the reader reads are written and read back; one level more is
// neither written nor read.
TEST(MatFile, NestingIsBounded) {
  auto chain = [](int levels) {
    Array deep = matfile::make_double(0, 0, nullptr);
    for (int k = 0; k < levels; ++k) {
      Array s = matfile::make_struct({1, 1}, {"x"});
      matfile::set_field(s, "x", 0, std::move(deep));
      deep = std::move(s);
    }
    deep.name = "deep";
    return deep;
  };
  const Array deepest = chain(matfile::kMaxDepth);
  Array v;
  ASSERT_TRUE(matfile::read_variable(encode({&deepest}), "deep", v).ok());
  expect_same(v, deepest, "deep");
  const Array deeper = chain(matfile::kMaxDepth + 1);
  EXPECT_THROW(encode({&deeper}), std::length_error);

  Bytes file = base_file();
  file.resize(128);
  Bytes value = encode({&deepest});  // the variable, here a value one level down
  value.erase(value.begin(), value.begin() + 128);
  const Bytes top = struct_head(value.size());
  file.insert(file.end(), top.begin(), top.end());
  file.insert(file.end(), value.begin(), value.end());
  const matfile::Status st = matfile::read_variable(file, "", v);
  EXPECT_EQ(st.fault, Fault::too_large);
  EXPECT_NE(st.text().find("structs and cells nested deeper than 32 levels, the deepest read here"), std::string::npos)
      << st.text();
}

// What the reader reads the writer writes, and it reads back equal: names as long as the
// reader takes, text whose dimensions count its characters; names longer than that, and text
// that matches neither count, are not written.
TEST(MatFile, TheWriterWritesWhatTheReaderReads) {
  const std::string longest(matfile::kMaxNameBytes, 'n');
  Array s = matfile::make_struct({1, 1}, {longest, "t"});
  s.name = longest;
  const uint16_t units[] = {'a', 0xD83D, 0xDE00, 'b'};  // 3 characters, a surrogate pair among them
  Array t = matfile::make_char_units({1, 4}, units);
  t.dims = {1, 3};
  ASSERT_TRUE(t.counts_characters());
  matfile::set_field(s, "t", 0, t);
  Array back;
  ASSERT_TRUE(matfile::read_variable(encode({&s}), longest, back).ok());
  expect_same(back, s, "s");

  Array longer = s;
  longer.fields[1] = longest + "n";
  EXPECT_THROW(encode({&longer}), std::length_error);
  longer = s;
  longer.name += "n";
  EXPECT_THROW(encode({&longer}), std::length_error);
  t.dims = {1, 2};
  EXPECT_THROW(encode({&t}), std::logic_error);
}

// A compressed variable is inflated as it is read: what it holds counts once against the
// limit of one variable, so that it is read as the same variable uncompressed is; beyond the
// limit, the refusal names it.
TEST(MatFile, ACompressedVariableCountsWhatItHoldsOnce) {
  const std::size_t size = std::size_t{136} << 20;  // more than half the limit
  Array v;
  const matfile::Status st = matfile::read_variable(bomb(size), "s", v);
  ASSERT_TRUE(st.ok()) << st.text();
  EXPECT_EQ(v.describe(), "double 1x" + std::to_string(size / 8));
  EXPECT_EQ(v.data.size(), size);

  const matfile::Status over = matfile::read_variable(bomb(std::size_t{40} << 20, true), "s", v);
  EXPECT_EQ(over.fault, Fault::too_large);
  EXPECT_EQ(over.text(), "too large to read: in 's', the values would take more than 256 MiB, the most one variable "
                         "may take here");
}

// A file of structs nested 31 deep under long field names, many values deep down (a file of
// some hundred KB, compressed, as users have met it): reading takes time in proportion to the size,
// not to the size times the nesting (each value's place is made into text only for a
// message).
Bytes nested_file(std::size_t depth, std::size_t name_bytes, std::size_t values) {
  Bytes bottom;  // a 1 x values struct array of one field, each value [] (0x0 double)
  auto u32 = [](Bytes& b, uint32_t v) { b.insert(b.end(), reinterpret_cast<unsigned char*>(&v), reinterpret_cast<unsigned char*>(&v) + 4); };
  for (uint32_t w : {6u, 8u, 2u, 0u, 5u, 8u, 1u, static_cast<uint32_t>(values), 1u, 0u, (4u << 16) | 5, 2u, 1u, 2u})
    u32(bottom, w);
  bottom.insert(bottom.end(), {'a', 0, 0, 0, 0, 0, 0, 0});
  const uint32_t empty[] = {14, 40, 6, 8, 6, 0, 5, 8, 0, 0, 1, 0};
  for (std::size_t k = 0; k < values; ++k)
    bottom.insert(bottom.end(), reinterpret_cast<const unsigned char*>(empty), reinterpret_cast<const unsigned char*>(empty + 12));
  std::vector<Bytes> heads(depth);  // from the innermost struct out
  std::size_t below = 8 + bottom.size();
  for (std::size_t level = 0; level < depth; ++level) {
    heads[level] = struct_head(below, "f" + std::to_string(level) + std::string(name_bytes - 3, 'x'));
    below += heads[level].size();
  }
  Bytes inflated;
  for (std::size_t level = depth; level-- > 0;) inflated.insert(inflated.end(), heads[level].begin(), heads[level].end());
  u32(inflated, 14);
  u32(inflated, static_cast<uint32_t>(bottom.size()));
  inflated.insert(inflated.end(), bottom.begin(), bottom.end());
  Bytes file = base_file();
  file.resize(128);
  uLongf packed = compressBound(static_cast<uLong>(inflated.size()));
  Bytes z(packed);
  EXPECT_EQ(compress2(z.data(), &packed, inflated.data(), static_cast<uLong>(inflated.size()), 1), Z_OK);
  u32(file, 15);
  u32(file, static_cast<uint32_t>(packed));
  file.insert(file.end(), z.begin(), z.begin() + static_cast<std::ptrdiff_t>(packed));
  return file;
}

double seconds_to_read(const Bytes& file, int runs) {
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    Array v;
    const auto start = std::chrono::steady_clock::now();
    const matfile::Status st = matfile::read_variable(file, "", v);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_TRUE(st.ok()) << st.text();
  }
  return best;
}

TEST(MatFile, NestedStructsAreReadInTimeProportionalToTheirSize) {
  // Twice the names and twice the values: twice the bytes (and four times the work of a
  // reader that spells out each value's place).
  const double once = seconds_to_read(nested_file(31, 1024, 200000), 5);
  const double twice = seconds_to_read(nested_file(31, 2048, 400000), 3);
  EXPECT_LT(twice, 3 * once) << once << " s, then " << twice << " s";
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HP_SANITIZED 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(HP_SANITIZED)  // a bound of time for the optimized build
  const Bytes met = nested_file(31, 4095, 1000000);
  EXPECT_LT(met.size(), std::size_t{1} << 20);
  EXPECT_LT(seconds_to_read(met, 2), 1.0);
#endif
}

TEST(MatFile, FilesThatAreNoneAreNamedForWhatTheyAre) {
  TempDir dir;
  Array v;
  EXPECT_EQ(matfile::read_variable(dir / "missing.mat", "", v).text(), "no such file");
  EXPECT_EQ(matfile::read_variable(dir.path(), "", v).text(), "a folder, not a MAT-file");
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test; the
  // reader has to recognise it without waiting.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(matfile::read_variable(dir / "pipe", "", v).text(), "cannot be read (not a regular file)");
}

// ---- replacing files -------------------------------------------------------------------------

TEST(ReplacementFile, ReplacesTheTargetWholeKeepingItsModeAndFollowingLinks) {
  TempDir dir;
  const Array s = sample();
  const std::vector<const Array*> vars{&s};
  spit(dir / "old.mat", Bytes{1, 2, 3});
  ::chmod((dir / "old.mat").c_str(), 0640);
  fs::create_symlink("old.mat", dir / "link.mat");
  ASSERT_EQ(matfile::write_file(dir / "link.mat", vars).error, "");
  EXPECT_TRUE(fs::is_symlink(dir / "link.mat"));
  EXPECT_EQ(slurp(dir / "old.mat"), matfile::encode(vars));
  EXPECT_EQ(fs::status(dir / "old.mat").permissions() & fs::perms::all, fs::perms(0640));

  const mode_t mask = ::umask(022);
  ASSERT_EQ(matfile::write_file(dir / "new.mat", vars).error, "");
  ::umask(mask);
  EXPECT_EQ(fs::status(dir / "new.mat").permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(dir.entries(), 3u) << "no temporary file left";
}

TEST(ReplacementFile, RefusesWhatCannotBeReplacedAndLeavesNothingBehind) {
  TempDir dir;
  const Array s = sample();
  const std::vector<const Array*> vars{&s};
  EXPECT_EQ(matfile::write_file(dir.path(), vars).error, "it is a folder");
  EXPECT_EQ(matfile::write_file(dir / "no/such/folder.mat", vars).error, "No such file or directory");
  {
    matfile::ReplacementFile f;
    ASSERT_EQ(f.open(dir / "never.mat"), "");
    EXPECT_TRUE(f.is_open());
    EXPECT_EQ(dir.entries(), 0u) << "opening makes nothing";
  }
  EXPECT_EQ(dir.entries(), 0u);
  EXPECT_FALSE(fs::exists(dir / "never.mat"));
}

// A write that fails part-way (here at a file-size limit, as on a full disk) reports the
// reason and leaves the earlier file as it was; the replacement, still alive, is closed and
// has removed its temporary file.
TEST(ReplacementFile, AFailedWriteLeavesTheEarlierFile) {
  TempDir dir;
  const Bytes earlier(2000, 0xAB);
  spit(dir / "r.mat", earlier);
  std::vector<double> values(100000, 1.0);
  const Array big = named(matfile::make_double(1, values.size(), values.data()), "big");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    matfile::ReplacementFile file;
    if (!file.open(dir / "r.mat").empty()) ::_exit(1);
    const matfile::Written w = file.commit(std::vector<const Array*>{&big});
    if (w.error != "File too large") ::_exit(2);
    if (file.is_open() || dir.entries() != 1) ::_exit(3);  // while the object lives
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the writer was killed";
  EXPECT_NE(WEXITSTATUS(status), 1) << "the target could not be opened";
  EXPECT_NE(WEXITSTATUS(status), 2) << "the write did not fail with 'File too large'";
  EXPECT_NE(WEXITSTATUS(status), 3) << "the failed replacement is still open or left its temporary file";
  EXPECT_EQ(slurp(dir / "r.mat"), earlier);
  EXPECT_EQ(dir.entries(), 1u) << "no temporary file left";
}

// ---- the system calls of a replacement, bent one at a time ----------------------------------

bool is_folder(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// The system-call table, bent for the scope of a test.
class BentCalls {
 public:
  explicit BentCalls(void (*bend)(matfile::SystemCalls&)) { bend(matfile::system_calls()); }
  ~BentCalls() { matfile::system_calls() = saved_; }

 private:
  matfile::SystemCalls saved_ = matfile::system_calls();
};

struct BentCase {
  const char* name;
  void (*bend)(matfile::SystemCalls&);
  std::string error;  // what the write reports
  bool replaced;      // whether the target holds the new file
};

void PrintTo(const BentCase& c, std::ostream* os) { *os << c.name; }

class BentReplacement : public ::testing::TestWithParam<BentCase> {};

// Each step of the write is checked: a failing fsync, a file that ends up shorter than what
// `write` reported, and a folder whose sync fails after the rename are reported, and only
// the target (the earlier file, or the new one once renamed) is left in the folder.
TEST_P(BentReplacement, ReportsTheFailureAndLeavesOnlyTheTarget) {
  TempDir dir;
  const Bytes earlier(100, 0x5A);
  spit(dir / "r.mat", earlier);
  const Array s = sample();
  const std::vector<const Array*> vars{&s};
  matfile::Written w;
  {
    BentCalls bent(GetParam().bend);
    w = matfile::write_file(dir / "r.mat", vars);
  }
  EXPECT_EQ(w.error, GetParam().error);
  EXPECT_EQ(w.kept, "");
  EXPECT_EQ(slurp(dir / "r.mat"), GetParam().replaced ? matfile::encode(vars) : earlier);
  EXPECT_EQ(dir.entries(), 1u) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BentReplacement,
    ::testing::Values(
        BentCase{"FailingFsync", [](matfile::SystemCalls& c) { c.fsync = [](int) { return errno = EIO, -1; }; },
                 "Input/output error", false},
        BentCase{"ShortFile",
                 [](matfile::SystemCalls& c) {
                   // each write reports all its bytes but writes 8 fewer
                   c.write = [](int fd, const void* data, size_t n) -> ssize_t {
                     const ssize_t w = ::write(fd, data, n > 8 ? n - 8 : n);
                     return w < 0 ? w : static_cast<ssize_t>(n);
                   };
                 },
                 "the file holds 1800 of the 1808 bytes written", false},
        BentCase{"FolderSyncFails",
                 [](matfile::SystemCalls& c) {
                   c.fsync = [](int fd) { return is_folder(fd) ? (errno = EIO, -1) : ::fsync(fd); };
                 },
                 "the new file is in place, but its folder could not be synced to disk: Input/output error", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
