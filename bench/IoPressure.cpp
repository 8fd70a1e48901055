// The dd-style writer child of the worst-case benchmark.

#include "IoPressure.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace orvbench {
namespace {

constexpr size_t kChunkBytes = 1u << 20;
/** After every this many bytes the writer waits for them to be on the disk. */
constexpr uint64_t kSyncStepBytes = 32u << 20;
/** The smallest file worth writing; with less free space the writer does not start. */
constexpr uint64_t kSmallestFileBytes = 16u << 20;
/** How long stop() waits for the writer to delete its file before it kills it. */
constexpr int64_t kStopWaitNs = 10'000'000'000;

volatile sig_atomic_t gStopWriter = 0;

void stopWriter(int /*signal*/) {
    gStopWriter = 1;
}

int64_t nowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The chunk, filled before the fork so that the child only makes system calls.
const uint8_t* chunk() {
    static uint8_t bytes[kChunkBytes];
    static const bool filled = [] {
        for (size_t i = 0; i < kChunkBytes; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
        return true;
    }();
    (void)filled;
    return bytes;
}

// The child: write and sync, delete, again; until stopped, out of time or out of space.
[[noreturn]] void runWriter(int reportFd, const char* path, uint64_t fileBytes,
                            int64_t deadlineNs) {
    IoPressure::Report report;
    const int64_t startNs = nowNs();
    bool failed = false;
    while (!gStopWriter && !failed && nowNs() < deadlineNs) {
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) break;
        uint64_t offset = 0;
        uint64_t syncedTo = 0;
        while (offset < fileBytes && !gStopWriter && nowNs() < deadlineNs) {
            const int64_t writeStartNs = nowNs();
            const ssize_t written = write(fd, chunk(), kChunkBytes);
            report.longestWriteNs = std::max(report.longestWriteNs, nowNs() - writeStartNs);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                failed = true;  // a full file system ends the pressure, not the benchmark
                break;
            }
            offset += static_cast<uint64_t>(written);
            report.bytesWritten += static_cast<uint64_t>(written);
            if (offset - syncedTo >= kSyncStepBytes) {
                fdatasync(fd);
                syncedTo = offset;
            }
        }
        close(fd);
        const int64_t unlinkStartNs = nowNs();
        if (unlink(path) == 0) ++report.filesDeleted;
        report.longestUnlinkNs = std::max(report.longestUnlinkNs, nowNs() - unlinkStartNs);
    }
    report.elapsedNs = nowNs() - startNs;
    report.reported = true;
    ssize_t ignored = write(reportFd, &report, sizeof(report));
    (void)ignored;
    _exit(0);
}

}  // namespace

IoPressure::~IoPressure() {
    if (mChild > 0) stop();
}

bool IoPressure::start(const std::string& path, uint64_t fileBytes, double seconds) {
    mPath = path;
    unlink(path.c_str());  // a file left by a run that was killed
    const std::string dir = path.substr(0, path.rfind('/'));
    struct statvfs fs;
    if (statvfs(dir.c_str(), &fs) != 0) {
        fprintf(stderr, "orv_bench_worst_case: cannot stat %s: %s\n", dir.c_str(), strerror(errno));
        return false;
    }
    const uint64_t freeBytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    mFileBytes = std::min(fileBytes, freeBytes / 4);
    if (mFileBytes < kSmallestFileBytes) {
        fprintf(stderr,
                "orv_bench_worst_case: %llu bytes free in %s: too little for I/O pressure\n",
                static_cast<unsigned long long>(freeBytes), dir.c_str());
        return false;
    }
    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0) {
        fprintf(stderr, "orv_bench_worst_case: pipe: %s\n", strerror(errno));
        return false;
    }
    chunk();
    // The writer ends by itself a little after the phase it was started for.
    const int64_t deadlineNs = nowNs() + static_cast<int64_t>((seconds + 5) * 1e9);
    const pid_t child = fork();
    if (child < 0) {
        fprintf(stderr, "orv_bench_worst_case: fork: %s\n", strerror(errno));
        close(reportPipe[0]);
        close(reportPipe[1]);
        return false;
    }
    if (child == 0) {
        close(reportPipe[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_handler = stopWriter;
        sigaction(SIGTERM, &action, nullptr);
        runWriter(reportPipe[1], path.c_str(), mFileBytes, deadlineNs);
    }
    close(reportPipe[1]);
    mChild = child;
    mReportFd = reportPipe[0];
    return true;
}

IoPressure::Report IoPressure::stop() {
    Report report;
    if (mChild <= 0) return report;
    kill(mChild, SIGTERM);
    const int64_t giveUpNs = nowNs() + kStopWaitNs;
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(mChild, &status, WNOHANG)) == 0 && nowNs() < giveUpNs) {
        usleep(10'000);
    }
    if (waited == 0) {
        kill(mChild, SIGKILL);
        waitpid(mChild, &status, 0);
    }
    mChild = -1;
    if (read(mReportFd, &report, sizeof(report)) != static_cast<ssize_t>(sizeof(report))) {
        report = Report();
    }
    close(mReportFd);
    mReportFd = -1;
    unlink(mPath.c_str());
    return report;
}

}  // namespace orvbench
