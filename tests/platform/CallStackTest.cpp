// The host call-stack printer: one DEBUG line per frame under the given tag, the innermost
// frames left out as asked.

#include <utils/CallStack.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace orv_test {

// Exported (the test executable exports its symbols) and kept out of line, so that their frames
// can be told apart by name.
__attribute__((noinline)) void callStackProbe(int skip) {
    android::CallStack stack("CallStackTest", skip);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void callStackProbeCaller(int skip) {
    callStackProbe(skip);
    // Work left after the call keeps the compiler from turning it into a tail call, which would
    // reuse this frame and drop the function from the trace.
    asm volatile("" ::: "memory");
}

namespace {

std::vector<std::string> stackLines(LogCapture& log, int skip) {
    // Earlier traces are dropped first, so the returned messages belong to this call alone.
    log.clear();
    callStackProbeCaller(skip);
    std::vector<std::string> messages;
    for (const LogLine& line : log.lines()) {
        EXPECT_EQ(3, line.priority);
        EXPECT_EQ("CallStackTest", line.tag);
        messages.push_back(line.message);
    }
    return messages;
}

TEST(CallStackLog, FramesAreNumberedFromTheInnermostKept) {
    LogCapture log;
    const std::vector<std::string> lines = stackLines(log, 1);
    ASSERT_GE(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i) {
        char number[32];
        snprintf(number, sizeof(number), "#%02zu ", i);
        EXPECT_EQ(0u, lines[i].rfind(number, 0)) << lines[i];
    }
    EXPECT_NE(std::string::npos, lines[0].find("orv_test::callStackProbe(int)")) << lines[0];
    EXPECT_NE(std::string::npos, lines[1].find("orv_test::callStackProbeCaller(int)")) << lines[1];
}

TEST(CallStackLog, SkipLeavesOutInnermostFrames) {
    LogCapture log;
    const std::vector<std::string> none = stackLines(log, 0);
    const std::vector<std::string> one = stackLines(log, 1);
    const std::vector<std::string> two = stackLines(log, 2);
    ASSERT_FALSE(none.empty());
    EXPECT_NE(std::string::npos, none[0].find("android::CallStack::CallStack")) << none[0];
    // All three traces are taken through the same helper from the same depth, so each skipped
    // frame must shorten the trace by exactly one line.
    EXPECT_EQ(none.size(), one.size() + 1);
    EXPECT_EQ(none.size(), two.size() + 2);
    ASSERT_FALSE(two.empty());
    EXPECT_NE(std::string::npos, two[0].find("orv_test::callStackProbeCaller(int)")) << two[0];
}

TEST(CallStackLog, SkippingEveryFrameLogsNothing) {
    LogCapture log;
    EXPECT_TRUE(stackLines(log, 1000).empty());
}

TEST(CallStackLog, DestructionLogsNothing) {
    LogCapture log;
    // Created on the heap so that the lines its constructor logs can be cleared before the
    // destructor runs.
    auto* stack = new android::CallStack("CallStackTest", 1);
    log.clear();
    delete stack;
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace orv_test
