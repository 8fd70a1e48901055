// The worst case of an audio thread's write: 4 streams written at a real 10 ms cadence while
// another thread cycles commands 14, 13 and 12 over 64 streams of its own (each cycle creates,
// closes and deletes 64 files), on the file system of the dump root, with and without I/O
// pressure from another process. Each call's latency is printed as a distribution beside a bare
// write(2) of the same buffers to plain files, made by a second thread at the same cadence in the
// same run.
//
// A program of its own rather than a Google Benchmark: its figures are one long run at a fixed
// cadence, not the mean of back-to-back iterations, and it forks a writer process around them.
//
// Environment (all optional):
//   ORV_BENCH_SECONDS       measured seconds per configuration (default 20)
//   ORV_BENCH_CONFIGS       configurations in order (default "quiet pressure"; also
//                           "quiet-nocommands" and "pressure-nocommands")
//   ORV_BENCH_PRESSURE_MIB  size of the pressure writer's file (default 1536)
//   ORV_BENCH_CYCLE_MS      shortest time of one command cycle (default 0: back to back)
//   ORV_BENCH_SCHED         "fifo" (default: the audio threads at SCHED_FIFO 2, as audio
//                           threads run, when allowed) or "other"
// The exit status is 0 whatever the figures are; it is 1 when something could not be measured,
// 2 for a setting that is not valid.

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <OrvCoreUtils.h>
#include <log/log.h>

#include "BenchSupport.h"
#include "DumpFileSystem.h"
#include "IoPressure.h"
#include "LatencySummary.h"
#include "WorstCaseSettings.h"

namespace orvbench {
namespace {

constexpr int64_t kPeriodNs = 10'000'000;
/** 10 ms of 48 kHz stereo 16-bit. */
constexpr uint32_t kPeriodBytes = 48000 / 100 * 2 * 2;
constexpr int kAudioStreams = 4;
constexpr int kCycleStreams = 64;
/** Buffers the command thread writes to each of its streams between commands 14 and 13. */
constexpr int kCycleBuffersPerStream = 4;
/** The audio threads' priority when SCHED_FIFO is allowed (the platform's audio threads run at
 * 2 and 3). */
constexpr int kAudioPriority = 2;
/** How long the pressure writer runs before the measurement starts, to be in its stride. */
constexpr int64_t kPressureLeadNs = 2'000'000'000;

static_assert(kPeriodBytes <= kBufferBytes, "one period fits in the test buffer");

int64_t nowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void sleepUntilNs(int64_t wakeNs) {
    timespec wake;
    wake.tv_sec = static_cast<time_t>(wakeNs / 1'000'000'000);
    wake.tv_nsec = static_cast<long>(wakeNs % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

double msOf(int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

// ---- The audio threads ----

/** What one audio thread measured. */
struct CadenceResult {
    std::vector<int64_t> callNs;
    /** For the library's thread: whether a command 13 or 12 ran since the stream's last call. */
    std::vector<uint8_t> afterCommand;
    uint64_t periods = 0;
    /** Period ends passed before that period's buffers were all written. */
    uint64_t missedDeadlines = 0;
    int64_t longestWakeDelayNs = 0;
    bool fifo = false;
};

/**
 * Counts command 13 and 12 calls: one up as each starts and again as it returns, so an odd value
 * means one is running.
 */
std::atomic<uint32_t> gCommandPhase{0};

bool raiseToAudioPriority() {
    sched_param param;
    memset(&param, 0, sizeof(param));
    param.sched_priority = kAudioPriority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

/**
 * Every kPeriodNs from @p startNs to @p endNs, writes one buffer to each of kAudioStreams streams
 * with @p writeStream(index), timing each call; a period whose writes end after the next period
 * began misses its deadline, and the periods that passed meanwhile are missed too.
 */
template <typename WriteStream>
void runCadence(int64_t startNs, int64_t endNs, bool fifo, bool tagCommands,
                WriteStream writeStream, CadenceResult* result) {
    result->fifo = fifo && raiseToAudioPriority();
    const size_t expectedCalls =
            static_cast<size_t>((endNs - startNs) / kPeriodNs + 2) * kAudioStreams;
    result->callNs.reserve(expectedCalls);
    if (tagCommands) result->afterCommand.reserve(expectedCalls);
    uint32_t lastPhase[kAudioStreams];
    for (uint32_t& phase : lastPhase) phase = gCommandPhase.load();
    for (int64_t periodNs = startNs; periodNs < endNs;) {
        sleepUntilNs(periodNs);
        result->longestWakeDelayNs = std::max(result->longestWakeDelayNs, nowNs() - periodNs);
        for (int stream = 0; stream < kAudioStreams; ++stream) {
            const int64_t callStartNs = nowNs();
            writeStream(stream);
            result->callNs.push_back(nowNs() - callStartNs);
            if (tagCommands) {
                const uint32_t phase = gCommandPhase.load();
                result->afterCommand.push_back(phase != lastPhase[stream] || (phase & 1) != 0);
                lastPhase[stream] = phase;
            }
        }
        ++result->periods;
        const int64_t doneNs = nowNs();
        int64_t nextNs = periodNs + kPeriodNs;
        while (doneNs > nextNs) {
            ++result->missedDeadlines;
            nextNs += kPeriodNs;
        }
        periodNs = nextNs;
    }
}

/** The library's audio streams: forced, so that every call writes whatever the commands
 * switch (commands 13 and 12 still close and delete their files). */
Stream audioStream(int index) {
    Stream stream = trackStream("bench_worst_audio" + std::to_string(index));
    stream.point = PCM_DUMP_POINT_HAL;
    stream.flags = PCM_DUMP_FLAG_FORCE;
    return stream;
}

std::string bareFilePath(int index) {
    // No ".pcm" or ".log" in the name: command 12 leaves it alone.
    return std::string(PCM_DUMP_BASE_DIR) + "/bench_worst_bare" + std::to_string(index) + ".raw";
}

// ---- The command thread ----

struct CommandTimes {
    std::vector<int64_t> cycleNs;
    std::vector<int64_t> allOnNs;   // command 14
    std::vector<int64_t> burstNs;   // the 64 streams' writes
    std::vector<int64_t> allOffNs;  // command 13
    std::vector<int64_t> deleteNs;  // command 12
};

int64_t timedCommand(int command, bool countsPhase) {
    if (countsPhase) gCommandPhase.fetch_add(1);
    const int64_t startNs = nowNs();
    orv_pcm_set_dumpstate(command);
    const int64_t elapsedNs = nowNs() - startNs;
    if (countsPhase) gCommandPhase.fetch_add(1);
    return elapsedNs;
}

void runCommands(const std::atomic<bool>& stop, int64_t cycleNs, CommandTimes* times) {
    std::vector<Stream> streams;
    for (int i = 0; i < kCycleStreams; ++i) {
        char label[32];
        snprintf(label, sizeof(label), "bench_worst_cycle%02d", i);
        streams.push_back(trackStream(label));
    }
    while (!stop.load()) {
        const int64_t cycleStartNs = nowNs();
        times->allOnNs.push_back(timedCommand(PCM_DUMP_CMD_ALL_ON, false));
        const int64_t burstStartNs = nowNs();
        for (const Stream& stream : streams) {
            for (int i = 0; i < kCycleBuffersPerStream; ++i) stream.write(kPeriodBytes);
        }
        times->burstNs.push_back(nowNs() - burstStartNs);
        times->allOffNs.push_back(timedCommand(PCM_DUMP_CMD_ALL_OFF, true));
        times->deleteNs.push_back(timedCommand(PCM_DUMP_CMD_DELETE_FILES, true));
        times->cycleNs.push_back(nowNs() - cycleStartNs);
        if (cycleNs > 0) sleepUntilNs(cycleStartNs + cycleNs);
    }
}

// ---- One configuration ----

struct PhaseResult {
    CadenceResult library;
    CadenceResult bare;
    CommandTimes commands;
    IoPressure::Report pressure;
    uint64_t pressureFileBytes = 0;
    bool failed = false;
};

PhaseResult runPhase(const WorstCaseConfig& config, const WorstCaseSettings& settings) {
    PhaseResult result;
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_FILES);

    int bareFds[kAudioStreams];
    for (int i = 0; i < kAudioStreams; ++i) {
        const std::string path = bareFilePath(i);
        bareFds[i] = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
        if (bareFds[i] < 0) {
            fprintf(stderr, "orv_bench_worst_case: cannot open %s: %s\n", path.c_str(),
                    strerror(errno));
            for (int j = 0; j < i; ++j) close(bareFds[j]);
            result.failed = true;
            return result;
        }
    }
    std::vector<Stream> audio;
    for (int i = 0; i < kAudioStreams; ++i) {
        audio.push_back(audioStream(i));
        audio.back().write(kPeriodBytes);  // the first buffer creates the file, before timing
    }

    IoPressure pressure;
    if (config.pressure) {
        const std::string base = PCM_DUMP_BASE_DIR;
        const std::string path = base.substr(0, base.rfind('/')) + "/bench_worst_pressure.tmp";
        if (!pressure.start(path, settings.pressureBytes,
                            settings.seconds + msOf(kPressureLeadNs) / 1000)) {
            result.failed = true;
        } else {
            result.pressureFileBytes = pressure.fileBytes();
            sleepUntilNs(nowNs() + kPressureLeadNs);
        }
    }

    if (!result.failed) {
        std::atomic<bool> stopCommands{false};
        std::thread commandThread;
        if (config.commands) {
            commandThread = std::thread(runCommands, std::cref(stopCommands), settings.cycleNs,
                                        &result.commands);
        }
        // Both audio threads start at the same period boundary, a little ahead.
        const int64_t startNs = nowNs() + 50'000'000;
        const int64_t endNs = startNs + static_cast<int64_t>(settings.seconds * 1e9);
        const uint8_t* buffer = testBuffer();
        std::thread libraryThread([&] {
            runCadence(
                    startNs, endNs, settings.fifo, true,
                    [&](int stream) { audio[stream].write(kPeriodBytes); }, &result.library);
        });
        std::thread bareThread([&] {
            runCadence(
                    startNs, endNs, settings.fifo, false,
                    [&](int stream) {
                        const ssize_t written = ::write(bareFds[stream], buffer, kPeriodBytes);
                        (void)written;
                    },
                    &result.bare);
        });
        libraryThread.join();
        bareThread.join();
        stopCommands.store(true);
        if (commandThread.joinable()) commandThread.join();
    }
    if (config.pressure) result.pressure = pressure.stop();

    for (int i = 0; i < kAudioStreams; ++i) {
        close(bareFds[i]);
        unlink(bareFilePath(i).c_str());
    }
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_FILES);
    return result;
}

// ---- The report ----

void printLatencyRow(const char* writer, const LatencySummary& summary, const char* missed) {
    printf("| %s | %zu | %.3f ms | %.3f ms | %.3f ms | %.3f ms | %zu | %zu | %s |\n", writer,
           summary.calls, msOf(summary.p50Ns), msOf(summary.p99Ns), msOf(summary.p999Ns),
           msOf(summary.maxNs), summary.over1Ms, summary.over5Ms, missed);
}

std::string durationsText(std::vector<int64_t> durationsNs) {
    if (durationsNs.empty()) return "none";
    std::sort(durationsNs.begin(), durationsNs.end());
    char text[96];
    snprintf(text, sizeof(text), "p50 %.3f ms, p99 %.3f ms, longest %.3f ms",
             msOf(nearestRank(durationsNs, 0.5)), msOf(nearestRank(durationsNs, 0.99)),
             msOf(durationsNs.back()));
    return text;
}

void printPhase(const WorstCaseConfig& config, const WorstCaseSettings& settings,
                const PhaseResult& result) {
    const CadenceResult& library = result.library;
    const CadenceResult& bare = result.bare;
    printf("### %s: %s\n\n", config.name, config.description);
    printf("%.1f s, %llu periods of 10 ms; audio threads at %s (library) and %s (bare write)\n\n",
           settings.seconds, static_cast<unsigned long long>(library.periods),
           library.fifo ? "SCHED_FIFO 2" : "SCHED_OTHER",
           bare.fifo ? "SCHED_FIFO 2" : "SCHED_OTHER");

    const LatencySummary librarySummary = summarizeLatencies(library.callNs);
    const LatencySummary bareSummary = summarizeLatencies(bare.callNs);
    std::vector<int64_t> afterCommandNs;
    std::vector<int64_t> otherNs;
    for (size_t i = 0; i < library.callNs.size(); ++i) {
        (library.afterCommand[i] ? afterCommandNs : otherNs).push_back(library.callNs[i]);
    }
    char libraryMissed[32];
    char bareMissed[32];
    snprintf(libraryMissed, sizeof(libraryMissed), "%llu",
             static_cast<unsigned long long>(library.missedDeadlines));
    snprintf(bareMissed, sizeof(bareMissed), "%llu",
             static_cast<unsigned long long>(bare.missedDeadlines));
    printf("| Write of %u B (10 ms of 48 kHz stereo 16-bit) | calls | p50 | p99 | p99.9 | max | "
           "> 1 ms | > 5 ms | missed 10 ms deadlines |\n",
           kPeriodBytes);
    printf("|---|---|---|---|---|---|---|---|---|\n");
    printLatencyRow("orv_pcm_writec, 4 streams", librarySummary, libraryMissed);
    printLatencyRow("bare write(2), 4 plain files", bareSummary, bareMissed);
    if (config.commands) {
        printLatencyRow("(of the library's) with a command 13 or 12 since the stream's last call",
                        summarizeLatencies(afterCommandNs), "-");
        printLatencyRow("(of the library's) with none since the stream's last call",
                        summarizeLatencies(otherNs), "-");
    }
    printf("\n");

    if (config.commands) {
        const double p999Ratio = bareSummary.p999Ns > 0
                                         ? static_cast<double>(librarySummary.p999Ns) /
                                                   static_cast<double>(bareSummary.p999Ns)
                                         : 0;
        const int64_t maxExcessNs = librarySummary.maxNs - bareSummary.maxNs;
        printf("| Target, commands running | library | bare write(2) | library against bare | "
               "verdict |\n");
        printf("|---|---|---|---|---|\n");
        printf("| p99.9 within 1.5x of the bare write's | %.3f ms | %.3f ms | %.2fx | %s |\n",
               msOf(librarySummary.p999Ns), msOf(bareSummary.p999Ns), p999Ratio,
               bareSummary.p999Ns > 0 && p999Ratio <= 1.5 ? "met" : "NOT MET");
        printf("| max within 2 ms of the bare write's | %.3f ms | %.3f ms | %+.3f ms | %s |\n",
               msOf(librarySummary.maxNs), msOf(bareSummary.maxNs), msOf(maxExcessNs),
               maxExcessNs <= 2'000'000 ? "met" : "NOT MET");
        printf("\n");
        const CommandTimes& commands = result.commands;
        printf("Commands: %zu cycles (%s)\n", commands.cycleNs.size(),
               durationsText(commands.cycleNs).c_str());
        printf("- command 14: %s\n", durationsText(commands.allOnNs).c_str());
        printf("- %d buffers to each of the 64 streams (creates 64 files): %s\n",
               kCycleBuffersPerStream, durationsText(commands.burstNs).c_str());
        printf("- command 13: %s\n", durationsText(commands.allOffNs).c_str());
        printf("- command 12: %s\n", durationsText(commands.deleteNs).c_str());
    }
    printf("Wake-up delays (longest): library thread %.3f ms, bare thread %.3f ms\n",
           msOf(library.longestWakeDelayNs), msOf(bare.longestWakeDelayNs));
    if (config.pressure) {
        const IoPressure::Report& pressure = result.pressure;
        if (!pressure.reported) {
            printf("I/O pressure: the writer did not report (killed)\n");
        } else {
            const double seconds = static_cast<double>(pressure.elapsedNs) / 1e9;
            printf("I/O pressure: %.2f GiB written in %.1f s (%.0f MiB/s) to files of %.2f GiB, "
                   "%u deleted; the writer's longest write(2) of 1 MiB %.1f ms, longest unlink "
                   "%.1f ms\n",
                   static_cast<double>(pressure.bytesWritten) / (1u << 30), seconds,
                   seconds > 0 ? static_cast<double>(pressure.bytesWritten) / (1u << 20) / seconds
                               : 0,
                   static_cast<double>(result.pressureFileBytes) / (1u << 30),
                   pressure.filesDeleted, msOf(pressure.longestWriteNs),
                   msOf(pressure.longestUnlinkNs));
        }
    }
    printf("\n");
    fflush(stdout);
}

// The dumpers log every file they create; the tables are the output of a run. The host
// stand-in's logger takes one message struct, the platform's own liblog the line's data and its
// text apart: the overload that fits the platform's logger type is the one taken.
template <typename Message>
void discardLogLine(const Message* /*message*/) {}
template <typename Data>
void discardLogLine(const Data* /*data*/, const char* /*text*/) {}

}  // namespace
}  // namespace orvbench

int main() {
    using namespace orvbench;
    WorstCaseSettings settings;
    if (!readWorstCaseSettings(&settings)) return 2;
    if (!prepareDumpDirectory()) return 1;
    __android_log_set_logger(discardLogLine);

    const std::string fileSystem = describeFileSystem(PCM_DUMP_BASE_DIR);
    const std::string cycleText =
            settings.cycleNs > 0
                    ? "at most one every " + std::to_string(settings.cycleNs / 1'000'000) + " ms"
                    : std::string("back to back");
    printf("## Worst case: an audio thread's write beside a bare write(2)\n\n");
    printf("Dump files on: %s\n", fileSystem.c_str());
    if (isMemoryFileSystem(PCM_DUMP_BASE_DIR)) {
        printf("(a file system in memory, not a disk: the figures say nothing of the disk)\n");
    }
    printf("Each of 4 streams gets one buffer every 10 ms, from the library's audio thread with\n"
           "orv_pcm_writec (forced, so every call writes) and from a second thread with write(2)\n"
           "to plain files, both at the same period boundaries. A missed deadline is a period end\n"
           "that passed before the period's 4 buffers were written. %.1f s per configuration;\n"
           "command cycles %s; I/O pressure: a file of %llu MiB.\n\n",
           settings.seconds, cycleText.c_str(),
           static_cast<unsigned long long>(settings.pressureBytes >> 20));

    bool failed = false;
    for (const std::string& name : settings.configs) {
        const WorstCaseConfig& config = *findWorstCaseConfig(name);
        const PhaseResult result = runPhase(config, settings);
        if (result.failed) {
            printf("### %s: not measured\n\n", config.name);
            failed = true;
            continue;
        }
        printPhase(config, settings, result);
    }
    // Missed targets are reported in the tables, not by the exit status: figures are not tests.
    return failed ? 1 : 0;
}
