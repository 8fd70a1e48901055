// Starting and ending AP-call dumps, and this dumper's own switch commands.

#define LOG_TAG "OrvAPCallPcmDump"

#include <OrvCoreUtils.h>

#include <errno.h>
#include <string.h>
#include <time.h>

#include <log/log.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/NumberedDumpDir.h"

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
void endAPCallDump(OrvAPCallPcmDump& dumper, int& dirFd) {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "setAPDumpState() disable pcm dump");
    dumper.setDumpState(PCM_DUMP_CMD_TRACK_OFF);
    dumper.setDumpState(PCM_DUMP_CMD_HAL_OFF);
    dump::replaceHeldDir(&dirFd, -1);
}

}  // namespace

void OrvAPCallPcmDump::setAPDumpState(int apCallDumpNumber, PcmDumpPoint point) {
    if (apCallDumpNumber == 0) {
        endAPCallDump(*this, mDumpDirFd);
        mAPDumpState = false;
        return;
    }
    if (mOrgDumpState) return;
    char dumpName[64];
    char dumpDir[ORV_DUMP_DIR_BYTES];
    dump::formatNumberedDir(dumpName, sizeof(dumpName), dumpDir, sizeof(dumpDir), kAPCallDirPrefix,
                            apCallDumpNumber);
    int dumpDirFd = -1;
    if (dump::makeNumberedDir(dumpName, &dumpDirFd, reportSetAside, this) ==
        dump::DirResult::kFailed) {
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG,
                            "setAPDumpState() could not enable pcm dump, %s (errno %d)", dumpDir,
                            errno);
        return;
    }
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "setAPDumpState() enable pcm dump, %s",
                        dumpDir);
    for (int each = PCM_DUMP_POINT_HAL; each >= PCM_DUMP_POINT_PROXY; --each) {
        stopByPoint(static_cast<PcmDumpPoint>(each));
    }
    memcpy(mDumpDir, dumpDir, sizeof(mDumpDir));
    dump::replaceHeldDir(&mDumpDirFd, dumpDirFd);
    dump::cleanDumpDir(mEntries, mDumpDirFd);
    if (point == PCM_DUMP_POINT_TRACK) dump::markDumpStart(mDumpDirFd, time(nullptr));
    mDumpState[PCM_DUMP_POINT_HAL] = true;
    mDumpState[PCM_DUMP_POINT_TRACK] = true;
    mAPDumpState = true;
}

void OrvAPCallPcmDump::setOrgDumpState(bool mainOn, int command) {
    if (command == PCM_DUMP_CMD_DELETE_SUBDIRS) {
        deleteDumpFiles();
    } else if (command == PCM_DUMP_CMD_APCALL_OFF) {
        endAPCallDump(*this, mDumpDirFd);
        mAPDumpState = false;
    }
    mOrgDumpState = mainOn;
    if (mainOn && mAPDumpState) {
        endAPCallDump(*this, mDumpDirFd);
        mAPDumpState = false;
    }
}

void OrvAPCallPcmDump::setDumpState(int command) {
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
                dump::cleanDumpDir(mEntries, mDumpDirFd);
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
    dump::removeNumberedDirs(mEntries, kAPCallDirPrefix, kAPCallDumpNumbers,
                             sizeof(kAPCallDumpNumbers) / sizeof(kAPCallDumpNumbers[0]),
                             [](const char*) {});
}

}  // namespace android
