// MATLAB command calls of one model's plug-in glue (the router, its handlers, the model's info
// tables), called as mexFunction hands them on. Built once per model (HP_MODEL_*).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "command_support.hpp"
#include "mathost.h"
#include "sf_runtime.h"
#include "sfun/chart_info.hpp"

#if defined(HP_MODEL_BRENNICK)
#include "brennick_info.hpp"
#include "brennick_tables.hpp"
// MODEL is a string literal, so it joins with a neighbouring literal: here kModule becomes
// "Brennick_sfun".
#define MODEL "Brennick"
#define MODEL_TABLES Brennick_chart_tables
#elif defined(HP_MODEL_TOLVAINE)
#include "tolvaine/info_tables.hpp"
#include "tolvaine/tolvaine_tables.hpp"
#define MODEL_TABLES Tolvaine_chart_tables
#define MODEL "Tolvaine"
#elif defined(HP_MODEL_QUESSARK)
#include "quessark/info_tables.hpp"
#include "quessark/quessark_tables.hpp"
#define MODEL_TABLES Quessark_chart_tables
#define MODEL "Quessark"
#endif

namespace {

using namespace cmdtest;
namespace B = brennick::info;

constexpr const char* kModule = MODEL "_sfun";

// What the model's charts answer: ports, check-sum text and its length, the Brennick chart
// whose identities the chart carries (0: its own), resolved-functions count and first name.
struct ChartCase {
  // The twin is a chart number, not an index: twin 8 stands for B::kChart[7].
  int number, inputs, outputs;
  const char* text;
  std::size_t textLength;
  int brennickTwin;
  int resolvedCount;
  const char* firstResolved;
};

#if defined(HP_MODEL_BRENNICK)
// The position of a row matters as well: the tests take kCharts[1] as chart 2, and row 0 must have
// "mtimes" as its first resolved name. The lengths are written out as numbers, so a changed
// check-sum text is noticed by the strlen check.
const ChartCase kCharts[] = {
    {1, 7, 4, B::kChart[0].autoinheritanceChecksum, 22, 1, 11, "mtimes"},
    {2, 2, 1, B::kChart[1].autoinheritanceChecksum, 22, 2, 6, "mrdivide"},
    {3, 5, 4, B::kChart[2].autoinheritanceChecksum, 22, 3, 10, "mpower"},
    {4, 1, 1, B::kChart[3].autoinheritanceChecksum, 22, 4, 13, "mrdivide"},
    {5, 3, 1, B::kChart[4].autoinheritanceChecksum, 22, 5, 14, "mrdivide"},
    {6, 4, 2, B::kChart[5].autoinheritanceChecksum, 22, 6, 1, "mtimes"},
    {7, 5, 2, B::kChart[6].autoinheritanceChecksum, 22, 7, 14, "mrdivide"},
    {8, 1, 2, B::kChart[7].autoinheritanceChecksum, 22, 8, 10, "mtimes"},
    {9, 1, 1, B::kChart[8].autoinheritanceChecksum, 21, 9, 13, "mrdivide"},
};
// Numbers just outside the range on both sides, and a negative one.
const int kNoCharts[] = {-1, 0, 10};
#elif defined(HP_MODEL_TOLVAINE)
namespace T = tolvaine::info;
// The numbering has a gap at 8, and chart 10 carries the identities of Brennick's chart 8. Rows
// must therefore be found by number and not by position.
const ChartCase kCharts[] = {
    {1, 7, 4, T::kChart1.autoinheritanceChecksum, 22, 0, 11, "mtimes"},
    {2, 2, 1, B::kChart[1].autoinheritanceChecksum, 22, 2, 6, "mrdivide"},
    {3, 5, 4, T::kChart3.autoinheritanceChecksum, 22, 0, 10, "mtimes"},
    {4, 1, 1, B::kChart[3].autoinheritanceChecksum, 22, 4, 13, "mrdivide"},
    {5, 3, 1, T::kChart5.autoinheritanceChecksum, 22, 0, 14, "mrdivide"},
    {6, 4, 2, B::kChart[5].autoinheritanceChecksum, 22, 6, 1, "mtimes"},
    {7, 5, 2, B::kChart[6].autoinheritanceChecksum, 22, 7, 14, "mrdivide"},
    {9, 1, 1, B::kChart[8].autoinheritanceChecksum, 21, 9, 13, "mrdivide"},
    {10, 1, 2, B::kChart[7].autoinheritanceChecksum, 22, 8, 10, "mtimes"},
};
// The 8 is the gap inside the range, which a plain check of the limits would let through.
const int kNoCharts[] = {-1, 0, 8, 11};
#elif defined(HP_MODEL_QUESSARK)
namespace Q = quessark::info;
// Charts 1, 3, 5 and 8 have twin 0 and answer with their own texts; the others share Brennick's.
const ChartCase kCharts[] = {
    {1, 7, 4, Q::kChart1.autoinheritanceChecksum, 22, 0, 11, "mtimes"},
    {2, 2, 1, B::kChart[1].autoinheritanceChecksum, 22, 2, 6, "mrdivide"},
    {3, 4, 3, Q::kChart3.autoinheritanceChecksum, 22, 0, 10, "mtimes"},
    {4, 1, 1, B::kChart[3].autoinheritanceChecksum, 22, 4, 13, "mrdivide"},
    {5, 3, 1, Q::kChart5.autoinheritanceChecksum, 22, 0, 14, "mrdivide"},
    {6, 4, 2, B::kChart[5].autoinheritanceChecksum, 22, 6, 1, "mtimes"},
    {7, 5, 2, B::kChart[6].autoinheritanceChecksum, 22, 7, 14, "mrdivide"},
    {8, 3, 2, Q::kChart8.autoinheritanceChecksum, 22, 0, 10, "mtimes"},
    {9, 1, 1, B::kChart[8].autoinheritanceChecksum, 21, 9, 13, "mrdivide"},
};
const int kNoCharts[] = {-1, 0, 10};
#endif

// Which machine check sums are Brennick's in this build.
#if defined(HP_MODEL_BRENNICK)
const std::map<std::string, const sfun::Checksum*> kBrennickKinds = {
    {"", &B::kDefaultChecksum}, {"machine", &B::kMachineChecksum},
    {"makefile", &B::kMakefileChecksum}, {"target", &B::kTargetChecksum}};
#elif defined(HP_MODEL_TOLVAINE)
// The key is the second argument of sf_get_check_sum. A kind not listed here is expected to differ
// from the listed sums.
const std::map<std::string, const sfun::Checksum*> kBrennickKinds = {{"target", &B::kTargetChecksum}};
#else
const std::map<std::string, const sfun::Checksum*> kBrennickKinds = {{"makefile", &B::kMakefileChecksum},
                                                                     {"target", &B::kTargetChecksum}};
#endif

// Every test must end with as many live arrays as it began with. Answers held in a test's local
// variables are already destroyed when TearDown counts.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override { baseline_ = mathost::live_arrays(); }
  void TearDown() override { EXPECT_EQ(mathost::live_arrays(), baseline_) << "arrays left alive by a command"; }

  // MODEL_sfun(args...) as the runtime's mexFunction hands a command call on.
  static Answer call(const Args& args, int nlhs = 1) {
    Answer a;
    // Opened before the arguments are made, so that they are created inside the call, as are the
    // arrays of the command itself.
    mathost::CallScope scope(kModule);
    std::vector<const mxArray*> in;
    for (const Arg& x : args) in.push_back(x.make());
    // One slot is there even for nlhs 0, because commands write their answer into the first slot
    // in that case too.
    mxArray* out[1] = {nullptr};
    try {
      sf_sfun_command_router(nlhs, out, static_cast<int>(in.size()), in.data());
      a.ok = true;
      if (out[0]) {
        // The result outlives the scope, which closes on return. It is therefore claimed from the
        // host before the Answer takes ownership.
        mathost::claim(out[0]);
        a.value.reset(out[0]);
      }
    } catch (const mathost::MatlabError& e) {
      // Only MATLAB errors become part of the answer; another exception passes through and fails
      // the test.
      a.error = e.message;
    }
    return a;
  }

  static std::vector<double> checksum(const Args& args) {
    Answer a = call(args);
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(a.value && mxIsDouble(a.value.get()) && mxGetM(a.value.get()) == 1 && mxGetN(a.value.get()) == 4);
    // A missing or non-double answer gives an empty vector, so the comparison in the calling test
    // fails instead of reading through null.
    return doubles(a.value.get());
  }

  std::size_t baseline_ = 0;
};

const std::vector<double> kZeros{0, 0, 0, 0};

TEST_F(Commands, MachineCheckSumsAreFourDistinctWordRows) {
  // The empty string stands for a call without a second argument, the default sum.
  const char* kinds[] = {"", "machine", "makefile", "target"};
  std::set<std::vector<double>> seen;
  for (const char* kind : kinds) {
    const auto sum = *kind ? checksum({"sf_get_check_sum", kind}) : checksum({"sf_get_check_sum"});
    // Each entry has to be a 32-bit word stored as a double: whole, not negative and below 2^32 =
    // 4294967296.
    for (double w : sum) {
      EXPECT_EQ(w, std::floor(w));
      EXPECT_GE(w, 0);
      EXPECT_LT(w, 4294967296.0);
    }
    EXPECT_NE(sum, kZeros) << kind;
    // The set refuses a row it already holds, so second turns false on a repeat.
    EXPECT_TRUE(seen.insert(sum).second) << "check sum '" << kind << "' repeats another";
    if (auto it = kBrennickKinds.find(kind); it != kBrennickKinds.end()) {
      EXPECT_EQ(sum, checksum_row(*it->second)) << "'" << kind << "' is Brennick's";
    } else {
      // Reached only for kinds missing from the map. In the Brennick build all four are listed, so
      // each kind takes the equality check there.
      for (const auto& [k, b] : kBrennickKinds) EXPECT_NE(sum, checksum_row(*b)) << "'" << kind << "' is the model's own";
    }
  }
  // This kind is known and answered with zeros, unlike an unknown word such as "Machine", which is
  // an error.
  EXPECT_EQ(checksum({"sf_get_check_sum", "exportedFcn"}), kZeros);
  // A second argument that is no text asks for the default; known kinds ignore further arguments.
  EXPECT_EQ(checksum({"sf_get_check_sum", 5.0}), checksum({"sf_get_check_sum"}));
  EXPECT_EQ(checksum({"sf_get_check_sum", "machine", 1.0, "x"}), checksum({"sf_get_check_sum", "machine"}));
  // No left-hand result asked for: the answer still goes into the first slot.
  Answer quiet = call({"sf_get_check_sum"}, 0);
  // Has to stop the test on failure, as the next line reads through the pointer.
  ASSERT_TRUE(quiet.ok && quiet.value);
  EXPECT_EQ(doubles(quiet.value.get()), checksum({"sf_get_check_sum"}));
}

TEST_F(Commands, ChartCheckSumsAreTheChartsOwnOrBrennicksWhereTheyCarryThem) {
  // Seeded with the four machine sums, so a chart that repeats one of them fails just like two
  // charts with equal sums.
  std::set<std::vector<double>> seen = {checksum({"sf_get_check_sum"}), checksum({"sf_get_check_sum", "machine"}),
                                        checksum({"sf_get_check_sum", "makefile"}),
                                        checksum({"sf_get_check_sum", "target"})};
  for (const ChartCase& c : kCharts) {
    const auto sum = checksum({"sf_get_check_sum", "chart", c.number});
    EXPECT_TRUE(seen.insert(sum).second) << "chart " << c.number << " repeats another check sum";
    // Twin 0 has no Brennick row, and the index would become -1.
    if (c.brennickTwin) {
      EXPECT_EQ(sum, checksum_row(B::kChart[c.brennickTwin - 1].checksum)) << "chart " << c.number;
    }
    // The chart table's sfunChecksum is a separate sum; this catches one being answered in place
    // of the other.
    EXPECT_NE(sum, checksum_row(sfun::chart_of(MODEL_TABLES, c.number).sfunChecksum)) << "chart " << c.number;
  }
#if !defined(HP_MODEL_BRENNICK)
  // The changed charts have their own; Brennick's charts of the same number another.
  for (const ChartCase& c : kCharts) {
    // The limit of 9 keeps the index inside Brennick's nine charts; a chart 10 has no counterpart
    // of the same number.
    if (!c.brennickTwin && c.number <= 9) {
      EXPECT_NE(checksum({"sf_get_check_sum", "chart", c.number}), checksum_row(B::kChart[c.number - 1].checksum));
    }
  }
#endif
  // What the charts' sim-state information takes as its chartChecksum is the same row.
  for (const ChartCase& c : kCharts) {
    Array row(mxCreateDoubleMatrix(1, 4, mxREAL));
    // The function fills the array it is given through the pointer's address. The row stays the
    // owner and slot is only a copy of the pointer.
    mxArray* slot = row.get();
    ASSERT_TRUE(sfun::write_plugin_chart_checksum(c.number, &slot));
    EXPECT_EQ(doubles(row.get()), checksum({"sf_get_check_sum", "chart", c.number})) << "chart " << c.number;
  }
  for (int n : kNoCharts) {
    Array row(mxCreateDoubleMatrix(1, 4, mxREAL));
    mxArray* slot = row.get();
    EXPECT_FALSE(sfun::write_plugin_chart_checksum(n, &slot)) << "chart " << n;
  }
  // The chart number is truncated toward zero; anything that is not a chart gives four zeros.
  EXPECT_EQ(checksum({"sf_get_check_sum", "chart", 2.7}), checksum({"sf_get_check_sum", "chart", 2}));
  // Truncation turns -0.5 into 0, which is not a chart.
  EXPECT_EQ(checksum({"sf_get_check_sum", "chart", -0.5}), kZeros);
  for (int n : kNoCharts) EXPECT_EQ(checksum({"sf_get_check_sum", "chart", n}), kZeros) << "chart " << n;
  // No int can hold these values, and converting them to one is undefined in C++. The command must
  // still answer with four zeros.
  const double odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300};
  for (double n : odd) EXPECT_EQ(checksum({"sf_get_check_sum", "chart", n}), kZeros) << n;
  EXPECT_EQ(checksum({"sf_get_check_sum", "chart", "2"}), kZeros) << "a text is no chart number";
}

TEST_F(Commands, AutoinheritanceAnswersTheChartsPortsForItsExactText) {
  for (const ChartCase& c : kCharts) {
    SCOPED_TRACE("chart " + std::to_string(c.number));
    // Checked first, because the variants below are cut from this text and an empty one would have
    // no last character to remove.
    ASSERT_EQ(std::strlen(c.text), c.textLength);
    Answer a = call({"get_autoinheritance_info", MODEL, c.number, c.text});
    ASSERT_TRUE(a.ok) << a.error;
    expect_autoinheritance(a.value.get(), c.inputs, c.outputs, c.text);

    const std::string t = c.text;
    // One character more, one less, nothing at all and a trailing blank. A text that does not
    // match is answered with [] and is not an error.
    for (const std::string& other : {t + "x", t.substr(0, t.size() - 1), std::string(), t + " "}) {
      Answer e = call({"get_autoinheritance_info", MODEL, c.number, other});
      ASSERT_TRUE(e.ok) << e.error;
      EXPECT_TRUE(is_empty_double(e.value.get())) << "'" << other << "'";
    }
    Answer notText = call({"get_autoinheritance_info", MODEL, c.number, 7.0});
    EXPECT_TRUE(notText.ok && is_empty_double(notText.value.get()));
    // Another chart's text, or this text with another chart number.
    const ChartCase& next = kCharts[(&c - kCharts + 1) % std::size(kCharts)];
    // The next row in the table, wrapping around at the end: with nine rows, index 8 is paired
    // with index 0. Text and chart number are each valid alone but do not belong together.
    Answer swapped = call({"get_autoinheritance_info", MODEL, next.number, c.text});
    EXPECT_TRUE(swapped.ok && is_empty_double(swapped.value.get()));
  }
  // A valid text does not help when the number is no chart, whichever chart the text is from.
  for (int n : kNoCharts)
    for (const ChartCase& c : kCharts) {
      Answer a = call({"get_autoinheritance_info", MODEL, n, c.text});
      EXPECT_TRUE(a.ok && is_empty_double(a.value.get())) << "chart " << n;
    }
  // 2.7 is chart 2.
  Answer truncated = call({"get_autoinheritance_info", MODEL, 2.7, kCharts[1].text});
  ASSERT_TRUE(truncated.ok);
  expect_autoinheritance(truncated.value.get(), kCharts[1].inputs, kCharts[1].outputs, kCharts[1].text);
}

TEST_F(Commands, ResolvedFunctionsFollowTheLibraryFilesRules) {
  // Kept across all charts, so a library file that two charts list must carry the same four words
  // in both.
  std::map<std::string, std::vector<uint32_t>> wordsOfFile;  // resolved file -> its four words
  for (const ChartCase& c : kCharts) {
    SCOPED_TRACE("chart " + std::to_string(c.number));
    Answer a = call({"get_eml_resolved_functions_info", MODEL, c.number});
    ASSERT_TRUE(a.ok) << a.error;
    const auto list = resolved_list(a.value.get());
    // Stops here on a wrong count, since list[0] is read next.
    ASSERT_EQ(list.size(), static_cast<std::size_t>(c.resolvedCount));
    EXPECT_EQ(list[0].name, c.firstResolved);
    for (const Resolved& r : list) {
      // Searching backwards from position 0 can only match at the very start, so this is a test
      // for the prefix.
      EXPECT_EQ(r.resolved.rfind("[ILXE]$matlabroot$/toolbox/eml/lib/matlab/", 0), 0u) << r.resolved;
      // These four functions are listed with a text as their dominant argument, the others with a
      // double.
      const bool onText = r.name == "eml_error" || r.name == "realmax" || r.name == "eml_realmax" ||
                          r.name == "eml_float_model";
      EXPECT_EQ(r.dominantType, onText ? "char" : "double") << r.name;
      EXPECT_NE(r.words[0], 0u) << r.name;
      EXPECT_EQ(r.words[1], 0u) << r.name;
      EXPECT_EQ(r.words[3], 0u) << r.name;
      // The third word is mFileTimeLo. It must be set for mrdivide.p and zero for each other file,
      // so both directions are checked at once.
      EXPECT_EQ(r.words[2] != 0, r.resolved.ends_with("/ops/mrdivide.p")) << r.resolved;
      const std::vector<uint32_t> w(r.words, r.words + 4);
      // If the file is already known, emplace leaves the old entry alone and returns it. The
      // comparison then sets this chart's words against those first seen.
      auto [it, fresh] = wordsOfFile.emplace(r.resolved, w);
      EXPECT_EQ(it->second, w) << "two time stamps for " << r.resolved;
    }
  }
  // Asked twice: equal answers, and changing the first leaves the second as it was.
  Answer first = call({"get_eml_resolved_functions_info", MODEL, kCharts[0].number});
  Answer second = call({"get_eml_resolved_functions_info", MODEL, kCharts[0].number});
  mxArray* replaced = mxGetField(first.value.get(), 0, "name");
  // mxSetField does not free the value it replaces. The old pointer is fetched beforehand and
  // destroyed afterwards; otherwise TearDown would count one array too many.
  mxSetField(first.value.get(), 0, "name", mxCreateString("changed"));
  mxDestroyArray(replaced);  // detached, now ours
  // Still the original name, so the two answers do not share their elements.
  EXPECT_EQ(text(mxGetField(second.value.get(), 0, "name")), "mtimes");
  for (int n : kNoCharts) {
    Answer a = call({"get_eml_resolved_functions_info", MODEL, n});
    EXPECT_TRUE(a.ok && is_empty_double(a.value.get())) << "chart " << n;
  }
}

TEST_F(Commands, ChartThreeListsItsLibraryFunctionsInItsModelsOrder) {
  Answer a = call({"get_eml_resolved_functions_info", MODEL, 3});
  ASSERT_TRUE(a.ok) << a.error;
  std::vector<std::string> names, contexts;
  for (const Resolved& r : resolved_list(a.value.get())) {
    names.push_back(r.name);
    contexts.push_back(r.context);
  }
  // The list consists of two blocks whose inner order is fixed: six names for the power and four
  // for product and division, ten together as in the chart table. Only the order of the blocks
  // depends on the model.
  const std::vector<std::string> power = {"mpower", "power", "eml_scalar_eg", "eml_scalexp_alloc", "floor",
                                          "eml_scalar_floor"};
  const std::vector<std::string> division = {"mtimes", "mrdivide", "rdivide", "eml_div"};
  std::vector<std::string> expected;
#if defined(HP_MODEL_BRENNICK)
  expected = power;
  expected.insert(expected.end(), division.begin(), division.end());
#else
  expected = division;
  expected.insert(expected.end(), power.begin(), power.end());
#endif
  EXPECT_EQ(names, expected);
  // Names and contexts were filled side by side, so an index found in one fits the other. The name
  // mtimes stands at 6 in Brennick, after the six power names, and at 0 in the other models.
  const auto mtimes = std::find(names.begin(), names.end(), "mtimes") - names.begin();
  EXPECT_EQ(contexts[mtimes], "") << "called from the block's own function";
  // At index 4 in Brennick and 4 + 4 = 8 elsewhere. Its context names the function inside power.m
  // that calls it.
  const auto floorAt = std::find(names.begin(), names.end(), "floor") - names.begin();
  EXPECT_EQ(contexts[floorAt], "[ILXE]$matlabroot$/toolbox/eml/lib/matlab/ops/power.m!fltpower");
}

TEST_F(Commands, EverythingElseIsAnUnsuccessfulCommand) {
  const std::string name = MODEL;
  std::string lower = name;
  // Turns the first letter into a small one, as B into b, which is right only for a name that
  // begins with a capital from A to Z. The model name must match in case too.
  lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
  // Each row breaks the call in one place: no command, a number as the command, an unknown word, a
  // wrong count of arguments, or a model name that is not exact. These are errors, whereas an
  // unknown chart number in a well-formed call gets an empty or zero answer.
  const Args cases[] = {
      {},
      {1.0},
      {"no_such_command"},
      {"sf_get_check_sumX"},
      {"sf_get_check_sum", "Machine"},
      {"sf_get_check_sum", "chart"},
      {"sf_get_check_sum", "chart", 1, 2},
      {"sf_debug_api"},
      {"get_autoinheritance_info", name, 1},
      {"get_autoinheritance_info", lower, 1, kCharts[0].text},
      {"get_autoinheritance_info", name + " ", 1, kCharts[0].text},
      {"get_autoinheritance_info", 1.0, 1, kCharts[0].text},
      {"get_eml_resolved_functions_info", name},
      {"get_eml_resolved_functions_info", lower, 1},
      {"get_eml_resolved_functions_info", 3.0, 1},
      {"sf_mex_unlockX"},
  };
  for (const Args& args : cases) {
    Answer a = call(args);
    EXPECT_FALSE(a.ok) << "a call of " << args.size() << " arguments was answered";
    EXPECT_EQ(a.error, "Unsuccessful command.");
  }
  // The debugger's command interface answers its own word with a command.
  EXPECT_TRUE(call({"sf_debug_api", "no_such_debugger_command"}).ok);
}

TEST_F(Commands, TextsLongerThanTheirBuffersMatchNothing) {
  // Apart from the first row, the padding follows a valid word or name. A comparison that saw only
  // the beginning of the text would wrongly accept those rows.
  const std::string pad(5000, 'x');
  const Args refused[] = {
      {pad},
      {"sf_get_check_sum" + pad},
      {"sf_get_check_sum", "machine" + pad},
      {"sf_mex_unlock" + pad},
      {"get_autoinheritance_info" + pad, MODEL, 1, kCharts[0].text},
      {"get_autoinheritance_info", MODEL + pad, 1, kCharts[0].text},
      {"get_eml_resolved_functions_info" + pad, MODEL, 1},
      {"get_eml_resolved_functions_info", MODEL + pad, 1},
      {"sf_debug_api" + pad, "x"},
  };
  // A call that succeeds leaves error empty, so this one comparison also shows that the call was
  // refused.
  for (const Args& args : refused) EXPECT_EQ(call(args).error, "Unsuccessful command.");
  // A check-sum text longer than its buffer is no chart's text.
  Answer a = call({"get_autoinheritance_info", MODEL, kCharts[0].number, kCharts[0].text + pad});
  // Unlike a command or model name that is too long, this is a successful call whose answer is [].
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(is_empty_double(a.value.get()));
}

TEST_F(Commands, UnlockReleasesEveryLockOfThePlugin) {
  {
    // The locks are taken in a scope with the plug-in's name, the name under which lock_count is
    // asked below.
    mathost::CallScope scope(kModule);
    mexLock();
    mexLock();
  }
  // Two locks are needed for the test to mean anything: a command that released just one would
  // leave a count of 1.
  ASSERT_EQ(mathost::lock_count(kModule), 2);
  Answer a = call({"sf_mex_unlock", "ignored", 3.0});
  EXPECT_TRUE(a.ok) << a.error;
  EXPECT_FALSE(a.value) << "unlock has no answer value";
  EXPECT_EQ(mathost::lock_count(kModule), 0);
  EXPECT_TRUE(call({"sf_mex_unlock"}).ok) << "not locked: answered at once";
  EXPECT_EQ(mathost::lock_count(kModule), 0);
}

}  // namespace
