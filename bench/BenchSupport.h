/*
 * What the write benchmarks share: the dump directory of the bench build, the test buffer, the
 * streams they write, and a helper that keeps the growing files small.
 */
#ifndef ORV_BENCH_BENCHSUPPORT_H
#define ORV_BENCH_BENCHSUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include <OrvCoreUtils.h>
#include <benchmark/benchmark.h>

namespace orvbench {

/** One audio buffer: 20 ms of 16-bit stereo at 48 kHz, or 960 samples of format 4. */
constexpr uint32_t kBufferBytes = 3840;
/** What a format-4 buffer of kBufferBytes packs to. */
constexpr uint32_t kPackedBytes = kBufferBytes / 4 * 3;

/** A kBufferBytes test pattern, 4-byte aligned. */
const uint8_t* testBuffer();

/** Creates PCM_DUMP_BASE_DIR and its parents; prints why and returns false when it cannot. */
bool prepareDumpDirectory();

/** "<PCM_DUMP_BASE_DIR>/<baseName>.pcm". */
std::string dumpFilePath(const std::string& baseName);

/** A stream written with orv_pcm_writec(): its descriptor and the path of its dump file. */
struct Stream {
    PcmDumpUse use;
    PcmDumpPoint point;
    int32_t flags;
    int32_t format;
    int32_t sampleRate;
    int32_t channelCount;
    std::string label;

    /** One orv_pcm_writec() of @p bytes of the test buffer. */
    void write(uint32_t bytes) const {
        orv_pcm_writec(testBuffer(), bytes, use, point, flags, format, sampleRate, channelCount,
                       label.c_str());
    }
    /** orv_pcm_stopc() with the same values, then removes the file. */
    void stopAndRemove() const;
    /** The file the main dumper writes, named by OrvPcmDump::getPcmFileName(). */
    std::string path() const;
};

/** A 16-bit stereo 48 kHz track-point stream labelled @p label. */
Stream trackStream(const std::string& label);

/**
 * Keeps a file that a benchmark appends to from filling the disk: once kLimitBytes have been
 * appended since the last time, truncates it to nothing. The writer's stream keeps its position,
 * so later writes land past a hole. Baselines and library writes are treated alike.
 */
class FileSizeLimiter {
  public:
    static constexpr size_t kLimitBytes = 16u << 20;

    enum class Mode {
        /** The benchmark's timer is paused around the truncation. */
        kTimerPaused,
        /**
         * The truncation is timed and made under dump_mutex, as the library does its file work:
         * with several writer threads a paused thread would otherwise leave the lock to the
         * others for free and inflate their aggregate.
         */
        kUnderDumpLock,
    };

    FileSizeLimiter(benchmark::State& state, std::string path, size_t bytesPerCall,
                    Mode mode = Mode::kTimerPaused)
        : mState(state), mPath(std::move(path)), mBytesPerCall(bytesPerCall), mMode(mode) {}

    /** Counts one call's bytes; truncates the file when the limit is reached. */
    void afterCall() {
        mBytesSinceTruncate += mBytesPerCall;
        if (mBytesSinceTruncate >= kLimitBytes) truncateNow();
    }

  private:
    void truncateNow();

    benchmark::State& mState;
    const std::string mPath;
    const size_t mBytesPerCall;
    const Mode mMode;
    size_t mBytesSinceTruncate = 0;
};

}  // namespace orvbench

#endif  // ORV_BENCH_BENCHSUPPORT_H
