// The plot's streaming pass: envelope and spectrogram columns, a stretch of columns per thread.

#include "analyse/PlotAnalysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace orvpcm {

namespace {

struct FftwFloatDeleter {
    void operator()(float* data) const { fftwf_free(data); }
};
struct FftwComplexDeleter {
    void operator()(fftwf_complex* data) const { fftwf_free(data); }
};
struct FftwPlanDeleter {
    void operator()(fftwf_plan_s* plan) const { fftwf_destroy_plan(plan); }
};
using FftwFloats = std::unique_ptr<float, FftwFloatDeleter>;
using FftwComplexes = std::unique_ptr<fftwf_complex, FftwComplexDeleter>;

// The modified Bessel function of the first kind, order 0, by its power series (which converges
// fast for the arguments a window takes).
double besselI0(double x) {
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 100 && term > 1e-12 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// A Kaiser window whose side lobes lie kPlotWindowSideLobeDb under its main lobe: deeper than
// the spectrogram's colour range, so that a tone shows as a line with no skirt, whether or not
// it falls on a bin. (A Hann window's side lobes, -31 dB and falling 18 dB an octave, drew a
// skirt down to -80 dB around a tone between two bins and none around one on a bin.) Past a
// beta of 10 the highest side lobe sinks 8.2 dB a unit of beta, from -74 dB at 10; the main
// lobe's first zero lies sqrt(1 + (beta / pi)^2) bins from its centre (5.4 at -125 dB).
std::vector<float> kaiserWindow(size_t length) {
    const double beta = 10 + (-kPlotWindowSideLobeDb - 74) / 8.2;
    std::vector<float> window(length);
    const double scale = besselI0(beta);
    for (size_t n = 0; n < length; ++n) {
        // Periodic: the point after the last would be the first of the next window.
        const double x = 2.0 * static_cast<double>(n) / static_cast<double>(length) - 1.0;
        window[n] =
                static_cast<float>(besselI0(beta * std::sqrt(std::max(0.0, 1 - x * x))) / scale);
    }
    return window;
}

// The lowest frequency a log axis shows: two bins up, and never below hearing.
double lowestLogHz(size_t fftSize, int32_t sampleRateHz) {
    return std::max(20.0, 2.0 * sampleRateHz / static_cast<double>(fftSize));
}

// The bins one spectrogram row takes its level from: [first, last), or a single nearest bin
// where the row is narrower than a bin.
struct RowBins {
    size_t first;
    size_t last;
};

std::vector<RowBins> rowBins(const FrequencyScale& scale, size_t rows, size_t fftSize,
                             int32_t sampleRateHz) {
    const size_t binCount = fftSize / 2 + 1;
    const double binHz = static_cast<double>(sampleRateHz) / static_cast<double>(fftSize);
    std::vector<RowBins> bins(rows);
    for (size_t row = 0; row < rows; ++row) {
        // Row 0 is the top.
        const double lowHz = scale.frequencyAt(1.0 - static_cast<double>(row + 1) / rows);
        const double highHz = scale.frequencyAt(1.0 - static_cast<double>(row) / rows);
        size_t first = static_cast<size_t>(std::ceil(lowHz / binHz - 1e-9));
        size_t last = static_cast<size_t>(std::ceil(highHz / binHz - 1e-9));
        if (row == 0) last = binCount;  // the Nyquist bin belongs to the top row
        if (last <= first) {
            first = static_cast<size_t>(std::lround((lowHz + highHz) / 2 / binHz));
            last = first + 1;
        }
        first = std::min(first, binCount - 1);
        last = std::min(std::max(last, first + 1), binCount);
        bins[row] = {first, last};
    }
    return bins;
}

// What every worker shares: the geometry and the FFT plan (FFTW plans are made on one thread
// and only executed, with each worker's own arrays, on the others).
struct Geometry {
    const DumpFile* file;
    uint64_t startFrame;
    uint64_t frames;
    size_t columns;
    size_t rows;
    size_t channels;
    size_t fftSize;
    size_t hop;
    uint64_t transforms;
    fftwf_plan plan;
    std::vector<float> window;
    double reference;  // power of a full-scale sine's bin
    std::vector<RowBins> bins;
    float positiveFullScale;

    // Column c shows frames [frameBoundary(c), frameBoundary(c + 1)) and transforms
    // [transformBoundary(c), transformBoundary(c + 1)).
    uint64_t frameBoundary(size_t column) const {
        return static_cast<uint64_t>(static_cast<unsigned __int128>(frames) * column / columns);
    }
    uint64_t transformBoundary(size_t column) const {
        return static_cast<uint64_t>(static_cast<unsigned __int128>(transforms) * column / columns);
    }
};

// Running sums of one column and channel.
struct EnvelopeSum {
    float peak = 0;
    double squares = 0;
    bool top = false;
    bool bottom = false;
};

class ColumnWorker {
  public:
    ColumnWorker(const Geometry& geometry, size_t firstColumn, size_t lastColumn,
                 PlotAnalysis& result, std::vector<uint8_t>& envelopeDone,
                 std::vector<uint8_t>& spectrumDone)
        : g(geometry),
          mFirstColumn(firstColumn),
          mLastColumn(lastColumn),
          mResult(result),
          mEnvelopeDone(envelopeDone),
          mSpectrumDone(spectrumDone) {}

    void run() {
        const uint64_t envelopeStart = g.frameBoundary(mFirstColumn);
        const uint64_t envelopeEnd = g.frameBoundary(mLastColumn);
        mTransform = g.transformBoundary(mFirstColumn);
        mTransformEnd = g.transformBoundary(mLastColumn);
        uint64_t readStart = envelopeStart;
        uint64_t readEnd = envelopeEnd;
        if (mTransformEnd > mTransform) {
            readStart = std::min(readStart, mTransform * g.hop);
            readEnd = std::max(readEnd, (mTransformEnd - 1) * g.hop + g.fftSize);
        }
        if (readEnd <= readStart) return;

        mEnvelopeColumn = mFirstColumn;
        mEnvelopeColumnEnd = g.frameBoundary(mFirstColumn + 1);
        mSpectrumColumn = mFirstColumn;
        mSums.assign(g.channels, EnvelopeSum{});
        mPower.assign(g.channels * (g.fftSize / 2 + 1), 0.0);
        mWindowed.reset(fftwf_alloc_real(g.fftSize));
        mSpectrum.reset(fftwf_alloc_complex(g.fftSize / 2 + 1));
        mHistory.assign(g.channels, std::vector<float>());

        FrameReader reader(*g.file, {g.startFrame + readStart, readEnd - readStart});
        while (reader.next()) {
            const uint64_t blockStart = reader.firstFrame() - g.startFrame;
            const size_t blockFrames = reader.frames();
            const uint64_t from = std::max(blockStart, envelopeStart);
            const uint64_t to = std::min<uint64_t>(blockStart + blockFrames, envelopeEnd);
            if (from < to) addEnvelope(reader, blockStart, from, to);
            if (mTransform < mTransformEnd) addSpectrum(reader, blockStart);
        }
        if (mEnvelopeColumn < mLastColumn && mEnvelopeCount > 0) flushEnvelope();
        if (mSpectrumCount > 0) flushSpectrum();
    }

  private:
    void addEnvelope(FrameReader& reader, uint64_t blockStart, uint64_t from, uint64_t to) {
        uint64_t frame = from;
        while (frame < to) {
            while (frame >= mEnvelopeColumnEnd) {
                if (mEnvelopeCount > 0) flushEnvelope();
                ++mEnvelopeColumn;
                mEnvelopeColumnEnd = g.frameBoundary(mEnvelopeColumn + 1);
            }
            const uint64_t stop = std::min(to, mEnvelopeColumnEnd);
            const size_t offset = static_cast<size_t>(frame - blockStart);
            const size_t count = static_cast<size_t>(stop - frame);
            for (size_t channel = 0; channel < g.channels; ++channel) {
                const float* samples = reader.channel(channel) + offset;
                float high = -2.0f;
                float low = 2.0f;
                double squares = 0;
                for (size_t n = 0; n < count; ++n) {
                    high = std::max(high, samples[n]);
                    low = std::min(low, samples[n]);
                    squares += static_cast<double>(samples[n]) * samples[n];
                }
                EnvelopeSum& sum = mSums[channel];
                sum.peak = std::max({sum.peak, high, -low});
                sum.squares += squares;
                sum.top = sum.top || high >= g.positiveFullScale;
                sum.bottom = sum.bottom || low <= -1.0f;
            }
            mEnvelopeCount += count;
            frame = stop;
        }
    }

    void flushEnvelope() {
        for (size_t channel = 0; channel < g.channels; ++channel) {
            ChannelColumns& out = mResult.channels[channel];
            EnvelopeSum& sum = mSums[channel];
            out.peak[mEnvelopeColumn] = sum.peak;
            out.rms[mEnvelopeColumn] = static_cast<float>(
                    std::sqrt(sum.squares / static_cast<double>(mEnvelopeCount)));
            out.touchesTop[mEnvelopeColumn] = sum.top;
            out.touchesBottom[mEnvelopeColumn] = sum.bottom;
            sum = EnvelopeSum{};
        }
        mEnvelopeDone[mEnvelopeColumn] = 1;
        mEnvelopeCount = 0;
    }

    // Keeps the samples from the next transform's start on, and runs every transform they hold.
    void addSpectrum(FrameReader& reader, uint64_t blockStart) {
        const size_t blockFrames = reader.frames();
        if (mHistory[0].empty()) mHistoryStart = blockStart;
        for (size_t channel = 0; channel < g.channels; ++channel) {
            const float* samples = reader.channel(channel);
            mHistory[channel].insert(mHistory[channel].end(), samples, samples + blockFrames);
        }
        const uint64_t historyEnd = mHistoryStart + mHistory[0].size();
        while (mTransform < mTransformEnd && mTransform * g.hop + g.fftSize <= historyEnd) {
            runTransform(static_cast<size_t>(mTransform * g.hop - mHistoryStart));
            ++mTransform;
            while (mTransform >= g.transformBoundary(mSpectrumColumn + 1) &&
                   mSpectrumColumn < mLastColumn) {
                if (mSpectrumCount > 0) flushSpectrum();
                ++mSpectrumColumn;
            }
        }
        const uint64_t keepFrom = std::min(mTransform * g.hop, historyEnd);
        if (keepFrom > mHistoryStart) {
            const size_t drop = static_cast<size_t>(keepFrom - mHistoryStart);
            for (std::vector<float>& samples : mHistory) {
                samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(drop));
            }
            mHistoryStart = keepFrom;
        }
    }

    void runTransform(size_t offset) {
        const size_t binCount = g.fftSize / 2 + 1;
        float* windowed = mWindowed.get();
        for (size_t channel = 0; channel < g.channels; ++channel) {
            const float* samples = mHistory[channel].data() + offset;
            for (size_t n = 0; n < g.fftSize; ++n) windowed[n] = samples[n] * g.window[n];
            fftwf_execute_dft_r2c(g.plan, windowed, mSpectrum.get());
            double* power = mPower.data() + channel * binCount;
            const fftwf_complex* bins = mSpectrum.get();
            for (size_t bin = 0; bin < binCount; ++bin) {
                power[bin] += static_cast<double>(bins[bin][0]) * bins[bin][0] +
                              static_cast<double>(bins[bin][1]) * bins[bin][1];
            }
        }
        ++mSpectrumCount;
    }

    void flushSpectrum() {
        const size_t binCount = g.fftSize / 2 + 1;
        const double scale = 1.0 / (static_cast<double>(mSpectrumCount) * g.reference);
        for (size_t channel = 0; channel < g.channels; ++channel) {
            double* power = mPower.data() + channel * binCount;
            uint8_t* levels = mResult.channels[channel].spectrogram.data() + mSpectrumColumn;
            for (size_t row = 0; row < g.rows; ++row) {
                double loudest = 0;
                for (size_t bin = g.bins[row].first; bin < g.bins[row].last; ++bin) {
                    loudest = std::max(loudest, power[bin]);
                }
                const double db = 10 * std::log10(loudest * scale + 1e-30);
                const double level =
                        std::clamp(255.0 * (1.0 - db / kSpectrogramFloorDb), 0.0, 255.0);
                levels[row * g.columns] = static_cast<uint8_t>(std::lround(level));
            }
            std::fill(power, power + binCount, 0.0);
        }
        mSpectrumDone[mSpectrumColumn] = 1;
        mSpectrumCount = 0;
    }

    const Geometry& g;
    const size_t mFirstColumn;
    const size_t mLastColumn;
    PlotAnalysis& mResult;
    std::vector<uint8_t>& mEnvelopeDone;
    std::vector<uint8_t>& mSpectrumDone;

    size_t mEnvelopeColumn = 0;
    uint64_t mEnvelopeColumnEnd = 0;
    uint64_t mEnvelopeCount = 0;
    std::vector<EnvelopeSum> mSums;

    uint64_t mTransform = 0;
    uint64_t mTransformEnd = 0;
    size_t mSpectrumColumn = 0;
    size_t mSpectrumCount = 0;
    std::vector<double> mPower;
    FftwFloats mWindowed;
    FftwComplexes mSpectrum;
    std::vector<std::vector<float>> mHistory;
    uint64_t mHistoryStart = 0;
};

// Columns without frames or transforms of their own (a range shorter than the picture is wide)
// repeat the nearest column before them, or after them at the start.
void fillGaps(PlotAnalysis& result, const std::vector<uint8_t>& envelopeDone,
              const std::vector<uint8_t>& spectrumDone) {
    const size_t columns = result.columns;
    auto sourceOf = [&](const std::vector<uint8_t>& done, size_t column) -> size_t {
        for (size_t back = column; back-- > 0;) {
            if (done[back]) return back;
        }
        for (size_t ahead = column + 1; ahead < columns; ++ahead) {
            if (done[ahead]) return ahead;
        }
        return column;
    };
    for (size_t column = 0; column < columns; ++column) {
        if (!envelopeDone[column]) {
            const size_t source = sourceOf(envelopeDone, column);
            for (ChannelColumns& channel : result.channels) {
                channel.peak[column] = channel.peak[source];
                channel.rms[column] = channel.rms[source];
                channel.touchesTop[column] = channel.touchesTop[source];
                channel.touchesBottom[column] = channel.touchesBottom[source];
            }
        }
        if (!spectrumDone[column]) {
            const size_t source = sourceOf(spectrumDone, column);
            for (ChannelColumns& channel : result.channels) {
                for (size_t row = 0; row < result.rows; ++row) {
                    channel.spectrogram[row * columns + column] =
                            channel.spectrogram[row * columns + source];
                }
            }
        }
    }
}

}  // namespace

double FrequencyScale::fractionOf(double hz) const {
    if (axis == FrequencyAxis::Linear) return hz / nyquistHz;
    if (hz <= 0) return -1;
    return std::log(hz / lowestHz) / std::log(nyquistHz / lowestHz);
}

double FrequencyScale::frequencyAt(double fraction) const {
    if (axis == FrequencyAxis::Linear) return fraction * nyquistHz;
    return lowestHz * std::pow(nyquistHz / lowestHz, fraction);
}

size_t plotFftSize(int32_t sampleRateHz, uint64_t frames, FrequencyAxis axis) {
    const double seconds = axis == FrequencyAxis::Log ? 0.04 : 0.02;
    size_t size = 256;
    while (size < 8192 && static_cast<double>(size) < sampleRateHz * seconds) size *= 2;
    while (size > 16 && size > frames) size /= 2;
    return size;
}

namespace {

// The result's arrays for @p columns x @p rows, zeroed, with the frames of @p range in the file
// and the frequency scale.
PlotAnalysis sizedAnalysis(const DumpFile& file, const FrameRange& range, size_t columns,
                           size_t rows, FrequencyAxis axis) {
    PlotAnalysis result;
    const uint64_t fileFrames = file.frameCount();
    result.startFrame = std::min(range.startFrame, fileFrames);
    result.frameCount =
            std::min(range.frameCount.value_or(UINT64_MAX), fileFrames - result.startFrame);
    result.columns = columns;
    result.rows = rows;
    const size_t channels = static_cast<size_t>(file.stream.channelCount);
    result.channels.resize(channels);
    for (ChannelColumns& channel : result.channels) {
        channel.peak.assign(columns, 0);
        channel.rms.assign(columns, 0);
        channel.touchesTop.assign(columns, 0);
        channel.touchesBottom.assign(columns, 0);
        channel.spectrogram.assign(columns * rows, 0);
    }
    const int32_t rate = file.stream.sampleRateHz;
    result.fftSize = plotFftSize(rate, result.frameCount, axis);
    result.scale.axis = axis;
    result.scale.nyquistHz = rate / 2.0;
    result.scale.lowestHz = axis == FrequencyAxis::Log ? lowestLogHz(result.fftSize, rate) : 0;
    return result;
}

// How the columns of @p result are computed: the transforms' hop and count, the plan (owned by
// @p plan, none where the range is shorter than a transform), the window and its reference
// level, each row's bins and the file's full scale. Reads the file's first frame of the range.
Geometry geometryFor(const DumpFile& file, const PlotAnalysis& result,
                     std::unique_ptr<fftwf_plan_s, FftwPlanDeleter>& plan) {
    const uint64_t frames = result.frameCount;
    const size_t columns = result.columns;
    Geometry g;
    g.file = &file;
    g.startFrame = result.startFrame;
    g.frames = frames;
    g.columns = columns;
    g.rows = result.rows;
    g.channels = static_cast<size_t>(file.stream.channelCount);
    g.fftSize = result.fftSize;
    g.positiveFullScale = 1.0f;
    g.transforms = 0;
    g.hop = g.fftSize / 2;
    if (frames >= g.fftSize && g.fftSize >= 16) {
        // Kaiser windows a quarter of their length apart sum to within a few percent of a
        // constant: every sample counts about alike. Where that gives fewer transforms than
        // columns, they overlap more.
        g.hop = std::max<size_t>(1, g.fftSize / 4);
        if ((frames - g.fftSize) / g.hop + 1 < columns) {
            g.hop = std::max<uint64_t>(1, (frames - g.fftSize) / columns);
        }
        g.transforms = (frames - g.fftSize) / g.hop + 1;
        FftwFloats input(fftwf_alloc_real(g.fftSize));
        FftwComplexes output(fftwf_alloc_complex(g.fftSize / 2 + 1));
        plan.reset(fftwf_plan_dft_r2c_1d(static_cast<int>(g.fftSize), input.get(), output.get(),
                                         FFTW_ESTIMATE));
    }
    g.plan = plan.get();
    g.window = kaiserWindow(g.fftSize);
    // A full-scale sine gives a windowed peak of half the window's sum.
    double windowSum = 0;
    for (float weight : g.window) windowSum += weight;
    g.reference = std::pow(windowSum / 2, 2);
    g.bins = rowBins(result.scale, result.rows, g.fftSize, file.stream.sampleRateHz);
    {
        FrameReader probe(file, {result.startFrame, 0});
        g.positiveFullScale = probe.positiveFullScale();
    }
    return g;
}

// Computes every column of @p result on up to @p threads workers, each a stretch of columns,
// marking in @p envelopeDone and @p spectrumDone the columns that had frames and transforms of
// their own. Rethrows the first failure of a worker once all have ended.
void analyseColumns(const Geometry& g, unsigned threads, PlotAnalysis& result,
                    std::vector<uint8_t>& envelopeDone, std::vector<uint8_t>& spectrumDone) {
    const size_t columns = result.columns;
    // Each worker needs a few dozen columns to be worth its start-up.
    const size_t workers =
            std::max<size_t>(1, std::min<size_t>(std::max(1u, threads), columns / 32));
    std::vector<std::thread> running;
    std::exception_ptr failure;
    std::mutex failureMutex;
    for (size_t worker = 0; worker < workers; ++worker) {
        const size_t first = worker * columns / workers;
        const size_t last = (worker + 1) * columns / workers;
        running.emplace_back([&, first, last] {
            try {
                ColumnWorker(g, first, last, result, envelopeDone, spectrumDone).run();
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure) failure = std::current_exception();
            }
        });
    }
    for (std::thread& thread : running) thread.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

PlotAnalysis analyseForPlot(const DumpFile& file, const FrameRange& range, size_t columns,
                            size_t rows, FrequencyAxis axis, unsigned threads) {
    PlotAnalysis result = sizedAnalysis(file, range, columns, rows, axis);
    if (result.frameCount == 0 || columns == 0) return result;
    std::unique_ptr<fftwf_plan_s, FftwPlanDeleter> plan;
    const Geometry g = geometryFor(file, result, plan);
    std::vector<uint8_t> envelopeDone(columns, 0);
    std::vector<uint8_t> spectrumDone(columns, 0);
    analyseColumns(g, threads, result, envelopeDone, spectrumDone);
    fillGaps(result, envelopeDone, spectrumDone);
    return result;
}

}  // namespace orvpcm
