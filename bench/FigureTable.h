/*
 * The table of figures: a console reporter that also keeps every repetition of every benchmark,
 * and afterwards gives each figure (the median of its repetitions) beside its same-run baseline,
 * as a ratio, with the target it is held to.
 */
#ifndef ORV_BENCH_FIGURETABLE_H
#define ORV_BENCH_FIGURETABLE_H

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "FigureRows.h"

namespace orvbench {

// Benchmark names; the table finds its figures by them.
constexpr const char* kFwriteBaseline = "Baseline_fwrite";
constexpr const char* kWriteSyscallBaseline = "Baseline_write_syscall";
constexpr const char* kMutexPair = "Baseline_mutex_pair";
constexpr const char* kLockedFwriteBaseline = "Baseline_locked_fwrite";
constexpr const char* kActiveWrite = "ActiveWrite";
constexpr const char* kPackedWrite = "PackedWrite";
constexpr const char* kDisabledWritec = "DisabledWrite_writec";
constexpr const char* kDisabledDump = "DisabledWrite_dump";
constexpr const char* kNameBuild = "NameBuild";
constexpr const char* kManyStreams = "Streams";
constexpr const char* kThreads = "Threads";
constexpr const char* kAllocations = "Allocations";
constexpr const char* kWriteBehindCommand = "WriteBehindCommand";
/** Commands that each repetition of a write-behind-command benchmark runs (its iterations). */
constexpr int kCommandsPerRepetition = 16;
/** Counter of the thread benchmark: bytes per second of all threads over the wall time. */
constexpr const char* kAggregateCounter = "aggregate_bytes_per_second";
/** Counter of the allocation benchmarks: heap allocations per call, -1 when not counted. */
constexpr const char* kAllocationsCounter = "allocs_per_call";
/** Counters of the write-behind-command benchmarks, in microseconds: the median and the longest
 * wait of a write behind a command, and the command's own median duration. */
constexpr const char* kWaitMedianCounter = "wait_median_us";
constexpr const char* kWaitMaxCounter = "wait_max_us";
constexpr const char* kCommandMedianCounter = "command_median_us";

class FigureTable : public benchmark::ConsoleReporter {
  public:
    /** Coloured only when standard output is a terminal. */
    FigureTable();

    /** Keeps @p reports; shows only the aggregates when there are repetitions. */
    void ReportRuns(const std::vector<Run>& reports) override;

    /** The figures, ratios and verdicts, a row each. */
    std::vector<FigureRow> rows() const;

    /** The most repetitions that any benchmark ran. */
    int repetitions() const;

  private:
    struct Figure {
        double valueNs = 0;  // real time per iteration
        double bytesPerSecond = 0;
        double allocations = -1;   // per call
        double waitMedianUs = -1;  // median of the repetitions' medians
        double waitMaxUs = -1;     // longest of all repetitions
        double commandMedianUs = -1;
        int repetitions = 0;
        bool present = false;
    };

    /** The medians of the repetitions of the run named @p name. */
    Figure figure(const std::string& name) const;

    std::map<std::string, std::vector<Run>> mRuns;
};

}  // namespace orvbench

#endif  // ORV_BENCH_FIGURETABLE_H
