// The plug-in as the host loads it: a shared library exporting mexFunction and nothing else,
// whose blocks run through the host's road.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "sf_test_host.hpp"

namespace {

// Loads the library itself and does not link against it, so both the symbol table and the calls
// are those a host would meet.
TEST(PluginModule, ExportsOnlyMexFunctionAndRunsABlock) {
  // RTLD_NOW resolves undefined functions at load time, so a missing one fails here and not in the
  // middle of a step.
  void* lib = dlopen(BRENNICK_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto fn = reinterpret_cast<sftest::MexFunction>(dlsym(lib, "mexFunction"));
  ASSERT_NE(fn, nullptr);
  for (const char* hidden : {"c2_Brennick_gateway", "Brennick_method_dispatcher", "Brennick_machineNumber",
                             "sf_raise_fatal_error", "sfc_sf_mdlOutputs", "sf_sfun_method_dispatcher"})
    EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;

  // Taken before any host object exists and compared after the inner scope has destroyed them all,
  // so an array leaked on the way shows as a higher count.
  const std::size_t arrays = mathost::live_arrays();
  {
    sftest::FakeMatlab matlab;
    matlab.blocks[3.0] = {"Brennick", 2, "x"};
    sftest::Model model;
    sftest::Block b(model, "Brennick/Specific volume", 3.0, 2, 1);
    model.set_tracing(true);
    // These calls must succeed in this order before the block gets its inputs and its step.
    for (int flag : {0, 111, 117, 102}) {
      const auto r = sftest::call_method(fn, "Brennick_sfun", b, flag);
      ASSERT_FALSE(r.matlabError) << r.message;
    }
    b.set_inputs({20, 5});
    sftest::call_method(fn, "Brennick_sfun", b, 104);
    EXPECT_EQ(model.error(), nullptr);
    EXPECT_NEAR(b.out[0], 0.0437, 0.002);
    EXPECT_EQ(model.trace_of("sf_poll_user_interrupt").size(), 27u);
    EXPECT_EQ(mathost::lock_count("Brennick_sfun"), 1);
    sftest::call_method(fn, "Brennick_sfun", b, 107);
    // The last call releases the lock and clears the block's user data, leaving no instance
    // behind.
    EXPECT_EQ(mathost::lock_count("Brennick_sfun"), 0);
    EXPECT_EQ(b.rec.userData, nullptr);

    const auto r = sftest::call_command(fn, "Brennick_sfun", 1, {mxCreateString("no_such_command")});
    EXPECT_TRUE(r.matlabError);
    EXPECT_EQ(r.message, "Unsuccessful command.");
  }
  EXPECT_EQ(mathost::live_arrays(), arrays);
}

}  // namespace
