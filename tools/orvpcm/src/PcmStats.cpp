// Level, offset, clipping and silence measurements, and the pass that adds the glitches.

#include "PcmStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvpcm {

// Measures levels, clipping and silence channel by channel, and combines them with detected
// events. StatsAccumulator takes consecutive blocks and carries its sums and runs from one to the
// next, so the result does not depend on where a clipped or silent stretch is split. analyzeFile
// feeds the same blocks to the accumulator and an EventDetector, while measureSignal passes a
// whole signal as one block and findClicks uses the detector alone. The accumulator starts
// counting at the given first frame, whereas the detector's positions are shifted afterwards.
StatsAccumulator::StatsAccumulator(size_t channelCount, float positiveFullScale,
                                   uint64_t firstFrame)
    : mPositiveFullScale(positiveFullScale),
      mChannels(channelCount),
      mFrame(firstFrame),
      mFirstFrame(firstFrame) {}

// Needs a pointer for each channel with at least the given number of samples, and blocks in
// playing order without gaps.
void StatsAccumulator::process(const float* const* channels, size_t frames) {
    const float fullScale = mPositiveFullScale;
    for (size_t c = 0; c < mChannels.size(); ++c) {
        Channel& channel = mChannels[c];
        ChannelStats& stats = channel.stats;
        const float* samples = channels[c];
        // Sums in float over short stretches (fast), carried in double (exact enough).
        float peak = static_cast<float>(stats.peak);
        for (size_t start = 0; start < frames; start += 256) {
            const size_t end = std::min(frames, start + 256);
            float sum = 0;
            float sumSquares = 0;
            for (size_t n = start; n < end; ++n) {
                const float value = samples[n];
                peak = std::max(peak, std::fabs(value));
                sum += value;
                sumSquares += value * value;
            }
            channel.sum += sum;
            channel.sumSquares += sumSquares;
        }
        stats.peak = peak;
        for (size_t n = 0; n < frames; ++n) {
            const float value = samples[n];
            const int sign = value >= fullScale ? 1 : (value <= -1.0f ? -1 : 0);
            if (sign != 0 || channel.railRun != 0) {
                // Three samples in a row at the top add 0, 2 and 1, making 3, while a lone one
                // adds nothing. A jump from one rail straight to the other starts a new run at 1.
                if (sign != 0 && sign == channel.railSign) {
                    ++channel.railRun;
                    // The first sample of a run counts once the run reaches two.
                    stats.clippedSamples += channel.railRun == 2 ? 2 : 1;
                } else {
                    channel.railRun = sign != 0 ? 1 : 0;
                }
                channel.railSign = sign;
            }
            if (value == 0.0f) {
                const uint64_t run = ++channel.silenceRun;
                // The strict comparison keeps the earliest of equally long runs, and shorter ones
                // than kMinSilenceFrames are not reported.
                if (run > stats.longestSilenceFrames && run >= kMinSilenceFrames) {
                    stats.longestSilenceFrames = run;
                    // Counts back from the current sample, possibly into earlier blocks: with the
                    // block at frame 1000, n at 49 and a run of 200, the silence began at 850.
                    stats.longestSilenceStart = mFrame + n + 1 - run;
                }
            } else {
                channel.silenceRun = 0;
            }
        }
    }
    // Advanced after the channel loop, because every channel's silence start is worked out from
    // the same block start.
    mFrame += frames;
}

std::vector<ChannelStats> StatsAccumulator::result() const {
    std::vector<ChannelStats> result;
    const double count = static_cast<double>(mFrame - mFirstFrame);
    for (const Channel& channel : mChannels) {
        ChannelStats stats = channel.stats;
        // With no frames processed the division is skipped and the initial values stand. The
        // offset is not subtracted from the RMS, so a constant level counts towards it.
        if (count > 0) {
            stats.dcOffset = channel.sum / count;
            stats.rms = std::sqrt(channel.sumSquares / count);
        }
        result.push_back(stats);
    }
    return result;
}

FileAnalysis analyzeFile(const DumpFile& file, const FrameRange& range,
                         const DetectorThresholds& thresholds) {
    FrameReader reader(file, range);
    const size_t channelCount = reader.channelCount();
    StatsAccumulator stats(channelCount, reader.positiveFullScale(), reader.rangeStartFrame());
    EventDetector detector(channelCount, reader.sampleRateHz(), reader.positiveFullScale(),
                           thresholds);
    std::vector<const float*> channels(channelCount);
    while (reader.next()) {
        for (size_t c = 0; c < channelCount; ++c) channels[c] = reader.channel(c);
        stats.process(channels.data(), reader.frames());
        detector.process(channels.data(), reader.frames());
    }
    // Called after the last block and before the events are read.
    detector.finish();

    FileAnalysis analysis;
    analysis.startFrame = reader.rangeStartFrame();
    analysis.frameCount = reader.rangeFrameCount();
    analysis.channels = stats.result();
    analysis.events = detector.events();
    // The detector is not told where the range begins, so its frames are moved to positions in the
    // file, matching the silence positions.
    for (Event& event : analysis.events) event.frame += analysis.startFrame;
    analysis.droppedEvents = detector.droppedEvents();
    return analysis;
}

std::vector<ChannelStats> measureSignal(const Signal& signal) {
    StatsAccumulator stats(signal.channels.size(), signal.positiveFullScale);
    std::vector<const float*> channels;
    for (const std::vector<float>& samples : signal.channels) channels.push_back(samples.data());
    stats.process(channels.data(), signal.frameCount());
    return stats.result();
}

std::vector<uint64_t> findClicks(const std::vector<float>& samples, float positiveFullScale) {
    EventDetector detector(1, 0, positiveFullScale, DetectorThresholds{});
    const float* channel = samples.data();
    detector.process(&channel, samples.size());
    detector.finish();
    std::vector<uint64_t> clicks;
    for (const Event& event : detector.events()) {
        // Other kinds of event are discarded; the frames kept are relative to the start of the
        // samples, as drawEnvelope expects.
        if (event.kind == EventKind::Click) clicks.push_back(event.frame);
    }
    return clicks;
}

double toDbfs(double level) {
    // Silence has no finite level, so it yields minus infinity. A level of 1.0 gives 0 and 0.5
    // about -6.02.
    if (level <= 0) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(level);
}

}  // namespace orvpcm
