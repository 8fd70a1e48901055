// The main dumper's record dump: numbered record directories, their markers and the capped
// record writer.

#define LOG_TAG "OrvPcmDump"

#include <OrvCoreUtils.h>

#include <time.h>

#include <log/log.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/DumpStream.h"
#include "dump_io/DumperGuard.h"
#include "dump_io/NumberedDumpDir.h"
#include "dump_io/SafeName.h"
#include "dump_io/StreamLife.h"
#include "dump_io/StreamOpening.h"
#include "dump_io/TreeLock.h"
#include "pcm_dump/OrvPcmDumpLog.h"
#include "pcm_dump/OrvPcmDumpWriter.h"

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
void endRecordDump(std::atomic<bool>& enabled, int& dirFd, uint32_t& generation) {
    enabled = false;
    dump::replaceHeldDir(&dirFd, -1);
    ++generation;
}

}  // namespace

void OrvPcmDump::setRecDumpState(int recDumpNumber) {
    const dump::DeferredCloseScope closes(mGuard);
    if (recDumpNumber == 0) {
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s disable pcm dump, size %zu",
                            "setRecDumpState", mEntries.size());
        endRecordDump(mRecDumpEnabled, mRecDumpDirFd, mRecDumpGeneration);
        return;
    }
    const dump::TreeHold tree(mGuard);
    dump::NumberedDirStart start;
    const dump::DirResult made = dump::makeNumberedDirUnguarded(
            &start, mGuard, kRecDirPrefix, recDumpNumber, reportSetAside, this);
    if (!pcm_dump::reportMakeDir(LOG_TAG, this, start.path, made)) {
        const dump::GuardRelease released(mGuard);
        makeDir(PCM_DUMP_BASE_DIR);
        return;
    }
    const time_t startTime = time(nullptr);
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s enable pcm dump, %s", "setRecDumpState",
                        start.path);
    // No record buffer is taken while the new directory is cleaned and marked.
    const dump::HeldDumpDir held = {&mRecDumpDirFd, mRecDumpDir, &mRecDumpGeneration,
                                    &mRecDumpEnabled};
    dump::moveIntoNumberedDir(
            mEntries, mGuard, held, start, [this](PcmDumpPoint point) { stopByPoint(point); }, true,
            [startTime] { return startTime; },
            [this, &start] {
                __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s stopped early, %s [%p]",
                                    "deleteFiles", start.path, this);
            });
    mRecDumpEnabled = true;
    mRecDumpSize = 0;
}

void OrvPcmDump::rec_write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config,
                           const String8& name) {
    pcm_dump::OrvPcmDumpWriter::recordWrite_l(*this, buffer, bytes, config, dump::NameView(name));
}

// The record writer: counts the buffer against the cap, finds the stream's file in the record
// directory or creates it there, then appends the buffer with the lock let go.
void pcm_dump::OrvPcmDumpWriter::recordWrite_l(OrvPcmDump& dumper, const void* buffer,
                                               uint32_t bytes, const PcmDumpConfig& config,
                                               dump::NameView name) {
    if (buffer == nullptr || name.length == 0 || !dumper.mRecDumpEnabled) return;
    // Summed in 64 bits and stored saturated, so no byte count can wrap the total past the cap.
    const uint64_t total = static_cast<uint64_t>(dumper.mRecDumpSize) + bytes;
    dumper.mRecDumpSize = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
    if (total > REC_DUMP_MAX_BYTES) {
        endRecordDump(dumper.mRecDumpEnabled, dumper.mRecDumpDirFd, dumper.mRecDumpGeneration);
        return;
    }
    const dump::SafeName key(name);
    // New files go into the record directory held since the start.
    auto runs = [&dumper] { return dumper.mRecDumpEnabled.load(std::memory_order_relaxed); };
    dump::HeldDirFilePolicy<decltype(runs)> policy(
            pcm_dump::kStreamWords, &dumper, dumper.mRecDumpDirFd, dumper.mRecDumpDir,
            dumper.mRecDumpGeneration, dumper.mNoRoomLogged, runs);
    dump::DumpStream* target = dump::findOrOpenStream_l(dumper.mEntries, dumper.mGuard, key.get(),
                                                        config.use, config.point, policy);
    // Record packing always keeps the low three bytes of each 4-byte sample.
    dump::writeTakenStream_l(target, dumper.mGuard, buffer, bytes, config.format, false,
                             config.channelCount);
}

void OrvPcmDump::deleteRecAllFiles() {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s delete all pcm dump files [%p]",
                        "deleteRecAllFiles", this);
    const bool complete = dump::removeNumberedDirs(
            mEntries, mGuard, kRecDirPrefix, kRecDumpNumbers,
            sizeof(kRecDumpNumbers) / sizeof(kRecDumpNumbers[0]), [](const char* recDumpDir) {
                __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, "%s remove sub directory : %s",
                                    "deleteRecAllFiles", recDumpDir);
            });
    if (!complete) {
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s stopped early, %s [%p]",
                            "deleteRecAllFiles", PCM_DUMP_BASE_DIR, this);
    }
}

}  // namespace android
