// Helpers of the command tests: MATLAB arguments from numbers and texts, and the shape checks
// of the answers (autoinheritance structure, resolved-functions list).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "matrix.h"

namespace cmdtest {

// An Array destroys what it holds, so it may only be given an array that nothing else will free.
struct ArrayDeleter {
  void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// A MATLAB argument: a double or a char row.
struct Arg {
  // The constructors are implicit so that an argument list can mix numbers and texts in braces.
  // The int one is needed for a literal 0, which could otherwise become either a double or a null
  // const char*.
  Arg(double x) : value(x) {}
  Arg(int x) : value(static_cast<double>(x)) {}
  Arg(const char* s) : value(std::string(s)) {}
  Arg(std::string s) : value(std::move(s)) {}
  std::variant<double, std::string> value;

  // Each call makes a new array that the caller has to see freed. A text ends at its first null
  // character, because it passes through c_str.
  mxArray* make() const {
    if (const double* x = std::get_if<double>(&value)) return mxCreateDoubleScalar(*x);
    return mxCreateString(std::get<std::string>(value).c_str());
  }
};
using Args = std::vector<Arg>;

// The outcome of one command call.
struct Answer {
  // With ok false, error holds the message. With ok true, value can still be null: a command may
  // succeed without giving a result.
  bool ok = false;
  std::string error;
  Array value;  // the first result, when set
};

// Null or a non-char array gives a marker text, so a comparison fails readably instead of
// crashing. The extra element is for the terminating null.
inline std::string text(const mxArray* a) {
  if (!a || !mxIsChar(a)) return "<not text>";
  std::vector<char> buf(mxGetNumberOfElements(a) + 1);
  mxGetString(a, buf.data(), buf.size());
  return buf.data();
}

// Null and other classes give an empty vector, which equals no expected row of numbers.
inline std::vector<double> doubles(const mxArray* a) {
  if (!a || !mxIsDouble(a)) return {};
  const double* p = mxGetPr(a);
  return std::vector<double>(p, p + mxGetNumberOfElements(a));
}

// Names come in the struct's own order, so comparing the vectors checks the order too.
inline std::vector<std::string> field_names(const mxArray* s) {
  std::vector<std::string> names;
  for (int i = 0; i < mxGetNumberOfFields(s); ++i) names.push_back(mxGetFieldNameByNumber(s, i));
  return names;
}

// Accepts only a real 0 x 0 double, MATLAB's []. Null, 0 x 1 and empty arrays of other classes are
// refused.
inline bool is_empty_double(const mxArray* a) {
  return a && mxIsDouble(a) && !mxIsComplex(a) && mxGetM(a) == 0 && mxGetN(a) == 0;
}

// A double holds every uint32 exactly, so these rows can be compared with ==.
inline std::vector<double> checksum_row(const uint32_t (&w)[4]) { return {double(w[0]), double(w[1]), double(w[2]), double(w[3])}; }

// autoinheritance_info: field order, classes and sizes, nin / nout equal port entries.
inline void expect_autoinheritance(const mxArray* info, int nin, int nout, const std::string& checksum) {
  // A failed ASSERT leaves this function early, which protects the field reads that follow.
  ASSERT_TRUE(info && mxIsStruct(info));
  EXPECT_EQ(mxGetM(info), 1u);
  EXPECT_EQ(mxGetN(info), 1u);
  EXPECT_EQ(field_names(info), (std::vector<std::string>{"checksum", "inputs", "parameters", "outputs", "locals"}));
  EXPECT_EQ(text(mxGetField(info, 0, "checksum")), checksum);
  EXPECT_EQ(mxGetM(mxGetField(info, 0, "checksum")), 1u);
  EXPECT_TRUE(is_empty_double(mxGetField(info, 0, "parameters")));
  EXPECT_TRUE(is_empty_double(mxGetField(info, 0, "locals")));
  // Inputs and outputs go through the same checks, one element per port: 2 inputs and 1 output
  // need a 1 x 2 and a 1 x 1 struct.
  for (const auto& [field, count] : {std::pair{"inputs", nin}, std::pair{"outputs", nout}}) {
    const mxArray* ports = mxGetField(info, 0, field);
    ASSERT_TRUE(ports && mxIsStruct(ports)) << field;
    EXPECT_EQ(mxGetM(ports), 1u) << field;
    ASSERT_EQ(mxGetN(ports), static_cast<std::size_t>(count)) << field;
    EXPECT_EQ(field_names(ports), (std::vector<std::string>{"size", "type", "complexity"})) << field;
    for (int k = 0; k < count; ++k) {
      const mxArray* size = mxGetField(ports, k, "size");
      ASSERT_TRUE(size && mxIsDouble(size));
      EXPECT_EQ(mxGetM(size), 1u);
      // Each port must be a scalar, size [1 1].
      EXPECT_EQ(doubles(size), (std::vector<double>{1, 1}));
      const mxArray* type = mxGetField(ports, k, "type");
      ASSERT_TRUE(type && mxIsStruct(type) && mxGetNumberOfElements(type) == 1);
      EXPECT_EQ(field_names(type), (std::vector<std::string>{"base", "fixpt"}));
      EXPECT_EQ(doubles(mxGetField(type, 0, "base")), std::vector<double>{10});
      EXPECT_TRUE(is_empty_double(mxGetField(type, 0, "fixpt")));
      EXPECT_EQ(doubles(mxGetField(ports, k, "complexity")), std::vector<double>{0});
    }
  }
}

// One element of a resolved-functions answer.
struct Resolved {
  std::string context, name, dominantType, resolved;
  uint32_t words[4];
};

// nameCaptureInfo: an N x 1 struct of the eight fields in order, texts as char rows, time
// words as uint32 scalars.
inline std::vector<Resolved> resolved_list(const mxArray* info) {
  std::vector<Resolved> out;
  // ASSERT cannot be used in a function that returns a value, hence the EXPECT followed by an
  // explicit return.
  EXPECT_TRUE(info && mxIsStruct(info));
  if (!info || !mxIsStruct(info)) return out;
  EXPECT_EQ(mxGetN(info), 1u) << "a column";
  EXPECT_EQ(field_names(info), (std::vector<std::string>{"context", "name", "dominantType", "resolved", "fileTimeLo",
                                                         "fileTimeHi", "mFileTimeLo", "mFileTimeHi"}));
  static const char* texts[] = {"context", "name", "dominantType", "resolved"};
  static const char* words[] = {"fileTimeLo", "fileTimeHi", "mFileTimeLo", "mFileTimeHi"};
  for (std::size_t i = 0; i < mxGetNumberOfElements(info); ++i) {
    Resolved r{};
    // Kept in the same order as texts, since index f pairs a field with its member.
    std::string* members[] = {&r.context, &r.name, &r.dominantType, &r.resolved};
    for (int f = 0; f < 4; ++f) {
      const mxArray* t = mxGetField(info, i, texts[f]);
      EXPECT_TRUE(t && mxIsChar(t) && mxGetM(t) == 1) << texts[f] << " of element " << i;
      *members[f] = text(t);
    }
    for (int f = 0; f < 4; ++f) {
      const mxArray* w = mxGetField(info, i, words[f]);
      // The data pointer is read only after class and size are confirmed; a bad word is reported
      // and stored as 0.
      const bool ok = w && mxIsUint32(w) && mxGetNumberOfElements(w) == 1;
      EXPECT_TRUE(ok) << words[f] << " of element " << i;
      r.words[f] = ok ? *static_cast<const uint32_t*>(mxGetData(w)) : 0;
    }
    out.push_back(r);
  }
  return out;
}

}  // namespace cmdtest
