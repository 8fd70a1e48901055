// The host android::String8: the operations the library uses, growth past its inline storage,
// and texts of 100 and more characters built without a heap allocation.

#include <utils/String8.h>

#include <stdarg.h>

#include <string>

#include <OrvCoreUtils.h>
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "CaseName.h"

using android::String8;

namespace orv_test {
namespace {

// Wraps a variable argument list so that formatV can be tested directly. The attribute lets the
// compiler check the arguments against the format, as it does for printf.
__attribute__((format(printf, 1, 2))) String8 viaFormatV(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    String8 result = String8::formatV(fmt, args);
    va_end(args);
    return result;
}

TEST(String8Ops, EmptyByDefault) {
    const String8 empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(0u, empty.length());
    ASSERT_NE(nullptr, empty.c_str());
    EXPECT_STREQ("", empty.c_str());
    // Both accessors must return the same pointer, not merely equal text.
    EXPECT_EQ(empty.c_str(), empty.string());
    EXPECT_TRUE(String8("").isEmpty());
}

TEST(String8Ops, CopiesAreIndependent) {
    String8 original("abc");
    String8 copy(original);
    copy.append("d");
    EXPECT_STREQ("abc", original.c_str());
    EXPECT_STREQ("abcd", copy.c_str());

    String8 target("old text");
    target.setTo(copy);
    // The source is changed after setTo, so a target that shared its storage would show "changed"
    // below.
    copy.setTo("changed");
    EXPECT_STREQ("abcd", target.c_str());
    EXPECT_EQ(4u, target.length());
    EXPECT_FALSE(target.isEmpty());
}

TEST(String8Ops, FormatAndFormatV) {
    EXPECT_STREQ("x_48000hz_-3", String8::format("%s_%dhz_%d", "x", 48000, -3).c_str());
    EXPECT_STREQ("rec_17/a", viaFormatV("rec_%d/%s", 17, "a").c_str());
    EXPECT_STREQ("", String8::format("%s", "").c_str());
}

TEST(String8Ops, AppendFormatAndAppendAddAtTheEnd) {
    String8 text("debug");
    text.appendFormat("_%s", "track");
    text.appendFormat("_%dhz", 16000);
    text.append("_24bit");
    text.append(String8("_1ch"));
    // Only the first 4 characters are taken, so "_and_more" adds "_and".
    text.append("_and_more", 4);
    EXPECT_STREQ("debug_track_16000hz_24bit_1ch_and", text.c_str());
    EXPECT_EQ(strlen(text.c_str()), text.length());
}

TEST(String8Ops, ComparesWholeTexts) {
    EXPECT_TRUE(String8("abc") == String8("abc"));
    EXPECT_FALSE(String8("abc") == String8("abcd"));
    EXPECT_FALSE(String8("a") == String8("A"));
}

struct GrowthCase {
    const char* name;
    size_t startLength;
    size_t addedLength;
};

// Start and added text use different letters, so a lost, overwritten or misplaced part shows up in
// the comparison.
class String8Growth : public ::testing::TestWithParam<GrowthCase> {
  protected:
    std::string start() const { return std::string(GetParam().startLength, 's'); }
    std::string added() const { return std::string(GetParam().addedLength, 'a'); }
};

TEST_P(String8Growth, AppendKeepsWholeText) {
    String8 text(start().c_str());
    text.append(added().c_str());
    EXPECT_EQ(start() + added(), text.c_str());
    // The comparison above stops at the NUL; this one checks the stored length, which could be
    // wrong even when the text is right.
    EXPECT_EQ(start().size() + added().size(), text.length());
}

TEST_P(String8Growth, AppendFormatKeepsWholeText) {
    String8 text(start().c_str());
    text.appendFormat("%s|%d", added().c_str(), 7);
    EXPECT_EQ(start() + added() + "|7", text.c_str());
    // The 2 stands for "|7". It shifts the boundary cases: "TwoBelowInline" gives kInline - 10 + 8
    // + 2, exactly kInline, and "OneBelowInline" already goes one beyond.
    EXPECT_EQ(start().size() + added().size() + 2, text.length());
}

TEST_P(String8Growth, FormatAndCopyKeepWholeText) {
    const String8 text = String8::format("%s%s", start().c_str(), added().c_str());
    const String8 copy(text);
    // Starts with a text of its own, so the assignment has to replace content rather than fill an
    // empty string.
    String8 assigned("x");
    assigned = copy;
    EXPECT_EQ(start() + added(), copy.c_str());
    EXPECT_EQ(start() + added(), assigned.c_str());
}

constexpr size_t kInline = String8::kInlineCapacity;

// In the plain append test the sums run from two below the inline capacity to one above it, so the
// move to other storage is tried on both sides of the limit. The last two cases start from a long
// text, one growing further and one appending nothing.
const GrowthCase kGrowthCases[] = {
        {"Short", 5, 5},
        {"TwoBelowInline", kInline - 10, 8},
        {"OneBelowInline", kInline - 10, 9},
        {"ExactlyInline", kInline - 10, 10},
        {"OneBeyondInline", kInline - 10, 11},
        {"FromEmptyToLong", 0, 1000},
        {"LongToLonger", 1000, 3000},
        {"LongPlusNothing", 500, 0},
};

INSTANTIATE_TEST_SUITE_P(Lengths, String8Growth, ::testing::ValuesIn(kGrowthCases), CaseName());

// Names are built on audio threads for every buffer: texts of the length of a long dump name
// must stay off the heap.
TEST(String8Heap, TextsOf100AndMoreCharactersNeedNoAllocation) {
    // Without a working counter the result would be 0 whatever the strings did, so the test would
    // prove nothing.
    if (!AllocationCounter::available()) GTEST_SKIP() << "sanitizer runtime owns malloc";
    // These std::string texts are built before start(), because their own heap allocations would
    // otherwise be counted.
    const std::string text120(120, 'n');
    const std::string label100(100, 'l');
    // The config holds a pointer into label100, which must therefore outlive every use of it.
    const PcmDumpConfig config = {PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 1, 48000, 2,
                                  label100.c_str()};
    AllocationCounter counter;
    counter.start();
    {
        // The inner block makes the strings' destruction part of the counted span too.
        String8 name(text120.c_str());
        String8 copy(name);
        String8 target;
        target.setTo(copy);
        String8 formatted = String8::format("%s/%s.pcm", "dir", text120.c_str());
        String8 built("playback_hal");
        built.appendFormat("_%s_%dhz", label100.c_str(), 48000);
        built.append("_16bit_2ch");
        // The library's own name building is measured along with the direct string operations, so
        // a temporary on the heap inside it would fail the test.
        String8 fileName = android::OrvPcmDump::getPcmFileName(config);
        ASSERT_GE(fileName.length(), 100u);
        ASSERT_GE(built.length(), 100u);
        // "dir/" and ".pcm" add 4 characters each, so the result has 128.
        ASSERT_EQ(text120.size() + 8, formatted.length());
    }
    // The counter sees mallocs from the whole process, so other threads must not allocate while it
    // runs.
    EXPECT_EQ(0, counter.stop());
}

TEST(String8Heap, LongTextsDoAllocate) {
    if (!AllocationCounter::available()) GTEST_SKIP() << "sanitizer runtime owns malloc";
    // Long enough to exceed the inline storage. Without this check, a counter that never counted
    // would let the test above pass unnoticed.
    const std::string text(2000, 'n');
    AllocationCounter counter;
    counter.start();
    { String8 name(text.c_str()); }
    EXPECT_GT(counter.stop(), 0);  // the counter does see the stand-in's allocations
}

}  // namespace
}  // namespace orv_test
