// Collects the repetitions of every benchmark and prints the table of figures and targets.

#include "FigureTable.h"

#include <unistd.h>

#include <algorithm>

#include <OrvCoreUtils.h>

namespace orvbench {

namespace {

// Google Benchmark renamed the failure flag of a run (error_occurred, later skipped).
template <typename R>
auto runFailed(const R& run, int) -> decltype(static_cast<bool>(run.error_occurred)) {
    // The caller passes the int 0, which prefers this overload. Where Run has no error_occurred
    // member, the return type cannot be formed, this template drops out, and the long overload is
    // taken through a conversion.
    return run.error_occurred;
}
template <typename R>
auto runFailed(const R& run, long) -> decltype(static_cast<bool>(run.skipped)) {
    return static_cast<bool>(run.skipped);
}

// Takes a copy because sorting reorders it. An even count averages the middle two, so 1, 2, 4, 9
// gives 3; no values give 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string join(const char* name, const char* suffix) {
    return std::string(name) + suffix;
}

// kAtMost and kAtLeast compare the ratio with the limit; kZero ignores the ratio.
enum class Target { kNone, kAtMost, kAtLeast, kZero };

// A row before it is text: the verdict is decided from the ratio (or, for kZero, the value).
struct Row {
    std::string figure;
    std::string value;
    std::string baseline;
    std::string baselineValue;
    double ratio;  // negative: no ratio
    Target target;
    // The bound of the ratio, except for kZero, where it carries the measured value itself.
    double limit;
    // False when a needed measurement is missing; a row with a target then reads "not measured",
    // whatever its numbers.
    bool present;
};

// The verdict uses the unrounded ratio: 1.104 against a limit of 1.10 prints as "1.10" and is
// still "NOT MET".
FigureRow toText(const Row& row) {
    char ratio[16] = "-";
    if (row.ratio >= 0) snprintf(ratio, sizeof(ratio), "%.2f", row.ratio);
    char target[24] = "-";
    // This starting value is never shown: a row without a target keeps "-" as its verdict.
    bool met = true;
    switch (row.target) {
        case Target::kNone:
            break;
        case Target::kAtMost:
            snprintf(target, sizeof(target), "<= %.2f", row.limit);
            met = row.present && row.ratio <= row.limit;
            break;
        case Target::kAtLeast:
            snprintf(target, sizeof(target), ">= %.2f", row.limit);
            met = row.present && row.ratio >= row.limit;
            break;
        case Target::kZero:
            snprintf(target, sizeof(target), "0");
            met = row.present && row.limit == 0;
            break;
    }
    std::string verdict = "-";
    if (row.target != Target::kNone) {
        verdict = !row.present ? "not measured" : met ? "met" : "NOT MET";
    }
    return {row.figure, row.value, row.baseline, row.baselineValue, ratio, target, verdict};
}

// One decimal is kept below 100 and none from there on: 42.53 gives "42.5 ns", 1234.6 gives "1235
// ns".
std::string formatNs(double ns) {
    char text[32];
    snprintf(text, sizeof(text), ns < 100 ? "%.1f ns" : "%.0f ns", ns);
    return text;
}

std::string formatUs(double us) {
    char text[32];
    snprintf(text, sizeof(text), us < 100 ? "%.1f us" : "%.0f us", us);
    return text;
}

// Decimal gigabytes: 2.5e9 bytes per second gives "2.50 GB/s".
std::string formatRate(double bytesPerSecond) {
    char text[32];
    snprintf(text, sizeof(text), "%.2f GB/s", bytesPerSecond / 1e9);
    return text;
}

}  // namespace

// Colour codes are used only on a terminal, so redirected output stays plain text.
FigureTable::FigureTable()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

// Keeps the individual runs for rows() and thins out what the console shows. Aggregates are never
// stored, since figure() computes its own medians from the repetitions.
void FigureTable::ReportRuns(const std::vector<Run>& reports) {
    bool hasAggregates = false;
    for (const Run& run : reports) {
        if (run.run_type == Run::RT_Aggregate) {
            hasAggregates = true;
        } else if (!runFailed(run, 0)) {
            // Repetitions share a run name and gather under one key. Failed runs are left out, so
            // a benchmark that failed every time has no entry and its rows count as not present.
            mRuns[run.run_name.str()].push_back(run);
        }
    }
    // A batch without aggregates is shown whole; otherwise only its aggregates reach the console.
    if (!hasAggregates) {
        ConsoleReporter::ReportRuns(reports);
        return;
    }
    std::vector<Run> aggregates;
    for (const Run& run : reports) {
        if (run.run_type == Run::RT_Aggregate) aggregates.push_back(run);
    }
    ConsoleReporter::ReportRuns(aggregates);
}

// Reduces the stored repetitions of one benchmark to a single value per measure. The name must
// match exactly, arguments included; an unknown one returns before present is set.
FigureTable::Figure FigureTable::figure(const std::string& name) const {
    Figure result;
    const auto found = mRuns.find(name);
    if (found == mRuns.end() || found->second.empty()) return result;
    std::vector<double> times;
    std::vector<double> rates;
    std::vector<double> allocations;
    std::vector<double> waitMedians;
    std::vector<double> commandMedians;
    for (const Run& run : found->second) {
        if (run.iterations > 0) {
            // The accumulated time is in seconds over all iterations: 0.5 s over 1,000,000
            // iterations is 500 ns. The guard avoids dividing by zero.
            times.push_back(run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations));
        }
        auto rate = run.counters.find(kAggregateCounter);
        // The benchmark's own aggregate counter takes precedence; the library's standard rate is
        // only the fallback.
        if (rate == run.counters.end()) rate = run.counters.find("bytes_per_second");
        if (rate != run.counters.end()) rates.push_back(rate->second.value);
        const auto counted = run.counters.find(kAllocationsCounter);
        if (counted != run.counters.end()) allocations.push_back(counted->second.value);
        const auto waitMedian = run.counters.find(kWaitMedianCounter);
        if (waitMedian != run.counters.end()) waitMedians.push_back(waitMedian->second.value);
        const auto waitMax = run.counters.find(kWaitMaxCounter);
        if (waitMax != run.counters.end()) {
            // The longest wait is the maximum over all repetitions, not a median, so a single slow
            // call is not averaged away.
            result.waitMaxUs = std::max(result.waitMaxUs, waitMax->second.value);
        }
        const auto commandMedian = run.counters.find(kCommandMedianCounter);
        if (commandMedian != run.counters.end()) {
            commandMedians.push_back(commandMedian->second.value);
        }
    }
    result.valueNs = median(times);
    result.bytesPerSecond = median(rates);
    // Without the counter the field keeps its initial value, so that a missing count is not
    // mistaken for a measured 0, which would meet the kZero target.
    if (!allocations.empty()) result.allocations = median(allocations);
    if (!waitMedians.empty()) result.waitMedianUs = median(waitMedians);
    if (!commandMedians.empty()) result.commandMedianUs = median(commandMedians);
    result.repetitions = static_cast<int>(found->second.size());
    result.present = true;
    return result;
}

// Builds the table in a fixed order by looking up benchmarks by name. A benchmark that was
// filtered out, failed or renamed still gets its row, marked as not present, so the set of rows is
// the same in every run.
std::vector<FigureRow> FigureTable::rows() const {
    std::vector<Row> rows;
    // A row that holds one measure of a figure against the same measure of its baseline.
    auto ratioRow = [&](double Figure::*measure, std::string (*format)(double)) {
        // The measure and the formatter are captured by copy because they are parameters of the
        // outer lambda, gone by the time the inner one is called; rows outlives both and is
        // captured by reference.
        return [this, &rows, measure, format](const std::string& label, const std::string& name,
                                              const std::string& baselineLabel,
                                              const std::string& baselineName, Target target,
                                              double limit) {
            const Figure value = figure(name);
            const Figure baseline = figure(baselineName);
            // The baseline must be above zero because it is the divisor. The figure itself may be
            // 0, which gives a ratio of 0.
            const bool present = value.present && baseline.present && baseline.*measure > 0;
            rows.push_back({label, format(value.*measure), baselineLabel, format(baseline.*measure),
                            present ? value.*measure / baseline.*measure : -1, target, limit,
                            present});
        };
    };
    const auto timeRow = ratioRow(&Figure::valueNs, formatNs);
    const auto rateRow = ratioRow(&Figure::bytesPerSecond, formatRate);
    auto allocationRow = [&](const std::string& label, const std::string& name) {
        const Figure value = figure(name);
        const bool present = value.present && value.allocations >= 0;
        char text[32];
        snprintf(text, sizeof(text), "%g per call", value.allocations);
        // The count travels in the limit field, where toText() compares it with 0 for kZero; the
        // ratio of -1 prints as "-".
        rows.push_back({label, present ? text : "not counted", "-", "-", -1, Target::kZero,
                        value.allocations, present});
    };

    // The suffix is the argument part that Google Benchmark adds to a run's name; it must match
    // the registered argument name and value.
    const std::string fwrite3840 = join(kFwriteBaseline, "/bytes:3840");
    const std::string fwrite2880 = join(kFwriteBaseline, "/bytes:2880");
    // The ratio is time over time, so lower is better: 420 ns against 400 ns is 1.05 and meets
    // this target.
    timeRow("Active write, 3,840 B, 16-bit stereo", kActiveWrite, "fwrite 3,840 B", fwrite3840,
            Target::kAtMost, 1.10);
    timeRow("(reference) write(2) of each 3,840 B buffer",
            join(kWriteSyscallBaseline, "/bytes:3840"), "fwrite 3,840 B", fwrite3840, Target::kNone,
            0);
    timeRow("Active write against write(2) of each buffer", kActiveWrite, "write(2) 3,840 B",
            join(kWriteSyscallBaseline, "/bytes:3840"), Target::kNone, 0);
    // Packing keeps three of every four bytes, so a 3,840-byte buffer is compared with an fwrite
    // of the 2,880 bytes that reach the file.
    timeRow("Packed write, format 4, low bytes", join(kPackedWrite, "/high_bytes:0"),
            "fwrite 2,880 B", fwrite2880, Target::kAtMost, 1.5);
    timeRow("Packed write, format 4, PACK_HIGH_BYTES", join(kPackedWrite, "/high_bytes:1"),
            "fwrite 2,880 B", fwrite2880, Target::kAtMost, 1.5);
    // A write while nothing is dumped is one lock-free look at the switches: at most what one
    // uncontended lock and unlock cost.
    timeRow("Disabled write, orv_pcm_writec", kDisabledWritec, "mutex lock+unlock", kMutexPair,
            Target::kAtMost, 1.0);
    timeRow("Disabled write, orv_pcm_dump", kDisabledDump, "mutex lock+unlock", kMutexPair,
            Target::kAtMost, 1.0);
    timeRow("(part of it) name building", kNameBuild, "mutex lock+unlock", kMutexPair,
            Target::kNone, 0);
    // The baseline is the same benchmark with one stream, so the ratio shows what the other open
    // streams add to a write.
    timeRow("Active write, 16 streams open", join(kManyStreams, "/streams:16"), "1 stream",
            join(kManyStreams, "/streams:1"), Target::kNone, 0);
    timeRow("Active write, 64 streams open", join(kManyStreams, "/streams:64"), "1 stream",
            join(kManyStreams, "/streams:1"), Target::kAtMost, 1.3);
    rateRow("4 threads, aggregate", join(kThreads, "/real_time/threads:4"), "1 thread",
            join(kThreads, "/real_time/threads:1"), Target::kNone, 0);
    // Throughput is better when higher, hence a lower bound: 1.9 GB/s in total against 2.0 GB/s
    // for one thread is 0.95 and passes.
    rateRow("8 threads, aggregate", join(kThreads, "/real_time/threads:8"), "1 thread",
            join(kThreads, "/real_time/threads:1"), Target::kAtLeast, 0.9);
    rateRow("(reference) 4 threads, fwrite under one mutex",
            join(kLockedFwriteBaseline, "/real_time/threads:4"), "1 thread",
            join(kLockedFwriteBaseline, "/real_time/threads:1"), Target::kNone, 0);
    rateRow("(reference) 8 threads, fwrite under one mutex",
            join(kLockedFwriteBaseline, "/real_time/threads:8"), "1 thread",
            join(kLockedFwriteBaseline, "/real_time/threads:1"), Target::kNone, 0);
    // The wait of the write behind a command (median, and the longest), beside the command's own
    // median duration: a ratio near 1 means that the write waited for the whole command.
    auto waitRow = [&](const std::string& label, int command) {
        // The parts must follow the registration of the benchmark: argument, fixed iteration
        // count, then manual time. Sharing kCommandsPerRepetition with it keeps the two names
        // equal when the count changes.
        const Figure value =
                figure(std::string(kWriteBehindCommand) + "/command:" + std::to_string(command) +
                       "/iterations:" + std::to_string(kCommandsPerRepetition) + "/manual_time");
        // A median wait of 0 is a valid result, but a command time of 0 cannot be divided by.
        const bool present = value.present && value.waitMedianUs >= 0 && value.commandMedianUs > 0;
        // A median wait of 50 us behind a 200 us command gives 0.25; a longest wait of 180 us
        // makes the value "50.0 us (max 180 us)".
        rows.push_back(
                {label,
                 present ? formatUs(value.waitMedianUs) + " (max " + formatUs(value.waitMaxUs) + ")"
                         : "not measured",
                 "the command itself", present ? formatUs(value.commandMedianUs) : "-",
                 present ? value.waitMedianUs / value.commandMedianUs : -1, Target::kNone, 0,
                 present});
    };
    waitRow("Write behind command 13, 64 streams closed", PCM_DUMP_CMD_ALL_OFF);
    waitRow("Write behind command 12, 64 dump files deleted", PCM_DUMP_CMD_DELETE_FILES);
    waitRow("Write behind command 24, 64 record files cleaned", PCM_DUMP_CMD_DELETE_SUBDIRS);
    // The argument picks the path: 0 counts with dumping active, 1 with it disabled.
    allocationRow("Heap allocations, active path", join(kAllocations, "/disabled:0"));
    allocationRow("Heap allocations, disabled path", join(kAllocations, "/disabled:1"));

    std::vector<FigureRow> text;
    // Conversion to text comes last, while the ratios still have full precision for the verdicts.
    for (const Row& row : rows) text.push_back(toText(row));
    return text;
}

// The largest count over all benchmarks, since failed runs can leave some with fewer; 0 when
// nothing was recorded.
int FigureTable::repetitions() const {
    int repetitions = 0;
    for (const auto& entry : mRuns) {
        repetitions = std::max(repetitions, static_cast<int>(entry.second.size()));
    }
    return repetitions;
}

}  // namespace orvbench
