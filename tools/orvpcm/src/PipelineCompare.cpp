// Ordering, cross-correlation, gain and residual, and the events each point adds.

#include "PipelineCompare.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

#include "MonoStream.h"
#include "PcmStats.h"

namespace orvpcm {

namespace {

// Lines up dumps of one stream and measures what changes from each to the next. comparePoints
// relies on the order inPipelineOrder gives: it walks the dumps once, finds each one's lag against
// the one before with bestLag, and hands that lag to gainAndResidual. The lags add up to a total
// delay that puts events on the first dump's time axis, where those already present at an earlier
// point are told from new ones. firstPointWithNewEvents then picks the earliest point that added
// something.
struct FftwFree {
    void operator()(void* memory) const { fftwf_free(memory); }
};

size_t powerOfTwoAtLeast(size_t value) {
    size_t size = 1;
    while (size < value) size <<= 1;
    return size;
}

// A dump shorter than count gives a shorter vector, not one padded with zeros.
std::vector<float> readStart(const DumpFile& file, int32_t rateHz, size_t count) {
    MonoStream stream(file, rateHz);
    std::vector<float> samples(count);
    samples.resize(stream.read(samples.data(), count));
    return samples;
}

// The lag (in samples of @p later) at which @p later best matches @p earlier: later[n + lag] ~
// earlier[n], |lag| <= maxLag; by FFT cross-correlation.
long bestLag(const std::vector<float>& earlier, const std::vector<float>& later, size_t maxLag) {
    // The padding keeps the circular correlation from wrapping a distant lag onto one within
    // maxLag. With 8 s and 2 s at 48000 Hz, 384000 + 96000 + 1 = 480001 is rounded up to 524288.
    const size_t size = powerOfTwoAtLeast(std::max(earlier.size(), later.size()) + maxLag + 1);
    const size_t bins = size / 2 + 1;
    std::unique_ptr<float, FftwFree> a(static_cast<float*>(fftwf_malloc(sizeof(float) * size)));
    std::unique_ptr<float, FftwFree> b(static_cast<float*>(fftwf_malloc(sizeof(float) * size)));
    std::unique_ptr<fftwf_complex, FftwFree> fa(
            static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins)));
    std::unique_ptr<fftwf_complex, FftwFree> fb(
            static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins)));
    if (!a || !b || !fa || !fb) throw ToolError("out of memory for the cross-correlation");
    std::fill(a.get(), a.get() + size, 0.0f);
    std::fill(b.get(), b.get() + size, 0.0f);
    std::copy(earlier.begin(), earlier.end(), a.get());
    std::copy(later.begin(), later.end(), b.get());
    // FFTW_ESTIMATE plans without touching the arrays; a measuring plan would overwrite the
    // samples already copied in.
    fftwf_plan forwardA =
            fftwf_plan_dft_r2c_1d(static_cast<int>(size), a.get(), fa.get(), FFTW_ESTIMATE);
    fftwf_plan forwardB =
            fftwf_plan_dft_r2c_1d(static_cast<int>(size), b.get(), fb.get(), FFTW_ESTIMATE);
    fftwf_execute(forwardA);
    fftwf_execute(forwardB);
    // conj(A) * B: its inverse at lag L is sum earlier[n] * later[n + L].
    for (size_t k = 0; k < bins; ++k) {
        const std::complex<float> x(fa.get()[k][0], fa.get()[k][1]);
        const std::complex<float> y(fb.get()[k][0], fb.get()[k][1]);
        const std::complex<float> product = std::conj(x) * y;
        fa.get()[k][0] = product.real();
        fa.get()[k][1] = product.imag();
    }
    // FFTW leaves the inverse unscaled, which multiplies all lags alike and does not move the
    // maximum. The result replaces the earlier samples in a.
    fftwf_plan inverse =
            fftwf_plan_dft_c2r_1d(static_cast<int>(size), fa.get(), a.get(), FFTW_ESTIMATE);
    fftwf_execute(inverse);
    fftwf_destroy_plan(forwardA);
    fftwf_destroy_plan(forwardB);
    fftwf_destroy_plan(inverse);
    long best = 0;
    float bestValue = -1;
    for (size_t lag = 0; lag <= maxLag && lag < size; ++lag) {
        // Magnitudes, so that a point that inverts the polarity still aligns.
        const float positive = std::fabs(a.get()[lag]);
        // The strict comparison lets the smallest delay win among equal peaks and gives lag 0 for
        // silence.
        if (positive > bestValue) {
            bestValue = positive;
            best = static_cast<long>(lag);
        }
        // Negative lags sit at the end of the circular result: lag -3 is at size - 3.
        const float negative = lag == 0 ? 0.0f : std::fabs(a.get()[size - lag]);
        if (negative > bestValue) {
            bestValue = negative;
            best = -static_cast<long>(lag);
        }
    }
    return best;
}

// Gain and residual of @p later (delayed by @p lag samples) against @p earlier, over the whole
// overlap, streamed.
void gainAndResidual(const DumpFile& earlier, const DumpFile& later, int32_t rateHz, long lag,
                     ComparedPoint& point) {
    MonoStream x(earlier, rateHz);
    MonoStream y(later, rateHz);
    // With a positive lag the first samples of later have no partner in earlier.
    if (lag > 0) y.skip(static_cast<size_t>(lag));
    if (lag < 0) x.skip(static_cast<size_t>(-lag));
    constexpr size_t kPiece = 16384;
    std::vector<float> xs(kPiece);
    std::vector<float> ys(kPiece);
    double sxx = 0;
    double syy = 0;
    double sxy = 0;
    while (true) {
        const size_t n = std::min(x.read(xs.data(), kPiece), y.read(ys.data(), kPiece));
        for (size_t i = 0; i < n; ++i) {
            sxx += static_cast<double>(xs[i]) * xs[i];
            syy += static_cast<double>(ys[i]) * ys[i];
            sxy += static_cast<double>(xs[i]) * ys[i];
        }
        // A short read is taken as the end of the overlap.
        if (n < kPiece) break;
    }
    // Silence on either side leaves gain and residual unset, as both are divided by an energy.
    if (sxx <= 0 || syy <= 0) return;
    const double gain = sxy / sxx;
    point.gainDb = gain != 0 ? 20 * std::log10(std::fabs(gain)) : -300.0;
    // Energy left in y after subtracting gain * x; rounding can take it just below 0. For sxx = 4,
    // sxy = 2 and syy = 1 the gain is 0.5 (-6.02 dB) and the residual 0, given as -300 dB.
    const double residual = std::max(syy - sxy * sxy / sxx, 0.0);
    point.residualDb = residual > 0 ? std::max(10 * std::log10(residual / syy), -300.0) : -300.0;
}

}  // namespace

std::vector<DumpFile> inPipelineOrder(std::vector<DumpFile> files) {
    // Checked before sorting, because the comparison dereferences the point of both files.
    for (const DumpFile& file : files) {
        if (!file.named.point) {
            throw ToolError(file.path +
                            ": the name gives no point of the pipeline (proxy, track, "
                            "resampler, effects, thread or hal)");
        }
    }
    std::stable_sort(files.begin(), files.end(), [](const DumpFile& a, const DumpFile& b) {
        if (*a.named.point != *b.named.point) return *a.named.point < *b.named.point;
        return a.baseName < b.baseName;
    });
    return files;
}

std::vector<ComparedPoint> comparePoints(const std::vector<DumpFile>& files,
                                         const CompareOptions& options) {
    std::vector<ComparedPoint> points;
    if (files.empty()) return points;
    const int32_t rateHz = files[0].stream.sampleRateHz;
    const size_t alignSamples = static_cast<size_t>(std::max(1.0, options.alignSeconds * rateHz));
    const size_t maxLag = static_cast<size_t>(std::max(0.0, options.maxDelaySeconds * rateHz));
    std::vector<float> previousStart;
    for (size_t k = 0; k < files.size(); ++k) {
        ComparedPoint point;
        point.file = files[k];
        point.point = kPointNames[*files[k].named.point];
        std::vector<float> start = readStart(files[k], rateHz, alignSamples);
        if (k > 0) {
            const long lag = bestLag(previousStart, start, maxLag);
            point.delaySeconds = static_cast<double>(lag) / rateHz;
            point.totalDelaySeconds = points.back().totalDelaySeconds + point.delaySeconds;
            gainAndResidual(files[k - 1], files[k], rateHz, lag, point);
        }
        previousStart.swap(start);

        const FileAnalysis analysis = analyzeFile(files[k], {}, options.thresholds);
        for (const Event& event : analysis.events) {
            // Event frames count at the file's own rate, not at rateHz. With delays of 0.020 s and
            // 0.015 s, an event 1.035 s into the third dump lands at 1.000 s.
            const double seconds = static_cast<double>(event.frame) / files[k].stream.sampleRateHz;
            point.events.push_back({event, seconds - point.totalDelaySeconds});
        }
        // Matched against all earlier points, not just the last, and by time alone: kind and
        // channel do not count. At the first point every event is new.
        for (const PointEvent& event : point.events) {
            bool seen = false;
            for (const ComparedPoint& earlier : points) {
                for (const PointEvent& old : earlier.events) {
                    seen = seen ||
                           std::fabs(old.timeSeconds - event.timeSeconds) <= options.matchSeconds;
                }
            }
            if (!seen) point.newEvents.push_back(event);
        }
        points.push_back(std::move(point));
    }
    return points;
}

// The pointer refers into points, so it must not outlive that vector or a change to it.
const ComparedPoint* firstPointWithNewEvents(const std::vector<ComparedPoint>& points) {
    for (const ComparedPoint& point : points) {
        if (!point.newEvents.empty()) return &point;
    }
    return nullptr;
}

}  // namespace orvpcm
