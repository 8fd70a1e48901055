// The plot's streaming analysis: known tones land on known rows, levels read in dB, ranges and
// threads change nothing but what they should.

#include <cmath>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ToolTestSupport.h"
#include "analyse/PlotAnalysis.h"
#include "write/PcmPlot.h"

namespace {

using orvpcm::FrequencyAxis;

orvpcm::DumpFile writeDump(const std::string& name, const std::vector<int16_t>& samples) {
    const std::string path = orvpcm_test::freshTestDir() + "/" + name;
    orvpcm_test::writeBytes(path, orvpcm_test::pcm16Bytes(samples));
    return orvpcm::inspectDumpFile(path, {});
}

// The row of a column where the spectrogram is loudest.
size_t loudestRow(const orvpcm::PlotAnalysis& analysis, size_t column) {
    size_t best = 0;
    for (size_t row = 0; row < analysis.rows; ++row) {
        const auto& levels = analysis.channels[0].spectrogram;
        if (levels[row * analysis.columns + column] > levels[best * analysis.columns + column]) {
            best = row;
        }
    }
    return best;
}

struct ToneCase {
    const char* name;
    FrequencyAxis axis;
    int rateHz;
    double toneHz;
};

class PlotTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(PlotTone, LandsOnItsRow) {
    const ToneCase& test = GetParam();
    const orvpcm::DumpFile file =
            writeDump("playback_hal_tone_" + std::to_string(test.rateHz) + "hz_16bit_1ch.pcm",
                      orvpcm_test::sine16(0.5, test.toneHz, test.rateHz, test.rateHz * 2));
    const size_t rows = 200;
    const orvpcm::PlotAnalysis analysis = orvpcm::analyseForPlot(file, {}, 300, rows, test.axis, 2);
    ASSERT_EQ(rows, analysis.rows);
    for (size_t column : {10, 150, 290}) {
        const size_t row = loudestRow(analysis, column);
        // The row's middle, read back through the scale the axis labels are drawn with.
        const double hz = analysis.scale.frequencyAt(1.0 - (row + 0.5) / rows);
        const double rowHz = analysis.scale.frequencyAt(1.0 - row / static_cast<double>(rows)) -
                             analysis.scale.frequencyAt(1.0 - (row + 1.0) / rows);
        const double binHz = static_cast<double>(test.rateHz) / analysis.fftSize;
        EXPECT_NEAR(test.toneHz, hz, std::max(rowHz, binHz)) << "column " << column;
        // A -6 dBFS tone: about 255 * (1 - 6 / 120) on the level scale.
        const uint8_t level = analysis.channels[0].spectrogram[row * analysis.columns + column];
        EXPECT_NEAR(242, level, 4);
    }
}

const ToneCase kToneCases[] = {
        {"Log16kHz100Hz", FrequencyAxis::Log, 16000, 100},
        {"Log16kHz1kHz", FrequencyAxis::Log, 16000, 1000},
        {"Log48kHz440Hz", FrequencyAxis::Log, 48000, 440},
        {"Log8kHz3kHz", FrequencyAxis::Log, 8000, 3000},
        {"Linear16kHz1kHz", FrequencyAxis::Linear, 16000, 1000},
        {"Linear48kHz15kHz", FrequencyAxis::Linear, 48000, 15000},
};

INSTANTIATE_TEST_SUITE_P(Table, PlotTone, ::testing::ValuesIn(kToneCases), orv_test::CaseName());

struct LeakageCase {
    const char* name;
    FrequencyAxis axis;
    double toneHz;
};

class PlotLeakage : public ::testing::TestWithParam<LeakageCase> {};

// A -6 dBFS tone in float samples (no quantisation noise), whether it falls on an FFT bin (1.5
// kHz at 48 kHz) or between two (1 kHz): away from its line the spectrogram stays at its floor,
// with no skirt of leakage around the line.
TEST_P(PlotLeakage, ToneHasNoSkirtOnOrOffABin) {
    const int rateHz = 48000;
    std::vector<float> samples(rateHz);
    for (size_t n = 0; n < samples.size(); ++n) {
        samples[n] = static_cast<float>(0.5 * std::sin(2 * M_PI * GetParam().toneHz * n / rateHz));
    }
    const std::string path =
            orvpcm_test::freshTestDir() + "/playback_hal_tone_48000hz_float_1ch.pcm";
    orvpcm_test::writeBytes(path, std::string(reinterpret_cast<const char*>(samples.data()),
                                              samples.size() * sizeof(float)));
    const orvpcm::DumpFile file = orvpcm::inspectDumpFile(path, {});
    const size_t rows = 300;
    const orvpcm::PlotAnalysis analysis =
            orvpcm::analyseForPlot(file, {}, 200, rows, GetParam().axis, 2);
    const double binHz = static_cast<double>(rateHz) / analysis.fftSize;
    // The main lobe of a window with 125 dB side lobes: 5.4 bins either side of the tone.
    const double lobeHz = 6 * binHz;
    double loudestAwayDb = -1000;
    double lineDb = -1000;
    for (size_t row = 0; row < rows; ++row) {
        const double highHz = analysis.scale.frequencyAt(1.0 - row / static_cast<double>(rows));
        const double lowHz = analysis.scale.frequencyAt(1.0 - (row + 1.0) / rows);
        const uint8_t level = analysis.channels[0].spectrogram[row * analysis.columns + 100];
        const double db = orvpcm::kSpectrogramFloorDb * (1.0 - level / 255.0);
        if (lowHz > GetParam().toneHz + lobeHz || highHz < GetParam().toneHz - lobeHz) {
            loudestAwayDb = std::max(loudestAwayDb, db);
        } else {
            lineDb = std::max(lineDb, db);
        }
    }
    EXPECT_NEAR(-6, lineDb, 1.0);
    // The floor is -120 dBFS; a level byte is 0.47 dB.
    EXPECT_LE(loudestAwayDb, -115) << "leakage beside the line";
}

const LeakageCase kLeakageCases[] = {
        {"LogBetweenBins1kHz", FrequencyAxis::Log, 1000},
        {"LogOnABin1500Hz", FrequencyAxis::Log, 1500},
        {"LinearBetweenBins1kHz", FrequencyAxis::Linear, 1000},
        {"LinearOnABin1500Hz", FrequencyAxis::Linear, 1500},
        {"LogBetweenBins100Hz", FrequencyAxis::Log, 330},
};

INSTANTIATE_TEST_SUITE_P(Table, PlotLeakage, ::testing::ValuesIn(kLeakageCases),
                         orv_test::CaseName());

TEST(PlotScale, LogGivesSpeechItsShare) {
    orvpcm::FrequencyScale log{FrequencyAxis::Log, 25, 8000};
    orvpcm::FrequencyScale linear{FrequencyAxis::Linear, 0, 8000};
    // 100 Hz to 1 kHz, where voices live: most of a log axis, an eighth of a linear one.
    EXPECT_GT(log.fractionOf(1000) - log.fractionOf(100), 0.39);
    EXPECT_LT(linear.fractionOf(1000) - linear.fractionOf(100), 0.12);
    EXPECT_DOUBLE_EQ(0, log.fractionOf(25));
    EXPECT_DOUBLE_EQ(1, log.fractionOf(8000));
    EXPECT_NEAR(1000, log.frequencyAt(log.fractionOf(1000)), 1e-9);
}

TEST(PlotLevels, QuietToneReadsInDecibels) {
    // -48 dBFS: a flat line near the bottom of a linear lane; in dB, its peak and RMS.
    const double amplitude = std::pow(10.0, -48 / 20.0);
    const orvpcm::DumpFile file = writeDump("playback_hal_quiet_16000hz_16bit_1ch.pcm",
                                            orvpcm_test::sine16(amplitude, 1000, 16000, 16000));
    const orvpcm::PlotAnalysis analysis =
            orvpcm::analyseForPlot(file, {}, 100, 50, FrequencyAxis::Log, 1);
    for (size_t column = 0; column < 100; ++column) {
        EXPECT_NEAR(-48, 20 * std::log10(analysis.channels[0].peak[column]), 0.3) << column;
        EXPECT_NEAR(-51.0, 20 * std::log10(analysis.channels[0].rms[column]), 0.3) << column;
        EXPECT_FALSE(analysis.channels[0].touchesTop[column]);
    }
}

TEST(PlotLevels, FullScaleTouchesMarked) {
    std::vector<int16_t> samples(16000, 0);
    samples[8000] = 32767;
    samples[12000] = -32768;
    const orvpcm::DumpFile file = writeDump("playback_hal_edge_16000hz_16bit_1ch.pcm", samples);
    const orvpcm::PlotAnalysis analysis =
            orvpcm::analyseForPlot(file, {}, 100, 50, FrequencyAxis::Log, 3);
    const auto& channel = analysis.channels[0];
    EXPECT_EQ(1, channel.touchesTop[50]);
    EXPECT_EQ(1, channel.touchesBottom[75]);
    EXPECT_EQ(2, std::count(channel.touchesTop.begin(), channel.touchesTop.end(), 1) +
                         std::count(channel.touchesBottom.begin(), channel.touchesBottom.end(), 1));
}

// Quiet first second, loud second second: the range picks which one the columns show.
TEST(PlotRange, ColumnsShowOnlyTheRange) {
    std::vector<int16_t> samples = orvpcm_test::sine16(0.001, 500, 8000, 8000);
    const std::vector<int16_t> loud = orvpcm_test::sine16(0.5, 500, 8000, 8000);
    samples.insert(samples.end(), loud.begin(), loud.end());
    const orvpcm::DumpFile file = writeDump("playback_hal_steps_8000hz_16bit_1ch.pcm", samples);
    const orvpcm::PlotAnalysis analysis = orvpcm::analyseForPlot(
            file, orvpcm::frameRangeOfSeconds(1.0, 0.5, 8000), 64, 40, FrequencyAxis::Log, 4);
    EXPECT_EQ(8000u, analysis.startFrame);
    EXPECT_EQ(4000u, analysis.frameCount);
    for (float peak : analysis.channels[0].peak) EXPECT_NEAR(0.5, peak, 0.01);
}

// The columns split between threads read their own stretches; the result is the same.
TEST(PlotThreads, ResultIndependentOfThreadCount) {
    std::vector<int16_t> samples = orvpcm_test::sine16(0.3, 700, 16000, 50000);
    for (size_t n = 0; n < samples.size(); n += 997) samples[n] = 20000;
    const orvpcm::DumpFile file = writeDump("playback_hal_mixed_16000hz_16bit_1ch.pcm", samples);
    const orvpcm::PlotAnalysis one =
            orvpcm::analyseForPlot(file, {}, 500, 120, FrequencyAxis::Log, 1);
    for (unsigned threads : {2u, 7u, 16u}) {
        const orvpcm::PlotAnalysis many =
                orvpcm::analyseForPlot(file, {}, 500, 120, FrequencyAxis::Log, threads);
        EXPECT_EQ(one.channels[0].peak, many.channels[0].peak) << threads;
        EXPECT_EQ(one.channels[0].spectrogram, many.channels[0].spectrogram) << threads;
    }
}

// Fewer frames than columns: every column still shows something, none is left black.
TEST(PlotShort, FewerFramesThanColumns) {
    std::vector<int16_t> samples = orvpcm_test::sine16(0.5, 1000, 8000, 300);
    for (int16_t& sample : samples) sample = static_cast<int16_t>(sample + 3000);  // never 0
    const orvpcm::DumpFile file = writeDump("playback_hal_blip_8000hz_16bit_1ch.pcm", samples);
    const orvpcm::PlotAnalysis analysis =
            orvpcm::analyseForPlot(file, {}, 1000, 60, FrequencyAxis::Log, 4);
    for (size_t column = 0; column < 1000; ++column) {
        EXPECT_GT(analysis.channels[0].peak[column], 0.0f) << column;
        EXPECT_GT(analysis.channels[0].spectrogram[loudestRow(analysis, column) * 1000 + column],
                  200)
                << column;
    }
}

TEST(PlotSize, DefaultHeightDoesNotOverflow) {
    EXPECT_EQ(58 + 6710887ll * 360 + 46, orvpcm::defaultPlotHeight(6710887));
    EXPECT_EQ(58 + 2147483647ll * 360 + 46, orvpcm::defaultPlotHeight(2147483647));
}

}  // namespace
