// Level, offset, clipping and silence measurements, and the pass that adds the glitches.

#include "analyse/PcmStats.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "base/WorkerPool.h"
#include "detect/EventDetector.h"

namespace orvpcm {

StatsAccumulator::StatsAccumulator(size_t channelCount, float positiveFullScale,
                                   uint64_t firstFrame)
    : mPositiveFullScale(positiveFullScale),
      mChannels(channelCount),
      mFrame(firstFrame),
      mFirstFrame(firstFrame) {}

void StatsAccumulator::process(const float* const* channels, size_t frames) {
    for (size_t c = 0; c < mChannels.size(); ++c) processChannel(mChannels[c], channels[c], frames);
    mFrame += frames;
}

void StatsAccumulator::considerSilence(ChannelStats& stats, const Run& zeros) {
    // The first of the longest runs of at least kMinSilenceFrames zeros.
    if (zeros.kind == 1 && zeros.length >= kMinSilenceFrames &&
        (zeros.length > stats.longestSilenceFrames ||
         (zeros.length == stats.longestSilenceFrames && zeros.start < stats.longestSilenceStart))) {
        stats.longestSilenceFrames = zeros.length;
        stats.longestSilenceStart = zeros.start;
    }
}

void StatsAccumulator::processChannel(Channel& channel, const float* samples, size_t frames) {
    const float fullScale = mPositiveFullScale;
    ChannelStats& stats = channel.stats;
    Run& rail = channel.lastRail;
    Run& zeros = channel.lastZeros;
    // Sums in float over short stretches (fast), carried in double (exact enough).
    float peak = static_cast<float>(stats.peak);
    for (size_t start = 0; start < frames; start += 256) {
        const size_t end = std::min(frames, start + 256);
        float sum = 0;
        float sumSquares = 0;
        int special = 0;  // samples that are zero or at a limit
        for (size_t n = start; n < end; ++n) {
            const float value = samples[n];
            peak = std::max(peak, std::fabs(value));
            sum += value;
            sumSquares += value * value;
            special += (value == 0.0f) | (value >= fullScale) | (value <= -1.0f);
        }
        channel.sum += sum;
        channel.sumSquares += sumSquares;
        // Most stretches hold neither: they only lengthen the runs of ordinary samples.
        if (special == 0 && rail.kind == 0 && rail.length > 0 && zeros.kind == 0 &&
            zeros.length > 0) {
            rail.length += end - start;
            zeros.length += end - start;
            continue;
        }
        // Runs: a sample of another kind than the current run ends it and starts the next.
        for (size_t n = start; n < end; ++n) {
            const float value = samples[n];
            const uint64_t frame = mFrame + n;
            const int railKind = value >= fullScale ? 1 : (value <= -1.0f ? -1 : 0);
            if (railKind == rail.kind && rail.length > 0) {
                ++rail.length;
            } else {
                if (rail.length > 0) {
                    if (channel.railOpen) {
                        channel.railOpen = false;
                        channel.firstRail = rail;
                    } else {
                        stats.clippedSamples += clipped(rail);
                    }
                }
                rail = Run{railKind, frame, 1};
            }
            const int zeroKind = value == 0.0f ? 1 : 0;
            if (zeroKind == zeros.kind && zeros.length > 0) {
                ++zeros.length;
            } else {
                if (zeros.length > 0) {
                    if (channel.zerosOpen) {
                        channel.zerosOpen = false;
                        channel.firstZeros = zeros;
                    }
                    considerSilence(stats, zeros);
                }
                zeros = Run{zeroKind, frame, 1};
            }
        }
    }
    stats.peak = peak;
}

void StatsAccumulator::append(const StatsAccumulator& next) {
    if (next.mFrame == next.mFirstFrame) return;
    if (mFrame == mFirstFrame) {
        const uint64_t first = mFirstFrame;
        *this = next;
        mFirstFrame = first;
        return;
    }
    for (size_t c = 0; c < mChannels.size(); ++c) {
        Channel& a = mChannels[c];
        const Channel& b = next.mChannels[c];
        a.stats.peak = std::max(a.stats.peak, b.stats.peak);
        a.sum += b.sum;
        a.sumSquares += b.sumSquares;
        a.stats.clippedSamples += b.stats.clippedSamples;

        // Rails: the last run of this stretch and the first of the next may be one.
        const Run bFirstRail = b.railOpen ? b.lastRail : b.firstRail;
        if (a.lastRail.kind == bFirstRail.kind) {
            Run joined = a.lastRail;
            joined.length += bFirstRail.length;
            if (b.railOpen) {
                a.lastRail = joined;  // still open at the end; a.railOpen stays as it was
            } else {
                if (a.railOpen) {
                    a.railOpen = false;
                    a.firstRail = joined;
                } else {
                    a.stats.clippedSamples += clipped(joined);
                }
                a.lastRail = b.lastRail;
            }
        } else {
            if (a.railOpen) {
                a.railOpen = false;
                a.firstRail = a.lastRail;
            } else {
                a.stats.clippedSamples += clipped(a.lastRail);
            }
            if (!b.railOpen) a.stats.clippedSamples += clipped(bFirstRail);
            a.lastRail = b.lastRail;
        }

        // Zeros: the longest silence may run across the seam.
        const Run bFirstZeros = b.zerosOpen ? b.lastZeros : b.firstZeros;
        if (b.stats.longestSilenceFrames > 0) {
            considerSilence(a.stats,
                            Run{1, b.stats.longestSilenceStart, b.stats.longestSilenceFrames});
        }
        if (a.lastZeros.kind == bFirstZeros.kind) {
            Run joined = a.lastZeros;
            joined.length += bFirstZeros.length;
            if (b.zerosOpen) {
                a.lastZeros = joined;
            } else {
                considerSilence(a.stats, joined);
                if (a.zerosOpen) {
                    a.zerosOpen = false;
                    a.firstZeros = joined;
                }
                a.lastZeros = b.lastZeros;
            }
        } else {
            considerSilence(a.stats, a.lastZeros);
            if (a.zerosOpen) {
                a.zerosOpen = false;
                a.firstZeros = a.lastZeros;
            }
            a.lastZeros = b.lastZeros;
        }
    }
    mFrame = next.mFrame;
}

std::vector<ChannelStats> StatsAccumulator::result() const {
    std::vector<ChannelStats> result;
    const double count = static_cast<double>(mFrame - mFirstFrame);
    for (const Channel& channel : mChannels) {
        ChannelStats stats = channel.stats;
        // The runs still open count now: the first (when it has ended) and the current one.
        if (!channel.railOpen) stats.clippedSamples += clipped(channel.firstRail);
        stats.clippedSamples += clipped(channel.lastRail);
        considerSilence(stats, channel.lastZeros);
        if (count > 0) {
            stats.dcOffset = channel.sum / count;
            stats.rms = std::sqrt(channel.sumSquares / count);
        }
        result.push_back(stats);
    }
    return result;
}

namespace {

// The measurements and events of frames [begin, end) of a range that ends at rangeEnd.
struct SegmentResult {
    StatsAccumulator stats;
    std::vector<Event> events;
    uint64_t dropped = 0;
};

SegmentResult analyzeSegment(const DumpFile& file, uint64_t rangeStart, uint64_t rangeEnd,
                             uint64_t begin, uint64_t end, const DetectorThresholds& thresholds,
                             size_t blockFrames) {
    const size_t channelCount = static_cast<size_t>(std::max(file.stream.channelCount, 1));
    const float fullScale = FrameReader::positiveFullScaleOf(file.stream.encoding);
    // The detector looks this far around each frame: it starts that much before the segment
    // and reads that much past it (and on, while a dropout that began in it lasts), so that each
    // frame is judged as a whole-file pass would.
    const uint64_t context =
            EventDetector(channelCount, file.stream.sampleRateHz, fullScale, thresholds)
                    .contextFrames();
    const uint64_t readFrom = begin - std::min(begin - rangeStart, context);
    EventDetector detector(channelCount, file.stream.sampleRateHz, fullScale, thresholds, readFrom);
    FrameReader reader(file, {readFrom, rangeEnd - readFrom}, blockFrames);
    SegmentResult result{StatsAccumulator(channelCount, fullScale, begin), {}, 0};
    std::vector<const float*> channels(channelCount);
    std::vector<const float*> inside(channelCount);
    while (reader.next()) {
        const uint64_t first = reader.firstFrame();
        const size_t frames = reader.frames();
        for (size_t c = 0; c < channelCount; ++c) channels[c] = reader.channel(c);
        const uint64_t from = std::max(first, begin);
        const uint64_t to = std::min(first + frames, end);
        if (from < to) {
            for (size_t c = 0; c < channelCount; ++c) inside[c] = channels[c] + (from - first);
            result.stats.process(inside.data(), static_cast<size_t>(to - from));
        }
        detector.process(channels.data(), frames);
        if (first + frames >= end + context && !detector.dropoutOpenBefore(end - readFrom)) break;
    }
    detector.finish();
    for (Event event : detector.events()) {
        event.frame += readFrom;
        if (event.frame >= begin && event.frame < end) result.events.push_back(event);
    }
    result.dropped = detector.droppedEvents();
    return result;
}

}  // namespace

FileAnalysis analyzeFile(const DumpFile& file, const FrameRange& range,
                         const DetectorThresholds& thresholds, size_t maxSegments) {
    // Blocks of about a megabyte of samples, whatever the channel count.
    const size_t channelCount = static_cast<size_t>(std::max(file.stream.channelCount, 1));
    const size_t blockFrames = std::clamp<size_t>((size_t{1} << 18) / channelCount, 256, 16384);
    const uint64_t fileFrames = file.frameCount();
    const uint64_t start = std::min(range.startFrame, fileFrames);
    const uint64_t count = std::min(range.frameCount.value_or(UINT64_MAX), fileFrames - start);
    const uint64_t end = start + count;

    // Long stretches are cut into segments measured side by side, each long enough that the
    // context read around it costs little.
    const uint64_t context =
            EventDetector(channelCount, file.stream.sampleRateHz, 1.0f, thresholds).contextFrames();
    const uint64_t bySize = count / (8 * std::max<uint64_t>(context, 1));
    // Each segment holds its own history of every channel: many channels, fewer segments.
    const uint64_t byChannels = std::max<uint64_t>(1, 256 / channelCount);
    const uint64_t most = maxSegments > 0 ? maxSegments : WorkerPool::threadsFor(64) + 1;
    const size_t segmentCount =
            static_cast<size_t>(std::clamp<uint64_t>(std::min(bySize, byChannels), 1, most));
    std::vector<std::optional<SegmentResult>> results(segmentCount);
    WorkerPool pool(segmentCount - 1);
    pool.run(segmentCount, [&](size_t index) {
        const uint64_t begin = start + count * index / segmentCount;
        const uint64_t segmentEnd = start + count * (index + 1) / segmentCount;
        results[index] =
                analyzeSegment(file, start, end, begin, segmentEnd, thresholds, blockFrames);
    });

    FileAnalysis analysis;
    analysis.startFrame = start;
    analysis.frameCount = count;
    StatsAccumulator stats = std::move(results[0]->stats);
    for (size_t i = 0; i < segmentCount; ++i) {
        if (i > 0) stats.append(results[i]->stats);
        analysis.droppedEvents += results[i]->dropped;
        for (const Event& event : results[i]->events) {
            if (analysis.events.size() < EventDetector::kMaxEvents) {
                analysis.events.push_back(event);
            } else {
                ++analysis.droppedEvents;
            }
        }
    }
    analysis.channels = stats.result();
    return analysis;
}

double toDbfs(double level) {
    if (level <= 0) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(level);
}

}  // namespace orvpcm
