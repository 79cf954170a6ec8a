// The runtime's sim-state services on their own: strict import and the decoding of encoded
// struct arrays in chunks, against the host's decoder.
#include <exception>
#include <string>

#include "sf_runtime.h"
#include "sim_state_fixture.hpp"

namespace simstate_test {
namespace {

// Runs fn in a MEX call scope; the message of the fatal error it ends with, "" when none.
template <class Fn>
std::string fatal_of(Fn&& fn) {
  // Lives until the function returns, so the message is copied while the scope still exists.
  mathost::CallScope scope("runtime_test");
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST(RuntimeSimState, StrictImportAcceptsExactlyTheClassAndSize) {
  simhost::install_host_functions();
  const std::size_t before = mathost::live_arrays();
  const sf_message_id id{"cell", nullptr};
  uint8_t flag = 0;
  // The array is released to the import, which has to free it; the count of live arrays at the end
  // checks that it did.
  EXPECT_EQ(fatal_of([&] { sf_mx_to_c_data(&id, u8(7).release(), &flag, 1, SF_UINT8, 0, 0, 0, 0, nullptr); }), "");
  EXPECT_EQ(flag, 7);
  double v = -1;
  // Each array breaks one condition. The logical and int8 values are 1x1 and fail by class; the
  // doubles fail by size, where 0x0 and a third dimension of 2 are both refused for a scalar.
  const struct {
    mxArray* (*make)();
    const char* message;
  } cases[] = {
      {[] { return mxCreateLogicalScalar(true); }, "Class mismatch for variable 'cell'. Expected 'double', Actual 'logical'."},
      {[] { return mxCreateNumericMatrix(1, 1, mxINT8_CLASS, mxREAL); }, "Class mismatch for variable 'cell'. Expected 'double', Actual 'int8'."},
      {[] { return mxCreateDoubleMatrix(0, 0, mxREAL); }, "Size mismatch for MATLAB expression 'cell'. Expected = 1x1 Actual = 0x0"},
      {[] { const mwSize d[3] = {1, 1, 2}; return mxCreateNumericArray(3, d, mxDOUBLE_CLASS, mxREAL); },
       "Size mismatch for MATLAB expression 'cell'. Expected = 1x1 Actual = 1x1x2"},
      {[] { const char* f[] = {"a"}; return mxCreateStructMatrix(1, 1, 1, f); }, "MATLAB expression 'cell' is not numeric.\n"},
  };
  for (const auto& c : cases) {
    // The array is made inside the call, so a new one is consumed in each case and nothing is left
    // for the test to free.
    EXPECT_EQ(fatal_of([&] { sf_mx_to_c_data(&id, c.make(), &v, 1, SF_DOUBLE, 0, 0, 0, 0, nullptr); }), c.message);
    EXPECT_EQ(v, -1) << "nothing written on a mismatch";
  }
  EXPECT_EQ(mathost::live_arrays(), before) << "every import consumes its array";
}

TEST(RuntimeSimState, DecodesAStructArrayOverSeveralTexts) {
  simhost::install_host_functions();
  // Five elements in chunks of three: the first text holds 3, the last the remaining 2.
  const char* texts[] = {
      "100 S1x3'n','t'{{M[1],T\"a\",},{M[2],T\"b\",},{M[3],T\"c\",}}",
      "100 S1x2'n','t'{{M[4],T\"d\",},{M[5],T\"e\",}}",
  };
  std::string error = fatal_of([&] {
    // The arguments are the texts, the total of 5 and the chunk size of 3, from which the number
    // of texts to read follows.
    ArrayPtr s(sf_matlab_decode_struct_array(texts, 5, 3));
    mathost::claim(s.get());
    ASSERT_EQ(mxGetNumberOfElements(s.get()), 5u);
    // The values run on across the join: element 3, counted from 0, is the first of the second
    // text and must hold 4.
    for (int e = 0; e < 5; ++e) EXPECT_EQ(mxGetScalar(mxGetField(s.get(), e, "n")), e + 1);
    char t[4] = {};
    mxGetString(mxGetField(s.get(), 4, "t"), t, sizeof t);
    EXPECT_STREQ(t, "e");
  });
  // An ASSERT inside the lambda does not end the test, so this separately makes sure that no fatal
  // error cut the checks short.
  EXPECT_EQ(error, "");
  const std::string decodeFailed = "Stateflow Internal Error: \nError calling 'mxDecode' for encoded struct array.\n";
  EXPECT_EQ(fatal_of([&] { sf_matlab_decode_struct_array(texts, 6, 3); }), decodeFailed) << "the second text holds 2, not 3";
  const char* malformed[] = {"100 S1x1'n'{{M[1"};
  // A total of 1 fits in a single chunk of 10, so one text is read and its broken number is the
  // cause. The runtime reports it like the wrong count above, without the decoder's own reason.
  EXPECT_EQ(fatal_of([&] { sf_matlab_decode_struct_array(malformed, 1, 10); }), decodeFailed);
}

}  // namespace
}  // namespace simstate_test
