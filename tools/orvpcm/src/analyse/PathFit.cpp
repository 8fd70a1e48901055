// Consensus delay, delay tracking, least-squares filter and residual events of one pair of points.

#include "analyse/PathFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analyse/Correlator.h"
#include "analyse/DelayConsensus.h"
#include "analyse/SampleWindow.h"
#include "read/MonoStream.h"

namespace orvpcm {

namespace {

// Points dumped faster are compared at this rate: a glitch shows there as well, and the
// alignment's buffers stay small.
constexpr int32_t kMaxCompareRateHz = 48000;
// Following the delay along the file: windows this long, searched this far around the consensus.
constexpr double kTrackWindowSeconds = 0.5;
constexpr double kTrackRangeSeconds = 0.25;
// The filter: this much before the delay (a delay found a little late) and after it (an
// equaliser's ringing), each within a range of taps.
constexpr double kLeadSeconds = 0.001;
constexpr int kMinLeadTaps = 4;
constexpr int kMaxLeadTaps = 32;
constexpr double kTailSeconds = 0.008;
constexpr int kMinTailTaps = 8;
constexpr int kMaxTailTaps = 256;
// The residual is judged a chunk at a time, with context either side for its local level.
constexpr double kChunkSeconds = 1.0;
constexpr double kContextSeconds = 0.064;
constexpr double kBlockSeconds = 0.002;
constexpr int kLevelBlocks = 25;  // either side
// A residual sample is an event this many times above its local level, and above a floor.
constexpr double kOutlierRatio = 8.0;
constexpr double kFloorDbfs = -80.0;
// A fitted filter is never exact, and what it misses grows with how fast the signal moves: at a
// steep edge (a note struck, a drum hit) a residual of this part of the step from one sample to
// the next is the fit's own error, not something the point added.
constexpr double kEdgeFraction = 1.0 / 256;
// Outliers this close are one event; a residual event this close to a change of delay is it.
constexpr double kMergeSeconds = 0.002;
constexpr double kChangeGuardSeconds = 0.005;
// Exact zeros for this long where the fit expects sound make a dropout.
constexpr double kDropoutMinSeconds = 0.0005;
// A window leaving this many times the median window's residual does not teach the filter.
constexpr double kRefitResidualRatio = 4.0;
// Points with more channels than this are judged on their mix alone.
constexpr int kMaxJudgedChannels = 8;
// A fit that leaves more than this (dB of the signal) explains too little to judge by.
constexpr double kWorstResidualDb = -6.0;

// The sum of a[i] * b[i] in four partial sums, so that each addition need not wait for the last.
double dot(const float* a, const float* b, size_t count) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        s0 += double(a[i]) * b[i];
        s1 += double(a[i + 1]) * b[i + 1];
        s2 += double(a[i + 2]) * b[i + 2];
        s3 += double(a[i + 3]) * b[i + 3];
    }
    for (; i < count; ++i) s0 += double(a[i]) * b[i];
    return (s0 + s1) + (s2 + s3);
}

double dbfs(double level) {
    return level > 0 ? std::max(20 * std::log10(level), -300.0) : -300.0;
}

// One tracking window: its lag, and whether its match was clear.
struct TrackWindow {
    int64_t start = 0;
    int64_t count = 0;
    int64_t lag = 0;
    bool clear = false;
};

// A change of delay found by the tracking windows, to be placed exactly in [spanStart, spanEnd).
struct Change {
    int64_t spanStart = 0;
    int64_t spanEnd = 0;
    int64_t from = 0;
    int64_t to = 0;
};

// Solves the symmetric positive (semi)definite system a x = b in place, a little regularised.
std::vector<double> solve(std::vector<double> a, std::vector<double> b, size_t n) {
    const double ridge = 1e-7 * std::max(a[0], 1e-30);
    for (size_t i = 0; i < n; ++i) a[i * n + i] += ridge;
    for (size_t col = 0; col < n; ++col) {
        size_t pivot = col;
        for (size_t row = col + 1; row < n; ++row) {
            if (std::fabs(a[row * n + col]) > std::fabs(a[pivot * n + col])) pivot = row;
        }
        if (a[pivot * n + col] == 0) continue;
        if (pivot != col) {
            for (size_t k = 0; k < n; ++k) std::swap(a[col * n + k], a[pivot * n + k]);
            std::swap(b[col], b[pivot]);
        }
        for (size_t row = col + 1; row < n; ++row) {
            const double factor = a[row * n + col] / a[col * n + col];
            if (factor == 0) continue;
            for (size_t k = col; k < n; ++k) a[row * n + k] -= factor * a[col * n + k];
            b[row] -= factor * b[col];
        }
    }
    std::vector<double> x(n, 0.0);
    for (size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (size_t k = i + 1; k < n; ++k) sum -= a[i * n + k] * x[k];
        x[i] = a[i * n + i] != 0 ? sum / a[i * n + i] : 0;
    }
    return x;
}

class PairAnalysis {
  public:
    PairAnalysis(const DumpFile& earlier, const DumpFile& later, int32_t rateHz)
        : mEarlier(earlier), mLater(later), mRate(rateHz) {
        mLead = std::clamp(static_cast<int>(std::lround(kLeadSeconds * rateHz)), kMinLeadTaps,
                           kMaxLeadTaps);
        mTail = std::clamp(static_cast<int>(std::lround(kTailSeconds * rateHz)), kMinTailTaps,
                           kMaxTailTaps);
    }

    // Pass one: the delay window by window, and a first filter.
    void track(int64_t anchor, int64_t range, Correlator& correlator);
    // Passes two and three: what the first filter leaves in each window, then the filter again
    // from the windows it explains as well as most (a glitch would otherwise bend it).
    void refit();
    // Pass four (and one more per channel): the residual and its events.
    void judge(PathFit& fit);
    // One pass of it over @p channel (0-based; -1: the mix, which also places the changes of
    // delay and sums the residual), finding events when @p withEvents.
    void judgeChannel(int channel, bool withEvents, PathFit& fit);
    size_t taps() const { return static_cast<size_t>(mLead + mTail + 1); }
    // Where the earlier point's samples for later samples from @p start at @p lag begin: one
    // before what the last tap sees, for the covariance's recursion.
    int64_t earlierStart(int64_t start, int64_t lag) const { return start - lag - mTail - 1; }

  private:
    void solveFilter(const std::vector<double>& normal, const std::vector<double>& cross);
    double windowResidual(const std::vector<float>& later, const std::vector<float>& earlier,
                          int64_t count) const;
    void accumulate(const std::vector<float>& later, const std::vector<float>& earlier,
                    int64_t count, std::vector<double>& normal, std::vector<double>& cross) const;
    // The fit's prediction of the later point over [from, from + count) at lag @p lag, and
    // whether each sample lies in the overlap.
    void predict(SampleWindow& earlier, int64_t from, size_t count, int64_t lag,
                 std::vector<float>& prediction, std::vector<char>& valid);
    void refine(SampleWindow& earlier, SampleWindow& later, const Change& change, PathFit& fit);
    int64_t lagAt(int64_t index) const;
    // The events of the residual in [chunkStart, chunkEnd), for @p channel (1-based; 0: the mix).
    void findEvents(int64_t chunkStart, int64_t chunkEnd, int64_t from, int channel,
                    const std::vector<float>& later, const std::vector<float>& prediction,
                    const std::vector<char>& valid, PathFit& fit);

    const DumpFile& mEarlier;
    const DumpFile& mLater;
    const int32_t mRate;
    // Tap i weighs the earlier point at n - lag - (i - mLead), for the later point's sample n.
    int mLead = 0;
    int mTail = 0;
    std::vector<double> mFilter;
    std::vector<float> mReversed; /**< mFilter from its last tap to its first */
    std::vector<TrackWindow> mWindows;
    std::vector<Change> mChanges;
    std::vector<std::pair<int64_t, int64_t>> mSegments;  // start, lag
    std::vector<int64_t> mSwitches;                      // where the lag changes
    std::optional<double> mGainDb;
    int64_t mEarlierLength = -1;
    int64_t mLaterLength = -1;
    double mSumLater = 0, mSumResidual = 0;
};

void PairAnalysis::accumulate(const std::vector<float>& later, const std::vector<float>& earlier,
                              int64_t count, std::vector<double>& normal,
                              std::vector<double>& cross) const {
    // earlier[q] is the earlier point at start - lag - tail - 1 + q (see earlierStart()), so
    // tap i sees earlier[n + taps - i] for the window's later sample n.
    const size_t taps = this->taps();
    const int64_t top = int64_t(taps);
    std::vector<double> row(taps, 0.0);
    for (size_t k = 0; k < taps; ++k) {
        row[k] = dot(earlier.data() + top, earlier.data() + top - int64_t(k), size_t(count));
    }
    // The exact covariance, row by row: shifting both taps by one moves the sum's window by one.
    std::vector<double> matrix(taps * taps, 0.0);
    for (size_t k = 0; k < taps; ++k) matrix[k] = row[k];
    for (size_t i = 0; i + 1 < taps; ++i) {
        for (size_t k = i; k + 1 < taps; ++k) {
            const double enter = double(earlier[size_t(top - int64_t(i) - 1)]) *
                                 earlier[size_t(top - int64_t(k) - 1)];
            const double leave = double(earlier[size_t(count - 1 + top - int64_t(i))]) *
                                 earlier[size_t(count - 1 + top - int64_t(k))];
            matrix[(i + 1) * taps + k + 1] = matrix[i * taps + k] + enter - leave;
        }
    }
    for (size_t i = 0; i < taps; ++i) {
        for (size_t k = i; k < taps; ++k) {
            normal[i * taps + k] += matrix[i * taps + k];
            if (k != i) normal[k * taps + i] += matrix[i * taps + k];
        }
    }
    for (size_t i = 0; i < taps; ++i) {
        cross[i] += dot(later.data(), earlier.data() + top - int64_t(i), size_t(count));
    }
}

void PairAnalysis::track(int64_t anchor, int64_t range, Correlator& correlator) {
    SampleWindow earlier(mEarlier, mRate);
    SampleWindow later(mLater, mRate);
    const int64_t window = static_cast<int64_t>(kTrackWindowSeconds * mRate);
    const size_t taps = this->taps();
    std::vector<double> normal(taps * taps, 0.0), cross(taps, 0.0);
    std::vector<double> pendingNormal(taps * taps), pendingCross(taps);
    bool pending = false;
    bool pendingCommitted = false;
    int64_t segmentLag = anchor;
    bool haveSegment = false;
    std::vector<float> laterPart, earlierPart, fitPart;
    for (int64_t start = 0; later.has(start); start += window) {
        int64_t count = window;
        if (!later.has(start + count - 1)) count = later.lengthIfKnown() - start;
        laterPart.resize(size_t(count));
        later.copy(start, size_t(count), laterPart.data());
        const int64_t from = start - anchor - range;
        earlierPart.resize(size_t(count + 2 * range));
        earlier.copy(from, earlierPart.size(), earlierPart.data());
        const Match match = correlator.best(laterPart.data(), laterPart.size(), earlierPart.data(),
                                            earlierPart.size());
        TrackWindow track;
        track.start = start;
        track.count = count;
        track.lag = start - from - static_cast<int64_t>(match.offset);
        track.clear =
                std::fabs(match.correlation) >= kClearCorrelation && match.rivalRatio < kRivalLimit;
        if (track.clear && haveSegment && std::llabs(track.lag - segmentLag) <= kLagTolerance) {
            track.lag = segmentLag;
        }
        mWindows.push_back(track);
        if (track.clear) {
            // The filter learns only from windows whose delay a neighbour confirms.
            fitPart.resize(size_t(count) + taps);
            earlier.copy(earlierStart(start, track.lag), fitPart.size(), fitPart.data());
            std::vector<double> windowNormal(taps * taps, 0.0), windowCross(taps, 0.0);
            accumulate(laterPart, fitPart, count, windowNormal, windowCross);
            // The previous clear window had the same delay: both teach the filter.
            if (pending && track.lag == segmentLag) {
                for (size_t i = 0; i < taps * taps; ++i) {
                    normal[i] += windowNormal[i] + (pendingCommitted ? 0.0 : pendingNormal[i]);
                }
                for (size_t i = 0; i < taps; ++i) {
                    cross[i] += windowCross[i] + (pendingCommitted ? 0.0 : pendingCross[i]);
                }
                pendingCommitted = true;
            } else {
                pendingNormal = windowNormal;
                pendingCross = windowCross;
                pendingCommitted = false;
            }
            pending = true;
            segmentLag = track.lag;
            haveSegment = true;
        }
        later.release(start - window);
        earlier.release(from - window);
    }
    mLaterLength = later.lengthIfKnown();
    // A file too short for two windows that agree still fits on what it has.
    if (pending && !pendingCommitted && normal[0] == 0) {
        normal = pendingNormal;
        cross = pendingCross;
    }
    solveFilter(normal, cross);

    // The delay's changes: a new lag that the next clear window confirms.
    int64_t current = anchor;
    bool started = false;
    size_t lastAtCurrent = 0;
    for (size_t i = 0; i < mWindows.size(); ++i) {
        const TrackWindow& track = mWindows[i];
        if (!track.clear) continue;
        if (!started) {
            current = track.lag;
            started = true;
            lastAtCurrent = i;
            continue;
        }
        if (std::llabs(track.lag - current) <= kLagTolerance) {
            lastAtCurrent = i;
            continue;
        }
        size_t next = i + 1;
        while (next < mWindows.size() && !mWindows[next].clear) ++next;
        const bool confirmed = next >= mWindows.size() ||
                               std::llabs(mWindows[next].lag - track.lag) <= kLagTolerance;
        if (!confirmed) continue;
        Change change;
        // A change after a long quiet stretch is looked for near its end only, in bounded memory.
        change.spanStart =
                std::max(mWindows[lastAtCurrent].start, track.start + track.count - 4 * window);
        change.spanEnd = track.start + track.count;
        change.from = current;
        change.to = track.lag;
        mChanges.push_back(change);
        current = track.lag;
        lastAtCurrent = i;
    }
    mSegments.push_back({0, mChanges.empty() ? current : mChanges.front().from});
    if (!started) mSegments.front().second = anchor;
}

void PairAnalysis::solveFilter(const std::vector<double>& normal,
                               const std::vector<double>& cross) {
    const size_t taps = this->taps();
    mFilter = normal[0] > 0 ? solve(normal, cross, taps) : std::vector<double>(taps, 0.0);
    // Tap j weighs samples[n + taps - j]: reversed, the taps run along the samples.
    mReversed.assign(mFilter.rbegin(), mFilter.rend());
    // The filter's power gain: h' R h over the mean input power on the diagonal.
    if (normal[0] > 0) {
        double power = 0;
        for (size_t i = 0; i < taps; ++i) {
            for (size_t k = 0; k < taps; ++k)
                power += mFilter[i] * normal[i * taps + k] * mFilter[k];
        }
        double input = 0;
        for (size_t i = 0; i < taps; ++i) input += normal[i * taps + i];
        input /= double(taps);
        mGainDb = power > 0 ? std::max(10 * std::log10(power / input), -300.0) : -300.0;
    }
}

// What the first filter leaves in each window, as a fraction of the window's energy.
double PairAnalysis::windowResidual(const std::vector<float>& later,
                                    const std::vector<float>& earlier, int64_t count) const {
    const size_t taps = this->taps();
    double signal = 0;
    double residual = 0;
    for (int64_t n = 0; n < count; ++n) {
        const double sum = dot(mReversed.data(), earlier.data() + n + 1, taps);
        const double e = later[size_t(n)] - sum;
        residual += e * e;
        signal += double(later[size_t(n)]) * later[size_t(n)];
    }
    return signal > 0 ? residual / signal : -1.0;
}

void PairAnalysis::refit() {
    const size_t taps = this->taps();
    // The windows that may teach the filter: clear, and with the delay of their clear neighbours
    // (a window holding a change of delay has two).
    std::vector<size_t> candidates;
    for (size_t i = 0; i < mWindows.size(); ++i) {
        if (!mWindows[i].clear) continue;
        size_t before = i;
        while (before > 0 && !mWindows[before - 1].clear) --before;
        size_t after = i + 1;
        while (after < mWindows.size() && !mWindows[after].clear) ++after;
        const bool agreesBefore = before == 0 || mWindows[before - 1].lag == mWindows[i].lag;
        const bool agreesAfter = after >= mWindows.size() || mWindows[after].lag == mWindows[i].lag;
        if (agreesBefore && agreesAfter) candidates.push_back(i);
    }
    if (candidates.empty()) return;
    std::vector<float> laterPart, fitPart;
    auto read = [&](SampleWindow& earlier, SampleWindow& later, const TrackWindow& track) {
        laterPart.resize(size_t(track.count));
        later.copy(track.start, laterPart.size(), laterPart.data());
        fitPart.resize(size_t(track.count) + taps);
        earlier.copy(earlierStart(track.start, track.lag), fitPart.size(), fitPart.data());
        later.release(track.start - int64_t(kTrackWindowSeconds * mRate));
        earlier.release(earlierStart(track.start, track.lag) -
                        int64_t(kTrackWindowSeconds * mRate));
    };
    // First what the first fit leaves in each window...
    std::vector<double> residuals;
    {
        SampleWindow earlier(mEarlier, mRate);
        SampleWindow later(mLater, mRate);
        for (size_t i : candidates) {
            read(earlier, later, mWindows[i]);
            residuals.push_back(windowResidual(laterPart, fitPart, mWindows[i].count));
        }
    }
    std::vector<double> sorted;
    for (double value : residuals) {
        if (value >= 0) sorted.push_back(value);
    }
    if (sorted.empty()) return;
    // The lower median: of two windows, one of them spoilt, the clean one sets the limit.
    const size_t middle = (sorted.size() - 1) / 2;
    std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(middle), sorted.end());
    const double limit = kRefitResidualRatio * sorted[middle] + 1e-9;
    // ...then the fit again without the windows a glitch or a change made worse than usual.
    std::vector<double> normal(taps * taps, 0.0), cross(taps, 0.0);
    SampleWindow earlier(mEarlier, mRate);
    SampleWindow later(mLater, mRate);
    for (size_t c = 0; c < candidates.size(); ++c) {
        if (residuals[c] < 0 || residuals[c] > limit) continue;
        read(earlier, later, mWindows[candidates[c]]);
        accumulate(laterPart, fitPart, mWindows[candidates[c]].count, normal, cross);
    }
    if (normal[0] > 0) solveFilter(normal, cross);
}

void PairAnalysis::predict(SampleWindow& earlier, int64_t from, size_t count, int64_t lag,
                           std::vector<float>& prediction, std::vector<char>& valid) {
    const size_t taps = this->taps();
    std::vector<float> source(count + taps);
    earlier.copy(earlierStart(from, lag), source.size(), source.data());
    if (mEarlierLength < 0) mEarlierLength = earlier.lengthIfKnown();
    prediction.assign(count, 0.0f);
    valid.assign(count, 0);
    for (size_t n = 0; n < count; ++n) {
        // Tap j weighs source[n + taps - j].
        prediction[n] = static_cast<float>(dot(mReversed.data(), source.data() + n + 1, taps));
        const int64_t index = from + int64_t(n);
        const bool inEarlier = index - lag - mTail >= 0 &&
                               (mEarlierLength < 0 || index - lag + mLead < mEarlierLength);
        const bool inLater = index >= 0 && (mLaterLength < 0 || index < mLaterLength);
        valid[n] = inEarlier && inLater;
    }
}

int64_t PairAnalysis::lagAt(int64_t index) const {
    int64_t lag = mSegments.front().second;
    for (const auto& segment : mSegments) {
        if (segment.first <= index) lag = segment.second;
    }
    return lag;
}

void PairAnalysis::refine(SampleWindow& earlier, SampleWindow& later, const Change& change,
                          PathFit& fit) {
    const int64_t from = change.spanStart;
    const size_t count = size_t(change.spanEnd - change.spanStart);
    std::vector<float> samples(count);
    later.copy(from, count, samples.data());
    std::vector<float> before, after;
    std::vector<char> validBefore, validAfter;
    predict(earlier, from, count, change.from, before, validBefore);
    predict(earlier, from, count, change.to, after, validAfter);
    // Cost of switching at t: the old lag's squared residual before t, the new one's after.
    std::vector<double> tail(count + 1, 0.0);
    for (size_t n = count; n-- > 0;) {
        const double e = validAfter[n] ? samples[n] - after[n] : 0.0;
        tail[n] = tail[n + 1] + e * e;
    }
    double head = 0;
    double bestCost = tail[0];
    size_t best = 0;
    for (size_t t = 0; t < count; ++t) {
        const double e = validBefore[t] ? samples[t] - before[t] : 0.0;
        head += e * e;
        if (head + tail[t + 1] < bestCost) {
            bestCost = head + tail[t + 1];
            best = t + 1;
        }
    }
    const double stayOld = head;
    const double stayNew = tail[0];
    const int64_t at = from + int64_t(best);
    mSegments.push_back({at, change.to});
    mSwitches.push_back(at);
    // Reported only when the switch explains the stretch far better than either lag alone, and
    // there is sound enough to tell.
    const double floor = std::pow(10.0, kFloorDbfs / 10) * static_cast<double>(count);
    if (!(bestCost < 0.25 * std::min(stayOld, stayNew)) || std::min(stayOld, stayNew) < floor) {
        return;
    }
    ResidualEvent event;
    const int64_t jump = change.to - change.from;
    event.event.kind = jump < 0 ? EventKind::Skip : EventKind::Repeat;
    const double ratio = static_cast<double>(mLater.stream.sampleRateHz) / mRate;
    event.event.frame = static_cast<uint64_t>(std::llround(static_cast<double>(at) * ratio));
    event.event.lengthFrames =
            static_cast<uint64_t>(std::llround(static_cast<double>(std::llabs(jump)) * ratio));
    event.event.channel = 0;
    double peak = 0;
    const size_t guard = size_t(kMergeSeconds * mRate);
    for (size_t n = best; n < std::min(count, best + guard); ++n) {
        if (validBefore[n]) peak = std::max(peak, std::fabs(double(samples[n]) - before[n]));
    }
    event.event.severityDb = dbfs(peak);
    event.ownSeconds = static_cast<double>(at) / mRate;
    event.residualDbfs = dbfs(peak);
    event.levelDbfs = dbfs(std::sqrt(bestCost / static_cast<double>(count)));
    fit.events.push_back(event);
}

void PairAnalysis::findEvents(int64_t chunkStart, int64_t chunkEnd, int64_t from, int channel,
                              const std::vector<float>& later, const std::vector<float>& prediction,
                              const std::vector<char>& valid, PathFit& fit) {
    const size_t count = later.size();
    const size_t block = std::max<size_t>(1, size_t(kBlockSeconds * mRate));
    const size_t blocks = (count + block - 1) / block;
    // Each block's residual RMS, leaving out what is not in the overlap and the later point's
    // digital silence (a dropout must not raise the level it is judged by).
    std::vector<double> rms(blocks, -1.0);
    for (size_t b = 0; b < blocks; ++b) {
        double sum = 0;
        size_t used = 0;
        bool allZero = true;
        for (size_t n = b * block; n < std::min(count, (b + 1) * block); ++n) {
            if (!valid[n]) continue;
            const double e = double(later[n]) - prediction[n];
            sum += e * e;
            ++used;
            allZero = allZero && later[n] == 0.0f;
        }
        if (used > 0 && !allZero) rms[b] = std::sqrt(sum / double(used));
    }
    std::vector<double> level(blocks, 0.0);
    std::vector<double> around;
    for (size_t b = 0; b < blocks; ++b) {
        around.clear();
        for (size_t k = b >= kLevelBlocks ? b - kLevelBlocks : 0;
             k < std::min(blocks, b + kLevelBlocks + 1); ++k) {
            if (rms[k] >= 0) around.push_back(rms[k]);
        }
        if (around.empty()) continue;
        std::nth_element(around.begin(), around.begin() + ptrdiff_t(around.size() / 2),
                         around.end());
        level[b] = around[around.size() / 2];
    }
    const double floor = std::pow(10.0, kFloorDbfs / 20);
    const int64_t merge = std::max<int64_t>(1, int64_t(kMergeSeconds * mRate));
    const int64_t guard = int64_t(kChangeGuardSeconds * mRate);
    const int64_t dropoutMin = std::max<int64_t>(3, int64_t(kDropoutMinSeconds * mRate));
    const double ratio = static_cast<double>(mLater.stream.sampleRateHz) / mRate;
    auto edge = [&](size_t n) {
        const double before = n > 0 ? std::fabs(double(prediction[n]) - prediction[n - 1]) : 0.0;
        const double after =
                n + 1 < count ? std::fabs(double(prediction[n + 1]) - prediction[n]) : 0.0;
        return kEdgeFraction * std::max(before, after);
    };
    auto threshold = [&](size_t n) {
        return std::max({kOutlierRatio * level[n / block], floor, edge(n)});
    };
    size_t n = size_t(chunkStart - from);
    const size_t end = size_t(chunkEnd - from);
    while (n < end) {
        if (!valid[n] || std::fabs(double(later[n]) - prediction[n]) <= threshold(n)) {
            ++n;
            continue;
        }
        size_t last = n;
        double peak = 0;
        double peakLevel = level[n / block];
        for (size_t k = n; k < count && int64_t(k - last) <= merge; ++k) {
            if (!valid[k]) break;
            const double e = std::fabs(double(later[k]) - prediction[k]);
            if (e > threshold(k)) {
                last = k;
                if (e > peak) {
                    peak = e;
                    peakLevel = level[k / block];
                }
            }
        }
        const int64_t first = from + int64_t(n);
        bool nearSwitch = false;
        for (int64_t at : mSwitches) {
            nearSwitch =
                    nearSwitch || (first + int64_t(last - n) >= at - guard && first <= at + guard);
        }
        if (!nearSwitch) {
            // The longest run of exact zeros in the later point touching the outliers.
            size_t zeroStart = n;
            size_t zeroEnd = n;
            size_t bestStart = 0, bestLength = 0;
            for (size_t k = n; k <= last; ++k) {
                if (later[k] != 0.0f) continue;
                zeroStart = k;
                while (zeroStart > 0 && later[zeroStart - 1] == 0.0f && valid[zeroStart - 1])
                    --zeroStart;
                zeroEnd = k;
                while (zeroEnd + 1 < count && later[zeroEnd + 1] == 0.0f && valid[zeroEnd + 1])
                    ++zeroEnd;
                if (zeroEnd - zeroStart + 1 > bestLength) {
                    bestLength = zeroEnd - zeroStart + 1;
                    bestStart = zeroStart;
                }
                k = zeroEnd;
            }
            ResidualEvent event;
            event.event.channel = channel;
            event.residualDbfs = dbfs(peak);
            event.levelDbfs = dbfs(peakLevel);
            int64_t at = first;
            if (int64_t(bestLength) >= dropoutMin) {
                double energy = 0;
                for (size_t k = bestStart; k < bestStart + bestLength; ++k) {
                    energy += double(prediction[k]) * prediction[k];
                }
                at = from + int64_t(bestStart);
                event.event.kind = EventKind::Dropout;
                event.event.severityDb = dbfs(std::sqrt(energy / double(bestLength)));
                event.event.lengthFrames =
                        static_cast<uint64_t>(std::llround(double(bestLength) * ratio));
                last = std::max(last, bestStart + bestLength - 1);
            } else {
                event.event.kind = EventKind::Click;
                event.event.severityDb = dbfs(peak);
                event.event.lengthFrames = std::max<uint64_t>(
                        1, static_cast<uint64_t>(std::llround(double(last - n + 1) * ratio)));
            }
            event.event.frame = static_cast<uint64_t>(std::llround(double(at) * ratio));
            event.ownSeconds = double(at) / mRate;
            // One event continues across a chunk's end.
            ResidualEvent* previous = fit.events.empty() ? nullptr : &fit.events.back();
            const double gap = previous ? event.ownSeconds - previous->ownSeconds -
                                                  double(previous->event.lengthFrames) /
                                                          mLater.stream.sampleRateHz
                                        : 1.0;
            if (previous && previous->event.kind == event.event.kind &&
                previous->event.channel == event.event.channel &&
                previous->event.kind != EventKind::Skip &&
                previous->event.kind != EventKind::Repeat && gap <= kMergeSeconds) {
                previous->event.lengthFrames =
                        event.event.frame + event.event.lengthFrames - previous->event.frame;
                previous->residualDbfs = std::max(previous->residualDbfs, event.residualDbfs);
                previous->event.severityDb =
                        std::max(previous->event.severityDb, event.event.severityDb);
            } else {
                fit.events.push_back(event);
            }
        }
        n = last + 1;
    }
}

void PairAnalysis::judge(PathFit& fit) {
    // Each channel on its own where both points have the same ones, so that a glitch in one is
    // judged at its size; the mix places the changes of delay and gives the totals.
    const int channels = mEarlier.stream.channelCount == mLater.stream.channelCount
                                 ? mLater.stream.channelCount
                                 : 0;
    const bool perChannel = channels >= 2 && channels <= kMaxJudgedChannels;
    judgeChannel(-1, !perChannel, fit);
    for (int channel = 0; perChannel && channel < channels; ++channel) {
        judgeChannel(channel, true, fit);
    }
    fit.gainDb = mGainDb;
    std::sort(mSegments.begin(), mSegments.end());
    for (const auto& segment : mSegments) {
        fit.delays.push_back({double(segment.first) / mRate, double(segment.second) / mRate});
    }
    std::stable_sort(fit.events.begin(), fit.events.end(),
                     [](const ResidualEvent& a, const ResidualEvent& b) {
                         if (a.ownSeconds != b.ownSeconds) return a.ownSeconds < b.ownSeconds;
                         return a.event.channel < b.event.channel;
                     });
    if (mSumLater > 0) {
        fit.residualDb =
                std::max(10 * std::log10(std::max(mSumResidual, 1e-300) / mSumLater), -300.0);
    }
}

void PairAnalysis::judgeChannel(int channel, bool withEvents, PathFit& fit) {
    const bool mix = channel < 0;
    SampleWindow earlier(mEarlier, mRate, channel);
    SampleWindow later(mLater, mRate, channel);
    const int64_t chunk = static_cast<int64_t>(kChunkSeconds * mRate);
    const int64_t context = static_cast<int64_t>(kContextSeconds * mRate);
    size_t nextChange = 0;
    std::vector<float> laterPart, prediction, piece;
    std::vector<char> valid, pieceValid;
    int64_t overlapStart = -1;
    int64_t overlapEnd = -1;
    for (int64_t start = 0; later.has(start); start += chunk) {
        const int64_t chunkEnd =
                later.has(start + chunk - 1) ? start + chunk : later.lengthIfKnown();
        while (mix && nextChange < mChanges.size() &&
               mChanges[nextChange].spanStart < chunkEnd + context) {
            refine(earlier, later, mChanges[nextChange], fit);
            ++nextChange;
        }
        const int64_t from = std::max<int64_t>(0, start - context);
        const int64_t to = chunkEnd + context;
        laterPart.resize(size_t(to - from));
        later.copy(from, laterPart.size(), laterPart.data());
        if (mLaterLength < 0) mLaterLength = later.lengthIfKnown();
        prediction.assign(laterPart.size(), 0.0f);
        valid.assign(laterPart.size(), 0);
        // Piece by piece of one lag.
        int64_t at = from;
        while (at < to) {
            const int64_t lag = lagAt(at);
            int64_t pieceEnd = to;
            for (const auto& segment : mSegments) {
                if (segment.first > at && segment.first < pieceEnd) pieceEnd = segment.first;
            }
            predict(earlier, at, size_t(pieceEnd - at), lag, piece, pieceValid);
            std::copy(piece.begin(), piece.end(), prediction.begin() + (at - from));
            std::copy(pieceValid.begin(), pieceValid.end(), valid.begin() + (at - from));
            at = pieceEnd;
        }
        for (int64_t n = start; n < chunkEnd && mix; ++n) {
            const size_t i = size_t(n - from);
            if (!valid[i]) continue;
            if (overlapStart < 0) overlapStart = n;
            overlapEnd = n + 1;
            const double y = laterPart[i];
            const double e = y - prediction[i];
            mSumLater += y * y;
            mSumResidual += e * e;
        }
        if (withEvents) {
            findEvents(start, chunkEnd, from, mix ? 0 : channel + 1, laterPart, prediction, valid,
                       fit);
        }
        const int64_t keep = start - 2 * chunk;
        later.release(keep);
        earlier.release(keep - std::llabs(lagAt(start)) - 2 * chunk);
    }
    if (mix && overlapStart >= 0) {
        fit.overlapStartSeconds = double(overlapStart) / mRate;
        fit.overlapEndSeconds = double(overlapEnd) / mRate;
    }
}

}  // namespace

PathFit fitPath(const DumpFile& earlier, const DumpFile& later, const PathFitOptions& options) {
    PathFit fit;
    const int32_t rateHz =
            std::min({earlier.stream.sampleRateHz, later.stream.sampleRateHz, kMaxCompareRateHz});
    fit.rateHz = rateHz;
    Correlator correlator;
    const int64_t maxLag = static_cast<int64_t>(options.maxDelaySeconds * rateHz);
    const DelayConsensus consensus = findDelayConsensus(earlier, later, rateHz, maxLag, correlator);
    if (!consensus.refusal.empty()) {
        fit.refusal = consensus.refusal;
        return fit;
    }
    fit.correlation = consensus.correlation;
    PairAnalysis analysis(earlier, later, rateHz);
    fit.taps = analysis.taps();
    const int64_t range =
            std::min<int64_t>(maxLag, static_cast<int64_t>(kTrackRangeSeconds * rateHz));
    analysis.track(consensus.lag, std::max<int64_t>(range, 1), correlator);
    analysis.refit();
    analysis.judge(fit);
    if (fit.residualDb && *fit.residualDb > kWorstResidualDb) {
        char text[160];
        snprintf(text, sizeof(text),
                 "the best fit leaves a residual of %.1f dB of the signal: they do not carry "
                 "the same audio",
                 *fit.residualDb);
        fit.refusal = text;
        fit.events.clear();
    }
    return fit;
}

}  // namespace orvpcm
