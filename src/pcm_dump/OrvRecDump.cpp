// The main dumper's record dump: numbered record directories, their markers and the capped
// record writer.

#define LOG_TAG "OrvPcmDump"

#include <OrvCoreUtils.h>

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <log/log.h>

#include "DumpEntryTable.h"
#include "DumpFileIo.h"

namespace android {

namespace {

// The record directories that deleteRecAllFiles() cleans, in order.
constexpr int kRecDumpNumbers[] = {1999, 1, 2, 3, 4};

void formatRecDumpDir(char* out, size_t outBytes, int recDumpNumber) {
    snprintf(out, outBytes, "%s/rec_%d", PCM_DUMP_BASE_DIR, recDumpNumber);
}

}  // namespace

void OrvPcmDump::setRecDumpState(int recDumpNumber) {
    if (recDumpNumber == 0) {
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s disable pcm dump, size %zu",
                            "setRecDumpState", mEntries.size());
        mRecDumpEnabled = false;
        // What was recorded stays open but reaches the disk now, not at some later close.
        dump::flushAll(mEntries);
        return;
    }
    char recDumpDir[ORV_DUMP_DIR_BYTES];
    formatRecDumpDir(recDumpDir, sizeof(recDumpDir), recDumpNumber);
    if (!makeDir(recDumpDir)) {
        makeDir(PCM_DUMP_BASE_DIR);
        return;
    }
    const time_t startTime = time(nullptr);
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s enable pcm dump, %s", "setRecDumpState",
                        recDumpDir);
    for (int point = PCM_DUMP_POINT_HAL; point >= PCM_DUMP_POINT_PROXY; --point) {
        stopByPoint(static_cast<PcmDumpPoint>(point));
    }
    memcpy(mRecDumpDir, recDumpDir, sizeof(mRecDumpDir));
    deleteFiles(mRecDumpDir, ".pcm");
    deleteFiles(mRecDumpDir, ".log");
    char markerPath[ORV_DUMP_DIR_BYTES];
    dump::formatMarkerPath(markerPath, sizeof(markerPath), mRecDumpDir, startTime);
    dump::createMarkerFile(markerPath);
    mRecDumpEnabled = true;
    mRecDumpSize = 0;
}

void OrvPcmDump::rec_write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config,
                           const String8& name) {
    if (buffer == nullptr || name.isEmpty() || !mRecDumpEnabled) return;
    // Summed in 64 bits and stored saturated, so no byte count can wrap the total past the cap.
    const uint64_t total = static_cast<uint64_t>(mRecDumpSize) + bytes;
    mRecDumpSize = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
    if (total > REC_DUMP_MAX_BYTES) {
        mRecDumpEnabled = false;
        dump::flushAll(mEntries);
        return;
    }
    const dump::SafeName key(name);
    FILE* target = dump::findStream(mEntries, key.get());
    if (target == nullptr) {
        const String8 path = dump::dumpFilePath(mRecDumpDir, key.get());
        target = dump::openDumpFile(path.string());
        if (target == nullptr) {
            __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "could not open fileName %s [%p]",
                                path.string(), this);
            return;
        }
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "create fileName %s [%p]", path.string(),
                            this);
        target = dump::addEntry(mEntries, target, key.get(), config.use, config.point);
        if (target == nullptr) return;
    }
    // Record packing always keeps the low three bytes of each 4-byte sample.
    dump::writeSamples(target, buffer, bytes, config.format, false);
}

void OrvPcmDump::deleteRecAllFiles() {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s delete all pcm dump files [%p]",
                        "deleteRecAllFiles", this);
    for (int recDumpNumber : kRecDumpNumbers) {
        char recDumpDir[ORV_DUMP_DIR_BYTES];
        formatRecDumpDir(recDumpDir, sizeof(recDumpDir), recDumpNumber);
        deleteFiles(recDumpDir, ".pcm");
        deleteFiles(recDumpDir, ".log");
        __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, "%s remove sub directory : %s",
                            "deleteRecAllFiles", recDumpDir);
        rmdir(recDumpDir);
    }
}

}  // namespace android
