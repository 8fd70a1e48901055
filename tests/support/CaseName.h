// One way to name the cases of a parameterised test: by a `name` field of the case, or, for a
// table of plain numbers, by the number.
#ifndef ORV_TESTS_SUPPORT_CASENAME_H
#define ORV_TESTS_SUPPORT_CASENAME_H

#include <stdint.h>

#include <string>

#include <gtest/gtest.h>

namespace orv_test {

/**
 * Names each case by its `name` field (CamelCase, letters and digits only, as gtest wants):
 * INSTANTIATE_TEST_SUITE_P(Table, Suite, ::testing::ValuesIn(kCases), CaseName()). A failure's
 * test name then says which case it was, so the cases need no printer of their own.
 */
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

/**
 * Names a case of a table of integers by @c positive and the number, or by @c negative and the
 * number's magnitude below zero ("Command7", "CommandMinus1").
 */
struct NumberName {
    const char* positive;
    const char* negative;

    template <typename Number>
    std::string operator()(const ::testing::TestParamInfo<Number>& info) const {
        const int64_t number = static_cast<int64_t>(info.param);
        return number < 0 ? negative + std::to_string(-number) : positive + std::to_string(number);
    }
};

}  // namespace orv_test

#endif  // ORV_TESTS_SUPPORT_CASENAME_H
