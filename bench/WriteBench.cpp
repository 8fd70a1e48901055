// Benchmarks of the audio-thread write path, each beside the baseline it is judged against.

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <OrvCoreUtils.h>
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "BenchSupport.h"
#include "FigureTable.h"

namespace orvbench {
namespace {

using orv_testing::allocationCount;
using orv_testing::allocationCountingEnabled;

// ---- Baselines ----

// fwrite() of state.range(0) bytes per call to a plain file in the dump directory.
void fwriteBaseline(benchmark::State& state) {
    const size_t bytesPerCall = static_cast<size_t>(state.range(0));
    const std::string path = dumpFilePath("bench_baseline_" + std::to_string(bytesPerCall));
    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr) {
        state.SkipWithError(("cannot open " + path).c_str());
        return;
    }
    FileSizeLimiter limiter(state, path, bytesPerCall);
    const uint8_t* buffer = testBuffer();
    for (auto _ : state) {
        fwrite(buffer, 1, bytesPerCall, file);
        limiter.afterCall();
    }
    fclose(file);
    unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerCall));
}
BENCHMARK(fwriteBaseline)
        ->Name(kFwriteBaseline)
        ->ArgName("bytes")
        ->Arg(kBufferBytes)
        ->Arg(kPackedBytes);

// One write(2) of state.range(0) bytes per call to a plain file opened for appending, as the
// library writes each buffer: the cost of having every buffer in its file when the call returns.
void writeSyscallBaseline(benchmark::State& state) {
    const size_t bytesPerCall = static_cast<size_t>(state.range(0));
    const std::string path = dumpFilePath("bench_write_" + std::to_string(bytesPerCall));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        state.SkipWithError(("cannot open " + path).c_str());
        return;
    }
    FileSizeLimiter limiter(state, path, bytesPerCall);
    const uint8_t* buffer = testBuffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(fd, buffer, bytesPerCall));
        limiter.afterCall();
    }
    close(fd);
    unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerCall));
}
BENCHMARK(writeSyscallBaseline)->Name(kWriteSyscallBaseline)->ArgName("bytes")->Arg(kBufferBytes);

pthread_mutex_t gBaselineMutex = PTHREAD_MUTEX_INITIALIZER;

// One uncontended lock and unlock.
void mutexPairBaseline(benchmark::State& state) {
    for (auto _ : state) {
        pthread_mutex_lock(&gBaselineMutex);
        pthread_mutex_unlock(&gBaselineMutex);
    }
}
BENCHMARK(mutexPairBaseline)->Name(kMutexPair);

// ---- Active writes: the point is on and the file open ----

// Appends kBufferBytes per call to one open stream; @p fileBytesPerCall is what reaches the file.
void runActiveWrites(benchmark::State& state, const Stream& stream, size_t fileBytesPerCall,
                     FileSizeLimiter::Mode mode = FileSizeLimiter::Mode::kTimerPaused) {
    stream.write(kBufferBytes);  // opens the file
    FileSizeLimiter limiter(state, stream.path(), fileBytesPerCall, mode);
    for (auto _ : state) {
        stream.write(kBufferBytes);
        limiter.afterCall();
    }
    stream.stopAndRemove();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBufferBytes));
}

void activeWrite(benchmark::State& state) {
    runActiveWrites(state, trackStream("bench_active"), kBufferBytes);
}
BENCHMARK(activeWrite)->Name(kActiveWrite);

// Format 4, 3 of every 4 bytes kept: state.range(0) 0 keeps the low bytes, 1 the high bytes.
void packedWrite(benchmark::State& state) {
    const bool highBytes = state.range(0) != 0;
    Stream stream = trackStream(highBytes ? "bench_packed_high" : "bench_packed_low");
    stream.format = PCM_DUMP_FORMAT_PCM_8_24_BIT;
    stream.flags = highBytes ? PCM_DUMP_FLAG_PACK_HIGH_BYTES : 0;
    runActiveWrites(state, stream, kPackedBytes);
}
BENCHMARK(packedWrite)->Name(kPackedWrite)->ArgName("high_bytes")->Arg(0)->Arg(1);

// ---- Disabled writes: the point is off and no AP-call dump runs ----

void disabledWritec(benchmark::State& state) {
    const uint8_t* buffer = testBuffer();
    for (auto _ : state) {
        orv_pcm_writec(buffer, kBufferBytes, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_EFFECTS, 0,
                       PCM_DUMP_FORMAT_PCM_16_BIT, 48000, 2, "bench_disabled");
    }
}
BENCHMARK(disabledWritec)->Name(kDisabledWritec);

void disabledDump(benchmark::State& state) {
    const uint8_t* buffer = testBuffer();
    for (auto _ : state) {
        orv_pcm_dump("bench_disabled", buffer, kBufferBytes, PCM_DUMP_POINT_EFFECTS);
    }
}
BENCHMARK(disabledDump)->Name(kDisabledDump);

// What the name costs that every write builds before it takes a lock.
void nameBuild(benchmark::State& state) {
    PcmDumpConfig config{
            PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_EFFECTS, 0, PCM_DUMP_FORMAT_PCM_16_BIT, 48000, 2,
            "bench_disabled"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(&config);
        const android::String8 name = android::OrvPcmDump::getPcmFileName(config);
        benchmark::DoNotOptimize(name.string());
    }
}
BENCHMARK(nameBuild)->Name(kNameBuild);

// ---- Many streams: the written stream is the last of state.range(0) in the table ----

void manyStreams(benchmark::State& state) {
    const int streamCount = static_cast<int>(state.range(0));
    std::vector<Stream> streams;
    for (int i = 0; i < streamCount; ++i) {
        char label[32];
        snprintf(label, sizeof(label), "bench_stream%02d", i);
        streams.push_back(trackStream(label));
        streams.back().write(kBufferBytes);  // opens the file
    }
    const Stream& target = streams.back();
    FileSizeLimiter limiter(state, target.path(), kBufferBytes);
    for (auto _ : state) {
        target.write(kBufferBytes);
        limiter.afterCall();
    }
    for (const Stream& stream : streams) stream.stopAndRemove();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBufferBytes));
}
BENCHMARK(manyStreams)->Name(kManyStreams)->ArgName("streams")->Arg(1)->Arg(16)->Arg(64);

// ---- Threads: each writes its own stream; the figure is the aggregate throughput ----

// Google Benchmark stops each thread's clock when that thread is done, so threads that the lock
// served first would leave the others a shorter average and inflate the rate. The aggregate is
// therefore taken over the wall time from the common start to the common end (the benchmark
// loop starts and ends at a barrier): every thread reports its bytes over that time, and the
// counter sums them.
template <typename Write>
void runThreadWrites(benchmark::State& state, const std::string& path, Write write,
                     FileSizeLimiter::Mode mode) {
    FileSizeLimiter limiter(state, path, kBufferBytes, mode);
    bool first = true;
    std::chrono::steady_clock::time_point start;
    for (auto _ : state) {
        if (first) {
            start = std::chrono::steady_clock::now();
            first = false;
        }
        write();
        limiter.afterCall();
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const double bytes = static_cast<double>(state.iterations()) * kBufferBytes;
    state.counters[kAggregateCounter] =
            benchmark::Counter(wall.count() > 0 ? bytes / wall.count() : 0);
}

void threads(benchmark::State& state) {
    const Stream stream = trackStream("bench_thread" + std::to_string(state.thread_index()));
    stream.write(kBufferBytes);  // opens the file
    runThreadWrites(
            state, stream.path(), [&] { stream.write(kBufferBytes); },
            FileSizeLimiter::Mode::kUnderDumpLock);
    stream.stopAndRemove();
}
BENCHMARK(threads)->Name(kThreads)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// The same load written by hand: fwrite() to each thread's own plain file under one shared
// mutex (dump_mutex, which also covers the truncations). It shows what serialising the file
// work alone costs on this machine.
void lockedFwriteBaseline(benchmark::State& state) {
    const std::string path =
            dumpFilePath("bench_baseline_thread" + std::to_string(state.thread_index()));
    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr) {
        state.SkipWithError(("cannot open " + path).c_str());
        return;
    }
    const uint8_t* buffer = testBuffer();
    runThreadWrites(
            state, path,
            [&] {
                pthread_mutex_lock(&dump_mutex);
                fwrite(buffer, 1, kBufferBytes, file);
                pthread_mutex_unlock(&dump_mutex);
            },
            FileSizeLimiter::Mode::kUnderDumpLock);
    fclose(file);
    unlink(path.c_str());
}
BENCHMARK(lockedFwriteBaseline)
        ->Name(kLockedFwriteBaseline)
        ->Threads(1)
        ->Threads(4)
        ->Threads(8)
        ->UseRealTime();

// ---- Heap allocations per call, counted around each call alone ----

// state.range(0) 0: the active path (point on, file open); 1: the disabled path.
void allocations(benchmark::State& state) {
    const bool active = state.range(0) == 0;
    const Stream stream = trackStream("bench_allocations");
    Stream disabled = stream;
    disabled.point = PCM_DUMP_POINT_EFFECTS;
    const Stream& written = active ? stream : disabled;
    written.write(kBufferBytes);  // opens the file of the active path
    FileSizeLimiter limiter(state, stream.path(), active ? kBufferBytes : 0);
    uint64_t counted = 0;
    for (auto _ : state) {
        const uint64_t before = allocationCount();
        written.write(kBufferBytes);
        counted += allocationCount() - before;
        limiter.afterCall();
    }
    stream.stopAndRemove();
    state.counters[kAllocationsCounter] =
            allocationCountingEnabled() ? benchmark::Counter(static_cast<double>(counted),
                                                             benchmark::Counter::kAvgIterations)
                                        : benchmark::Counter(-1);
}
BENCHMARK(allocations)->Name(kAllocations)->ArgName("disabled")->Arg(0)->Arg(1);

}  // namespace
}  // namespace orvbench
