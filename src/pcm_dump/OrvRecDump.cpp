// The main dumper's record dump: numbered record directories, their markers and the capped
// record writer.

#define LOG_TAG "OrvPcmDump"

#include <OrvCoreUtils.h>

#include <string.h>
#include <time.h>

#include <log/log.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/DumpStream.h"
#include "dump_io/DumperAccess.h"
#include "dump_io/NumberedDumpDir.h"
#include "dump_io/SafeName.h"
#include "dump_io/StreamOpening.h"
#include "pcm_dump/MainDumperLog.h"

namespace android {

namespace {

// The record directories that deleteRecAllFiles() cleans, in order.
constexpr int kRecDumpNumbers[] = {1999, 1, 2, 3, 4};
constexpr const char* kRecDirPrefix = "rec";

// A record directory's name was taken by something else (a file, a link, another user's
// directory), which now lies under @p asideName.
void reportSetAside(const char* name, const char* asideName, const void* dumper) {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s set aside %s/%s as %s/%s [%p]",
                        "setRecDumpState", PCM_DUMP_BASE_DIR, name, PCM_DUMP_BASE_DIR, asideName,
                        dumper);
}

// Ends the running record dump: its files stay open (every buffer already is on disk), and the
// record directory is let go.
void endRecordDump(std::atomic<bool>& enabled, int& dirFd) {
    enabled = false;
    dump::replaceHeldDir(&dirFd, -1);
}

}  // namespace

void OrvPcmDump::setRecDumpState(int recDumpNumber) {
    if (recDumpNumber == 0) {
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s disable pcm dump, size %zu",
                            "setRecDumpState", mEntries.size());
        endRecordDump(mRecDumpEnabled, mRecDumpDirFd);
        return;
    }
    char recDumpName[64];
    char recDumpDir[ORV_DUMP_DIR_BYTES];
    dump::formatNumberedDir(recDumpName, sizeof(recDumpName), recDumpDir, sizeof(recDumpDir),
                            kRecDirPrefix, recDumpNumber);
    int recDumpDirFd = -1;
    if (!dump::reportMakeDir(
                LOG_TAG, this, recDumpDir,
                dump::makeNumberedDir(recDumpName, &recDumpDirFd, reportSetAside, this))) {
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
    dump::replaceHeldDir(&mRecDumpDirFd, recDumpDirFd);
    dump::cleanDumpDir(mEntries, mRecDumpDirFd);
    dump::markDumpStart(mRecDumpDirFd, startTime);
    mRecDumpEnabled = true;
    mRecDumpSize = 0;
}

void OrvPcmDump::rec_write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config,
                           const String8& name) {
    dump::DumperAccess::recWrite_l(*this, buffer, bytes, config, dump::NameView(name));
}

void dump::DumperAccess::recWrite_l(OrvPcmDump& dumper, const void* buffer, uint32_t bytes,
                                    const PcmDumpConfig& config, NameView name) {
    if (buffer == nullptr || name.length == 0 || !dumper.mRecDumpEnabled) return;
    // Summed in 64 bits and stored saturated, so no byte count can wrap the total past the cap.
    const uint64_t total = static_cast<uint64_t>(dumper.mRecDumpSize) + bytes;
    dumper.mRecDumpSize = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
    if (total > REC_DUMP_MAX_BYTES) {
        endRecordDump(dumper.mRecDumpEnabled, dumper.mRecDumpDirFd);
        return;
    }
    const SafeName key(name);
    // New files go into the record directory held since the start.
    HeldDirFilePolicy policy(kMainDumperWords, &dumper, dumper.mRecDumpDirFd, dumper.mRecDumpDir);
    DumpFileEntry* target =
            findOrOpenStream(dumper.mEntries, key.get(), config.use, config.point, policy);
    if (target == nullptr) return;
    // Record packing always keeps the low three bytes of each 4-byte sample.
    appendBuffer(*target, buffer, bytes, config.format, false, config.channelCount);
}

void OrvPcmDump::deleteRecAllFiles() {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s delete all pcm dump files [%p]",
                        "deleteRecAllFiles", this);
    dump::removeNumberedDirs(
            mEntries, kRecDirPrefix, kRecDumpNumbers,
            sizeof(kRecDumpNumbers) / sizeof(kRecDumpNumbers[0]), [](const char* recDumpDir) {
                __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, "%s remove sub directory : %s",
                                    "deleteRecAllFiles", recDumpDir);
            });
}

}  // namespace android
