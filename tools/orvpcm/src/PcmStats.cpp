// Level, offset, clipping, silence and click measurements.

#include "PcmStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvpcm {

std::vector<uint64_t> findClicks(const std::vector<float>& samples) {
    std::vector<uint64_t> clicks;
    const size_t count = samples.size();
    if (count < 3) return clicks;
    // Departure of each sample from the straight line through its two predecessors: small for
    // any band-limited signal, large where the waveform breaks.
    auto departure = [&](size_t n) {
        return std::fabs(samples[n] - 2.0f * samples[n - 1] + samples[n - 2]);
    };
    std::vector<float> block(kClickBlockFrames);
    bool haveLast = false;
    uint64_t lastDetection = 0;
    for (size_t start = 2; start < count; start += kClickBlockFrames) {
        const size_t end = std::min(count, start + kClickBlockFrames);
        const size_t size = end - start;
        for (size_t n = start; n < end; ++n) block[n - start] = departure(n);
        std::nth_element(block.begin(), block.begin() + static_cast<ptrdiff_t>(size / 2),
                         block.begin() + static_cast<ptrdiff_t>(size));
        const float threshold = std::max(static_cast<float>(kClickFactor) * block[size / 2],
                                         static_cast<float>(kClickFloor));
        for (size_t n = start; n < end; ++n) {
            if (departure(n) <= threshold) continue;
            if (!haveLast || n - lastDetection > kClickMergeFrames) clicks.push_back(n);
            haveLast = true;
            lastDetection = n;
        }
    }
    return clicks;
}

std::vector<ChannelStats> measureSignal(const Signal& signal) {
    std::vector<ChannelStats> result;
    for (const std::vector<float>& samples : signal.channels) {
        ChannelStats stats;
        double sum = 0;
        double sumSquares = 0;
        uint64_t railRun = 0;
        int railSign = 0;
        uint64_t silenceRun = 0;
        for (size_t n = 0; n < samples.size(); ++n) {
            const double value = samples[n];
            stats.peak = std::max(stats.peak, std::fabs(value));
            sum += value;
            sumSquares += value * value;

            const int sign = value >= signal.positiveFullScale ? 1 : (value <= -1.0 ? -1 : 0);
            if (sign != 0 && sign == railSign) {
                ++railRun;
                // The first sample of a run counts once the run reaches two.
                stats.clippedSamples += railRun == 2 ? 2 : 1;
            } else {
                railRun = sign != 0 ? 1 : 0;
            }
            railSign = sign;

            if (value == 0.0) {
                if (++silenceRun > stats.longestSilenceFrames && silenceRun >= kMinSilenceFrames) {
                    stats.longestSilenceFrames = silenceRun;
                    stats.longestSilenceStart = n + 1 - silenceRun;
                }
            } else {
                silenceRun = 0;
            }
        }
        if (!samples.empty()) {
            stats.dcOffset = sum / static_cast<double>(samples.size());
            stats.rms = std::sqrt(sumSquares / static_cast<double>(samples.size()));
        }
        stats.clickFrames = findClicks(samples);
        result.push_back(std::move(stats));
    }
    return result;
}

double toDbfs(double level) {
    if (level <= 0) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(level);
}

}  // namespace orvpcm
