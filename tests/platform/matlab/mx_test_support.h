// Shared fixture of the libmx stand-in tests: every test must leave no array, no mxMalloc
// block and no console sink behind.
#ifndef HP_TESTS_PLATFORM_MATLAB_SUPPORT_H
#define HP_TESTS_PLATFORM_MATLAB_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "mathost.h"

class MxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        arrays_before_ = mathost::live_arrays();
        memory_before_ = mathost::live_allocations();
    }
    void TearDown() override
    {
        mathost::set_console_sink(nullptr);
        mathost::fail_allocation(0);
        EXPECT_EQ(mathost::live_arrays(), arrays_before_) << "arrays left behind";
        EXPECT_EQ(mathost::live_allocations(), memory_before_) << "mxMalloc blocks left behind";
    }
    // Captures the console for the rest of the test.
    std::string& capture()
    {
        mathost::set_console_sink([this](std::string_view s) { console_.append(s); });
        return console_;
    }

private:
    std::size_t arrays_before_ = 0;
    std::size_t memory_before_ = 0;
    std::string console_;
};

inline std::string str(const mxArray* a)
{
    char* s = mxArrayToString(a);
    std::string out = s ? s : "<null>";
    mxFree(s);
    return out;
}

#endif
