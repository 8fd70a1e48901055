// Starting and ending AP-call dumps, and this dumper's own switch commands.

#define LOG_TAG "OrvAPCallPcmDump"

#include <OrvCoreUtils.h>

#include <errno.h>
#include <fcntl.h>
#include <time.h>

#include <log/log.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/DumperGuard.h"
#include "dump_io/NumberedDumpDir.h"
#include "dump_io/StreamLife.h"
#include "dump_io/TreeLock.h"

namespace android {

namespace {

// The AP-call directories that deleteDumpFiles() cleans, in order.
constexpr int kAPCallDumpNumbers[] = {1, 2, 3, 4, 5};
constexpr const char* kAPCallDirPrefix = "apcall";

// An AP-call directory's name was taken by something else (a file, a link, another user's
// directory), which now lies under @p asideName.
void reportSetAside(const char* name, const char* asideName, const void* /*dumper*/) {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "setAPDumpState() set aside %s/%s as %s/%s",
                        PCM_DUMP_BASE_DIR, name, PCM_DUMP_BASE_DIR, asideName);
}

// Ends the AP-call dump; logged and run whether or not one is active. The directory is let go:
// nothing more is written into it.
void endAPCallDump(OrvAPCallPcmDump& dumper, int& dirFd, uint32_t& generation) {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "setAPDumpState() disable pcm dump");
    dumper.setDumpState(PCM_DUMP_CMD_TRACK_OFF);
    dumper.setDumpState(PCM_DUMP_CMD_HAL_OFF);
    dump::replaceHeldDir(&dirFd, -1);
    ++generation;
}

}  // namespace

void OrvAPCallPcmDump::setAPDumpState(int apCallDumpNumber, PcmDumpPoint point) {
    const dump::DeferredCloseScope closes(mGuard);
    if (apCallDumpNumber == 0) {
        endAPCallDump(*this, mDumpDirFd, mDumpGeneration);
        mAPDumpState = false;
        return;
    }
    if (mOrgDumpState) return;
    const dump::TreeHold tree(mGuard);
    // The lock may have been let go for the tree lock: a point of the main dumper may be on now.
    if (mOrgDumpState) return;
    dump::NumberedDirStart start;
    const dump::DirResult made = dump::makeNumberedDirUnguarded(
            &start, mGuard, kAPCallDirPrefix, apCallDumpNumber, reportSetAside, this);
    if (made == dump::DirResult::kFailed) {
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG,
                            "setAPDumpState() could not enable pcm dump, %s (errno %d)", start.path,
                            errno);
        return;
    }
    // A point of the main dumper may have been switched on while the lock was let go.
    if (mOrgDumpState) {
        dump::closeQuietly(start.fd);
        return;
    }
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "setAPDumpState() enable pcm dump, %s",
                        start.path);
    // No buffer is taken while the new directory is cleaned and marked; only a start at the
    // track point is marked.
    const dump::HeldDumpDir held = {&mDumpDirFd, mDumpDir, &mDumpGeneration, nullptr};
    dump::moveIntoNumberedDir(
            mEntries, mGuard, held, start, [this](PcmDumpPoint each) { stopByPoint(each); },
            point == PCM_DUMP_POINT_TRACK, [] { return time(nullptr); },
            [this, &start] {
                __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s stopped early, %s  %p",
                                    "deleteFiles", start.path, this);
            });
    mDumpState[PCM_DUMP_POINT_HAL] = true;
    mDumpState[PCM_DUMP_POINT_TRACK] = true;
    mAPDumpState = true;
}

void OrvAPCallPcmDump::setOrgDumpState(bool mainOn, int command) {
    const dump::DeferredCloseScope closes(mGuard);
    if (command == PCM_DUMP_CMD_DELETE_SUBDIRS) {
        deleteDumpFiles();
    } else if (command == PCM_DUMP_CMD_APCALL_OFF) {
        endAPCallDump(*this, mDumpDirFd, mDumpGeneration);
        mAPDumpState = false;
    }
    mOrgDumpState = mainOn;
    if (mainOn && mAPDumpState) {
        endAPCallDump(*this, mDumpDirFd, mDumpGeneration);
        mAPDumpState = false;
    }
}

void OrvAPCallPcmDump::setDumpState(int command) {
    const dump::DeferredCloseScope closes(mGuard);
    switch (command) {
        case PCM_DUMP_CMD_HAL_OFF:
            mDumpState[PCM_DUMP_POINT_HAL] = false;
            stopByPoint(PCM_DUMP_POINT_HAL);
            break;
        case PCM_DUMP_CMD_HAL_ON:
            mDumpState[PCM_DUMP_POINT_HAL] = true;
            break;
        case PCM_DUMP_CMD_TRACK_OFF:
            mDumpState[PCM_DUMP_POINT_TRACK] = false;
            stopByPoint(PCM_DUMP_POINT_TRACK);
            break;
        case PCM_DUMP_CMD_TRACK_ON:
            mDumpState[PCM_DUMP_POINT_TRACK] = true;
            break;
        case PCM_DUMP_CMD_DELETE_FILES:
            // The running dump's own directory, wherever it is now; after its end, the last one
            // by its path.
            if (mDumpDirFd >= 0) {
                // A copy of the held directory: the dump may end while the lock is let go.
                const int dirFd = fcntl(mDumpDirFd, F_DUPFD_CLOEXEC, 0);
                dump::cleanDumpDir(mEntries, mGuard, dirFd);
                dump::closeQuietly(dirFd);
            } else {
                deleteFiles(mDumpDir, ".pcm");
                deleteFiles(mDumpDir, ".log");
            }
            break;
        default:
            break;
    }
}

void OrvAPCallPcmDump::deleteDumpFiles() {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s delete all pcm dump files",
                        "deleteDumpFiles");
    dump::removeNumberedDirs(mEntries, mGuard, kAPCallDirPrefix, kAPCallDumpNumbers,
                             sizeof(kAPCallDumpNumbers) / sizeof(kAPCallDumpNumbers[0]),
                             [](const char*) {});
}

}  // namespace android
