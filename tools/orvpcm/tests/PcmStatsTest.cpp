// Measurements on synthetic signals whose answers are known, read back from 16-bit dump files
// and measured in the one streaming pass `stats` makes.

#include "analyse/PcmStats.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ToolTestSupport.h"

using orvpcm::ChannelStats;
using orvpcm_test::sine16;

namespace {

constexpr int kRateHz = 48000;

// One channel's measurements and the first frames of its clicks.
struct Measured : ChannelStats {
    std::vector<uint64_t> clickFrames;
};

std::vector<Measured> analyze(const std::string& path) {
    const orvpcm::DumpFile file = orvpcm::inspectDumpFile(path, {});
    orvpcm::requirePcm(file, true);
    const orvpcm::FileAnalysis analysis = orvpcm::analyzeFile(file, {}, {});
    std::vector<Measured> all;
    for (const ChannelStats& stats : analysis.channels) {
        Measured measured;
        static_cast<ChannelStats&>(measured) = stats;
        all.push_back(measured);
    }
    for (const orvpcm::Event& event : analysis.events) {
        if (event.kind == orvpcm::EventKind::Click) {
            all.at(static_cast<size_t>(event.channel - 1)).clickFrames.push_back(event.frame);
        }
    }
    return all;
}

class PcmStats : public ::testing::Test {
  protected:
    void SetUp() override { mDir = orvpcm_test::freshTestDir(); }

    // Writes @p samples (one channel) to a dump file and measures it as the tool does.
    Measured measure(const std::vector<int16_t>& samples) {
        const std::string path = mDir + "/debug_track_t_48000hz_16bit_1ch.pcm";
        orvpcm_test::writeBytes(path, orvpcm_test::pcm16Bytes(samples));
        const std::vector<Measured> all = analyze(path);
        EXPECT_EQ(1u, all.size());
        return all.empty() ? Measured{} : all[0];
    }

    std::string mDir;
};

TEST_F(PcmStats, FullScaleSine) {
    const Measured stats = measure(sine16(1.0, 997, kRateHz, kRateHz));
    EXPECT_NEAR(0.0, orvpcm::toDbfs(stats.peak), 0.01);
    EXPECT_NEAR(-3.01, orvpcm::toDbfs(stats.rms), 0.01);
    EXPECT_NEAR(0.0, stats.dcOffset, 1e-4);
    EXPECT_EQ(0u, stats.clippedSamples);
    EXPECT_EQ(0u, stats.longestSilenceFrames);
    EXPECT_TRUE(stats.clickFrames.empty());
}

TEST_F(PcmStats, DcOffset) {
    std::vector<int16_t> samples = sine16(0.25, 440, kRateHz, kRateHz);
    for (int16_t& sample : samples) sample = static_cast<int16_t>(sample + 16384);
    const Measured stats = measure(samples);
    EXPECT_NEAR(0.5, stats.dcOffset, 1e-3);
    EXPECT_NEAR(orvpcm::toDbfs(0.75), orvpcm::toDbfs(stats.peak), 0.01);
    // RMS of a DC of 0.5 with a sine of 0.25 on it: sqrt(0.5^2 + 0.25^2 / 2).
    EXPECT_NEAR(std::sqrt(0.25 + 0.03125), stats.rms, 1e-3);
    EXPECT_TRUE(stats.clickFrames.empty());
}

struct ClickCase {
    const char* name;
    double amplitude;  // of the tone
    double frequencyHz;
    int16_t click;  // added to one sample
};

class PcmStatsClick : public PcmStats, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(PcmStatsClick, FoundWhereItIs) {
    std::vector<int16_t> samples =
            sine16(GetParam().amplitude, GetParam().frequencyHz, kRateHz, kRateHz);
    samples[30001] = static_cast<int16_t>(samples[30001] + GetParam().click);
    const Measured stats = measure(samples);
    EXPECT_EQ(std::vector<uint64_t>{30001}, stats.clickFrames);
    EXPECT_EQ(0u, stats.clippedSamples);
}

const ClickCase kClickCases[] = {
        {"InMidTone", 0.5, 1000, 6000},
        // A steep tone raises the sample-to-sample steps everywhere; the click is still found.
        {"SmallInHighTone", 0.45, 7000, 3300},
        {"InSilence", 0.0, 1000, -2000},
};

INSTANTIATE_TEST_SUITE_P(Table, PcmStatsClick, ::testing::ValuesIn(kClickCases),
                         orv_test::CaseName());

TEST_F(PcmStats, CleanLoudSignalsHaveNoClicks) {
    // A high tone and a low one together: steep but smooth.
    std::vector<int16_t> high = sine16(0.45, 15000, kRateHz, kRateHz);
    std::vector<int16_t> low = sine16(0.45, 50, kRateHz, kRateHz);
    for (size_t n = 0; n < high.size(); ++n) high[n] = static_cast<int16_t>(high[n] + low[n]);
    EXPECT_TRUE(measure(high).clickFrames.empty());
}

TEST_F(PcmStats, ClippedSineCountsSamplesAtTheLimits) {
    // A sine of 1.5 times full scale, clipped as a converter would.
    std::vector<int16_t> samples(kRateHz);
    uint64_t expectedClipped = 0;
    for (size_t n = 0; n < samples.size(); ++n) {
        const double value = 1.5 * 32768.0 * std::sin(2 * M_PI * 100 * n / kRateHz);
        samples[n] = static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
        if (samples[n] == 32767 || samples[n] == -32768) ++expectedClipped;
    }
    const Measured stats = measure(samples);
    EXPECT_EQ(expectedClipped, stats.clippedSamples);
    EXPECT_GT(stats.clippedSamples, 10000u);
    EXPECT_NEAR(0.0, orvpcm::toDbfs(stats.peak), 0.001);
    // The corners of the clipped stretches are clipping, not clicks.
    EXPECT_TRUE(stats.clickFrames.empty());
}

TEST_F(PcmStats, LoneFullScaleSampleIsNotClipping) {
    std::vector<int16_t> samples = sine16(0.5, 440, kRateHz, 4800);
    samples[100] = 32767;
    samples[2000] = -32768;
    EXPECT_EQ(0u, measure(samples).clippedSamples);
}

TEST_F(PcmStats, LongestDigitalSilence) {
    std::vector<int16_t> samples = sine16(0.5, 440, kRateHz, kRateHz);
    std::fill(samples.begin() + 1000, samples.begin() + 1100, 0);
    std::fill(samples.begin() + 20000, samples.begin() + 24800, 0);
    const Measured stats = measure(samples);
    EXPECT_EQ(4800u, stats.longestSilenceFrames);
    EXPECT_EQ(20000u, stats.longestSilenceStart);
}

TEST_F(PcmStats, AllSilence) {
    const Measured stats = measure(std::vector<int16_t>(9600, 0));
    EXPECT_EQ(0.0, stats.peak);
    EXPECT_TRUE(std::isinf(orvpcm::toDbfs(stats.peak)));
    EXPECT_EQ(9600u, stats.longestSilenceFrames);
    EXPECT_EQ(0u, stats.longestSilenceStart);
    EXPECT_TRUE(stats.clickFrames.empty());
}

TEST_F(PcmStats, ChannelsMeasuredApart) {
    // Left: the sine; right: silence with one click.
    const std::vector<int16_t> left = sine16(0.5, 440, kRateHz, kRateHz);
    std::vector<int16_t> frames;
    for (size_t n = 0; n < left.size(); ++n) {
        frames.push_back(left[n]);
        frames.push_back(n == 12345 ? 8000 : 0);
    }
    const std::string path = mDir + "/playback_hal_48000hz_16bit_2ch.pcm";
    orvpcm_test::writeBytes(path, orvpcm_test::pcm16Bytes(frames));
    const std::vector<Measured> all = analyze(path);
    ASSERT_EQ(2u, all.size());
    EXPECT_NEAR(orvpcm::toDbfs(0.5), orvpcm::toDbfs(all[0].peak), 0.01);
    EXPECT_TRUE(all[0].clickFrames.empty());
    EXPECT_EQ(std::vector<uint64_t>{12345}, all[1].clickFrames);
    EXPECT_EQ(48000u - 12346u, all[1].longestSilenceFrames);
    EXPECT_EQ(12346u, all[1].longestSilenceStart);
}

}  // namespace

namespace {

// A tone with a little noise: nothing a predictor follows exactly, nothing periodic.
int16_t toneAt(uint64_t n) {
    const double phase = 2 * M_PI * 300.0 * static_cast<double>(n) / 8000 + 0.1;
    uint64_t noise = (n + 1) * 0x9E3779B97F4A7C15ull;
    noise ^= noise >> 31;
    const double dither = (static_cast<double>(noise % 2001) - 1000) / 1000 * 0.01;
    return static_cast<int16_t>(std::lround((0.4 * std::sin(phase) + dither) * 32767));
}

// Sums are rounded in stretches, so the means may differ in their last digits.
void expectSameStats(const ChannelStats& a, const ChannelStats& b) {
    EXPECT_EQ(a.peak, b.peak);
    EXPECT_NEAR(a.rms, b.rms, 1e-6);
    EXPECT_NEAR(a.dcOffset, b.dcOffset, 1e-6);
    EXPECT_EQ(a.clippedSamples, b.clippedSamples);
    EXPECT_EQ(a.longestSilenceFrames, b.longestSilenceFrames);
    EXPECT_EQ(a.longestSilenceStart, b.longestSilenceStart);
}

}  // namespace

// Cut into segments measured apart, a file gives what one pass gives, with runs of silence and
// clipping across the seams and glitches beside them (seams at multiples of 32000 frames here).
TEST(PcmStatsSegments, AgreeWithOnePass) {
    std::vector<int16_t> samples(160000);
    for (size_t n = 0; n < samples.size(); ++n) {
        // From 110000 on the stream plays again the 400 frames before: a repeated block.
        samples[n] = toneAt(n < 110000 ? n : n - 400);
    }
    std::fill(samples.begin() + 60000, samples.begin() + 70000, int16_t{0});      // cut off
    std::fill(samples.begin() + 95990, samples.begin() + 96010, int16_t{32767});  // clipped
    std::fill(samples.begin() + 40000, samples.begin() + 40080, int16_t{0});      // a dropout
    samples[127999] = static_cast<int16_t>(samples[127999] + 9000);               // a click
    const std::string path = orvpcm_test::freshTestDir() + "/debug_track_x_8000hz_16bit_1ch.pcm";
    orvpcm_test::writeBytes(path, orvpcm_test::pcm16Bytes(samples));
    const orvpcm::DumpFile file = orvpcm::inspectDumpFile(path, {});

    const orvpcm::FileAnalysis whole = orvpcm::analyzeFile(file, {}, {}, 1);
    const orvpcm::FileAnalysis cut = orvpcm::analyzeFile(file, {}, {}, 5);
    ASSERT_EQ(1u, whole.channels.size());
    ASSERT_EQ(1u, cut.channels.size());
    expectSameStats(whole.channels[0], cut.channels[0]);
    EXPECT_EQ(20u, cut.channels[0].clippedSamples);
    EXPECT_EQ(10000u, cut.channels[0].longestSilenceFrames);
    EXPECT_EQ(60000u, cut.channels[0].longestSilenceStart);
    std::vector<std::pair<orvpcm::EventKind, uint64_t>> wholeEvents, cutEvents;
    for (const orvpcm::Event& event : whole.events)
        wholeEvents.emplace_back(event.kind, event.frame);
    for (const orvpcm::Event& event : cut.events) cutEvents.emplace_back(event.kind, event.frame);
    EXPECT_EQ(wholeEvents, cutEvents);
    const std::vector<std::pair<orvpcm::EventKind, uint64_t>> expected = {
            {orvpcm::EventKind::Dropout, 40000},
            {orvpcm::EventKind::Dropout, 60000},
            {orvpcm::EventKind::Repeat, 110000},
            {orvpcm::EventKind::Click, 127999},
    };
    EXPECT_EQ(expected, cutEvents);
}
