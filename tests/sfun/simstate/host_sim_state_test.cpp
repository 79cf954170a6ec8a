// The host's side of sim state: the decoder of encoded struct arrays, the conversions' refusals
// and sim-state files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <matio.h>

#include "matfile/matfile.h"
#include "sim_state_fixture.hpp"

namespace simstate_test {
namespace {

// Text is cut to the 127 characters that fit before the terminating null, which is ample for the
// short field values compared here.
std::string text_of(const mxArray* a) {
  char buf[128] = {};
  mxGetString(a, buf, sizeof buf);
  return buf;
}

// A MATLAB call of a host function; the error text, "" on success (result in *out).
std::string call(const char* fn, std::vector<const mxArray*> args, ArrayPtr* out = nullptr) {
  // The MxDecode tests use no fixture, so the host functions are installed here, on each call,
  // before MATLAB is asked for one by name.
  simhost::install_host_functions();
  mxArray* plhs[1] = {nullptr};
  try {
    // mexCallMATLAB takes non-const array pointers, hence the cast; the argument arrays stay owned
    // by the caller of this helper.
    mexCallMATLAB(1, plhs, static_cast<int>(args.size()), const_cast<mxArray**>(args.data()), fn);
  } catch (const mathost::MatlabError& e) {
    // On an error *out is left as it was, so a test must check the returned text before it looks
    // at the result.
    return e.message;
  }
  // The result is taken into an owner at once, so it is released when the caller passes no out.
  ArrayPtr result(plhs[0]);
  if (out) *out = std::move(result);
  return {};
}

ArrayPtr text(const char* s) { return ArrayPtr(mxCreateString(s)); }

TEST(MxDecode, DecodesAnEncodedVarInfo) {
  // The text describes a 1x2 struct array: the field names come first, then one brace group per
  // element with its values in field order. M[...] is numeric and T"..." is text. For element 1
  // this gives type 8, srcId 0 and name is_active_c2_Brennick.
  const ArrayPtr cmd = text("mxDecode");
  const ArrayPtr encoded =
      text("100 S1x2'type','srcId','name','auxInfo'{{M[1],M[5],T\"v\",},{M[8],M[0],T\"is_active_c2_Brennick\",}}");
  ArrayPtr s;
  ASSERT_EQ(call("sf", {cmd.get(), encoded.get()}, &s), "");
  ASSERT_TRUE(mxIsStruct(s.get()));
  EXPECT_EQ(mxGetM(s.get()), 1u);
  EXPECT_EQ(mxGetN(s.get()), 2u);
  EXPECT_EQ(mxGetScalar(mxGetField(s.get(), 1, "type")), 8);
  EXPECT_EQ(mxGetScalar(mxGetField(s.get(), 0, "srcId")), 5);
  EXPECT_EQ(text_of(mxGetField(s.get(), 1, "name")), "is_active_c2_Brennick");
  // Each group ends with a comma and no fourth value; such an empty place decodes to a 0x0 double,
  // not to a missing field.
  const mxArray* aux = mxGetField(s.get(), 0, "auxInfo");
  ASSERT_TRUE(aux);
  EXPECT_TRUE(mxIsDouble(aux) && mxGetM(aux) == 0 && mxGetN(aux) == 0);
}

TEST(MxDecode, AMalformedTextIsAMatlabErrorNamingWhereItGoesWrong) {
  // Positions count from 1 and name the character at which parsing stops. In 100 S1x2'a'{{M[1]}}
  // the first element closes at character 18, and character 19 is a brace where the comma before
  // the second element was due. For the unclosed T"open the closing braces are taken as text, so
  // the error lies at 22, one past the last character.
  const struct {
    const char* text;
    const char* where;
  } cases[] = {
      {"", "character 1: expected '100 S'"},
      {"100 S1x2'a'{{M[1]}}", "character 19: expected ','"},
      {"100 S1x1'a'{{M[1}}", "character 17: expected ',' or ']'"},
      {"100 S1x1'a'{{T\"open}}", "character 22: expected '\"'"},
      {"100 S1x1'a','a'{{M[1],M[2]}}", "the field name 'a' is used twice"},
      {"100 S1x1'1a'{{M[1]}}", "invalid field name"},
      {"100 S1x1'a'{{M[x]}}", "expected a number"},
      {"100 S1x1'a'{{Q}}", "expected a value"},
      {"100 S1x1'a'{{M[1]}}trailing", "text after the end"},
      {"100 S99999x99999'a'{}", "too many elements"},
      {"100 S1'a'{}", "at least two numbers"},
  };
  const ArrayPtr cmd = text("mxDecode");
  for (const auto& c : cases) {
    const ArrayPtr encoded = text(c.text);
    const std::string message = call("sf", {cmd.get(), encoded.get()});
    EXPECT_NE(message.find("sf mxDecode: malformed encoded struct array"), std::string::npos) << c.text;
    EXPECT_NE(message.find(c.where), std::string::npos) << c.text << " gave: " << message;
  }
  // An argument that is no text at all is turned down before any decoding, with a message of its
  // own and no position.
  const ArrayPtr number = dbl(1);
  EXPECT_EQ(call("sf", {cmd.get(), number.get()}), "sf mxDecode: expects one encoded text.");
}

// ---- chart_simctx_high2raw refuses what is no state of the chart ------------------------------

class Conversions : public SimStateTest {
 protected:
  // A high-level state of Brennick chart 2 and its sim_state_info, as the plug-in gives them.
  void SetUp() override {
    SimStateTest::SetUp();
    // The block must be started before it can be asked for its state. Both forms are then taken
    // from this same block without a step between them, so seen.raw and high describe one state
    // and can be compared after a conversion.
    simhost::Block& block = started("Brennick", 2);
    seen = seen_by_raw2high(block);
    high = high_state(block);
  }
  void TearDown() override {
    // The arrays are released before the base fixture tears down; as members they would otherwise
    // live until the fixture object itself is destroyed, after TearDown.
    seen = {};
    high.reset();
    SimStateTest::TearDown();
  }
  std::string high2raw(const mxArray* state, ArrayPtr* raw = nullptr) {
    // The info passed is the one the block itself handed to the opposite conversion, so a refusal
    // comes from the state under test and not from a mismatched description.
    const ArrayPtr cmd = text("chart_simctx_high2raw"), handle = dbl(0);
    return call("sfprivate", {cmd.get(), handle.get(), state, seen.info.get()}, raw);
  }
  Seen seen;
  ArrayPtr high;
};

TEST_F(Conversions, High2RawGivesBackTheRawState) {
  ArrayPtr raw;
  ASSERT_EQ(high2raw(high.get(), &raw), "");
  EXPECT_TRUE(same_array(raw.get(), seen.raw.get()));
}

TEST_F(Conversions, High2RawRefusesAStateOfAnotherChartOrBuildOrAMalformedOne) {
  const std::string prefix = "sfprivate chart_simctx_high2raw: ";
  // Each case changes a deep copy, so high stays intact and serves below as the reference the
  // changed states are compared with.
  auto changed = [&](const std::function<void(mxArray*)>& change) {
    ArrayPtr s(mxDuplicateArray(high.get()));
    change(s.get());
    return s;
  };
  // Together the cases cover the check sum's value, presence, class and size, the set of fields in
  // both directions, and the outer array's own shape. The uint32 and char check sums are 1x4 like
  // the real one, so their class alone is what gets them refused.
  const struct {
    const char* what;
    ArrayPtr state;
    std::string message;
  } cases[] = {
      {"other check sum", changed([](mxArray* s) { mxGetPr(mxGetField(s, 0, "chartChecksum"))[3] += 1; }),
       "the sim state was made for another chart or another build of it"},
      {"missing value", changed([](mxArray* s) { mxRemoveField(s, mxGetFieldNumber(s, "v")); }),
       "the sim state has no value for 'v'"},
      {"extra field", changed([](mxArray* s) { mxAddField(s, "T"); mxSetField(s, 0, "T", mxCreateDoubleScalar(1)); }),
       "the sim state has a field 'T' that the chart does not have"},
      {"no check sum", changed([](mxArray* s) { mxRemoveField(s, mxGetFieldNumber(s, "chartChecksum")); }),
       "the sim state has no 1x4 real double chartChecksum"},
      {"uint32 check sum",
       changed([](mxArray* s) { set_field(s, "chartChecksum", ArrayPtr(mxCreateNumericMatrix(1, 4, mxUINT32_CLASS, mxREAL))); }),
       "the sim state has no 1x4 real double chartChecksum"},
      {"char check sum", changed([](mxArray* s) { set_field(s, "chartChecksum", text("abcd")); }),
       "the sim state has no 1x4 real double chartChecksum"},
      {"not a struct", dbl(1), "the sim state is not a 1x1 struct"},
  };
  for (const auto& c : cases) {
    const std::string message = high2raw(c.state.get());
    // rfind with position 0 can match only at the start, so this is a prefix test: the message may
    // go on with further detail after the expected words.
    EXPECT_EQ(message.rfind(prefix + c.message, 0), 0u) << c.what << " gave: " << message;
    // The same state must give the same reason through the direct comparison, without the command
    // prefix. A change of wording therefore has to be made for both roads.
    EXPECT_EQ(simhost::sim_state_mismatch(c.state.get(), high.get()).rfind(c.message, 0), 0u) << c.what;
  }
  EXPECT_EQ(simhost::sim_state_mismatch(high.get(), high.get()), "");
}

// One cell is given where the conversion needs two, so it must refuse before reading the second.
TEST_F(Conversions, Raw2HighRefusesTooFewCells) {
  const ArrayPtr cmd = text("chart_simctx_raw2high"), handle = dbl(0);
  std::vector<ArrayPtr> one;
  one.push_back(dbl(1));
  const ArrayPtr raw = column(std::move(one));
  EXPECT_EQ(call("sfprivate", {cmd.get(), handle.get(), raw.get(), seen.info.get()}),
            "sfprivate chart_simctx_raw2high: the raw state is not a cell array of 2 cells.");
}

// ---- sim-state files -------------------------------------------------------------------------

class StateFiles : public Conversions {
 protected:
  void SetUp() override {
    Conversions::SetUp();
    // The running test's name is part of the path, so tests of this fixture work in different
    // folders; one of them counts the files it finds there.
    dir = std::filesystem::temp_directory_path() /
          ("simstate_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    Conversions::TearDown();
  }
  std::filesystem::path dir;
};

TEST_F(StateFiles, AStateWrittenIsReadBackUnchanged) {
  // Values of two classes, uint8 and double, are set first, so the round trip also shows that a
  // field's class survives the file.
  set_field(high.get(), "is_active_c2_Brennick", u8(1));
  set_field(high.get(), "v", dbl(0.0421));
  const auto file = dir / "state.mat";
  simhost::save_sim_state(file, high.get());
  const ArrayPtr back = simhost::load_sim_state(file);
  EXPECT_TRUE(same_array(back.get(), high.get()));
  // The loaded array must belong to the caller, as ArrayPtr will destroy it.
  EXPECT_EQ(mathost::ownership(back.get()), mathost::Ownership::caller);
}

// A MAT-file with one real double scalar variable.
void write_double_variable(const std::filesystem::path& file, const char* name) {
  mat_t* mat = Mat_CreateVer(file.string().c_str(), nullptr, MAT_FT_MAT5);
  ASSERT_TRUE(mat);
  double value = 1;
  size_t dims[2] = {1, 1};
  // With option 0 matio copies the data, so the local value need not outlive the call. The same
  // holds for the words passed in the next helper.
  matvar_t* v = Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, &value, 0);
  Mat_VarWrite(mat, v, MAT_COMPRESSION_NONE);
  Mat_VarFree(v);
  Mat_Close(mat);
}

// A MAT-file whose variable simState is a 1x1 structure with a 1x4 chartChecksum of another
// class than double.
void write_state_with_checksum(const std::filesystem::path& file, matio_classes cls, matio_types type, void* words) {
  mat_t* mat = Mat_CreateVer(file.string().c_str(), nullptr, MAT_FT_MAT5);
  ASSERT_TRUE(mat);
  size_t one[2] = {1, 1}, row[2] = {1, 4};
  const char* fields[] = {"chartChecksum"};
  matvar_t* s = Mat_VarCreateStruct("simState", 2, one, fields, 1);
  // The struct takes over the field variable, which is why freeing s is the one release needed.
  // The class is what the array is, the type how its numbers are stored: the char case stores
  // 16-bit units.
  Mat_VarSetStructFieldByIndex(s, 0, 0, Mat_VarCreate(nullptr, cls, type, 2, row, words, 0));
  Mat_VarWrite(mat, s, MAT_COMPRESSION_NONE);
  Mat_VarFree(s);
  Mat_Close(mat);
}

TEST_F(StateFiles, WhatIsNoStateFileIsRefusedWithItsReason) {
  const auto text_file = dir / "notes.mat";
  std::ofstream(text_file) << "not a MAT-file at all, but long enough to be taken for one's header...........\n";
  // The first of these files has the wrong variable name, the second the right name on a plain
  // number; they must be told apart in the reason given.
  write_double_variable(dir / "other.mat", "x");
  write_double_variable(dir / "number.mat", "simState");
  uint32_t words[4] = {1, 2, 3, 4};
  write_state_with_checksum(dir / "uint32.mat", MAT_C_UINT32, MAT_T_UINT32, words);
  uint16_t chars[4] = {'a', 'b', 'c', 'd'};
  write_state_with_checksum(dir / "char.mat", MAT_C_CHAR, MAT_T_UINT16, chars);
  const struct {
    std::filesystem::path file;
    const char* reason;
  } cases[] = {
      {dir / "missing.mat", "no such file"},
      {dir, "a folder, not a MAT-file"},
      {text_file, "not a MAT-file"},
      {dir / "other.mat", "holds no variable 'simState' (not a sim-state file)"},
      {dir / "number.mat", "its variable 'simState' is no high-level sim state"},
      {dir / "uint32.mat", "its variable 'simState' is no high-level sim state"},
      {dir / "char.mat", "its variable 'simState' is no high-level sim state"},
  };
  for (const auto& c : cases) {
    try {
      simhost::load_sim_state(c.file);
      // Reached only if nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << c.file << " was read";
    } catch (const simhost::HostError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.file.string() + ": " + c.reason, 0), 0u) << e.what();
    }
  }
}

TEST_F(StateFiles, ADamagedOrForeignFileIsRefusedWithoutHarm) {
  const auto good = dir / "good.mat";
  simhost::save_sim_state(good, high.get());
  const auto size = std::filesystem::file_size(good);
  // The cuts fall near the end, in the middle, two bytes past the 128-byte MAT header, and inside
  // that header. The lengths must differ from one another, since they name the copies and
  // copy_file fails on an existing target.
  for (std::uintmax_t keep : {size - 40, size / 2, std::uintmax_t{130}, std::uintmax_t{10}}) {
    const auto cut = dir / ("cut" + std::to_string(keep) + ".mat");
    std::filesystem::copy_file(good, cut);
    std::filesystem::resize_file(cut, keep);
    try {
      simhost::load_sim_state(cut);
      ADD_FAILURE() << keep << " of " << size << " bytes were read as a sim state";
    } catch (const simhost::HostError& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.find(": cut short: ") != std::string::npos || what.find(": not a MAT-file") != std::string::npos)
          << what;
    }
  }
  // A structure whose field is a cell: no value a sim state holds.
  const auto foreign = dir / "cell.mat";
  mat_t* mat = Mat_CreateVer(foreign.string().c_str(), nullptr, MAT_FT_MAT5);
  ASSERT_TRUE(mat);
  size_t one[2] = {1, 1};
  const char* fields[] = {"chartChecksum"};
  matvar_t* s = Mat_VarCreateStruct("simState", 2, one, fields, 1);
  double number = 1;
  // A cell's data is an array of pointers to its values. Mat_VarCreate copies that pointer array
  // but not the values, so the value goes with the struct while this block remains to be freed
  // separately.
  matvar_t** cells = static_cast<matvar_t**>(std::calloc(1, sizeof(matvar_t*)));
  cells[0] = Mat_VarCreate(nullptr, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, one, &number, 0);
  Mat_VarSetStructFieldByIndex(s, 0, 0, Mat_VarCreate(nullptr, MAT_C_CELL, MAT_T_CELL, 2, one, cells, 0));
  Mat_VarWrite(mat, s, MAT_COMPRESSION_NONE);
  Mat_VarFree(s);  // frees the cell's value with it
  std::free(cells);
  Mat_Close(mat);
  // The same with a logical sparse field (a logical 1x4 whose class byte says sparse): a class
  // whose values the reader does not take.
  const auto sparse = dir / "sparse.mat";
  mat = Mat_CreateVer(sparse.string().c_str(), nullptr, MAT_FT_MAT5);
  ASSERT_TRUE(mat);
  s = Mat_VarCreateStruct("simState", 2, one, fields, 1);
  uint8_t flags[4] = {1, 0, 1, 1};
  size_t row[2] = {1, 4};
  Mat_VarSetStructFieldByIndex(s, 0, 0, Mat_VarCreate(nullptr, MAT_C_UINT8, MAT_T_UINT8, 2, row, flags, MAT_F_LOGICAL));
  Mat_VarWrite(mat, s, MAT_COMPRESSION_NONE);
  Mat_VarFree(s);
  Mat_Close(mat);
  std::string bytes;
  {
    // The inner scope closes the stream before the same file is opened again for writing.
    std::ifstream in(sparse, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The length is given because the pattern contains null bytes, at the first of which a plain C
  // string would end. The first eight bytes are the tag of the array flags; the class byte follows
  // at offset 8, which is the byte changed below.
  const std::string logical_uint8("\x06\0\0\0\x08\0\0\0\x09\x02\0\0", 12);  // array flags: uint8, logical
  const std::size_t at = bytes.find(logical_uint8);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 8] = 5;  // sparse
  std::ofstream(sparse, std::ios::binary) << bytes;
  for (const auto& file : {foreign, sparse}) {
    try {
      simhost::load_sim_state(file);
      ADD_FAILURE() << file << " was read as a sim state";
    } catch (const simhost::HostError& e) {
      EXPECT_NE(std::string(e.what()).find("a class a sim state does not have"), std::string::npos) << e.what();
    }
  }
}

// Octave's save -append of a changed state adds a second copy of the variable: the last one
// is read, as Octave and scipy load it.
TEST_F(StateFiles, OfTwoStatesInAFileTheLastIsRead) {
  // The two states differ in v alone, 0.01 and then 0.02. high still holds the second when the
  // loaded state is compared, so reading the first copy would fail the test.
  set_field(high.get(), "v", dbl(0.01));
  simhost::save_sim_state(dir / "first.mat", high.get());
  set_field(high.get(), "v", dbl(0.02));
  simhost::save_sim_state(dir / "last.mat", high.get());
  std::string bytes, last;
  {
    std::ifstream a(dir / "first.mat", std::ios::binary), b(dir / "last.mat", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(a), {});
    last.assign(std::istreambuf_iterator<char>(b), {});
  }
  std::ofstream(dir / "both.mat", std::ios::binary) << bytes + last.substr(128);  // the variables after the header
  const ArrayPtr back = simhost::load_sim_state(dir / "both.mat");
  EXPECT_TRUE(same_array(back.get(), high.get()));
}

// A file's state with what no MATLAB struct or char array holds is refused with that reason
// (not as memory running out); text whose length counts a character beyond U+FFFF as one
// (as scipy writes it) is held as MATLAB holds it, the pair as two.
TEST_F(StateFiles, WhatNoMatlabArrayHoldsIsRefusedWithItsReason) {
  const double words[] = {1, 2, 3, 4};
  // The state is built with the file library rather than as an mxArray, so that it can hold names
  // and lengths no mxArray would.
  auto state = [&](const std::string& field, matfile::Array value) {
    matfile::Array s = matfile::make_struct({1, 1}, {"chartChecksum", field});
    s.name = "simState";
    matfile::set_field(s, "chartChecksum", 0, matfile::make_double(1, 4, words));
    matfile::set_field(s, field, 0, std::move(value));
    return s;
  };
  auto text = [](std::vector<std::size_t> dims) {
    matfile::Array t;
    t.cls = matfile::Class::Char;
    t.dims = std::move(dims);
    // The middle two units are a surrogate pair for one character, U+1F600. The dimensions say 3
    // while the data holds 4 units, or 8 bytes.
    const uint16_t units[] = {'a', 0xD83D, 0xDE00, 'b'};  // 3 characters, 4 code units
    t.data.assign(reinterpret_cast<const unsigned char*>(units), reinterpret_cast<const unsigned char*>(units + 4));
    return t;
  };
  const double one = 1;
  matfile::Array deep = matfile::make_double(1, 1, &one);
  // Nine structs are wrapped around the number, and the state adds one more around them, which is
  // past the limit of 8 named in the reason.
  for (int k = 0; k < 9; ++k) {
    matfile::Array s = matfile::make_struct({1, 1}, {"x"});
    matfile::set_field(s, "x", 0, std::move(deep));
    deep = std::move(s);
  }
  // These sit on either side of the limit: 63 characters are read, 64 are refused, and the message
  // then shows the first 63 followed by dots.
  const std::string long63(63, 'a'), long64(64, 'a');
  const struct {
    matfile::Array state;
    std::string reason;  // "" when read
  } cases[] = {
      {state(long63, matfile::make_double(1, 1, &one)), ""},
      {state(long64, matfile::make_double(1, 1, &one)),
       "the sim state holds a field name of 64 characters ('" + long63 + "...'), longer than the 63 of a MATLAB name"},
      {state("no-name", matfile::make_double(1, 1, &one)),
       "the sim state holds a field named 'no-name', which is no MATLAB name (a letter, then letters, digits or "
       "underscores)"},
      {state("x", std::move(deep)), "the sim state holds structs nested deeper than 8 levels, the deepest read from a sim-state file"},
      {state("t", text({1, 3})), ""},
      {state("t", text({3, 1})), ""},
  };
  for (const auto& c : cases) {
    const auto file = dir / "s.mat";
    const matfile::Array* vars[] = {&c.state};
    ASSERT_EQ(matfile::write_file(file, vars).error, "");
    try {
      const ArrayPtr back = simhost::load_sim_state(file);
      EXPECT_EQ(c.reason, "") << "read";
      // Only the text cases have a field t; for the others the lookup gives null and these checks
      // are skipped.
      if (const mxArray* t = mxGetField(back.get(), 0, "t")) {
        EXPECT_EQ(mxGetNumberOfElements(t), 4u) << "a char array of the code units";
        // Index 1 holds the first half of the pair, so the units were kept as stored and not
        // merged or replaced.
        EXPECT_EQ(mxGetChars(t)[1], 0xD83D);
      }
    } catch (const simhost::HostError& e) {
      EXPECT_EQ(e.what(), file.string() + ": " + c.reason);
    }
  }
  // A char matrix cannot grow by a pair in one of its rows.
  const matfile::Array matrix = state("t", text({3, 1, 1, 1}));
  const matfile::Array* vars[] = {&matrix};
  ASSERT_EQ(matfile::write_file(dir / "m.mat", vars).error, "");
  EXPECT_THROW(simhost::load_sim_state(dir / "m.mat"), simhost::HostError);
}

TEST_F(StateFiles, AFailedWriteLeavesTheFileAsItWas) {
  const auto file = dir / "state.mat";
  std::ofstream(file) << "earlier contents";
  const ArrayPtr not_a_state = dbl(1);
  // The target exists already and the state is invalid, so the refusal must come without
  // truncating the file. The second call fails for another reason, a folder that does not exist.
  EXPECT_THROW(simhost::save_sim_state(file, not_a_state.get()), simhost::HostError);
  EXPECT_THROW(simhost::save_sim_state(dir / "no" / "such" / "dir.mat", high.get()), simhost::HostError);
  std::ifstream in(file);
  std::string contents;
  std::getline(in, contents);
  EXPECT_EQ(contents, "earlier contents");
  // The single entry is state.mat itself; a leftover temporary file or a newly created folder
  // would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no partial file left";
}

}  // namespace
}  // namespace simstate_test
