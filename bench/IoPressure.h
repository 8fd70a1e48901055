/*
 * I/O pressure from another process, as a dd that writes a large file would make it: a forked
 * child writes a file of a bounded size in 1 MiB chunks and waits for every 32 MiB of them to
 * reach the disk (fdatasync, as dd conv=fdatasync does at its end), so that writeback and the
 * file system's journal commits never rest; then it deletes the file (freeing its blocks, which
 * a mount with discard discards) and begins again, until it is stopped or its time is up. It
 * never has more than one file on disk.
 */
#ifndef ORV_BENCH_IOPRESSURE_H
#define ORV_BENCH_IOPRESSURE_H

#include <stdint.h>
#include <sys/types.h>

#include <string>

namespace orvbench {

class IoPressure {
  public:
    /** What the writer did, as it reported when it ended. */
    struct Report {
        uint64_t bytesWritten = 0;
        uint32_t filesDeleted = 0;
        /** The writer's own longest write(2) of a chunk and its longest unlink of a file. */
        int64_t longestWriteNs = 0;
        int64_t longestUnlinkNs = 0;
        int64_t elapsedNs = 0;
        bool reported = false;
    };

    IoPressure() = default;
    IoPressure(const IoPressure&) = delete;
    IoPressure& operator=(const IoPressure&) = delete;
    /** Stops the writer if it still runs. */
    ~IoPressure();

    /**
     * Forks the writer: it writes @p path up to @p fileBytes (less when the file system has not
     * four times that free), for at most @p seconds, then ends by itself. Returns false, and
     * prints why, when it cannot start. Call it before the measuring threads start.
     */
    bool start(const std::string& path, uint64_t fileBytes, double seconds);

    /** Stops the writer, waits for it (killing it after a few seconds), removes its file. */
    Report stop();

    /** The file size the writer was given, after the free-space bound. */
    uint64_t fileBytes() const { return mFileBytes; }

  private:
    pid_t mChild = -1;
    int mReportFd = -1;
    std::string mPath;
    uint64_t mFileBytes = 0;
};

}  // namespace orvbench

#endif  // ORV_BENCH_IOPRESSURE_H
