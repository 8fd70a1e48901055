// The event detector on generated speech, music, sweeps, square waves and noise: no events on
// clean signals at any rate, and each planted defect found where it was planted, alone,
// whatever frame the analysis starts at; clicks of one and two samples, and trains of them, found
// each with its width.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "GeneratedCorpus.h"
#include "ToolTestSupport.h"
#include "analyse/PcmStats.h"
#include "detect/EventDetector.h"

using orvpcm::EventKind;

namespace {

// A 16-bit mono dump of @p samples in a fresh directory, read back as the tool would.
orvpcm::DumpFile dumpOf(const std::vector<int16_t>& samples, int rateHz) {
    const std::string path = orvpcm_test::freshTestDir() + "/playback_hal_x_" +
                             std::to_string(rateHz) + "hz_16bit_1ch.pcm";
    orvpcm_test::writeBytes(path, orvpcm_test::pcm16Bytes(samples));
    return orvpcm::inspectDumpFile(path, {});
}

std::string eventsText(const std::vector<orvpcm::Event>& events) {
    std::string text;
    for (const orvpcm::Event& event : events) {
        text += std::string(orvpcm::eventKindName(event.kind)) + " at " +
                std::to_string(event.frame) + " (" + std::to_string(event.severityDb) + " dB); ";
    }
    return text.empty() ? "none" : text;
}

struct CleanCase {
    const char* name;
    const char* kind;  // see generatedSignal()
    int rateHz;
};

class CleanCorpus : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanCorpus, HasNoEvents) {
    const std::string path = orvpcm_test::generatedSignal(GetParam().kind, GetParam().rateHz);
    ASSERT_FALSE(path.empty()) << "espeak-ng or sox failed (tools/install-deps.sh tools)";
    const orvpcm::FileAnalysis analysis =
            orvpcm::analyzeFile(dumpOf(orvpcm_test::readPcm16(path), GetParam().rateHz), {}, {});
    EXPECT_TRUE(analysis.events.empty()) << eventsText(analysis.events);
}

const CleanCase kCleanCases[] = {
        {"Speech8k", "speech", 8000},         {"Speech16k", "speech", 16000},
        {"Speech44k", "speech", 44100},       {"Speech48k", "speech", 48000},
        {"Speech96k", "speech", 96000},       {"Music8k", "music", 8000},
        {"Music16k", "music", 16000},         {"Music44k", "music", 44100},
        {"Music48k", "music", 48000},         {"Music96k", "music", 96000},
        {"Sweep8k", "sweep", 8000},           {"Sweep16k", "sweep", 16000},
        {"Sweep48k", "sweep", 48000},         {"Sweep96k", "sweep", 96000},
        {"Square200At8k", "square200", 8000}, {"Square200At48k", "square200", 48000},
        {"Square60At16k", "square60", 16000}, {"Square60At96k", "square60", 96000},
        {"WhiteNoise8k", "white", 8000},      {"WhiteNoise48k", "white", 48000},
        {"PinkNoise16k", "pink", 16000},      {"PinkNoise96k", "pink", 96000},
        {"BrownNoise44k", "brown", 44100},    {"Tone8k", "tone", 8000},
        {"Tone96k", "tone", 96000},
};

INSTANTIATE_TEST_SUITE_P(Table, CleanCorpus, ::testing::ValuesIn(kCleanCases),
                         orv_test::CaseName());

struct DefectCase {
    const char* name;
    const char* kind;  // the signal, see generatedSignal()
    int rateHz;
    EventKind defect;
    double size;  // a click's level in dBFS; else milliseconds
};

// Plants @p defect at @p frame: a click added to one sample, the audio cut to zero, frames
// left out, or the frames before played again.
std::vector<int16_t> planted(std::vector<int16_t> samples, const DefectCase& defect, size_t frame) {
    const size_t frames = static_cast<size_t>(std::lround(defect.size * defect.rateHz / 1000));
    switch (defect.defect) {
        case EventKind::Click: {
            const long click = std::lround(32768 * std::pow(10.0, defect.size / 20));
            const long value = samples[frame] + (samples[frame] >= 0 ? -click : click);
            samples[frame] = static_cast<int16_t>(std::clamp(value, -32768L, 32767L));
            break;
        }
        case EventKind::Dropout:
            std::fill(samples.begin() + frame, samples.begin() + frame + frames, int16_t{0});
            break;
        case EventKind::Skip:
            samples.erase(samples.begin() + frame, samples.begin() + frame + frames);
            break;
        case EventKind::Repeat: {
            const std::vector<int16_t> block(samples.begin() + frame - frames,
                                             samples.begin() + frame);
            samples.insert(samples.begin() + frame, block.begin(), block.end());
            break;
        }
    }
    return samples;
}

class PlantedDefect : public ::testing::TestWithParam<DefectCase> {};

TEST_P(PlantedDefect, FoundAloneWhereItIs) {
    const DefectCase& param = GetParam();
    const std::string path = orvpcm_test::generatedSignal(param.kind, param.rateHz);
    ASSERT_FALSE(path.empty()) << "espeak-ng or sox failed (tools/install-deps.sh tools)";
    const std::vector<int16_t> clean = orvpcm_test::readPcm16(path);
    // Inside the sound: the loudest moment of a stretch of speech; in the ringing of the third
    // note; a moment of the tone.
    const std::string kind = param.kind;
    const size_t frame = kind == "speech" ? orvpcm_test::loudestFrame(clean, param.rateHz, 0.5, 1.2)
                                          : static_cast<size_t>(0.95 * param.rateHz);
    const orvpcm::DumpFile file = dumpOf(planted(clean, param, frame), param.rateHz);
    // The same answer from the start of the file and from an odd frame into it.
    for (const uint64_t start : {uint64_t{0}, uint64_t{777}}) {
        const orvpcm::FileAnalysis analysis = orvpcm::analyzeFile(file, {start, std::nullopt}, {});
        ASSERT_EQ(1u, analysis.events.size())
                << "from " << start << ": " << eventsText(analysis.events);
        EXPECT_EQ(param.defect, analysis.events[0].kind) << eventsText(analysis.events);
        EXPECT_NEAR(static_cast<double>(frame), static_cast<double>(analysis.events[0].frame), 2)
                << eventsText(analysis.events);
    }
}

const DefectCase kDefectCases[] = {
        {"ClickInSpeech44kAtMinus30", "speech", 44100, EventKind::Click, -30},
        {"ClickInSpeech48kAtMinus30", "speech", 48000, EventKind::Click, -30},
        {"ClickInSpeech96kAtMinus30", "speech", 96000, EventKind::Click, -30},
        // At 16 kHz and below, speech and plucked strings have spikes of their own (glottal
        // pulses, the string's excitation) as large as a click of -30 dBFS: a click must outdo
        // them.
        {"ClickInSpeech16kAtMinus20", "speech", 16000, EventKind::Click, -20},
        {"ClickInSpeech8kAtMinus14", "speech", 8000, EventKind::Click, -14},
        {"ClickInMusic48kAtMinus30", "music", 48000, EventKind::Click, -30},
        {"ClickInMusic16kAtMinus20", "music", 16000, EventKind::Click, -20},
        {"ClickInTone16k", "tone", 16000, EventKind::Click, -36},
        {"DropoutInSpeech16k", "speech", 16000, EventKind::Dropout, 2},
        {"DropoutInSpeech48kOf1ms", "speech", 48000, EventKind::Dropout, 1},
        {"DropoutInTone8k", "tone", 8000, EventKind::Dropout, 5},
        {"SkipInSpeech48k", "speech", 48000, EventKind::Skip, 3},
        {"SkipInSpeech44kOf10ms", "speech", 44100, EventKind::Skip, 10},
        {"SkipInSpeech96k", "speech", 96000, EventKind::Skip, 5},
        {"SkipInTone16k", "tone", 16000, EventKind::Skip, 3},
        {"RepeatInSpeech48k", "speech", 48000, EventKind::Repeat, 10},
        {"RepeatInSpeech8k", "speech", 8000, EventKind::Repeat, 10},
        {"RepeatInMusic16k", "music", 16000, EventKind::Repeat, 20},
        {"RepeatInTone96kOf2ms", "tone", 96000, EventKind::Repeat, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, PlantedDefect, ::testing::ValuesIn(kDefectCases),
                         orv_test::CaseName());

}  // namespace

namespace {

// Clicks of one or two samples, alone or in a train such as a wrong buffer edge makes (one
// click a buffer), each reported as a click of its own width where it was planted.
struct ClickShapeCase {
    const char* name;
    const char* kind;  // the signal, see generatedSignal()
    int rateHz;
    int widthFrames;   // samples off the waveform in each click
    double levelDbfs;  // how far off
    double periodMs;   // 0: one click; else a click every periodMs for trainMs
    double trainMs;
};

class PlantedClicks : public ::testing::TestWithParam<ClickShapeCase> {};

TEST_P(PlantedClicks, EachFoundAsAClickOfItsWidth) {
    const ClickShapeCase& param = GetParam();
    const std::string path = orvpcm_test::generatedSignal(param.kind, param.rateHz);
    ASSERT_FALSE(path.empty()) << "espeak-ng or sox failed (tools/install-deps.sh tools)";
    std::vector<int16_t> samples = orvpcm_test::readPcm16(path);
    const std::string kind = param.kind;
    const size_t first = kind == "speech"
                                 ? orvpcm_test::loudestFrame(samples, param.rateHz, 0.5, 1.2)
                                 : static_cast<size_t>(0.95 * param.rateHz);
    std::vector<size_t> planted = {first};
    if (param.periodMs > 0) {
        const double step = param.periodMs * param.rateHz / 1000;
        for (size_t n = 1; n * param.periodMs < param.trainMs; ++n)
            planted.push_back(first + static_cast<size_t>(std::lround(n * step)));
    }
    const long click = std::lround(32768 * std::pow(10.0, param.levelDbfs / 20));
    for (size_t i = 0; i < planted.size(); ++i) {
        const long sign = i % 2 == 0 ? 1 : -1;  // a wrong edge may go either way
        for (int k = 0; k < param.widthFrames; ++k) {
            int16_t& sample = samples.at(planted[i] + static_cast<size_t>(k));
            sample = static_cast<int16_t>(std::clamp(sample + sign * click, -32768L, 32767L));
        }
    }
    const orvpcm::FileAnalysis analysis =
            orvpcm::analyzeFile(dumpOf(samples, param.rateHz), {}, {});
    size_t found = 0;
    for (const orvpcm::Event& event : analysis.events) {
        EXPECT_EQ(EventKind::Click, event.kind) << eventsText(analysis.events);
        const bool atPlanted = std::any_of(planted.begin(), planted.end(), [&](size_t frame) {
            return event.frame + 1 >= frame && event.frame <= frame + 1;
        });
        EXPECT_TRUE(atPlanted) << "not planted: " << eventsText({event});
        if (!atPlanted) continue;
        ++found;
        EXPECT_EQ(static_cast<uint64_t>(param.widthFrames), event.lengthFrames)
                << eventsText({event});
    }
    // A train is found as such: nine clicks in ten at least.
    EXPECT_GE(10 * found, 9 * planted.size()) << eventsText(analysis.events);
}

const ClickShapeCase kClickShapeCases[] = {
        {"OneSampleInMusic48k", "music", 48000, 1, -30, 0, 0},
        {"TwoSamplesInSpeech44k", "speech", 44100, 2, -30, 0, 0},
        {"TwoSamplesInTone16k", "tone", 16000, 2, -30, 0, 0},
        {"TwoSamplesInTone8k", "tone", 8000, 2, -14, 0, 0},
        // A click a buffer for half a second.
        {"TrainEvery10msInSweep48k", "sweep", 48000, 1, -30, 10, 500},
        {"TrainEvery10msInTone16k", "tone", 16000, 1, -20, 10, 500},
        {"TrainEvery10msInTone8k", "tone", 8000, 1, -14, 10, 500},
};

INSTANTIATE_TEST_SUITE_P(Table, PlantedClicks, ::testing::ValuesIn(kClickShapeCases),
                         orv_test::CaseName());

}  // namespace

namespace {

// A caller that knows its signal's noise (a residual's level) gives it as the usual miss: clicks
// that do not stand out of that noise are no glitches, larger ones still are.
TEST(DetectorMissFloor, ClicksMustStandOutOfTheGivenNoise) {
    const std::string path = orvpcm_test::generatedSignal("tone", 16000);
    ASSERT_FALSE(path.empty()) << "sox failed (tools/install-deps.sh tools)";
    const std::vector<int16_t> clean = orvpcm_test::readPcm16(path);
    const size_t frame = 12000;
    auto withClick = [&](double levelDbfs) {
        std::vector<int16_t> samples = clean;
        const long click = std::lround(32768 * std::pow(10.0, levelDbfs / 20));
        samples[frame] = static_cast<int16_t>(std::clamp(samples[frame] + click, -32768L, 32767L));
        return dumpOf(samples, 16000);
    };
    orvpcm::DetectorThresholds noisy;
    noisy.missFloor = std::pow(10.0, -40.0 / 20);
    struct Case {
        double clickDbfs;
        const orvpcm::DetectorThresholds thresholds;
        size_t events;
    };
    for (const Case& c : {Case{-30, {}, 1}, Case{-30, noisy, 0}, Case{-6, noisy, 1}}) {
        const orvpcm::FileAnalysis analysis =
                orvpcm::analyzeFile(withClick(c.clickDbfs), {}, c.thresholds);
        EXPECT_EQ(c.events, analysis.events.size())
                << c.clickDbfs << " dBFS, floor " << c.thresholds.missFloor << ": "
                << eventsText(analysis.events);
        for (const orvpcm::Event& event : analysis.events) {
            EXPECT_EQ(EventKind::Click, event.kind);
            EXPECT_NEAR(double(frame), double(event.frame), 1);
        }
    }
}

}  // namespace

namespace {

// Cut into any number of segments, or started anywhere, a pass finds the same events: the
// detectors of every segment screen the same stretches of the stream. Clicks near the
// detector's limits (-26 dBFS in speech at 16 kHz) make the screen's borderline cases.
TEST(DetectorStretches, SameEventsWhereverTheAnalysisStarts) {
    const std::string path = orvpcm_test::generatedSignal("speech", 16000);
    ASSERT_FALSE(path.empty()) << "espeak-ng or sox failed (tools/install-deps.sh tools)";
    std::vector<int16_t> samples = orvpcm_test::readPcm16(path);
    const long click = std::lround(32768 * std::pow(10.0, -26.0 / 20));
    for (size_t frame = 4001; frame + 100 < samples.size(); frame += 2333) {
        samples[frame] = static_cast<int16_t>(std::clamp(samples[frame] + click, -32768L, 32767L));
    }
    const orvpcm::DumpFile file = dumpOf(samples, 16000);
    const std::string whole = eventsText(orvpcm::analyzeFile(file, {}, {}, 1).events);
    for (const size_t segments : {2, 3, 5, 8}) {
        EXPECT_EQ(whole, eventsText(orvpcm::analyzeFile(file, {}, {}, segments).events))
                << segments << " segments";
    }
    // From a later frame: the same events past the first frames' context.
    const uint64_t start = 1777;
    const uint64_t context = orvpcm::EventDetector(1, 16000, 1.0f, {}).contextFrames();
    std::vector<orvpcm::Event> fromStart;
    for (const orvpcm::Event& event : orvpcm::analyzeFile(file, {}, {}, 1).events) {
        if (event.frame >= start + context) fromStart.push_back(event);
    }
    std::vector<orvpcm::Event> later;
    for (const orvpcm::Event& event :
         orvpcm::analyzeFile(file, {start, std::nullopt}, {}, 1).events) {
        if (event.frame >= start + context) later.push_back(event);
    }
    EXPECT_FALSE(fromStart.empty());
    EXPECT_EQ(eventsText(fromStart), eventsText(later));
}

}  // namespace
