// Percentiles and threshold counts of call latencies.

#include "LatencySummary.h"

#include <math.h>

#include <algorithm>

namespace orvbench {

int64_t nearestRank(const std::vector<int64_t>& sortedNs, double fraction) {
    if (sortedNs.empty()) return 0;
    // Rounding up picks a measured latency, never an interpolated one: 0.99 of 250 values gives
    // 247.5, so rank 248, index 247.
    const double rank = ceil(fraction * static_cast<double>(sortedNs.size()));
    const size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
    return sortedNs[std::min(index, sortedNs.size() - 1)];
}

LatencySummary summarizeLatencies(std::vector<int64_t> latenciesNs) {
    LatencySummary summary;
    if (latenciesNs.empty()) return summary;
    // Percentiles, maximum and the binary search below all need ascending order. Sorting the
    // by-value parameter leaves the caller's vector in call order, which printPhase still pairs
    // with afterCommand by index.
    std::sort(latenciesNs.begin(), latenciesNs.end());
    summary.calls = latenciesNs.size();
    summary.p50Ns = nearestRank(latenciesNs, 0.50);
    summary.p99Ns = nearestRank(latenciesNs, 0.99);
    summary.p999Ns = nearestRank(latenciesNs, 0.999);
    summary.maxNs = latenciesNs.back();
    const auto countAbove = [&](int64_t boundNs) {
        // Strictly above: a call of exactly boundNs is not counted.
        const auto firstAbove = std::upper_bound(latenciesNs.begin(), latenciesNs.end(), boundNs);
        return static_cast<size_t>(latenciesNs.end() - firstAbove);
    };
    summary.over1Ms = countAbove(1'000'000);
    summary.over5Ms = countAbove(5'000'000);
    return summary;
}

}  // namespace orvbench
