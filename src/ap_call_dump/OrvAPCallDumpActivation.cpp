// Starting and ending AP-call dumps, and this dumper's own switch commands.

#define LOG_TAG "OrvAPCallPcmDump"

#include <OrvCoreUtils.h>

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <log/log.h>

#include "../pcm_dump/DumpFileIo.h"

namespace android {

namespace {

// The AP-call directories that deleteDumpFiles() cleans, in order.
constexpr int kAPCallDumpNumbers[] = {1, 2, 3, 4, 5};

void formatAPCallDumpDir(char* out, size_t outBytes, int apCallDumpNumber) {
    snprintf(out, outBytes, "%s/apcall_%d", PCM_DUMP_BASE_DIR, apCallDumpNumber);
}

// Ends the AP-call dump; logged and run whether or not one is active.
void endAPCallDump(OrvAPCallPcmDump& dumper) {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "setAPDumpState() disable pcm dump");
    dumper.setDumpState(PCM_DUMP_CMD_TRACK_OFF);
    dumper.setDumpState(PCM_DUMP_CMD_HAL_OFF);
}

}  // namespace

void OrvAPCallPcmDump::setAPDumpState(int apCallDumpNumber, PcmDumpPoint point) {
    if (apCallDumpNumber == 0) {
        endAPCallDump(*this);
        mAPDumpState = false;
        return;
    }
    if (mOrgDumpState) return;
    char dumpDir[ORV_DUMP_DIR_BYTES];
    formatAPCallDumpDir(dumpDir, sizeof(dumpDir), apCallDumpNumber);
    if (!makeDir(dumpDir)) return;
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "setAPDumpState() enable pcm dump, %s",
                        dumpDir);
    for (int each = PCM_DUMP_POINT_HAL; each >= PCM_DUMP_POINT_PROXY; --each) {
        stopByPoint(static_cast<PcmDumpPoint>(each));
    }
    memcpy(mDumpDir, dumpDir, sizeof(mDumpDir));
    deleteFiles(mDumpDir, ".pcm");
    deleteFiles(mDumpDir, ".log");
    if (point == PCM_DUMP_POINT_TRACK) {
        char markerPath[ORV_DUMP_DIR_BYTES];
        dump::formatMarkerPath(markerPath, sizeof(markerPath), mDumpDir, time(nullptr));
        dump::createMarkerFile(markerPath);
    }
    mDumpState[PCM_DUMP_POINT_HAL] = true;
    mDumpState[PCM_DUMP_POINT_TRACK] = true;
    mAPDumpState = true;
}

void OrvAPCallPcmDump::setOrgDumpState(bool mainOn, int command) {
    if (command == PCM_DUMP_CMD_DELETE_SUBDIRS) {
        deleteDumpFiles();
    } else if (command == PCM_DUMP_CMD_APCALL_OFF) {
        endAPCallDump(*this);
        mAPDumpState = false;
    }
    mOrgDumpState = mainOn;
    if (mainOn && mAPDumpState) {
        endAPCallDump(*this);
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
            deleteFiles(mDumpDir, ".pcm");
            deleteFiles(mDumpDir, ".log");
            break;
        default:
            break;
    }
}

void OrvAPCallPcmDump::deleteDumpFiles() {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s delete all pcm dump files",
                        "deleteDumpFiles");
    for (int apCallDumpNumber : kAPCallDumpNumbers) {
        char dumpDir[ORV_DUMP_DIR_BYTES];
        formatAPCallDumpDir(dumpDir, sizeof(dumpDir), apCallDumpNumber);
        deleteFiles(dumpDir, ".pcm");
        deleteFiles(dumpDir, ".log");
        rmdir(dumpDir);
    }
}

}  // namespace android
