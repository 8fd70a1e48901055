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
 * Names a case of a table of integers by a prefix and the number, or by another prefix and the
 * number's magnitude below zero: NumberName("Command", "CommandMinus") gives "Command7",
 * "CommandMinus1". (Parentheses, not braces: the name stands inside a macro's arguments.)
 */
class NumberName {
  public:
    NumberName(const char* positive, const char* negative)
        : mPositive(positive), mNegative(negative) {}

    template <typename Number>
    std::string operator()(const ::testing::TestParamInfo<Number>& info) const {
        const int64_t number = static_cast<int64_t>(info.param);
        return number < 0 ? mNegative + std::to_string(-number)
                          : mPositive + std::to_string(number);
    }

  private:
    const char* mPositive;
    const char* mNegative;
};

}  // namespace orv_test

#endif  // ORV_TESTS_SUPPORT_CASENAME_H
