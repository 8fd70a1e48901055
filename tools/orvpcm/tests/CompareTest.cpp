// `orvpcm compare` on dumps of one stream at four points made from generated speech: a point
// resampled, one delayed with its gain lowered, and the last with a dropout planted.

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "GeneratedCorpus.h"
#include "ToolTestSupport.h"

using orvpcm_test::runTool;
using orvpcm_test::ToolRun;

namespace {

constexpr int kRateHz = 48000;
constexpr size_t kDelayFrames = 240;  // 5 ms from resampler to effects
constexpr double kDropoutSeconds = 1.1;

std::vector<int16_t> stereo(const std::vector<int16_t>& mono, double gain, size_t delayFrames) {
    std::vector<int16_t> frames;
    for (size_t n = 0; n < mono.size() + delayFrames; ++n) {
        const int16_t value =
                n < delayFrames ? int16_t{0}
                                : static_cast<int16_t>(std::lround(gain * mono[n - delayFrames]));
        frames.push_back(value);
        frames.push_back(value);
    }
    return frames;
}

// The value after "KEY": in @p json, past the first occurrence of @p after.
double numberAfter(const std::string& json, const std::string& after, const std::string& key) {
    const size_t at = json.find(after);
    if (at == std::string::npos) return NAN;
    const size_t value = json.find("\"" + key + "\": ", at);
    if (value == std::string::npos) return NAN;
    return std::strtod(json.c_str() + value + key.size() + 4, nullptr);
}

class Compare : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir = orvpcm_test::freshTestDir();
        const std::string speech = orvpcm_test::generatedSignal("speech", kRateHz);
        ASSERT_FALSE(speech.empty()) << "espeak-ng or sox failed (tools/install-deps.sh tools)";
        const std::vector<int16_t> mono = orvpcm_test::readPcm16(speech);
        write("playback_track_x_48000hz_16bit_2ch.pcm", stereo(mono, 1.0, 0));
        ASSERT_TRUE(
                orvpcm_test::runSox("-t raw -r 48000 -e signed -b 16 -c 2 '" + mDir +
                                    "/playback_track_x_48000hz_16bit_2ch.pcm' -r 16000 -t raw '" +
                                    mDir + "/playback_resampler_x_16000hz_16bit_2ch.pcm'"));
        write("playback_effects_x_48000hz_16bit_2ch.pcm", stereo(mono, 0.5, kDelayFrames));
        // A 2 ms dropout at a loud moment after kDropoutSeconds (of the track's time).
        std::vector<int16_t> hal = stereo(mono, 0.5, kDelayFrames);
        mCut = orvpcm_test::loudestFrame(mono, kRateHz, kDropoutSeconds, kDropoutSeconds + 0.3) +
               kDelayFrames;
        std::fill(hal.begin() + 2 * mCut, hal.begin() + 2 * (mCut + 96), int16_t{0});
        write("playback_hal_x_48000hz_16bit_2ch.pcm", hal);
    }

    void write(const std::string& name, const std::vector<int16_t>& frames) {
        orvpcm_test::writeBytes(mDir + "/" + name, orvpcm_test::pcm16Bytes(frames));
    }

    std::string mDir;
    size_t mCut = 0; /**< the dropout's first frame in the hal dump */
};

TEST_F(Compare, JsonInPipelineOrderWithDelayGainAndFirstAppearance) {
    // Given out of order, and once as the directory.
    for (const std::vector<std::string>& inputs :
         {std::vector<std::string>{"playback_hal_x_48000hz_16bit_2ch.pcm",
                                   "playback_track_x_48000hz_16bit_2ch.pcm",
                                   "playback_effects_x_48000hz_16bit_2ch.pcm",
                                   "playback_resampler_x_16000hz_16bit_2ch.pcm"},
          std::vector<std::string>{"."}}) {
        std::vector<std::string> args = {"compare", "--json"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const ToolRun run = runTool(args, mDir);
        ASSERT_EQ(0, run.exitCode) << run.err;
        const std::string& json = run.out;
        const size_t track = json.find("\"point\": \"track\"");
        const size_t resampler = json.find("\"point\": \"resampler\"");
        const size_t effects = json.find("\"point\": \"effects\"");
        const size_t hal = json.find("\"point\": \"hal\"");
        ASSERT_NE(std::string::npos, hal) << json;
        EXPECT_LT(track, resampler);
        EXPECT_LT(resampler, effects);
        EXPECT_LT(effects, hal);
        // Files named one by one are one stream, whatever their directory.
        EXPECT_EQ(0, json.find("{\"streams\": [\n{\"stream\": \"playback")) << json;
        EXPECT_NE(std::string::npos, json.find("\"points\": [\n  {\"file\": ")) << json;
        EXPECT_NE(std::string::npos,
                  json.find("playback_track_x_48000hz_16bit_2ch.pcm\", \"point\": \"track\", "
                            "\"delay_s\": 0, \"gain_db\": null, \"residual_db\": null, "
                            "\"rate_hz\": null, \"overlap_s\": null, \"delays\": [], "
                            "\"new_events\": []}"))
                << json;
        // The resampler is compared at its own rate, the lower one.
        EXPECT_EQ(16000, numberAfter(json, "\"point\": \"resampler\"", "rate_hz"));
        EXPECT_NEAR(0.0, numberAfter(json, "\"point\": \"resampler\"", "delay_s"), 1.0 / kRateHz);
        EXPECT_NEAR(double(kDelayFrames) / kRateHz,
                    numberAfter(json, "\"point\": \"effects\"", "delay_s"), 1.0 / kRateHz);
        EXPECT_NEAR(-6.02, numberAfter(json, "\"point\": \"effects\"", "gain_db"), 0.1);
        EXPECT_NEAR(0.0, numberAfter(json, "\"point\": \"hal\"", "delay_s"), 1.0 / kRateHz);
        // The dropout, in both channels, on the track's time axis (the effects' delay taken off).
        const double dropoutSeconds = double(mCut - kDelayFrames) / kRateHz;
        EXPECT_NEAR(dropoutSeconds, numberAfter(json, "\"point\": \"hal\"", "time_s"),
                    1.0 / kRateHz);
        EXPECT_NE(std::string::npos, json.find("\"new_events\": [{\"kind\": \"dropout\", "))
                << json;
        // Found in the residual of the channels' mix, with the residual's level around it.
        EXPECT_NE(std::string::npos, json.find("\"channel\": 0, \"severity_dbfs\": ")) << json;
        EXPECT_GT(numberAfter(json, "\"kind\": \"dropout\"", "residual_dbfs"),
                  numberAfter(json, "\"kind\": \"dropout\"", "residual_level_dbfs") + 40);
        EXPECT_NEAR(0.002, numberAfter(json, "\"kind\": \"dropout\"", "length_s"), 1e-4);
        EXPECT_NE(std::string::npos,
                  json.find("], \"first_point_with_new_events\": \"hal\"}\n]}\n"))
                << json;
        EXPECT_EQ(1u, [&] {
            size_t count = 0;
            for (size_t at = json.find("\"new_events\": [{"); at != std::string::npos;
                 at = json.find("\"new_events\": [{", at + 1)) {
                ++count;
            }
            return count;
        }()) << json;
    }
}

TEST_F(Compare, CleanPointsHaveNoFirstAppearance) {
    const ToolRun run = runTool({"compare", "--json", "playback_track_x_48000hz_16bit_2ch.pcm",
                                 "playback_effects_x_48000hz_16bit_2ch.pcm"},
                                mDir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\"first_point_with_new_events\": null}")) << run.out;
}

TEST_F(Compare, PlotWritesAPng) {
    const ToolRun run = runTool({"compare", ".", "--plot", "points.png"}, mDir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("first point with new events: hal")) << run.out;
    EXPECT_EQ(std::string("\x89PNG"), orvpcm_test::readBytes(mDir + "/points.png").substr(0, 4));
}

TEST_F(Compare, NameWithoutPointRefused) {
    orvpcm_test::writeBytes(mDir + "/rec_main_48000hz_16bit_2ch.pcm", std::string(400, '\0'));
    const ToolRun run = runTool(
            {"compare", "playback_track_x_48000hz_16bit_2ch.pcm", "rec_main_48000hz_16bit_2ch.pcm"},
            mDir);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("the name gives no point of the pipeline"))
            << run.err;
}

}  // namespace
