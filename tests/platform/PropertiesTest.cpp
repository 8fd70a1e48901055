// The host property store: defaults, values cut to PROPERTY_VALUE_MAX, and use from many
// threads.

#include <cutils/properties.h>

#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"

namespace orv_test {
namespace {

TEST(Properties, UnsetKeyGivesDefault) {
    char value[PROPERTY_VALUE_MAX];
    // The result is the length of the text placed in the buffer, without its NUL: 1 for "0", and 0
    // for an empty or null default. The buffer is left a valid string in each case.
    EXPECT_EQ(1, property_get("persist.audio.pcmdump", value, "0"));
    EXPECT_STREQ("0", value);
    EXPECT_EQ(0, property_get("persist.audio.pcmdump", value, ""));
    EXPECT_STREQ("", value);
    EXPECT_EQ(0, property_get("persist.audio.pcmdump", value, nullptr));
    EXPECT_STREQ("", value);
}

TEST(Properties, SetValueIsReadBackAndReplaced) {
    char value[PROPERTY_VALUE_MAX];
    EXPECT_EQ(0, property_set("persist.audio.dumpstate", "1"));
    EXPECT_EQ(1, property_get("persist.audio.dumpstate", value, "default"));
    EXPECT_STREQ("1", value);
    EXPECT_EQ(0, property_set("persist.audio.dumpstate", "0"));
    property_get("persist.audio.dumpstate", value, "default");
    EXPECT_STREQ("0", value);
    EXPECT_EQ(0, property_set("persist.audio.dumpstate", ""));  // set to empty is still set
    // A length of 0, rather than the 7 of "default", shows that a stored empty value wins over the
    // default.
    EXPECT_EQ(0, property_get("persist.audio.dumpstate", value, "default"));
    EXPECT_STREQ("", value);
}

TEST(Properties, KeysAreDistinct) {
    property_set("a.b", "one");
    char value[PROPERTY_VALUE_MAX];
    // "a" is a prefix of the stored "a.b", and "a.b.c" extends it; neither lookup may match by
    // prefix.
    property_get("a", value, "unset");
    EXPECT_STREQ("unset", value);
    property_get("a.b.c", value, "unset");
    EXPECT_STREQ("unset", value);
}

struct CutCase {
    const char* name;
    size_t length;
    bool fromDefault;
};

class PropertiesCut : public ::testing::TestWithParam<CutCase> {};

// The value fits PROPERTY_VALUE_MAX bytes with its NUL; nothing beyond is touched.
TEST_P(PropertiesCut, ValueFitsBufferWithNul) {
    const std::string text(GetParam().length, 'v');
    if (!GetParam().fromDefault) property_set("long.key", text.c_str());
    // The 40 bytes past the allowed size are a guard zone in which an overrun becomes visible.
    char buffer[PROPERTY_VALUE_MAX + 40];
    // The fill byte is neither 'v' nor NUL, so any stray write shows. It also stays positive where
    // char is signed, so the comparison with 0x7f below holds.
    memset(buffer, 0x7f, sizeof(buffer));

    const int length = property_get("long.key", buffer, text.c_str());
    // One byte is reserved for the NUL. With the limit at 92, lengths 90 and 91 are kept whole,
    // while 92 and 500 are both cut to 91.
    const size_t kept = std::min<size_t>(GetParam().length, PROPERTY_VALUE_MAX - 1);
    EXPECT_EQ(static_cast<int>(kept), length);
    EXPECT_EQ(std::string(kept, 'v'), std::string(buffer));
    // Index kept holds the NUL, so the untouched bytes begin one after it.
    for (size_t i = kept + 1; i < sizeof(buffer); ++i) ASSERT_EQ(0x7f, buffer[i]) << i;
}

const CutCase kCutCases[] = {
        {"Fits", 90, false},         {"ExactlyFits", 91, false},    {"OneTooLong", 92, false},
        {"MuchTooLong", 500, false}, {"DefaultTooLong", 200, true}, {"DefaultFits", 91, true},
};

INSTANTIATE_TEST_SUITE_P(Lengths, PropertiesCut, ::testing::ValuesIn(kCutCases), CaseName());

TEST(Properties, ConcurrentUseSeesWholeValues) {
    // Both values have the same length and fit the limit, so a mix of the two can be told only by
    // its characters, and a whole value always compares equal to one of them.
    const std::string a(90, 'a');
    const std::string b(90, 'b');
    // Set before any thread starts; otherwise a reader could get the empty default and count it as
    // torn.
    property_set("shared", a.c_str());
    std::vector<std::thread> threads;
    // Each reader increments only its own element, so the counters need no lock; they are read
    // after the joins.
    std::vector<int> torn(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Adding t puts neighbouring writers out of step: at i = 0 thread 0 stores b while
            // thread 1 stores a.
            for (int i = 0; i < 5000; ++i)
                property_set("shared", (i + t) % 2 ? a.c_str() : b.c_str());
        });
        threads.emplace_back([&, t] {
            char value[PROPERTY_VALUE_MAX];
            for (int i = 0; i < 5000; ++i) {
                property_get("shared", value, "");
                if (value != a && value != b) ++torn[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), torn);
}

}  // namespace
}  // namespace orv_test
