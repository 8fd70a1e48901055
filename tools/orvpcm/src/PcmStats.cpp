// Level, offset, clipping, silence and click measurements.

#include "PcmStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvpcm {

namespace {

// Coefficients a[1..order] of the linear predictor x[n] ~ sum a[k] x[n - k] that fits
// @p autocorrelation best (Levinson-Durbin); all 0 for a silent block.
std::vector<double> predictor(const std::vector<double>& autocorrelation, int order) {
    std::vector<double> a(static_cast<size_t>(order) + 1, 0.0);
    double error = autocorrelation[0];
    if (error <= 0) return a;
    std::vector<double> previous(a.size());
    for (int i = 1; i <= order; ++i) {
        double acc = autocorrelation[static_cast<size_t>(i)];
        for (int k = 1; k < i; ++k) acc -= a[k] * autocorrelation[static_cast<size_t>(i - k)];
        const double reflection = acc / error;
        previous = a;
        a[i] = reflection;
        for (int k = 1; k < i; ++k) a[k] = previous[k] - reflection * previous[i - k];
        error *= 1 - reflection * reflection;
        if (error <= autocorrelation[0] * 1e-12) break;
    }
    return a;
}

}  // namespace

std::vector<uint64_t> findClicks(const std::vector<float>& samples, float positiveFullScale) {
    std::vector<uint64_t> clicks;
    const size_t count = samples.size();
    const size_t order = static_cast<size_t>(kClickPredictorOrder);
    if (count <= order) return clicks;
    auto atLimit = [&](size_t n) { return samples[n] >= positiveFullScale || samples[n] <= -1.0f; };
    std::vector<double> autocorrelation(order + 1);
    std::vector<float> residual(kClickBlockFrames);
    std::vector<float> sorted(kClickBlockFrames);
    bool haveLast = false;
    uint64_t lastDetection = 0;
    size_t lastAtLimit = 0;
    bool seenLimit = false;
    for (size_t n = 0; n < order; ++n) {
        if (atLimit(n)) {
            seenLimit = true;
            lastAtLimit = n;
        }
    }
    for (size_t start = order; start < count; start += kClickBlockFrames) {
        const size_t end = std::min(count, start + kClickBlockFrames);
        const size_t size = end - start;
        // Predict each sample from the ones before it, with a predictor fitted to this block:
        // tones and other steady sound are predicted away, a break in the waveform is not.
        for (size_t lag = 0; lag <= order; ++lag) {
            double sum = 0;
            for (size_t n = start + lag; n < end; ++n) {
                sum += static_cast<double>(samples[n]) * samples[n - lag];
            }
            autocorrelation[lag] = sum;
        }
        autocorrelation[0] *= 1 + 1e-9;
        const std::vector<double> a = predictor(autocorrelation, kClickPredictorOrder);
        for (size_t n = start; n < end; ++n) {
            double prediction = 0;
            for (size_t k = 1; k <= order; ++k) prediction += a[k] * samples[n - k];
            residual[n - start] = static_cast<float>(std::fabs(samples[n] - prediction));
        }
        std::copy(residual.begin(), residual.begin() + static_cast<ptrdiff_t>(size),
                  sorted.begin());
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(size / 2),
                         sorted.begin() + static_cast<ptrdiff_t>(size));
        const float threshold = std::max(static_cast<float>(kClickFactor) * sorted[size / 2],
                                         static_cast<float>(kClickFloor));
        for (size_t n = start; n < end; ++n) {
            if (atLimit(n)) {
                seenLimit = true;
                lastAtLimit = n;
            }
            // Clipped stretches are counted as clipping, and the predictor cannot follow the
            // waveform out of one: neither makes a click.
            if (residual[n - start] <= threshold || (seenLimit && n - lastAtLimit <= order)) {
                continue;
            }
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
        stats.clickFrames = findClicks(samples, signal.positiveFullScale);
        result.push_back(std::move(stats));
    }
    return result;
}

double toDbfs(double level) {
    if (level <= 0) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(level);
}

}  // namespace orvpcm
