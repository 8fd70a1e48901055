// The benchmark program: prepares the dump directory, runs the benchmarks and prints the table.

#include <stdio.h>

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
    __android_log_set_logger(discardLogLine);

    // The active benchmarks write at the track point; the disabled ones at the effects point,
    // which stays off. No AP-call dump runs.
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_TRACK_ON);

    orvbench::FigureTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    table.print(stdout);
    benchmark::Shutdown();
    // Missed targets are reported in the table, not by the exit status: figures are not tests.
    return 0;
}
