// `orvpcm stats` as scripts use it: the JSON object, --fail-on's exit status, --start/--duration.

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ToolTestSupport.h"

using orvpcm_test::runTool;
using orvpcm_test::ToolRun;

namespace {

// The rate in kName must agree with this one, since the expected times follow from it: frame 12000
// is 0.25 s and frame 30000 is 0.625 s.
constexpr int kRateHz = 48000;

// One second of a 440 Hz tone in two channels; channel 2 has a click at frame 30000 and channel
// 1 a dropout of 5 ms at frame 12000.
std::string glitchyStereo() {
    const std::vector<int16_t> tone = orvpcm_test::sine16(0.5, 440, kRateHz, kRateHz);
    std::vector<int16_t> frames;
    for (size_t n = 0; n < tone.size(); ++n) {
        // 240 zeroed frames at 48000 Hz are 5 ms, or 2.2 periods of the tone, far longer than the
        // moment it spends near zero at a crossing.
        frames.push_back(n >= 12000 && n < 12240 ? int16_t{0} : tone[n]);
        // Frame 30000 falls after exactly 275 periods, where the tone is at zero, so the click is
        // a lone sample of 6000. Even on a peak of about 16384 the sum would fit 16 bits.
        frames.push_back(static_cast<int16_t>(tone[n] + (n == 30000 ? 6000 : 0)));
    }
    return orvpcm_test::pcm16Bytes(frames);
}

const char kName[] = "playback_hal_x_48000hz_16bit_2ch.pcm";

TEST(StatsJson, ListsChannelsAndEveryEvent) {
    const std::string dir = orvpcm_test::freshTestDir();
    orvpcm_test::writeBytes(dir + "/" + kName, glitchyStereo());
    // The tool runs inside the test directory, so the bare file name is enough, and the JSON is
    // expected to repeat it without a path.
    const ToolRun run = runTool({"stats", "--json", kName}, dir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::string expected =
            "{\"files\": [\n"
            "  {\"file\": \"playback_hal_x_48000hz_16bit_2ch.pcm\", \"sample_rate_hz\": 48000, "
            "\"start_frame\": 0, \"frames\": 48000, \"start_s\": 0, \"duration_s\": 1,\n"
            "   \"channels\": [{\"channel\": 1, ";
    // Only the text up to channel 1's first measured value is compared exactly. The checks below
    // look for fragments, so measured levels can shift without breaking the test.
    EXPECT_EQ(expected, run.out.substr(0, expected.size())) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("{\"channel\": 2, \"peak_dbfs\": ")) << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find("{\"kind\": \"dropout\", \"frame\": 12000, \"time_s\": 0.25, "
                           "\"channel\": 1, \"severity_db\": "))
            << run.out;
    // The dropout covers frames 12000 to 12239, hence 240.
    EXPECT_NE(std::string::npos, run.out.find(", \"length_frames\": 240}")) << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find("{\"kind\": \"click\", \"frame\": 30000, \"time_s\": 0.625, "
                           "\"channel\": 2, "))
            << run.out;
    // Matching the closing text shows that no event was left out of the list and that the errors
    // array is empty.
    EXPECT_NE(std::string::npos, run.out.find("\"events_not_listed\": 0}\n], \"errors\": []}\n"))
            << run.out;
}

struct FailOnCase {
    const char* name;
    std::vector<std::string> args;  // before the file name
    int exitCode;
};

class StatsFailOn : public ::testing::TestWithParam<FailOnCase> {};

// The same damaged file is used for every row, so only the arguments decide between 0 and 3.
TEST_P(StatsFailOn, ExitStatusSaysWhetherSuchEventsWereFound) {
    const std::string dir = orvpcm_test::freshTestDir();
    orvpcm_test::writeBytes(dir + "/" + kName, glitchyStereo());
    std::vector<std::string> args = {"stats"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    args.push_back(kName);
    const ToolRun run = runTool(args, dir);
    EXPECT_EQ(GetParam().exitCode, run.exitCode) << run.err;
}

// The first row shows that events alone leave the status at 0. A start of 0.7 s is frame 33600,
// past both the dropout and the click. The range from 0.5 s for 0.2 s covers frames 24000 to 33599
// and so contains the click at 30000.
const FailOnCase kFailOnCases[] = {
        {"NoFailOnIsZero", {}, 0},
        {"ClickFound", {"--fail-on", "click"}, 3},
        {"RepeatNotFound", {"--fail-on", "repeat"}, 0},
        {"OneOfAListFound", {"--fail-on", "repeat,dropout"}, 3},
        {"AnyFound", {"--fail-on", "any"}, 3},
        {"OutsideTheRangeNotFound", {"--fail-on", "any", "--start", "0.7"}, 0},
        {"InsideTheRangeFound", {"--fail-on", "click", "--start", "0.5", "--duration", "0.2"}, 3},
        {"ThresholdRaisedPastTheClick", {"--fail-on", "click", "--min-level", "-3"}, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, StatsFailOn, ::testing::ValuesIn(kFailOnCases),
                         orv_test::CaseName());

TEST(StatsFailOnErrors, UnknownKindIsAUsageError) {
    const std::string dir = orvpcm_test::freshTestDir();
    orvpcm_test::writeBytes(dir + "/" + kName, glitchyStereo());
    const ToolRun run = runTool({"stats", "--fail-on", "pop", kName}, dir);
    EXPECT_NE(0, run.exitCode);
    // Status 3 means that events were found, so a script must be able to tell a mistyped kind from
    // a real finding.
    EXPECT_NE(3, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("not an event kind: pop")) << run.err;
}

TEST(StatsRange, FramesAndTimesCountFromTheFileStart) {
    const std::string dir = orvpcm_test::freshTestDir();
    orvpcm_test::writeBytes(dir + "/" + kName, glitchyStereo());
    const ToolRun run = runTool({"stats", "--json", "--start", "0.5", kName}, dir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    // Starting at 0.5 s skips 24000 of the 48000 frames and leaves 24000.
    EXPECT_NE(std::string::npos,
              run.out.find("\"start_frame\": 24000, \"frames\": 24000, \"start_s\": 0.5, "
                           "\"duration_s\": 0.5"))
            << run.out;
    // The click keeps its position in the file, 30000, rather than 6000 from the start of the
    // range. The dropout ended before frame 24000, so it must not be listed.
    EXPECT_NE(std::string::npos, run.out.find("\"frame\": 30000, \"time_s\": 0.625")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("\"dropout\"")) << run.out;
}

}  // namespace
