// Screening every sample cheaply, judging the few candidates on a window centred on each.

#include "detect/WaveformDetector.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "detect/Lpc.h"

namespace orvpcm {

namespace {

// The screen: a short predictor per stretch, refitted for each stretch.
constexpr size_t kScreenOrder = 8;
// About 20 ms: a stretch short enough for one sound.
size_t screenFramesFor(int32_t sampleRateHz) {
    return std::clamp<size_t>(static_cast<size_t>(sampleRateHz / 50), 160, 2048);
}
// A candidate explains this many times the usual miss (in deviations) or misses by as much.
constexpr double kScreenRatio = 6.0;
// The mean absolute value of normally distributed misses is 0.80 of their deviation.
constexpr double kMeanAbsToSigma = 1.2533;
// The history is trimmed once this many frames are no longer needed: seldom enough that moving
// the rest costs little, often enough that a thousand channels hold little.
constexpr uint64_t kTrimFrames = 2048;
// Candidates closer than this belong to one event.
constexpr uint64_t kCandidateMergeFrames = 8;

// The judge: a longer predictor fitted around the candidate, leaving out kGuard samples on
// either side of it (where the glitch is).
constexpr size_t kJudgeOrder = 16;
constexpr uint64_t kGuard = 3;
// A glitch is sudden: each side's prediction misses it by this many times more than the sample
// just before it (the prediction errors of audio sampled far above its bandwidth come in smooth
// swells instead).
constexpr double kSharpness = 2.0;
// A click is a run of one to this many samples off the waveform.
constexpr size_t kMaxClickFrames = 2;
// A wider click must explain this many more variances of the usual miss for each sample more.
constexpr double kWiderClickCost = 9.0;
// ...and this fraction more of what the narrower one explains.
constexpr double kWiderClickGain = 0.3;
// A click explains this many times the energy that all but the most outstanding of the window's
// samples would (the quantile)...
constexpr double kSurroundRatio = 4.0;
constexpr double kSurroundQuantile = 0.98;
// ...and this many times more for each sample it is wider than one (the excitation of a voice
// at a low rate looks much like a click of two samples).
constexpr double kWiderSurroundFactor = 3.0;
// ...and at least this fraction of the errors it could have caused.
constexpr double kExplainedFraction = 0.8;
// With the click taken away, the errors it could have caused are no larger than this many times
// the usual ones (more: there is more to it than a click, such as the excitation of a voice).
constexpr double kRepairedRatio = 2.5;
constexpr double kWhollyExplainedFraction = 0.97;
// Samples of the window explaining at least this fraction of what the candidate does, and
// cleanly, are other clicks of a train, not its surroundings.
constexpr double kPeerFraction = 0.25;
// A click on a sharp sound explains this many times the energy any other sample of the window
// would...
constexpr double kOutstandingRatio = 8.0;
// ...in sound whose level stays within these (dB) around it, the window's halves and the
// 10 ms either side.
constexpr double kSteadyLevelDb = 6.0;
constexpr double kSteadyOnsetDb = 3.0;
// ...where what it leaves of the errors it could have caused is at most this many times the
// usual, or it explains at least this fraction of them.
constexpr double kSharpRepairedRatio = 8.0;
constexpr double kSharpExplainedFraction = 0.9;
// A click's estimate stands out from its neighbours' by this ratio (a step's does not: its two
// sides have estimates alike)...
constexpr double kClickPeakRatio = 1.2;
// ...or its neighbours' estimates are alike within this ratio; and with it taken away, the errors
// there are at most this many times the largest elsewhere in the window.
constexpr double kClickSymmetry = 0.7;
constexpr double kRepairedMaxRatio = 1.25;
// Both sides of a jump miss by amounts this close to each other (their ratio).
constexpr double kSidesAgreeRatio = 4.0;
// A jump is no glitch where jumps this big (relative to it) are usual, as at a square wave's edge.
constexpr double kUsualJumpFraction = 0.5;
// Both sides of a jump miss it by this fraction of the outlier ratio (two sides agreeing are
// evidence enough at a lower level than one sample off).
constexpr double kSkipRatio = 0.8;
// Neither is a glitch where the level changes by more than this many dB around it (a note or
// word starting or ending).
constexpr double kLevelChangeDb = 10.0;
// Clicks may sit where the level changes more, but not where the sound grows by more than this (dB)
// from just before to just after: there a burst is opening a sound (a plosive, a plucked string),
// and a burst is a click by its shape.
constexpr double kOnsetDb = 6.0;
// A jump where the sound grows even by this much is a new note struck while the last one rings.
constexpr double kSkipOnsetDb = 3.0;
// The median of the squares of normally distributed misses is 0.455 of their variance.
constexpr double kMedianSquareToVariance = 0.4549;
// 1.4826 * median |x| estimates the standard deviation of normally distributed misses.
constexpr double kMedianToSigma = 1.4826;
// The sample at the edge of a zero run that is at most this fraction of the level around (or a
// few steps of the coding) is a fade, not a cut.
constexpr double kFadedFraction = 0.02;
// Samples this close to full scale (-0.09 dB) are clipped, or were before a conversion (which
// rounds a flat top off a little).
constexpr double kClippedFraction = 0.99;
// Misses below this are rounding, whatever the coding.
constexpr double kMissFloor = 1e-7;

double fromDbfs(double db) {
    return std::pow(10.0, db / 20.0);
}

double toDb(double level) {
    return level > 0 ? 20.0 * std::log10(level) : -300.0;
}

double quantileOf(std::vector<float>& values, double fraction) {
    if (values.empty()) return 0;
    const auto at = values.begin() +
                    static_cast<ptrdiff_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

double medianOf(std::vector<float>& values) {
    return quantileOf(values, 0.5);
}

// Solves T d = b for the symmetric Toeplitz matrix T of first row @p lags (size @p n, at most
// kMaxClickFrames) by elimination; returns b.d, the energy the solution explains.
double solveToeplitz(const double* lags, const double* b, size_t n, double* d) {
    double m[kMaxClickFrames][kMaxClickFrames + 1];
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) m[i][j] = lags[i > j ? i - j : j - i];
        m[i][n] = b[i];
    }
    for (size_t i = 0; i < n; ++i) {
        if (m[i][i] <= 0) return 0;
        for (size_t r = i + 1; r < n; ++r) {
            const double f = m[r][i] / m[i][i];
            for (size_t j = i; j <= n; ++j) m[r][j] -= f * m[i][j];
        }
    }
    double explained = 0;
    for (size_t i = n; i-- > 0;) {
        double sum = m[i][n];
        for (size_t j = i + 1; j < n; ++j) sum -= m[i][j] * d[j];
        d[i] = sum / m[i][i];
        explained += d[i] * b[i];
    }
    return explained;
}

// The screen's loops are written so that the compiler vectorises them: it runs for every sample.
constexpr size_t kLanes = 8;

// The screen's predictor for one stretch, as its error filter a = (1, -c[1], ..., -c[p]) and
// that filter's autocorrelation at lags 0 and 1.
struct ScreenFilter {
    float a[kScreenOrder + 1];
    double norm = 0;
    double lagOne = 0;
};

// Fits the screen's predictor to the @p count samples from @p x (the kScreenOrder samples before
// x are the history's).
ScreenFilter fitScreenFilter(const float* x, size_t count) {
    double autocorrelation[kScreenOrder + 1];
    for (size_t lag = 0; lag <= kScreenOrder; ++lag) {
        float lanes[kLanes] = {};
        const float* delayed = x - lag;
        size_t n = 0;
        for (; n + kLanes <= count; n += kLanes) {
            for (size_t l = 0; l < kLanes; ++l) lanes[l] += x[n + l] * delayed[n + l];
        }
        double sum = 0;
        for (; n < count; ++n) sum += x[n] * delayed[n];
        for (size_t l = 0; l < kLanes; ++l) sum += lanes[l];
        autocorrelation[lag] = sum;
    }
    autocorrelation[0] *= 1 + 1e-6;
    double c[kScreenOrder + 1];
    fitPredictor(autocorrelation, kScreenOrder, c);
    ScreenFilter filter;
    filter.a[0] = 1;
    for (size_t k = 1; k <= kScreenOrder; ++k) filter.a[k] = -static_cast<float>(c[k]);
    double norm = 0;
    double lagOne = 0;
    for (size_t k = 0; k <= kScreenOrder; ++k) {
        norm += static_cast<double>(filter.a[k]) * filter.a[k];
        if (k > 0) lagOne += static_cast<double>(filter.a[k]) * filter.a[k - 1];
    }
    filter.norm = norm;
    filter.lagOne = lagOne;
    return filter;
}

// The prediction errors of the @p errorCount samples from @p x, then zeros up to @p size, so
// that the estimates at the very end of the stream need no test.
void predictionErrors(const float* x, size_t errorCount, size_t size, const ScreenFilter& filter,
                      float* __restrict error) {
    float a[kScreenOrder + 1];
    std::copy(filter.a, filter.a + kScreenOrder + 1, a);
    // (One pass, every tap at once: the compiler keeps the sum in a register.)
    for (size_t n = 0; n < errorCount; ++n) {
        const float* now = x + n;  // (the history holds kScreenOrder samples before x)
        float sum = now[0];
        for (size_t k = 1; k <= kScreenOrder; ++k) sum += a[k] * now[-static_cast<ptrdiff_t>(k)];
        error[n] = sum;
    }
    std::fill(error + errorCount, error + size, 0.0f);
}

// A lone sample off by d adds d a[k] to the errors k samples on: the filter matched to that
// shape, sum a[k] e[n + k], is norm times the least-squares estimate of d. For n from 0 to
// @p count.
void matchedErrors(const float* __restrict error, size_t count, const ScreenFilter& filter,
                   float* __restrict matched) {
    float a[kScreenOrder + 1];
    std::copy(filter.a, filter.a + kScreenOrder + 1, a);
    for (size_t n = 0; n <= count; ++n) {
        float sum = error[n];
        for (size_t k = 1; k <= kScreenOrder; ++k) sum += a[k] * error[n + k];
        matched[n] = sum;
    }
}

// What a sample must exceed to be a candidate: the energy a click of one or two samples explains,
// or its error, over the usual miss of the stretch (and over a floor).
struct ScreenThresholds {
    float one;
    float pair;
    float error;
};

ScreenThresholds screenThresholds(const float* error, size_t count, const ScreenFilter& filter,
                                  double missFloor, double minLevel) {
    float lanes[kLanes] = {};
    size_t n = 0;
    for (; n + kLanes <= count; n += kLanes) {
        for (size_t l = 0; l < kLanes; ++l) lanes[l] += std::fabs(error[n + l]);
    }
    double errorTotal = 0;
    for (; n < count; ++n) errorTotal += std::fabs(error[n]);
    for (size_t l = 0; l < kLanes; ++l) errorTotal += lanes[l];
    // The usual miss (the mean absolute error of normal misses is 0.80 of their deviation), and
    // the energy a click of one or two samples explains over it.
    const double sigma =
            std::max(kMeanAbsToSigma * errorTotal / static_cast<double>(count), missFloor);
    const double floor = minLevel / 2;
    const double norm = filter.norm;
    ScreenThresholds thresholds;
    thresholds.one = static_cast<float>(
            std::max(kScreenRatio * kScreenRatio * sigma * sigma, floor * floor * norm) * norm);
    const double pairNorm = 2 * norm + 2 * filter.lagOne;
    thresholds.pair = static_cast<float>(
            std::max(kScreenRatio * kScreenRatio * sigma * sigma, 4 * floor * floor * pairNorm) *
            pairNorm);
    thresholds.error = static_cast<float>(
            std::max(kScreenRatio * kScreenRatio * sigma * sigma, floor * floor));
    return thresholds;
}

// Each sample's score against the thresholds (over 1: a candidate), in a loop the compiler
// vectorises.
void scoreSamples(const float* matched, const float* error, size_t count,
                  const ScreenThresholds& thresholds, float* scores) {
    const float oneScale = 1.0f / thresholds.one;
    const float pairScale = 1.0f / thresholds.pair;
    const float errorScale = 1.0f / thresholds.error;
    for (size_t n = 0; n < count; ++n) {
        const float pair = matched[n] + matched[n + 1];
        scores[n] = std::max(std::max(matched[n] * matched[n] * oneScale, pair * pair * pairScale),
                             error[n] * error[n] * errorScale);
    }
}

// Appends to @p candidates one frame per cluster of samples over a threshold: its most
// outstanding sample, where judge() looks for the glitch. Sample n is frame @p first + n.
void addCandidates(uint64_t first, size_t count, const float* matched, const float* error,
                   const float* scores, const ScreenThresholds& thresholds,
                   std::deque<uint64_t>& candidates) {
    bool inCluster = false;
    uint64_t clusterLast = 0;
    uint64_t clusterBest = 0;
    float bestScore = 0;
    constexpr size_t kSkipFrames = 16;
    for (size_t n = 0; n < count; ++n) {
        if (n % kSkipFrames == 0 && n + kSkipFrames <= count) {
            float most = 0;
            for (size_t k = 0; k < kSkipFrames; ++k) most = std::max(most, scores[n + k]);
            if (most <= 1.0f) {
                n += kSkipFrames - 1;
                continue;
            }
        }
        const float one = matched[n] * matched[n];
        const float pair = (matched[n] + matched[n + 1]) * (matched[n] + matched[n + 1]);
        const float jump = error[n] * error[n];
        if (one <= thresholds.one && pair <= thresholds.pair && jump <= thresholds.error) continue;
        const float score =
                std::max({one / thresholds.one, pair / thresholds.pair, jump / thresholds.error});
        const uint64_t frame = first + n;
        if (inCluster && frame > clusterLast + kCandidateMergeFrames) {
            candidates.push_back(clusterBest);
            inCluster = false;
        }
        if (!inCluster || score > bestScore) {
            clusterBest = frame;
            bestScore = score;
        }
        inCluster = true;
        clusterLast = frame;
    }
    if (inCluster) candidates.push_back(clusterBest);
}

}  // namespace

WaveformDetector::WaveformDetector(int channel, int32_t sampleRateHz, float positiveFullScale,
                                   const DetectorThresholds& thresholds, WaveformScratch& work,
                                   uint64_t firstFrame)
    : mChannel(channel),
      mPositiveFullScale(positiveFullScale),
      mThresholds(thresholds),
      // Glitches of a few steps of the coding are its rounding (8-bit audio is full of them).
      mMinLevel(std::max(fromDbfs(thresholds.minLevelDbfs),
                         8.0 * (1.0 - static_cast<double>(positiveFullScale)))),
      // A few steps of the coding at least: 8-bit audio fades out through samples of 2 steps.
      mDropoutLevel(std::max(fromDbfs(thresholds.dropoutLevelDbfs),
                             4.0 * (1.0 - static_cast<double>(positiveFullScale)))),
      // 20 ms: a few periods of anything but the lowest notes, short enough to stay stationary.
      mHalfWindow(std::clamp<size_t>(static_cast<size_t>(sampleRateHz / 50), 160, 4096)),
      mDropoutMinFrames(std::max<uint64_t>(
              2, static_cast<uint64_t>(std::ceil(thresholds.dropoutMinMs * sampleRateHz / 1000)))),
      mDropoutLookback(std::max<size_t>(8, static_cast<size_t>(sampleRateHz / 1000))),
      mQuantum(1.0 - static_cast<double>(positiveFullScale)),
      mMissFloor(std::max(thresholds.missFloor, kMissFloor)),
      mScreenFrames(screenFramesFor(sampleRateHz)),
      mScreenPhase(firstFrame % screenFramesFor(sampleRateHz)),
      mAutocorrelation(kJudgeOrder + 1),
      mWork(work) {}

void WaveformDetector::process(const float* samples, size_t frames, std::vector<Event>& found) {
    const uint64_t start = historyEnd();
    mHistory.insert(mHistory.end(), samples, samples + frames);
    trackZeros(start, historyEnd(), found);
    // Stretches at the same frames of the stream wherever the analysis started.
    for (;;) {
        const uint64_t end =
                mScreenedTo + mScreenFrames - (mScreenedTo + mScreenPhase) % mScreenFrames;
        if (end + kScreenOrder + 1 > historyEnd()) break;
        screen(mScreenedTo, end);
    }
    const uint64_t reach = mHalfWindow + kJudgeOrder + kGuard + 1;
    while (!mCandidates.empty() && mCandidates.front() + reach <= historyEnd()) {
        judge(mCandidates.front(), found);
        mCandidates.pop_front();
    }
    trim();
}

void WaveformDetector::finish(std::vector<Event>& found) {
    if (mScreenedTo < historyEnd()) screen(mScreenedTo, historyEnd());
    while (!mCandidates.empty()) {
        judge(mCandidates.front(), found);
        mCandidates.pop_front();
    }
    if (mZeroRun > 0) endZeroRun(historyEnd(), found);
    if (mResumePending) judgeResume(found);
}

uint64_t WaveformDetector::contextFrames() const {
    // The screen's stretch, then the judge's window and predictor beyond it.
    return mScreenFrames + kScreenOrder + mHalfWindow + 4 * kJudgeOrder + kGuard + 1;
}

void WaveformDetector::trim() {
    // Keep what the judge of the oldest unjudged sample and the dropout check may look back at.
    uint64_t keepFrom =
            mCandidates.empty() ? mScreenedTo : std::min(mScreenedTo, mCandidates.front());
    const uint64_t back = mHalfWindow + kJudgeOrder + kGuard + kScreenOrder;
    keepFrom = keepFrom > back ? keepFrom - back : 0;
    if (mZeroRun > 0) {
        const uint64_t zeroBack =
                mZeroRunStart > mDropoutLookback ? mZeroRunStart - mDropoutLookback : 0;
        keepFrom = std::min(keepFrom, zeroBack);
    }
    // Trim in large steps: erasing the front of the vector moves the rest.
    if (keepFrom > mHistoryStart && keepFrom - mHistoryStart >= kTrimFrames) {
        mHistory.erase(mHistory.begin(),
                       mHistory.begin() + static_cast<ptrdiff_t>(keepFrom - mHistoryStart));
        mHistoryStart = keepFrom;
    }
}

void WaveformDetector::screen(uint64_t start, uint64_t end) {
    mScreenedTo = end;
    const uint64_t first = std::max<uint64_t>(start, kScreenOrder);
    if (end <= first) return;
    const size_t count = static_cast<size_t>(end - first);
    // The errors run kScreenOrder + 1 past the stretch, for the click estimates at its end.
    const size_t errorCount =
            static_cast<size_t>(std::min<uint64_t>(end + kScreenOrder + 1, historyEnd()) - first);
    const float* x = mHistory.data() + (first - mHistoryStart);
    const ScreenFilter filter = fitScreenFilter(x, count);
    mWork.errors.resize(count + 2 * kScreenOrder + 2);
    mWork.offsets.resize(count + 1);
    const float* error = mWork.errors.data();
    const float* matched = mWork.offsets.data();
    predictionErrors(x, errorCount, count + 2 * kScreenOrder + 2, filter, mWork.errors.data());
    matchedErrors(error, count, filter, mWork.offsets.data());
    const ScreenThresholds thresholds =
            screenThresholds(error, count, filter, mMissFloor, mMinLevel);
    mWork.values.resize(count);
    scoreSamples(matched, error, count, thresholds, mWork.values.data());
    addCandidates(first, count, matched, error, mWork.values.data(), thresholds, mCandidates);
}

// The window judge() looks at around one candidate: its bounds, the predictor fitted to it but
// for the guard (where the glitch is), the levels either side, and the error filter; the
// prediction errors and the matched filter's outputs live in the detector's scratch.
struct WaveformDetector::Window {
    uint64_t candidate = 0;
    uint64_t lo = 0; /**< the window's first frame */
    uint64_t hi = 0; /**< past its last */
    uint64_t guardLo = 0;
    uint64_t guardHi = 0;     /**< past the guard */
    const float* x = nullptr; /**< x[n] is frame n */
    WaveformScratch* work = nullptr;
    double c[kJudgeOrder + 1]; /**< the predictor */
    double a[kJudgeOrder + 1]; /**< the error filter (1, -c[1], ..., -c[p]) */
    /** The filter's autocorrelation: the errors' response to samples off at lags 0..kMaxClick-1. */
    double filterLag[kMaxClickFrames];
    double pastRms = 0;
    double futureRms = 0;
    double levelChangeDb = 0; /**< between the window's halves */
    double onsetDb = 0;       /**< from the 10 ms before the guard to the 10 ms after */

    double forwardMiss(uint64_t n) const {
        double prediction = 0;
        for (uint64_t k = 1; k <= kJudgeOrder; ++k) prediction += c[k] * x[n - k];
        return x[n] - prediction;
    }
    double backwardMiss(uint64_t n) const {
        double prediction = 0;
        for (uint64_t k = 1; k <= kJudgeOrder; ++k) prediction += c[k] * x[n + k];
        return x[n] - prediction;
    }
    // The prediction error at m, once errorsOver() covered it.
    double e(uint64_t m) const { return static_cast<double>(work->errors[m - lo]); }
    void errorsOver(uint64_t from, uint64_t to) {
        for (uint64_t m = from; m < to; ++m)
            work->errors[m - lo] = static_cast<float>(forwardMiss(m));
    }
    // The matched filter sum a[k] e[j + k]: the errors a glitch at j causes, weighed as that
    // glitch shapes them, so that the smooth swells of error around each pitch pulse of a voice,
    // or of audio sampled far above its bandwidth, weigh little. Its square over filterLag[0] is
    // the energy one sample off the waveform at j would explain.
    void matchedOver(uint64_t from, uint64_t to) {
        for (uint64_t j = from; j < to; ++j) {
            double sum = 0;
            for (uint64_t k = 0; k <= kJudgeOrder; ++k) sum += a[k] * e(j + k);
            work->offsets[j - lo] = static_cast<float>(sum);
        }
    }
    double matched(uint64_t j) const { return static_cast<double>(work->offsets[j - lo]); }
    float explainedAt(uint64_t j) const {
        const double value = matched(j);
        return static_cast<float>(value * value / filterLag[0]);
    }
    // Not marked as near another click of a train (see clickLevels()).
    bool usual(uint64_t j) const { return work->peers[j - lo] == 0; }
};

// How far the samples right around the candidate stand out, typically.
struct WaveformDetector::NearLevels {
    uint64_t lo = 0;
    uint64_t hi = 0;
    double variance = 0; /**< of the energy one sample off explains */
    double sigma = 0;    /**< of the prediction errors */
};

// The run of samples within the guard whose least-squares offsets explain the errors best.
struct WaveformDetector::ClickFit {
    uint64_t start = 0;
    size_t width = 0;
    double explained = 0;
    double score = -1;
    double size = 0; /**< the largest offset */
};

// How far the samples of the whole window, but the guard and the other clicks of a train, stand
// out.
struct WaveformDetector::WindowLevels {
    double usualExplained = 0; /**< all but the most outstanding */
    double clickVariance = 0;
    double sigma = 0;
};

void WaveformDetector::judge(uint64_t candidate, std::vector<Event>& found) {
    Window w;
    if (!openWindow(candidate, w)) return;
    fitWindow(w);
    if (!measureLevels(w)) return;
    if (judgeClick(w, found)) return;
    judgeSkip(w, found);
}

bool WaveformDetector::openWindow(uint64_t candidate, Window& w) const {
    const uint64_t p = kJudgeOrder;
    w.candidate = candidate;
    w.lo = std::max(mHistoryStart, candidate > mHalfWindow ? candidate - mHalfWindow : 0);
    w.hi = std::min(historyEnd(), candidate + mHalfWindow + 1);
    w.guardLo = candidate > kGuard ? candidate - kGuard : 0;
    w.guardHi = candidate + kGuard + 1;
    // Too near either end of the stream to see both sides.
    if (w.guardLo < w.lo + 4 * p || w.hi < w.guardHi + 4 * p) return false;
    // Clipping (counted as such), or a clipped recording converted since, whose flat tops no
    // longer sit at the coding's limits: no click or jump can be told there.
    const float clipped = static_cast<float>(kClippedFraction) * mPositiveFullScale;
    for (uint64_t n = candidate - p; n <= candidate + p; ++n) {
        if (std::fabs(at(n)) >= clipped) return false;
    }
    w.x = mHistory.data() - mHistoryStart;
    w.work = &mWork;
    return true;
}

void WaveformDetector::fitWindow(Window& w) {
    // A predictor fitted to the window but for the guard, where the glitch is.
    std::fill(mAutocorrelation.begin(), mAutocorrelation.end(), 0.0);
    addAutocorrelation(w.x + w.lo, static_cast<size_t>(w.guardLo - w.lo), mAutocorrelation);
    addAutocorrelation(w.x + w.guardHi, static_cast<size_t>(w.hi - w.guardHi), mAutocorrelation);
    // (Digital silence around: nothing to predict, every coefficient stays 0.)
    mAutocorrelation[0] *= 1 + 1e-9;
    fitPredictor(mAutocorrelation.data(), kJudgeOrder, w.c);
}

bool WaveformDetector::measureLevels(Window& w) const {
    const uint64_t lo = w.lo;
    const uint64_t hi = w.hi;
    const uint64_t guardLo = w.guardLo;
    const uint64_t guardHi = w.guardHi;
    const float* x = w.x;
    // The level on either side: a glitch leaves it as it was, a sound starting (a plosive's
    // burst, a plucked string) or stopping does not.
    double pastSquares = 0;
    double futureSquares = 0;
    for (uint64_t n = lo; n < guardLo; ++n) pastSquares += static_cast<double>(x[n]) * x[n];
    for (uint64_t n = guardHi; n < hi; ++n) futureSquares += static_cast<double>(x[n]) * x[n];
    w.pastRms = std::sqrt(pastSquares / static_cast<double>(guardLo - lo));
    w.futureRms = std::sqrt(futureSquares / static_cast<double>(hi - guardHi));
    const double quiet = mMinLevel / 10;
    w.levelChangeDb =
            std::fabs(toDb(std::max(w.futureRms, quiet)) - toDb(std::max(w.pastRms, quiet)));
    // The first 10 ms after a burst are louder than the 10 ms before it (as far as the window
    // reaches at either end of the stream).
    double pastNear = 0;
    double futureNear = 0;
    const uint64_t near = mHalfWindow / 2;
    const uint64_t nearFrom = std::max(lo, guardLo - std::min(guardLo, near));
    const uint64_t nearTo = std::min(hi, guardHi + near);
    for (uint64_t n = nearFrom; n < guardLo; ++n) pastNear += static_cast<double>(x[n]) * x[n];
    for (uint64_t n = guardHi; n < nearTo; ++n) futureNear += static_cast<double>(x[n]) * x[n];
    pastNear /= static_cast<double>(guardLo - nearFrom);
    futureNear /= static_cast<double>(nearTo - guardHi);
    w.onsetDb = 10 * std::log10(std::max(futureNear, quiet * quiet)) -
                10 * std::log10(std::max(pastNear, quiet * quiet));
    return w.onsetDb <= kOnsetDb;
}

bool WaveformDetector::judgeClick(Window& w, std::vector<Event>& found) {
    const uint64_t p = kJudgeOrder;
    const double ratio = mThresholds.outlierRatio;
    mWork.errors.resize(static_cast<size_t>(w.hi - w.lo));
    mWork.offsets.resize(static_cast<size_t>(w.hi - w.lo));
    w.a[0] = 1;
    for (uint64_t k = 1; k <= p; ++k) w.a[k] = -w.c[k];
    for (size_t lag = 0; lag < kMaxClickFrames; ++lag) {
        w.filterLag[lag] = 0;
        for (uint64_t k = lag; k <= p; ++k) w.filterLag[lag] += w.a[k] * w.a[k - lag];
    }
    const NearLevels near = nearLevels(w);
    const ClickFit best = bestClick(w, near.variance);
    uint64_t one = w.candidate - kGuard;
    for (uint64_t j = w.candidate - kGuard; j <= w.candidate + kGuard; ++j) {
        if (w.explainedAt(j) > w.explainedAt(one)) one = j;
    }
    const double oneExplained = w.explainedAt(one);
    double jumpMax = 0;
    for (uint64_t j = w.candidate - 1; j <= w.candidate + 1; ++j)
        jumpMax = std::max(jumpMax, std::fabs(w.e(j)));
    // Nothing here stands out of its surroundings: no glitch (most candidates end here).
    if (std::max(best.explained, oneExplained) <= ratio * ratio * near.variance &&
        jumpMax <= ratio * near.sigma)
        return true;

    const WindowLevels usual = windowLevels(w, near, std::max(best.explained, oneExplained));
    // All the errors the glitch could have caused, and how much of them the click explains: a
    // lone sample off the waveform is all there is to it, a voice's or a drum's excitation (one
    // sharp error, not a click's shape) is not.
    double burst = 0;
    for (uint64_t m = best.start; m < best.start + best.width + p && m < w.hi; ++m)
        burst += w.e(m) * w.e(m);
    const bool significant =
            best.explained > ratio * ratio * usual.clickVariance &&
            best.explained >
                    kSurroundRatio *
                            std::pow(kWiderSurroundFactor, static_cast<double>(best.width - 1)) *
                            usual.usualExplained;
    const double repaired = burst - best.explained;
    // (A click far above the usual misses leaves a little more than they, as the predictor
    // fitted around it is not perfect: what it explains wholly is clean too.)
    const bool clean =
            best.explained >= kExplainedFraction * burst &&
            (repaired <= kRepairedRatio * static_cast<double>(p + 1) * usual.sigma * usual.sigma ||
             best.explained >= kWhollyExplainedFraction * burst);
    if (!(clean && significant)) {
        const std::optional<double> offset = sharpClick(w, one, oneExplained, usual);
        if (offset) {
            report(Event{EventKind::Click, one, mChannel, toDb(std::fabs(*offset)), 1}, found);
            return true;
        }
    }
    if (significant && best.size >= mMinLevel && clean) {
        report(Event{EventKind::Click, best.start, mChannel, toDb(best.size), best.width}, found);
        return true;
    }
    return false;
}

WaveformDetector::NearLevels WaveformDetector::nearLevels(Window& w) {
    const uint64_t p = kJudgeOrder;
    // How far the samples right around the candidate stand out the same way, at every sample
    // whose errors the guard does not reach (a glitch must stand out of its own surroundings: a
    // burst of noise, a cymbal or a consonant, stands out as much all through)... (Only there at
    // first: most candidates end there.)
    NearLevels near;
    const uint64_t nearFrames = std::max<uint64_t>(4 * p, mHalfWindow / 8);
    near.lo = std::max(w.lo + p, w.guardLo - std::min(w.guardLo, nearFrames + p));
    near.hi = std::min(w.hi - p, w.guardHi + p + nearFrames);
    w.errorsOver(near.lo, near.hi + p);
    w.matchedOver(near.lo, near.hi);
    mWork.values.clear();
    for (uint64_t j = near.lo; j + p < w.guardLo; ++j) mWork.values.push_back(w.explainedAt(j));
    for (uint64_t j = w.guardHi + p; j < near.hi; ++j) mWork.values.push_back(w.explainedAt(j));
    // (The median of squared normal misses is 0.455 of their variance.)
    near.variance =
            std::max(medianOf(mWork.values) / kMedianSquareToVariance, mMissFloor * mMissFloor);
    mWork.values.clear();
    for (uint64_t m = near.lo + p; m < w.guardLo; ++m)
        mWork.values.push_back(std::fabs(mWork.errors[m - w.lo]));
    for (uint64_t m = w.guardHi + p; m < near.hi + p; ++m)
        mWork.values.push_back(std::fabs(mWork.errors[m - w.lo]));
    near.sigma = std::max(kMedianToSigma * medianOf(mWork.values), mMissFloor);
    return near;
}

WaveformDetector::ClickFit WaveformDetector::bestClick(const Window& w, double nearVariance) const {
    // The click: the run of 1..kMaxClickFrames samples, starting within the guard, whose
    // least-squares offsets explain the most of the errors there (a longer run must explain
    // more, by kWiderClickCost variances a sample).
    ClickFit best;
    for (uint64_t j = w.guardLo; j <= w.candidate + kGuard; ++j) {
        double b[kMaxClickFrames];
        for (size_t width = 1; width <= kMaxClickFrames && j + width <= w.guardHi; ++width) {
            b[width - 1] = w.matched(j + width - 1);
            double d[kMaxClickFrames] = {};
            const double explained = solveToeplitz(w.filterLag, b, width, d);
            // (Noise alone lets one more sample explain a little more: a wider click must
            // explain a good part more, relatively and in variances of the usual miss.)
            const double widening = static_cast<double>(width - 1);
            const double score = std::min(explained - kWiderClickCost * widening * nearVariance,
                                          explained / (1 + kWiderClickGain * widening));
            if (score > best.score) {
                double size = 0;
                for (size_t i = 0; i < width; ++i) size = std::max(size, std::fabs(d[i]));
                best = {j, width, explained, score, size};
            }
        }
    }
    return best;
}

WaveformDetector::WindowLevels WaveformDetector::windowLevels(Window& w, const NearLevels& near,
                                                              double explained) {
    const uint64_t p = kJudgeOrder;
    const uint64_t lo = w.lo;
    const uint64_t hi = w.hi;
    w.errorsOver(lo + p, near.lo);
    w.errorsOver(near.hi + p, hi);
    w.matchedOver(lo + p, near.lo);
    w.matchedOver(near.hi, hi - p);
    // ...and over the whole window: typically and all but the most outstanding, leaving out the
    // other clicks of a train (samples about as outstanding whose errors a lone sample off
    // explains as well), which make a train look usual.
    const double peerLevel = kPeerFraction * explained;
    mWork.peers.assign(static_cast<size_t>(hi - lo), 0);
    for (uint64_t j = lo + p + 1; j + p + 1 < hi; ++j) {
        const double here = w.explainedAt(j);
        if (here < peerLevel || here < w.explainedAt(j - 1) || here < w.explainedAt(j + 1))
            continue;
        double errors = 0;
        for (uint64_t m = j; m <= j + p; ++m) errors += w.e(m) * w.e(m);
        if (here < kExplainedFraction * errors) continue;
        const uint64_t from = std::max(lo, j - p);
        const uint64_t to = std::min(hi, j + p + 1);
        std::fill(mWork.peers.begin() + static_cast<ptrdiff_t>(from - lo),
                  mWork.peers.begin() + static_cast<ptrdiff_t>(to - lo), uint8_t{1});
    }
    WindowLevels levels;
    mWork.values.clear();
    for (uint64_t j = lo + p; j + p < w.guardLo; ++j) {
        if (w.usual(j)) mWork.values.push_back(w.explainedAt(j));
    }
    for (uint64_t j = w.guardHi + p; j + p < hi; ++j) {
        if (w.usual(j)) mWork.values.push_back(w.explainedAt(j));
    }
    levels.usualExplained = quantileOf(mWork.values, kSurroundQuantile);
    levels.clickVariance =
            std::max({medianOf(mWork.values) / kMedianSquareToVariance, near.variance});
    // The usual miss itself, likewise.
    mWork.values.clear();
    for (uint64_t m = lo + p; m < w.guardLo; ++m) mWork.values.push_back(mWork.errors[m - lo]);
    for (uint64_t m = w.guardHi + p; m < hi; ++m) mWork.values.push_back(mWork.errors[m - lo]);
    for (float& value : mWork.values) value = std::fabs(value);
    const double windowSigma = kMedianToSigma * medianOf(mWork.values);
    levels.sigma = std::max(windowSigma, near.sigma);
    return levels;
}

std::optional<double> WaveformDetector::sharpClick(const Window& w, uint64_t one,
                                                   double oneExplained,
                                                   const WindowLevels& usual) const {
    // One sample off on a sharp sound of its own (a voice's pitch pulse): then it must outdo
    // every such sound of the window, stand out of its neighbours, and with it taken away, the
    // errors there are no larger than the largest elsewhere.
    const uint64_t p = kJudgeOrder;
    const double ratio = mThresholds.outlierRatio;
    const uint64_t hi = w.hi;
    double usualMax = 0;
    double usualErrorMax = 0;
    for (uint64_t j = w.lo + p; j + p < w.guardLo; ++j) {
        if (w.usual(j)) usualMax = std::max(usualMax, static_cast<double>(w.explainedAt(j)));
    }
    for (uint64_t j = w.guardHi + p; j + p < hi; ++j) {
        if (w.usual(j)) usualMax = std::max(usualMax, static_cast<double>(w.explainedAt(j)));
    }
    for (uint64_t m = w.lo + p; m < w.guardLo; ++m)
        usualErrorMax = std::max(usualErrorMax, std::fabs(w.e(m)));
    for (uint64_t m = w.guardHi + p; m < hi; ++m)
        usualErrorMax = std::max(usualErrorMax, std::fabs(w.e(m)));
    const double offset = w.matched(one) / w.filterLag[0];
    double repairedMax = 0;
    for (uint64_t m = w.guardLo; m < w.guardHi + p && m < hi; ++m) {
        double error = w.e(m);
        if (m >= one && m <= one + p) error -= w.a[m - one] * offset;
        repairedMax = std::max(repairedMax, std::fabs(error));
    }
    const double before = std::fabs(w.matched(one - 1));
    const double after = std::fabs(w.matched(one + 1));
    const double neighbour = std::max(before, after);
    // Sharp audio leaves a click's neighbours small; in narrow-band audio (a ringing
    // string) they are nearly as large, but alike on both sides, where a step's are not.
    const bool stands = std::fabs(w.matched(one)) >= kClickPeakRatio * neighbour ||
                        std::min(before, after) >= kClickSymmetry * neighbour;
    // A burst of noise leaves much of its errors there: a sample of it is no click on
    // something sharp, however far off it lies.
    double oneBurst = 0;
    for (uint64_t m = one; m <= one + p && m < hi; ++m) oneBurst += w.e(m) * w.e(m);
    const bool mostlyClick =
            oneBurst - oneExplained <=
                    kSharpRepairedRatio * static_cast<double>(p + 1) * usual.sigma * usual.sigma ||
            oneExplained >= kSharpExplainedFraction * oneBurst;
    if (oneExplained > ratio * ratio * usual.clickVariance &&
        oneExplained > kSurroundRatio * usual.usualExplained &&
        oneExplained > kOutstandingRatio * usualMax && stands && mostlyClick &&
        w.levelChangeDb <= kSteadyLevelDb && std::fabs(w.onsetDb) <= kSteadyOnsetDb &&
        repairedMax <= kRepairedMaxRatio * usualErrorMax && std::fabs(offset) >= mMinLevel) {
        return offset;
    }
    return std::nullopt;
}

void WaveformDetector::judgeSkip(const Window& w, std::vector<Event>& found) {
    const uint64_t p = kJudgeOrder;
    const double ratio = mThresholds.outlierRatio;
    if (!(w.pastRms >= mMinLevel && w.futureRms >= mMinLevel && w.levelChangeDb <= kLevelChangeDb &&
          w.onsetDb <= kSkipOnsetDb)) {
        return;
    }
    // How much each side's prediction usually misses, typically and at most: forwards
    // before the guard, backwards after it, from samples the glitch cannot touch.
    mWork.values.clear();
    double pastMax = 0;
    for (uint64_t n = w.lo + p; n < w.guardLo; ++n) {
        const double miss = std::fabs(w.forwardMiss(n));
        mWork.values.push_back(static_cast<float>(miss));
        pastMax = std::max(pastMax, miss);
    }
    const double pastSigma = std::max(kMedianToSigma * medianOf(mWork.values), mMissFloor);
    mWork.values.clear();
    double futureMax = 0;
    for (uint64_t n = w.guardHi; n + p < w.hi; ++n) {
        const double miss = std::fabs(w.backwardMiss(n));
        mWork.values.push_back(static_cast<float>(miss));
        futureMax = std::max(futureMax, miss);
    }
    const double futureSigma = std::max(kMedianToSigma * medianOf(mWork.values), mMissFloor);
    auto agree = [](double a, double b) {
        const double small = std::min(std::fabs(a), std::fabs(b));
        return small > 0 && std::max(std::fabs(a), std::fabs(b)) <= kSidesAgreeRatio * small;
    };
    for (uint64_t j = w.candidate - 1; j <= w.candidate + 1; ++j) {
        // The jump lies between j - 1 (the end of the past) and j (the start of the future):
        // the past predicts j badly, the future j - 1, by about the same in opposite senses.
        const double forward = w.forwardMiss(j);
        const double backward = w.backwardMiss(j - 1);
        const double size = std::min(std::fabs(forward), std::fabs(backward));
        if (std::fabs(forward) > kSkipRatio * ratio * pastSigma &&
            std::fabs(backward) > kSkipRatio * ratio * futureSigma && forward * backward < 0 &&
            agree(forward, backward) && size >= mMinLevel &&
            std::fabs(forward) >= kSharpness * std::fabs(w.forwardMiss(j - 1)) &&
            std::fabs(backward) >= kSharpness * std::fabs(w.backwardMiss(j)) &&
            kUsualJumpFraction * std::fabs(forward) > pastMax &&
            kUsualJumpFraction * std::fabs(backward) > futureMax) {
            report(Event{EventKind::Skip, j, mChannel, toDb(size), 0}, found);
            return;
        }
    }
}

void WaveformDetector::report(Event event, std::vector<Event>& found) {
    if (mHaveEvent && mLastEvent.kind == event.kind && event.frame <= mLastEvent.frame + kGuard)
        return;
    mHaveEvent = true;
    mLastEvent = event;
    found.push_back(event);
}

bool WaveformDetector::tiny(double edge, double level) const {
    return edge <= std::max(kFadedFraction * level, 2.5 * mQuantum);
}

void WaveformDetector::trackZeros(uint64_t start, uint64_t end, std::vector<Event>& found) {
    constexpr uint64_t kChunk = 64;
    for (uint64_t n = start; n < end; ++n) {
        // Outside a run of zeros, stretches without a zero change nothing: passed at once.
        while (mZeroRun == 0 && !mResumePending && n + kChunk <= end) {
            const float* chunk = mHistory.data() + (n - mHistoryStart);
            int zeros = 0;
            for (uint64_t i = 0; i < kChunk; ++i) zeros += chunk[i] == 0.0f;
            if (zeros != 0) break;
            n += kChunk;
        }
        if (n >= end) break;
        if (mResumePending && n == mResumeFrame + mDropoutLookback) judgeResume(found);
        if (at(n) != 0.0f) {
            if (mZeroRun > 0) endZeroRun(n, found);
            continue;
        }
        if (mZeroRun++ == 0) mZeroRunStart = n;
        if (mZeroRun != mDropoutMinFrames || mZeroRunStart < mDropoutLookback) continue;
        // Long enough: a dropout if the audio just before was loud...
        // (mostly non-zero: a lone click in silence is no audio cut off)
        double before = 0;
        size_t nonZero = 0;
        for (uint64_t k = mZeroRunStart - mDropoutLookback; k < mZeroRunStart; ++k) {
            before = std::max(before, static_cast<double>(std::fabs(at(k))));
            nonZero += at(k) != 0.0f;
        }
        if (before < mDropoutLevel || 2 * nonZero < mDropoutLookback) continue;
        // ...and cut off, not faded out: a sound ending by itself (a resampler's band limit
        // rounds off even an abrupt end) reaches zero through samples of next to nothing.
        const double edge = std::fabs(at(mZeroRunStart - 1));
        mZeroRunIsDropout = true;
        mZeroRunNeedsResume = tiny(edge, before);
        mDropout = Event{EventKind::Dropout, mZeroRunStart, mChannel, toDb(before), 0};
    }
}

void WaveformDetector::endZeroRun(uint64_t resumeFrame, std::vector<Event>& found) {
    if (mZeroRunIsDropout) {
        mDropout.lengthFrames = mZeroRun;
        if (!mZeroRunNeedsResume) {
            found.push_back(mDropout);
        } else {
            // Faded out, or cut at a zero crossing: a dropout if the audio comes back abruptly.
            mResumePending = true;
            mResumeFrame = resumeFrame;
        }
    }
    mZeroRun = 0;
    mZeroRunIsDropout = false;
    mZeroRunNeedsResume = false;
}

void WaveformDetector::judgeResume(std::vector<Event>& found) {
    mResumePending = false;
    const uint64_t end = std::min(historyEnd(), mResumeFrame + mDropoutLookback);
    if (end < mResumeFrame + 2) return;
    double after = 0;
    for (uint64_t k = mResumeFrame; k < end; ++k) {
        after = std::max(after, static_cast<double>(std::fabs(at(k))));
    }
    const double edge = std::fabs(at(mResumeFrame));
    if (after >= mDropoutLevel && !tiny(edge, after)) found.push_back(mDropout);
}

}  // namespace orvpcm
