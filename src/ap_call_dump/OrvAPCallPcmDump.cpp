// The AP-call dumper: construction and its file operations, twins of the main dumper's with the
// differences of this dumper (no latch, no force, no directory creation on a failed open).

#define LOG_TAG "OrvAPCallPcmDump"

#include <OrvCoreUtils.h>

#include <log/log.h>

#include "../pcm_dump/DumpEntryTable.h"
#include "../pcm_dump/DumpFileIo.h"

namespace android {

OrvAPCallPcmDump::OrvAPCallPcmDump() : mAPDumpState(false), mOrgDumpState(false), mDumpState{} {
    mDumpDir[0] = '\0';
    dump::makeDirectory(PCM_DUMP_BASE_DIR);
    mDumpState[PCM_DUMP_POINT_TRACK] = false;
    stopByPoint(PCM_DUMP_POINT_TRACK);
    mDumpState[PCM_DUMP_POINT_HAL] = false;
    stopByPoint(PCM_DUMP_POINT_HAL);
}

OrvAPCallPcmDump::~OrvAPCallPcmDump() {}

bool OrvAPCallPcmDump::getAPDumpState() { return mAPDumpState; }

bool OrvAPCallPcmDump::makeDir(const char* path) {
    return dump::makeDirectory(path) != dump::DirResult::kFailed;
}

void OrvAPCallPcmDump::write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config,
                             const String8& name) {
    if (buffer == nullptr || name.isEmpty()) return;
    // Before the first AP-call dump there is no directory to write into.
    if (mDumpDir[0] == '\0') return;
    if (!dump::pointIsOn(mDumpState, config.point)) return;
    const dump::SafeName key(name);
    FILE* target = dump::findStream(mEntries, key.get());
    if (target == nullptr) {
        const String8 path = dump::dumpFilePath(mDumpDir, key.get());
        target = dump::openDumpFile(path.string());
        if (target == nullptr) {
            __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "could not open fileName %s  %p",
                                path.string(), this);
            return;
        }
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "create fileName %s  %p", path.string(),
                            this);
        target = dump::addEntry(mEntries, target, key.get(), config.use, config.point);
        if (target == nullptr) return;
    }
    dump::writeSamples(target, buffer, bytes, config.format,
                       (config.flags & PCM_DUMP_FLAG_PACK_HIGH_BYTES) != 0);
}

void OrvAPCallPcmDump::stop(PcmDumpPoint /*point*/, const String8& name) {
    dump::closeNamed(mEntries, dump::SafeName(name).get());
}

void OrvAPCallPcmDump::stop(PcmDumpUse use, PcmDumpPoint point) {
    dump::closeUsePoint(mEntries, use, point);
}

void OrvAPCallPcmDump::stopByPoint(PcmDumpPoint point) { dump::closePoint(mEntries, point); }

void OrvAPCallPcmDump::deleteFiles(const char* dir, const char* pattern) {
    dump::deleteMatchingFiles(mEntries, dir, pattern);
}

}  // namespace android
