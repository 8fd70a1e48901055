// The benchmark program: prepares the dump directory, runs the benchmarks and prints the table.
// With ORV_BENCH_FIGURES set, it also saves the table's rows to that file, for orv_bench_table.

#include <stdio.h>
#include <stdlib.h>

#include <thread>

#include <OrvCoreUtils.h>
#include <benchmark/benchmark.h>
#include <log/log.h>

#include "BenchSupport.h"
#include "FigureTable.h"

namespace {

// The dumpers log every file they create; the table is the output of a run. The host stand-in's
// logger takes one message struct, the platform's own liblog the line's data and its text apart:
// the overload that fits the platform's logger type is the one taken.
template <typename Message>
void discardLogLine(const Message* /*message*/) {}
template <typename Data>
void discardLogLine(const Data* /*data*/, const char* /*text*/) {}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    if (!orvbench::prepareDumpDirectory()) return 1;
    // glibc takes a cheaper path for its atomic operations (a mutex's among them) while a process
    // has never had a second thread, which an audio server always has. A thread is started
    // first, so that every figure and baseline is measured as it would be there, whichever
    // benchmark happens to run first.
    std::thread([] {}).join();
    __android_log_set_logger(discardLogLine);

    // The active benchmarks write at the track point; the disabled ones at the effects point,
    // which stays off. No AP-call dump runs.
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_TRACK_ON);

    orvbench::FigureTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    const std::vector<orvbench::FigureRow> rows = table.rows();
    printf("\nFigures: medians of %d repetition(s); ratio = figure / same-run baseline\n\n",
           table.repetitions());
    orvbench::printRows(stdout, rows);
    const char* figuresPath = getenv("ORV_BENCH_FIGURES");
    if (figuresPath != nullptr && !orvbench::saveRows(figuresPath, rows)) {
        fprintf(stderr, "orv_bench: cannot save the figures to %s\n", figuresPath);
        benchmark::Shutdown();
        return 1;
    }
    benchmark::Shutdown();
    // Missed targets are reported in the table, not by the exit status: figures are not tests.
    return 0;
}
