// `orvpcm compare` on dumps of one stream at four points made from generated speech: a point
// resampled, one delayed with its gain lowered, and the last with a dropout planted.

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "CaseName.h"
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
        // Found in each channel's residual, with the residual's level around it.
        EXPECT_NE(std::string::npos, json.find("\"channel\": 1, \"severity_dbfs\": ")) << json;
        EXPECT_NE(std::string::npos, json.find("\"channel\": 2, \"severity_dbfs\": ")) << json;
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

namespace {

// Dumps of one stream made for the case at hand, in a fresh directory.
class CompareCase : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir = orvpcm_test::freshTestDir();
        const std::string speech = orvpcm_test::generatedSignal("speech", kRateHz);
        ASSERT_FALSE(speech.empty()) << "espeak-ng or sox failed (tools/install-deps.sh tools)";
        mSpeech = orvpcm_test::readPcm16(speech);
    }
    void write(const std::string& name, const std::vector<int16_t>& samples) {
        orvpcm_test::writeBytes(mDir + "/" + name, orvpcm_test::pcm16Bytes(samples));
    }
    // The speech, @p delayFrames later, scaled: one channel.
    std::vector<int16_t> speech(double gain, size_t delayFrames) const {
        std::vector<int16_t> out(delayFrames, 0);
        for (int16_t value : mSpeech)
            out.push_back(static_cast<int16_t>(std::lround(gain * value)));
        return out;
    }

    std::string mDir;
    std::vector<int16_t> mSpeech;
};

// A lost 10 ms block half a second in: the delay is the one before it, and the loss an event of
// its own, placed to the millisecond, with nothing else new.
TEST_F(CompareCase, LostBlockNearTheStartKeepsTheDelayAndIsAnEvent) {
    write("playback_effects_x_48000hz_16bit_1ch.pcm", speech(1.0, 0));
    std::vector<int16_t> hal = speech(0.7, 960);  // 20 ms later
    const size_t lostAt = orvpcm_test::loudestFrame(mSpeech, kRateHz, 0.4, 0.7) + 960;
    hal.erase(hal.begin() + long(lostAt), hal.begin() + long(lostAt) + 480);
    write("playback_hal_x_48000hz_16bit_1ch.pcm", hal);
    const ToolRun run = runTool({"compare", "--json", "."}, mDir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_NEAR(0.020, numberAfter(run.out, "\"point\": \"hal\"", "delay_s"), 1.0 / kRateHz);
    EXPECT_NE(std::string::npos, run.out.find("\"new_events\": [{\"kind\": \"skip\", ")) << run.out;
    EXPECT_NEAR(double(lostAt - 960) / kRateHz,
                numberAfter(run.out, "\"kind\": \"skip\"", "time_s"), 0.001);
    EXPECT_NEAR(0.010, numberAfter(run.out, "\"kind\": \"skip\"", "length_s"), 1e-4);
    // After the loss, hal plays 10 ms sooner.
    EXPECT_NE(std::string::npos, run.out.find("\"delay_s\": 0.01}]")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("}, {\"kind\"")) << "one event only: " << run.out;
}

// The later point runs on past the earlier one's end: what it holds there is outside the
// overlap, and nothing is reported of it.
TEST_F(CompareCase, NothingReportedOutsideTheOverlap) {
    std::vector<int16_t> effects = speech(1.0, 0);
    effects.resize(effects.size() / 2);
    write("playback_effects_x_48000hz_16bit_1ch.pcm", effects);
    std::vector<int16_t> hal = speech(1.0, 0);
    // A loud click in the part only hal has.
    hal[hal.size() * 3 / 4] = 30000;
    write("playback_hal_x_48000hz_16bit_1ch.pcm", hal);
    const ToolRun run = runTool({"compare", "--json", "."}, mDir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    const double earlierEnd = double(effects.size()) / kRateHz;
    const size_t overlap = run.out.find("\"overlap_s\": [");
    ASSERT_NE(std::string::npos, overlap) << run.out;
    const double overlapEnd =
            std::strtod(run.out.c_str() + run.out.find(", ", overlap) + 2, nullptr);
    EXPECT_LE(overlapEnd, earlierEnd);
    EXPECT_NE(std::string::npos, run.out.find("\"first_point_with_new_events\": null")) << run.out;
}

// A directory holding two streams (a call's uplink and downlink) compares each within itself,
// past what it cannot compare.
TEST_F(CompareCase, DirectoryComparedStreamByStream) {
    orvpcm_test::makeDir(mDir + "/apcall_1");
    const std::vector<int16_t> down = speech(1.0, 0);
    std::vector<int16_t> up(down.rbegin(), down.rend());  // other audio, as loud
    write("apcall_1/playback_track_down_48000hz_16bit_1ch.pcm", down);
    write("apcall_1/playback_hal_down_48000hz_16bit_1ch.pcm", speech(0.5, 480));
    write("apcall_1/record_proxy_up_48000hz_16bit_1ch.pcm", up);
    write("apcall_1/record_hal_up_48000hz_16bit_1ch.pcm", up);
    // A tap that names no rate, at one point: no stream to compare, and no obstacle either.
    write("apcall_1/debug_thread_mixer_in.pcm", up);
    const ToolRun run = runTool({"compare", "--json", "."}, mDir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("{\"stream\": \"playback · \\\"down\\\"\", "
                                              "\"directory\": \"apcall_1\""))
            << run.out;
    EXPECT_NE(std::string::npos, run.out.find("{\"stream\": \"record · \\\"up\\\"\"")) << run.out;
    EXPECT_NEAR(-6.02, numberAfter(run.out, "playback_hal_down", "gain_db"), 0.05);
    EXPECT_NEAR(0.010, numberAfter(run.out, "playback_hal_down", "delay_s"), 1.0 / kRateHz);
    EXPECT_NEAR(0.0, numberAfter(run.out, "record_hal_up", "gain_db"), 0.05);
    EXPECT_EQ(std::string::npos, run.out.find("\"kind\"")) << run.out;
}

// A click in one channel of two is judged in that channel's residual, at its own size.
TEST_F(CompareCase, ClickInOneChannelNamedWithIt) {
    std::vector<int16_t> effects;
    for (int16_t value : speech(0.5, 0)) effects.insert(effects.end(), {value, value});
    write("playback_effects_x_48000hz_16bit_2ch.pcm", effects);
    const size_t clickAt = orvpcm_test::loudestFrame(mSpeech, kRateHz, 1.0, 1.5) + 11;
    std::vector<int16_t> hal = effects;
    hal[2 * clickAt + 1] = static_cast<int16_t>(hal[2 * clickAt + 1] + 104);  // -50 dBFS
    write("playback_hal_x_48000hz_16bit_2ch.pcm", hal);
    const ToolRun run = runTool({"compare", "--json", "."}, mDir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\"new_events\": [{\"kind\": \"click\", "))
            << run.out;
    EXPECT_NEAR(double(clickAt) / kRateHz, numberAfter(run.out, "\"kind\": \"click\"", "time_s"),
                1.0 / kRateHz);
    EXPECT_EQ(2, numberAfter(run.out, "\"kind\": \"click\"", "channel"));
    EXPECT_NEAR(-50, numberAfter(run.out, "\"kind\": \"click\"", "residual_dbfs"), 0.5);
    EXPECT_EQ(std::string::npos, run.out.find("}, {\"kind\"")) << "one event only: " << run.out;
}

struct RefusedCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; /**< name, what it holds */
    std::vector<std::string> args;
    const char* message;
};

class CompareRefused : public CompareCase, public ::testing::WithParamInterface<RefusedCase> {};

// What compare cannot stand behind it refuses, saying why, before or instead of any report.
TEST_P(CompareRefused, SaysWhy) {
    for (const auto& [name, content] : GetParam().files) {
        std::vector<int16_t> samples;
        if (content == "speech") samples = speech(1.0, 0);
        if (content == "reversed") samples.assign(mSpeech.rbegin(), mSpeech.rend());
        if (content == "tone") samples = orvpcm_test::sine16(0.5, 1000, kRateHz, 96000);
        if (content == "short") samples = orvpcm_test::sine16(0.5, 1000, 4000, 40);
        // The sentence four times over: long enough for the windows to show a trend.
        std::vector<int16_t> longer;
        for (int k = 0; k < 4; ++k) longer.insert(longer.end(), mSpeech.begin(), mSpeech.end());
        if (content == "longer") samples = longer;
        if (content == "drifted") {
            // Played 100 ppm fast, as through a resampler on another clock.
            write("speech.raw", longer);
            const std::string raw = " -t raw -r 48000 -e signed -b 16 -c 1 ";
            ASSERT_TRUE(orvpcm_test::runSox(raw + "'" + mDir + "/speech.raw'" + raw + "'" + mDir +
                                            "/" + name + "' speed 1.0001 rate 48000"));
            continue;
        }
        write(name, samples);
    }
    std::vector<std::string> args = {"compare"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ToolRun run = runTool(args, mDir);
    EXPECT_EQ(1, run.exitCode) << run.out;
    EXPECT_NE(std::string::npos, run.err.find(GetParam().message)) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("delay")) << run.out;
}

const RefusedCase kRefusedCases[] = {
        {"SameFileTwice",
         {{"playback_hal_x_48000hz_16bit_1ch.pcm", "speech"}},
         {"playback_hal_x_48000hz_16bit_1ch.pcm", "./playback_hal_x_48000hz_16bit_1ch.pcm"},
         "the same file as playback_hal_x_48000hz_16bit_1ch.pcm"},
        {"RateBelowAnyPipeline",
         {{"playback_track_x_1hz_16bit_1ch.pcm", "short"},
          {"playback_hal_x_48000hz_16bit_1ch.pcm", "speech"}},
         {"."},
         "1 Hz is outside the rates compare reads (4000 to 768000 Hz)"},
        {"RateAboveAnyPipeline",
         {{"playback_track_x_1536000hz_16bit_1ch.pcm", "short"},
          {"playback_hal_x_768000hz_16bit_1ch.pcm", "short"}},
         {"."},
         "1536000 Hz is outside the rates compare reads"},
        {"RateStepOverSixteen",
         {{"playback_track_x_96000hz_16bit_1ch.pcm", "short"},
          {"playback_hal_x_4000hz_16bit_1ch.pcm", "short"}},
         {"."},
         "4000 Hz after 96000 Hz at playback_track_x_96000hz_16bit_1ch.pcm is a step of rate no "
         "pipeline takes (at most 16:1)"},
        {"ToneMatchesAtEveryPeriod",
         {{"playback_track_x_48000hz_16bit_1ch.pcm", "tone"},
          {"playback_hal_x_48000hz_16bit_1ch.pcm", "tone"}},
         {"."},
         "the alignment is ambiguous: other delays match nearly as well"},
        {"UnrelatedAudio",
         {{"playback_track_x_48000hz_16bit_1ch.pcm", "speech"},
          {"playback_hal_x_48000hz_16bit_1ch.pcm", "reversed"}},
         {"."},
         "no clear alignment: the best correlation is"},
        {"ClocksDrift",
         {{"playback_track_x_48000hz_16bit_1ch.pcm", "longer"},
          {"playback_hal_x_48000hz_16bit_1ch.pcm", "drifted"}},
         {"."},
         "the delay drifts along the files"},
        {"OnePointOnly",
         {{"playback_track_x_48000hz_16bit_1ch.pcm", "speech"},
          {"record_hal_y_48000hz_16bit_1ch.pcm", "speech"}},
         {"."},
         "compare needs the dumps of one stream at two points at least"},
};

INSTANTIATE_TEST_SUITE_P(Table, CompareRefused, ::testing::ValuesIn(kRefusedCases),
                         orv_test::CaseName());

// A voice path as a device has it: 48 kHz track, sox's resampler to 16 kHz, an equaliser, and
// hal with a -50 dBFS click: the click is hal's, to the millisecond, and nothing else is new.
TEST_F(CompareCase, EqualiserAndResamplerExplainedAway) {
    write("playback_track_v_48000hz_16bit_1ch.pcm", speech(0.7, 0));
    const std::string raw48 = " -t raw -r 48000 -e signed -b 16 -c 1 ";
    const std::string raw16 = " -t raw -r 16000 -e signed -b 16 -c 1 ";
    ASSERT_TRUE(orvpcm_test::runSox(
            raw48 + "'" + mDir + "/playback_track_v_48000hz_16bit_1ch.pcm'" + raw16 + "'" + mDir +
            "/playback_resampler_v_16000hz_16bit_1ch.pcm' rate 16000"));
    ASSERT_TRUE(orvpcm_test::runSox(
            raw16 + "'" + mDir + "/playback_resampler_v_16000hz_16bit_1ch.pcm'" + raw16 + "'" +
            mDir +
            "/playback_effects_v_16000hz_16bit_1ch.pcm' vol 0.5 equalizer 300 1q -4 "
            "equalizer 2500 2q +5 treble +3 pad 0.005"));
    std::vector<int16_t> hal =
            orvpcm_test::readPcm16(mDir + "/playback_effects_v_16000hz_16bit_1ch.pcm");
    const size_t clickAt = orvpcm_test::loudestFrame(hal, 16000, 1.0, 1.5) + 37;
    hal[clickAt] = static_cast<int16_t>(hal[clickAt] + 104);  // -50 dBFS
    write("playback_hal_v_16000hz_16bit_1ch.pcm", hal);
    const ToolRun run = runTool({"compare", "--json", "."}, mDir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_LT(numberAfter(run.out, "\"point\": \"effects\"", "residual_db"), -40) << run.out;
    EXPECT_NEAR(0.005, numberAfter(run.out, "\"point\": \"effects\"", "delay_s"), 1.0 / 16000);
    EXPECT_NE(std::string::npos, run.out.find("\"first_point_with_new_events\": \"hal\""))
            << run.out;
    EXPECT_NEAR(double(clickAt) / 16000 - 0.005,
                numberAfter(run.out, "\"kind\": \"click\"", "time_s"), 0.001);
    EXPECT_NEAR(-50, numberAfter(run.out, "\"kind\": \"click\"", "residual_dbfs"), 1.0);
    EXPECT_EQ(std::string::npos, run.out.find("}, {\"kind\"")) << "one event only: " << run.out;
}

}  // namespace
