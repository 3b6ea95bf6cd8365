#pragma once
// Names the instances of a table-driven test after the `name` field of their case.

#include <gtest/gtest.h>

#include <string>

namespace test_support {

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& test) const {
        return test.param.name;
    }
};

}  // namespace test_support
