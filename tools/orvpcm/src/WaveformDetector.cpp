// Screening every sample cheaply, judging the few candidates on a window centred on each.

#include "WaveformDetector.h"

#include <algorithm>
#include <cmath>

#include "Lpc.h"

namespace orvpcm {

namespace {

// The screen: a short predictor per stretch, refitted for each stretch.
constexpr size_t kScreenOrder = 8;
// About 20 ms: a stretch short enough for one sound.
size_t screenFramesFor(int32_t sampleRateHz) {
    return std::clamp<size_t>(static_cast<size_t>(sampleRateHz / 50), 160, 2048);
}
// A candidate misses by this many times the stretch's mean miss, and by half the minimum level.
constexpr double kScreenRatio = 5.0;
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
// A click's offset stands out from the offsets of its neighbours by this ratio (a step's does
// not: its two sides have offsets alike)...
constexpr double kClickPeakRatio = 1.2;
// ...or its neighbours' offsets are alike within this ratio.
constexpr double kClickSymmetry = 0.7;
// With the sample repaired, the errors around it are at most this many times the largest error
// elsewhere in the window (more: there is more to it than one sample).
constexpr double kRepairedErrorRatio = 1.25;
// ...and from the largest offset of the window around by this one.
constexpr double kUsualClickFraction = 2.0;
// Both sides of a jump miss by amounts this close to each other (their ratio).
constexpr double kSidesAgreeRatio = 4.0;
// A jump is no glitch where jumps this big (relative to it) are usual, as at a square wave's edge.
constexpr double kUsualJumpFraction = 0.5;
// Neither is a glitch where the level changes by more than this many dB around it (a note or
// word starting or ending).
constexpr double kLevelChangeDb = 10.0;
// Clicks may sit where the level changes more, but not where the sound grows by more than this (dB)
// from just before to just after: there a burst is opening a sound (a plosive, a plucked string),
// and a burst is a click by its shape.
constexpr double kOnsetDb = 6.0;
// A jump where the sound grows even by this much is a new note struck while the last one rings.
constexpr double kSkipOnsetDb = 3.0;
// 1.4826 * median |x| estimates the standard deviation of normally distributed misses.
constexpr double kMedianToSigma = 1.4826;
// The sample at the edge of a zero run that is at most this fraction of the level around (or a
// few steps of the coding) is a fade, not a cut.
constexpr double kFadedFraction = 0.02;
// Misses below this are rounding, whatever the coding.
constexpr double kMissFloor = 1e-7;

double fromDbfs(double db) {
    return std::pow(10.0, db / 20.0);
}

double toDb(double level) {
    return level > 0 ? 20.0 * std::log10(level) : -300.0;
}

double medianOf(std::vector<float>& values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

WaveformDetector::WaveformDetector(int channel, int32_t sampleRateHz, float positiveFullScale,
                                   const DetectorThresholds& thresholds, WaveformScratch& work)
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
      mScreenFrames(screenFramesFor(sampleRateHz)),
      mAutocorrelation(kJudgeOrder + 1),
      mWork(work) {}

void WaveformDetector::process(const float* samples, size_t frames, std::vector<Event>& found) {
    const uint64_t start = historyEnd();
    mHistory.insert(mHistory.end(), samples, samples + frames);
    trackZeros(start, historyEnd(), found);
    while (historyEnd() - mScreenedTo >= mScreenFrames + kScreenOrder) {
        screen(mScreenedTo, mScreenedTo + mScreenFrames);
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
    // The errors run kScreenOrder past the stretch, for the offsets at its end.
    const size_t errorCount =
            static_cast<size_t>(std::min<uint64_t>(end + kScreenOrder, historyEnd()) - first);
    const float* x = mHistory.data() + (first - mHistoryStart);
    // Loops written so that the compiler vectorises them: this runs for every sample.
    std::vector<double> autocorrelation(kScreenOrder + 1, 0.0);
    constexpr size_t kLanes = 8;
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
    const std::vector<double> predictor = fitPredictor(autocorrelation, kScreenOrder);
    float c[kScreenOrder + 1];
    float norm = 1;
    for (size_t k = 0; k <= kScreenOrder; ++k) {
        c[k] = static_cast<float>(predictor[k]);
        if (k > 0) norm += c[k] * c[k];
    }
    mWork.errors.resize(errorCount + kScreenOrder);
    mWork.offsets.resize(count);
    float* error = mWork.errors.data();
    std::copy(x, x + errorCount, error);
    for (size_t k = 1; k <= kScreenOrder; ++k) {
        const float ck = c[k];
        const float* delayed = x - k;
        for (size_t n = 0; n < errorCount; ++n) error[n] -= ck * delayed[n];
    }
    // Past the errors: zeros, so that the offsets at the very end of the stream need no test.
    std::fill(error + errorCount, error + errorCount + kScreenOrder, 0.0f);
    // Jumps show in the errors, clicks best in the offsets (see judge()).
    float* offsets = mWork.offsets.data();
    std::copy(error, error + count, offsets);
    for (size_t k = 1; k <= kScreenOrder; ++k) {
        const float ck = c[k];
        const float* ahead = error + k;
        for (size_t n = 0; n < count; ++n) offsets[n] -= ck * ahead[n];
    }
    const float scale = 1.0f / norm;
    float errorLanes[kLanes] = {};
    float offsetLanes[kLanes] = {};
    size_t n = 0;
    for (; n + kLanes <= count; n += kLanes) {
        for (size_t l = 0; l < kLanes; ++l) {
            offsets[n + l] = std::fabs(offsets[n + l]) * scale;
            errorLanes[l] += std::fabs(error[n + l]);
            offsetLanes[l] += offsets[n + l];
        }
    }
    double errorTotal = 0;
    double offsetTotal = 0;
    for (; n < count; ++n) {
        offsets[n] = std::fabs(offsets[n]) * scale;
        errorTotal += std::fabs(error[n]);
        offsetTotal += offsets[n];
    }
    for (size_t l = 0; l < kLanes; ++l) {
        errorTotal += errorLanes[l];
        offsetTotal += offsetLanes[l];
    }
    const float floor = static_cast<float>(mMinLevel / 2);
    const float errorThreshold = std::max(
            static_cast<float>(kScreenRatio * errorTotal / static_cast<double>(count)), floor);
    const float offsetThreshold = std::max(
            static_cast<float>(kScreenRatio * offsetTotal / static_cast<double>(count)), floor);
    // Each cluster of samples over a threshold gives one candidate: its most outstanding sample,
    // where judge() looks for the glitch.
    bool inCluster = false;
    uint64_t clusterLast = 0;
    uint64_t clusterBest = 0;
    float bestScore = 0;
    for (size_t n = 0; n < count; ++n) {
        if (std::fabs(error[n]) <= errorThreshold && offsets[n] <= offsetThreshold) continue;
        const float score =
                std::max(std::fabs(error[n]) / errorThreshold, offsets[n] / offsetThreshold);
        const uint64_t frame = first + n;
        if (inCluster && frame > clusterLast + kCandidateMergeFrames) {
            mCandidates.push_back(clusterBest);
            inCluster = false;
        }
        if (!inCluster || score > bestScore) {
            clusterBest = frame;
            bestScore = score;
        }
        inCluster = true;
        clusterLast = frame;
    }
    if (inCluster) mCandidates.push_back(clusterBest);
}

void WaveformDetector::judge(uint64_t candidate, std::vector<Event>& found) {
    const uint64_t p = kJudgeOrder;
    const uint64_t lo =
            std::max(mHistoryStart, candidate > mHalfWindow ? candidate - mHalfWindow : 0);
    const uint64_t hi = std::min(historyEnd(), candidate + mHalfWindow + 1);
    const uint64_t guardLo = candidate > kGuard ? candidate - kGuard : 0;
    const uint64_t guardHi = candidate + kGuard + 1;
    // Too near either end of the stream to see both sides.
    if (guardLo < lo + 4 * p || hi < guardHi + 4 * p) return;
    for (uint64_t n = candidate - p; n <= candidate + p; ++n) {
        if (at(n) >= mPositiveFullScale || at(n) <= -1.0f) return;  // clipping, counted as such
    }

    // A predictor fitted to the window but for the guard, where the glitch is.
    std::fill(mAutocorrelation.begin(), mAutocorrelation.end(), 0.0);
    const float* x = mHistory.data() - mHistoryStart;  // x[n] is frame n
    addAutocorrelation(x + lo, static_cast<size_t>(guardLo - lo), mAutocorrelation);
    addAutocorrelation(x + guardHi, static_cast<size_t>(hi - guardHi), mAutocorrelation);
    // (Digital silence around: nothing to predict, every coefficient stays 0.)
    mAutocorrelation[0] *= 1 + 1e-9;
    const std::vector<double> c = fitPredictor(mAutocorrelation, p);
    auto forwardMiss = [&](uint64_t n) {
        double prediction = 0;
        for (uint64_t k = 1; k <= p; ++k) prediction += c[k] * x[n - k];
        return x[n] - prediction;
    };
    auto backwardMiss = [&](uint64_t n) {
        double prediction = 0;
        for (uint64_t k = 1; k <= p; ++k) prediction += c[k] * x[n + k];
        return x[n] - prediction;
    };

    // The level on either side: a glitch leaves it as it was, a sound starting (a plosive's
    // burst, a plucked string) or stopping does not.
    double pastSquares = 0;
    double futureSquares = 0;
    for (uint64_t n = lo; n < guardLo; ++n) pastSquares += static_cast<double>(x[n]) * x[n];
    for (uint64_t n = guardHi; n < hi; ++n) futureSquares += static_cast<double>(x[n]) * x[n];
    const double pastRms = std::sqrt(pastSquares / static_cast<double>(guardLo - lo));
    const double futureRms = std::sqrt(futureSquares / static_cast<double>(hi - guardHi));
    const double quiet = mMinLevel / 10;
    const double levelChangeDb =
            std::fabs(toDb(std::max(futureRms, quiet)) - toDb(std::max(pastRms, quiet)));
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
    const double onsetDb = 10 * std::log10(std::max(futureNear, quiet * quiet)) -
                           10 * std::log10(std::max(pastNear, quiet * quiet));
    if (onsetDb > kOnsetDb) return;

    const double ratio = mThresholds.outlierRatio;
    // A click: the least-squares estimate of how far a lone sample lies off the waveform the
    // predictor describes on both sides of it, sum a[k] e[j + k] / sum a[k]^2 for the
    // prediction errors e and the error filter a = (1, -c[1], ..., -c[p]). It weighs the errors
    // a glitch at j causes as that glitch shapes them, so the smooth swells of error around each
    // pitch pulse of a voice, or of audio sampled far above its bandwidth, weigh little.
    mWork.errors.resize(static_cast<size_t>(hi - lo));
    for (uint64_t m = lo + p; m < hi; ++m)
        mWork.errors[m - lo] = static_cast<float>(forwardMiss(m));
    double norm = 1;
    for (uint64_t k = 1; k <= p; ++k) norm += c[k] * c[k];
    auto offset = [&](uint64_t j) {
        double sum = mWork.errors[j - lo];
        for (uint64_t k = 1; k <= p; ++k) sum -= c[k] * mWork.errors[j + k - lo];
        return sum / norm;
    };
    // The usual offsets, from where the guard is out of reach.
    mWork.values.clear();
    double usualMax = 0;
    for (uint64_t j = lo + p; j + p < guardLo; ++j) {
        const double value = std::fabs(offset(j));
        mWork.values.push_back(static_cast<float>(value));
        usualMax = std::max(usualMax, value);
    }
    for (uint64_t j = guardHi + p; j + p < hi; ++j) {
        const double value = std::fabs(offset(j));
        mWork.values.push_back(static_cast<float>(value));
        usualMax = std::max(usualMax, value);
    }
    const double sigma = std::max(kMedianToSigma * medianOf(mWork.values), kMissFloor);
    uint64_t best = candidate;
    for (uint64_t j = candidate - kGuard; j <= candidate + kGuard; ++j) {
        if (std::fabs(offset(j)) > std::fabs(offset(best))) best = j;
    }
    const double size = std::fabs(offset(best));
    const double before = std::fabs(offset(best - 1));
    const double after = std::fabs(offset(best + 1));
    const double neighbour = std::max(before, after);
    // Sharp audio leaves a click's neighbours small; in narrow-band audio (a ringing string)
    // they are nearly as large, but alike on both sides, where a step's are not.
    const bool stands = size >= kClickPeakRatio * neighbour ||
                        std::min(before, after) >= kClickSymmetry * neighbour;
    // A lone sample off the waveform is all there is to it: with that sample put back where the
    // waveform says, the errors around it are no larger than elsewhere in the window.
    double usualErrorMax = 0;
    for (uint64_t m = lo + p; m < guardLo; ++m) {
        usualErrorMax =
                std::max(usualErrorMax, static_cast<double>(std::fabs(mWork.errors[m - lo])));
    }
    for (uint64_t m = guardHi + p; m < hi; ++m) {
        usualErrorMax =
                std::max(usualErrorMax, static_cast<double>(std::fabs(mWork.errors[m - lo])));
    }
    const double bestOffset = offset(best);
    double repairedMax = 0;
    for (uint64_t m = guardLo; m < guardHi + p && m < hi; ++m) {
        double error = mWork.errors[m - lo];
        if (m == best) error -= bestOffset;
        if (m > best && m <= best + p) error += c[m - best] * bestOffset;
        repairedMax = std::max(repairedMax, std::fabs(error));
    }
    if (size > ratio * sigma && size >= mMinLevel && size > kUsualClickFraction * usualMax &&
        stands && repairedMax <= kRepairedErrorRatio * usualErrorMax) {
        report(Event{EventKind::Click, best, mChannel, toDb(size), 1}, found);
        return;
    }

    if (pastRms >= mMinLevel && futureRms >= mMinLevel && levelChangeDb <= kLevelChangeDb &&
        onsetDb <= kSkipOnsetDb) {
        // How much each side's prediction usually misses, typically and at most: forwards
        // before the guard, backwards after it, from samples the glitch cannot touch.
        mWork.values.clear();
        double pastMax = 0;
        for (uint64_t n = lo + p; n < guardLo; ++n) {
            const double miss = std::fabs(forwardMiss(n));
            mWork.values.push_back(static_cast<float>(miss));
            pastMax = std::max(pastMax, miss);
        }
        const double pastSigma = std::max(kMedianToSigma * medianOf(mWork.values), kMissFloor);
        mWork.values.clear();
        double futureMax = 0;
        for (uint64_t n = guardHi; n + p < hi; ++n) {
            const double miss = std::fabs(backwardMiss(n));
            mWork.values.push_back(static_cast<float>(miss));
            futureMax = std::max(futureMax, miss);
        }
        const double futureSigma = std::max(kMedianToSigma * medianOf(mWork.values), kMissFloor);
        auto agree = [](double a, double b) {
            const double small = std::min(std::fabs(a), std::fabs(b));
            return small > 0 && std::max(std::fabs(a), std::fabs(b)) <= kSidesAgreeRatio * small;
        };
        for (uint64_t j = candidate - 1; j <= candidate + 1; ++j) {
            // The jump lies between j - 1 (the end of the past) and j (the start of the future):
            // the past predicts j badly, the future j - 1, by about the same in opposite senses.
            const double forward = forwardMiss(j);
            const double backward = backwardMiss(j - 1);
            const double size = std::min(std::fabs(forward), std::fabs(backward));
            if (std::fabs(forward) > ratio * pastSigma &&
                std::fabs(backward) > ratio * futureSigma && forward * backward < 0 &&
                agree(forward, backward) && size >= mMinLevel &&
                std::fabs(forward) >= kSharpness * std::fabs(forwardMiss(j - 1)) &&
                std::fabs(backward) >= kSharpness * std::fabs(backwardMiss(j)) &&
                kUsualJumpFraction * std::fabs(forward) > pastMax &&
                kUsualJumpFraction * std::fabs(backward) > futureMax) {
                report(Event{EventKind::Skip, j, mChannel, toDb(size), 0}, found);
                return;
            }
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
    for (uint64_t n = start; n < end; ++n) {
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
