// The delay between two points that most windows across their files agree on.

#include "analyse/DelayConsensus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "read/MonoStream.h"

namespace orvpcm {

namespace {

// Windows spread over the earlier file, each searched over the whole delay range.
constexpr int kConsensusWindows = 9;
constexpr double kConsensusWindowSeconds = 2.0;

// Length in samples after conversion to rateHz, rounded down: 96000 frames at 48000 Hz become
// 32000 at 16000 Hz.
int64_t lengthAt(const DumpFile& file, int32_t rateHz) {
    return static_cast<int64_t>(static_cast<double>(file.frameCount()) * rateHz /
                                file.stream.sampleRateHz);
}

// Samples [start, start + count) of @p file at @p rateHz, read from about there on.
std::vector<float> readStretch(const DumpFile& file, int32_t rateHz, int64_t start, size_t count) {
    const double ratio = static_cast<double>(file.stream.sampleRateHz) / rateHz;
    // Truncation puts the frame at or just before the wanted position. From 8000 Hz to 16000 Hz,
    // start 5 gives frame 2, which is sample 4, so one sample is skipped below.
    const uint64_t frame = static_cast<uint64_t>(std::max<int64_t>(start, 0) * ratio);
    MonoStream stream(file, rateHz, frame);
    const int64_t first = static_cast<int64_t>(std::llround(static_cast<double>(frame) / ratio));
    std::vector<float> samples(count, 0.0f);
    if (first > start) {
        // A negative start keeps its leading samples at zero, so index 0 of the result still
        // stands for start.
        const size_t lead = static_cast<size_t>(first - start);
        if (lead < count) stream.read(samples.data() + lead, count - lead);
    } else {
        stream.skip(static_cast<size_t>(start - first));
        stream.read(samples.data(), count);
    }
    return samples;
}

// One window's opinion; the correlation is stored as a magnitude, so inverted windows weigh the
// same.
struct Vote {
    int64_t lag = 0;
    double correlation = 0;
    bool clear = false;
};

std::string secondsText(double seconds) {
    char text[32];
    snprintf(text, sizeof(text), "%.4f s", seconds);
    return text;
}

}  // namespace

// Polarity is ignored: -0.7 with a rival ratio of 0.3 is clear, while 0.95 with a ratio of 0.92 is
// not.
bool isClearMatch(const Match& match) {
    return std::fabs(match.correlation) >= kClearCorrelation && match.rivalRatio < kRivalLimit;
}

DelayConsensus findDelayConsensus(const DumpFile& earlier, const DumpFile& later, int32_t rateHz,
                                  int64_t maxLag, Correlator& correlator) {
    DelayConsensus result;
    const int64_t earlierLength = lengthAt(earlier, rateHz);
    const int64_t laterLength = lengthAt(later, rateHz);
    // Half the shorter file at most, which leaves room to place the window and search around it.
    // The 0.05 s floor below therefore corresponds to files of 0.1 s.
    const int64_t window = std::min<int64_t>(static_cast<int64_t>(kConsensusWindowSeconds * rateHz),
                                             std::min(earlierLength, laterLength) / 2);
    if (window < static_cast<int64_t>(0.05 * rateHz)) {
        result.refusal = "too short to align (under 0.1 s)";
        return result;
    }
    const int windows = static_cast<int>(
            std::clamp<int64_t>((earlierLength - window) / window, 1, kConsensusWindows));
    std::vector<Vote> votes;
    double bestSeen = 0;
    double rivalSeen = 0;
    for (int k = 0; k < windows; ++k) {
        // Centres the starts in equal slots. At 16000 Hz, a 10 s file with 2 s windows gets 4 of
        // them, starting at 16000, 48000, 80000 and 112000.
        const int64_t start = (earlierLength - window) * (2 * k + 1) / (2 * windows);
        const std::vector<float> shorter =
                readStretch(earlier, rateHz, start, static_cast<size_t>(window));
        // The search covers the window widened by maxLag on both sides, clipped to the later file.
        const int64_t from = std::max<int64_t>(0, start - maxLag);
        const int64_t to = std::min(laterLength, start + window + maxLag);
        // Near the end of a shorter later file the range can be too small or even negative, which
        // must not reach the size_t cast below.
        if (to - from < window) continue;
        const std::vector<float> longer =
                readStretch(later, rateHz, from, static_cast<size_t>(to - from));
        const Match match =
                correlator.best(shorter.data(), shorter.size(), longer.data(), longer.size());
        Vote vote;
        // Turns an offset within the searched range into a lag between files: start 16000, from
        // 8000 and offset 9600 give 1600, or 0.1 s at 16000 Hz.
        vote.lag = from + static_cast<int64_t>(match.offset) - start;
        vote.correlation = std::fabs(match.correlation);
        vote.clear = isClearMatch(match);
        // Remembers the strongest window, clear or not, so that a refusal can say what came
        // closest.
        if (vote.correlation > bestSeen) {
            bestSeen = vote.correlation;
            rivalSeen = match.rivalRatio;
        }
        votes.push_back(vote);
    }
    // File order is preserved here, and the drift test below depends on it.
    std::vector<Vote> clear;
    for (const Vote& vote : votes) {
        if (vote.clear) clear.push_back(vote);
    }
    if (clear.empty()) {
        char text[200];
        // With no clear vote, a strongest window that passes the correlation limit must have
        // failed on its rival, so ambiguity is the reason to report.
        if (bestSeen >= kClearCorrelation) {
            snprintf(text, sizeof(text),
                     "the alignment is ambiguous: other delays match nearly as well (%.0f %% of "
                     "the best), as in a periodic signal",
                     100 * rivalSeen);
        } else {
            snprintf(text, sizeof(text),
                     "no clear alignment: the best correlation is %.2f (at least %.2f needed)",
                     bestSeen, kClearCorrelation);
        }
        result.refusal = text;
        return result;
    }
    // The delay most windows agree on.
    size_t bestCount = 0;
    // The winner is a measured lag, not an average. Among 100, 101, 250 and 102, candidate 100
    // gathers three votes including its own; later candidates must beat that count, so ties keep
    // the earliest.
    Vote chosen;
    for (const Vote& candidate : clear) {
        size_t count = 0;
        for (const Vote& vote : clear)
            count += std::llabs(vote.lag - candidate.lag) <= kLagTolerance;
        if (count > bestCount) {
            bestCount = count;
            chosen = candidate;
        }
    }
    // Drift is considered only once the vote has failed, and needs three lags because two always
    // run one way. The quorum is two votes and at least a third: 2 of 6 suffice, 7 need 3.
    if (clear.size() >= 3 && (bestCount < 2 || 3 * bestCount < clear.size())) {
        // Lags that move one way window after window, a little each time: the two points'
        // clocks differ (an asynchronous resampler between them), which no one delay describes.
        bool rising = true;
        bool falling = true;
        for (size_t k = 1; k < clear.size(); ++k) {
            rising = rising && clear[k].lag >= clear[k - 1].lag;
            falling = falling && clear[k].lag <= clear[k - 1].lag;
        }
        const int64_t drift = clear.back().lag - clear.front().lag;
        // A total movement beyond maxLag is not reported as drift and falls through to the
        // ambiguity refusal.
        if ((rising || falling) && std::llabs(drift) <= maxLag) {
            char text[200];
            snprintf(text, sizeof(text),
                     "the delay drifts along the files (from %.4f s to %.4f s): the two points' "
                     "clocks differ, which compare does not follow",
                     static_cast<double>(clear.front().lag) / rateHz,
                     static_cast<double>(clear.back().lag) / rateHz);
            result.refusal = text;
            return result;
        }
    }
    // A single clear window skips this test and decides the lag alone.
    if (clear.size() >= 2 && (bestCount < 2 || 3 * bestCount < clear.size())) {
        result.refusal =
                "the alignment is ambiguous: the windows across the files agree on no "
                "delay (" +
                std::to_string(bestCount) + " of " + std::to_string(clear.size()) + " at " +
                secondsText(static_cast<double>(chosen.lag) / rateHz) + ")";
        return result;
    }
    double sum = 0;
    for (const Vote& vote : clear) {
        // The same tolerance around the same lag as in the count, so exactly bestCount terms are
        // summed and the mean's divisor is at least 1.
        if (std::llabs(vote.lag - chosen.lag) <= kLagTolerance) sum += vote.correlation;
    }
    result.lag = chosen.lag;
    result.correlation = sum / static_cast<double>(bestCount);
    return result;
}

}  // namespace orvpcm
