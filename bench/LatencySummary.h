/*
 * The distribution of a set of call latencies, as the worst-case benchmark prints it: the
 * nearest-rank percentiles, the longest call, and how many calls took longer than 1 ms and 5 ms.
 */
#ifndef ORV_BENCH_LATENCYSUMMARY_H
#define ORV_BENCH_LATENCYSUMMARY_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace orvbench {

struct LatencySummary {
    size_t calls = 0;
    int64_t p50Ns = 0;
    int64_t p99Ns = 0;
    int64_t p999Ns = 0;
    int64_t maxNs = 0;
    size_t over1Ms = 0;
    size_t over5Ms = 0;
};

/** Summarises @p latenciesNs (any order; empty gives all zeros). */
LatencySummary summarizeLatencies(std::vector<int64_t> latenciesNs);

/** The nearest-rank @p fraction (0 < fraction <= 1) of @p sortedNs, sorted ascending; 0 when
 * empty. */
int64_t nearestRank(const std::vector<int64_t>& sortedNs, double fraction);

}  // namespace orvbench

#endif  // ORV_BENCH_LATENCYSUMMARY_H
