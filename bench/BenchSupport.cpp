// Dump directory, test buffer and file-size control of the write benchmarks.

#include "BenchSupport.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvbench {

// Supplies the write benchmarks with a shared input pattern, the directory their dumps land in,
// and control over the files they grow. The directory has to exist before a stream is written. A
// stream's path and its stop call are built from the same seven descriptor values, so the file
// removed is the one the dumper's own naming gives. The size limiter counts bytes in the header
// and enters this code only when a truncation is due.
const uint8_t* testBuffer() {
    alignas(4) static uint8_t buffer[kBufferBytes];
    // The initialiser of a local static runs once, even when several benchmark threads make the
    // first call together, so no thread sees a half-filled buffer.
    static const bool filled = [] {
        // The cast keeps the low 8 bits: index 36 gives 255, and index 37 gives 262, stored as 6.
        for (uint32_t i = 0; i < kBufferBytes; ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 3);
        return true;
    }();
    (void)filled;
    return buffer;
}

bool prepareDumpDirectory() {
    // The library makes only the last level itself, as on a device where the parents exist.
    std::string path = PCM_DUMP_BASE_DIR;
    if (path.empty() || path[0] != '/') {
        fprintf(stderr, "orv_bench: dump directory %s is not absolute\n", path.c_str());
        return false;
    }
    // Starting at index 1 skips the root slash. "/a/b" yields "/a", then the whole path once
    // find() returns npos.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
            fprintf(stderr, "orv_bench: cannot create %s: %s\n", level.c_str(), strerror(errno));
            return false;
        }
        if (slash == std::string::npos) break;
    }
    return true;
}

std::string dumpFilePath(const std::string& baseName) {
    return std::string(PCM_DUMP_BASE_DIR) + "/" + baseName + ".pcm";
}

void Stream::stopAndRemove() const {
    orv_pcm_stopc(use, point, flags, format, sampleRate, channelCount, label.c_str());
    unlink(path().c_str());
}

std::string Stream::path() const {
    PcmDumpConfig config = {use, point, flags, format, sampleRate, channelCount, label.c_str()};
    return dumpFilePath(android::OrvPcmDump::getPcmFileName(config).string());
}

Stream trackStream(const std::string& label) {
    return Stream{PCM_DUMP_USE_PLAYBACK,
                  PCM_DUMP_POINT_TRACK,
                  0,
                  PCM_DUMP_FORMAT_PCM_16_BIT,
                  48000,
                  2,
                  label};
}

void FileSizeLimiter::truncateNow() {
    // Reset before the attempt, so a failed truncation is not retried on the next call. With
    // 3,840-byte calls the 16 MiB limit is reached on call 4,370.
    mBytesSinceTruncate = 0;
    int result;
    if (mMode == Mode::kUnderDumpLock) {
        pthread_mutex_lock(&dump_mutex);
        result = truncate(mPath.c_str(), 0);
        pthread_mutex_unlock(&dump_mutex);
    } else {
        mState.PauseTiming();
        result = truncate(mPath.c_str(), 0);
        mState.ResumeTiming();
    }
    // A path that was never opened (nothing written) has nothing to truncate.
    if (result != 0 && errno != ENOENT) {
        mState.SkipWithError(("cannot truncate " + mPath + ": " + strerror(errno)).c_str());
    }
}

}  // namespace orvbench
