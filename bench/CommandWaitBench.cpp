// How long an audio thread's write waits while another thread runs a dump-state command that
// works on many files under the dumper's lock: closing 64 open streams (all points off),
// deleting the dump files, or cleaning the record directories.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <OrvCoreUtils.h>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "FigureTable.h"

namespace orvbench {
namespace {

using Clock = std::chrono::steady_clock;

/** Files each command works on, and the buffers each of them holds. */
constexpr int kFileCount = 64;
constexpr int kBuffersPerFile = 16;
/** The record directories that command 24 cleans and the setup fills. */
constexpr int kRecDirs[] = {1, 2, 3, 4};

double microsecondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::micro>(end - start).count();
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<Stream> fileStreams() {
    std::vector<Stream> streams;
    for (int i = 0; i < kFileCount; ++i) {
        char label[32];
        snprintf(label, sizeof(label), "bench_command%02d", i);
        streams.push_back(trackStream(label));
    }
    return streams;
}

// kFileCount open streams at the track point, each holding kBuffersPerFile buffers.
void openStreams(const std::vector<Stream>& streams) {
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_TRACK_ON);
    for (const Stream& stream : streams) {
        for (int i = 0; i < kBuffersPerFile; ++i) stream.write(kBufferBytes);
    }
}

// kFileCount closed dump files spread over the record directories, as a record dump leaves them.
bool makeRecordFiles() {
    const int perDir = kFileCount / static_cast<int>(sizeof(kRecDirs) / sizeof(kRecDirs[0]));
    for (int recDir : kRecDirs) {
        const std::string dir = std::string(PCM_DUMP_BASE_DIR) + "/rec_" + std::to_string(recDir);
        mkdir(dir.c_str(), 0777);
        for (int i = 0; i < perDir; ++i) {
            const std::string path = dir + "/bench_record" + std::to_string(i) + ".pcm";
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0) return false;
            bool written = true;
            for (int j = 0; j < kBuffersPerFile && written; ++j) {
                written = ::write(fd, testBuffer(), kBufferBytes) ==
                          static_cast<ssize_t>(kBufferBytes);
            }
            close(fd);
            if (!written) return false;
        }
    }
    return true;
}

/**
 * One command with a writer behind it (the writer's own stream is among those the command closes
 * or deletes, beside the kFileCount others): the writer thread writes its stream back to back,
 * timing every call, from before the command starts until it has returned; its longest call is the
 * wait. The command's own duration is kept beside it.
 */
struct CommandSample {
    double waitUs;
    double commandUs;
};

CommandSample runBehindCommand(int command, const Stream& writer) {
    std::atomic<bool> writing{false};
    std::atomic<bool> commandDone{false};
    double longestUs = 0;
    std::thread audioThread([&] {
        writing.store(true);
        do {
            const Clock::time_point start = Clock::now();
            writer.write(kBufferBytes);
            longestUs = std::max(longestUs, microsecondsBetween(start, Clock::now()));
        } while (!commandDone.load());
    });
    while (!writing.load()) std::this_thread::yield();
    const Clock::time_point start = Clock::now();
    orv_pcm_set_dumpstate(command);
    const double commandUs = microsecondsBetween(start, Clock::now());
    commandDone.store(true);
    audioThread.join();
    return {longestUs, commandUs};
}

// state.range(0): the command. Each iteration prepares the files (not timed), then runs the
// command with the writer behind it; the iteration's time is the writer's wait.
void writeBehindCommand(benchmark::State& state) {
    const int command = static_cast<int>(state.range(0));
    const std::vector<Stream> streams = fileStreams();
    const Stream writer = trackStream("bench_audio_thread");
    std::vector<double> waitsUs;
    std::vector<double> commandsUs;
    for (auto _ : state) {
        orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
        orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_FILES);
        if (command == PCM_DUMP_CMD_DELETE_SUBDIRS) {
            if (!makeRecordFiles()) {
                state.SkipWithError("cannot make the record files");
                break;
            }
            orv_pcm_set_dumpstate(PCM_DUMP_CMD_TRACK_ON);
        } else {
            openStreams(streams);
        }
        writer.write(kBufferBytes);  // opens the writer's file
        const CommandSample sample = runBehindCommand(command, writer);
        state.SetIterationTime(sample.waitUs / 1e6);
        waitsUs.push_back(sample.waitUs);
        commandsUs.push_back(sample.commandUs);
    }
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_FILES);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
    // The benchmarks after this one expect the track point on.
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_TRACK_ON);
    if (waitsUs.empty()) return;
    state.counters[kWaitMedianCounter] = benchmark::Counter(medianOf(waitsUs));
    state.counters[kWaitMaxCounter] =
            benchmark::Counter(*std::max_element(waitsUs.begin(), waitsUs.end()));
    state.counters[kCommandMedianCounter] = benchmark::Counter(medianOf(commandsUs));
}
BENCHMARK(writeBehindCommand)
        ->Name(kWriteBehindCommand)
        ->ArgName("command")
        ->Arg(PCM_DUMP_CMD_ALL_OFF)
        ->Arg(PCM_DUMP_CMD_DELETE_FILES)
        ->Arg(PCM_DUMP_CMD_DELETE_SUBDIRS)
        ->Iterations(kCommandsPerRepetition)
        ->UseManualTime();

}  // namespace
}  // namespace orvbench
