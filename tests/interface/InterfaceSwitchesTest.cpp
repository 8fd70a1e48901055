// The process-wide switches: resampler choice, call stack to the log, dumpstate property.
#include <ostream>

#include <cutils/properties.h>

#include <OrvCoreUtils.h>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "TestSupport.h"

namespace orv_test {
namespace {

// Expected on the lines logged by the resampler setter; the call stack lines carry the caller's
// tag instead.
constexpr const char* kInterfaceTag = "OrvAudioCoreUtilsInterface";

// The choice is process-wide. The next test ends by setting it to false, so this one holds before
// or after it.
TEST(InterfaceResampler, OrvUntilSet) {
    EXPECT_FALSE(orv_is_google_resampler_enabled());
}

TEST(InterfaceResampler, StoresTheChoiceAndLogsEveryCall) {
    LogCapture log;
    orv_set_google_resampler_enabled(true);
    EXPECT_TRUE(orv_is_google_resampler_enabled());
    // Repeats the value on purpose: the setter must log again even when nothing changes.
    orv_set_google_resampler_enabled(true);
    EXPECT_TRUE(orv_is_google_resampler_enabled());
    orv_set_google_resampler_enabled(false);
    EXPECT_FALSE(orv_is_google_resampler_enabled());

    const std::vector<LogLine> lines = log.lines();
    // Stops the test on any other count, since the loop below uses the same index for the three
    // expected messages.
    ASSERT_EQ(3u, lines.size());
    const char* const expected[] = {"use google resampler", "use google resampler",
                                    "use orv resampler"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(3, lines[i].priority);
        EXPECT_EQ(kInterfaceTag, lines[i].tag);
        EXPECT_EQ(expected[i], lines[i].message);
    }
}

struct DumpstateCase {
    const char* name;
    int value;
    const char* expected;
};

class InterfaceDumpstateProperty : public ::testing::TestWithParam<DumpstateCase> {};

TEST_P(InterfaceDumpstateProperty, SetsOnlyForTwoAndThree) {
    // Plants a value that the setter never writes, so a property left alone can be told from one
    // set to "0" or "1".
    property_set("persist.audio.dumpstate", "untouched");
    orv_alogv_dumpstate_enabled(GetParam().value);
    char value[PROPERTY_VALUE_MAX];
    // The default "unset" differs from the planted text, so a property that got lost would show up
    // as well.
    property_get("persist.audio.dumpstate", value, "unset");
    EXPECT_STREQ(GetParam().expected, value);
}

// 3 writes "1" and 2 writes "0". The rows 1 and 4 lie just outside that pair, and -3 shows that
// the sign is not dropped.
const DumpstateCase kDumpstateCases[] = {
        {"ThreeSetsOne", 3, "1"},         {"TwoSetsZero", 2, "0"},
        {"ZeroLeavesIt", 0, "untouched"}, {"OneLeavesIt", 1, "untouched"},
        {"FourLeavesIt", 4, "untouched"}, {"NegativeLeavesIt", -3, "untouched"},
};

INSTANTIATE_TEST_SUITE_P(Table, InterfaceDumpstateProperty, ::testing::ValuesIn(kDumpstateCases),
                         CaseName());

TEST(InterfaceDumpstatePropertyUnset, StaysUnsetForOtherValues) {
    orv_alogv_dumpstate_enabled(1);
    char value[PROPERTY_VALUE_MAX];
    // "unset" is only the default passed here, so the test needs a process in which the property
    // has no value yet.
    property_get("persist.audio.dumpstate", value, "unset");
    EXPECT_STREQ("unset", value);
    orv_alogv_dumpstate_enabled(3);
    // The later call wins: the "1" written for 3 is replaced by "0" for 2.
    orv_alogv_dumpstate_enabled(2);
    property_get("persist.audio.dumpstate", value, "unset");
    EXPECT_STREQ("0", value);
}

TEST(InterfaceCallStack, LogsFramesUnderTheGivenTag) {
    LogCapture log;
    orv_call_stack("StackTag");
    const std::vector<LogLine> lines = log.lines();
    // Without this an empty log would pass the loop below with nothing checked.
    ASSERT_FALSE(lines.empty());
    for (const LogLine& line : lines) {
        EXPECT_EQ("StackTag", line.tag);
        EXPECT_EQ(3, line.priority);
        EXPECT_FALSE(line.message.empty());
    }
    // The frames reach at least from the library down into this test program's runtime.
    bool sawTestBinary = false;
    // One frame that mentions interface_tests is enough. The text has to follow the name of the
    // test program if that is changed.
    for (const LogLine& line : lines) {
        if (line.message.find("interface_tests") != std::string::npos) sawTestBinary = true;
    }
    EXPECT_TRUE(sawTestBinary);
}

// A null tag is accepted and makes the call do nothing visible: no frames, and no line about the
// missing tag.
TEST(InterfaceCallStack, NullTagLogsNothing) {
    LogCapture log;
    orv_call_stack(nullptr);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace orv_test
